// SPDX-License-Identifier: GPL-2.0-or-later
// The file a listing was read from: taken when the archive is opened, and
// checked again before any entry's data is read, so that a file replaced or
// rewritten in the meantime is never read with the old listing's offsets.
#pragma once

#include "browser/app/BrowserApp.h"
#include "platform/File.h"

// Takes path and the identity of the file there now (volume, file index,
// size, last write). False when the file cannot be opened.
bool ArchiveSourceTake(ArchiveSource* source, const char* path);
enum ArchiveSourceState {
    ARCHIVE_SOURCE_SAME,     // the file at the path is the one that was taken
    ARCHIVE_SOURCE_CHANGED,  // another file, or that one rewritten
    ARCHIVE_SOURCE_GONE,     // nothing can be opened there
};
// Opens the file at source->path and compares it with the one taken. With
// `held`, the file stays open there when it is the same (the caller closes
// it): it is shared with readers only, so until it is closed nobody can
// write, replace or delete it, and what the check saw is what is read.
ArchiveSourceState ArchiveSourceCheck(const ArchiveSource* source, FileReader* held = nullptr);
