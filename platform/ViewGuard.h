// SPDX-License-Identifier: GPL-2.0-or-later
// Views of a file that another process may shrink while they are read. On
// POSIX, touching a page of a view beyond the file's new end raises SIGBUS;
// a guarded view reads zeros there instead and remembers from where, so that
// the reader can tell that the bytes it got are not the file's. On Windows a
// mapped file on a local disk cannot be shrunk at all; files on network
// shares and removable disks can vanish under a view (an in-page error), so
// such files are not guarded and their readers read by position instead.
#pragma once

#include <cstdint>

#include "platform/FileView.h"

// Guards the open view of `file` until ViewGuardRemove. 0 when it cannot be
// guarded here (too many guarded views, or a file whose disk may vanish):
// the caller should close the view and read by position.
int ViewGuardAdd(const FileView* view, FileReader* file);
void ViewGuardRemove(const FileView* view);
// 1 when every byte of [offset, offset + length) of the guarded view of
// `file` read so far was the file's. A new end inside the range's last page
// leaves the rest of that page reading zeros without any fault, so the page
// after the range is touched too (by then the next range's reader would
// touch it anyway), or the file's size looked up where the range ends in the
// view's last page.
int ViewGuardIntact(const FileView* view, FileReader* file, uint64_t offset, uint64_t length);
