// SPDX-License-Identifier: GPL-2.0-or-later
// Read-only views of a whole open file, shared with the system's file cache:
// readers take the bytes where they lie instead of copying them out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/File.h"

struct FileView {
    const unsigned char* data;  // the file's first byte; nullptr when none is mapped
    uint64_t size;
    intptr_t mapping;  // the system's object behind the view where it has one
};

void FileViewInit(FileView* view);
// Maps the first `size` bytes of the open file for reading. 0 when the system
// refuses, when size is 0 or does not fit the address space: the caller reads
// by position instead. The file must not shrink while the view is open (on
// POSIX, touching bytes beyond a shrunken end raises SIGBUS).
int FileViewOpen(FileView* view, FileReader* reader, uint64_t size);
// Lets the system take back the pages of [offset, offset + length) that it
// has mapped for this process; a later read maps them again from the file
// cache. Only whole pages inside the range go. A hint: nothing changes where
// the system has no such call.
void FileViewDrop(FileView* view, uint64_t offset, uint64_t length);
void FileViewClose(FileView* view);
