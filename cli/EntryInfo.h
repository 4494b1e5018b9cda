// SPDX-License-Identifier: GPL-2.0-or-later
// `varkel4-cli info ARCHIVE PATH...`: what the browser's preview pane says of
// entries (kind, size, and the format, dimensions, duration, channels or
// text encoding), as text or JSON.
#pragma once

#include <string>

#include "archive/ArchiveNode.h"
#include "cli/CommandLine.h"
#include "cli/ListFormat.h"
#include "media/Preview.h"

// What is known of one entry, read as the preview pane reads it.
struct EntryInfo {
    std::string path;   // as the command line gave it
    const char* kind = "binary";  // "image", "text", "sound", "video", "binary", "folder"
    bool sized = true;  // a file whose size the archive records
    uint64_t size = 0;  // a file's bytes; for a folder, the bytes of the files below it
    uint64_t folders = 0, files = 0;  // below a folder, at every depth
    std::string description;          // the pane's line, UTF-8
    std::string error;                // why it cannot be shown; empty when it can
    std::string encoding;             // a text's code page ("UTF-8", "GBK", "ASCII")
    MediaPreview preview;             // the decoders' findings (pixels and texts dropped)
};

// Reads `node` of the archive at `archive` (the first 64 MiB of a stored
// entry; a compressed entry beyond that is not unpacked) and describes it.
// False when the entry's data cannot be read; `info->error` says why.
bool EntryInfoRead(const char* archive, const ArchiveNode* node, unsigned namesCodePage,
                   EntryInfo* info);

// One line: PATH, kind, size and description separated by TABs; the reason
// a file cannot be shown follows its description in parentheses.
std::string EntryInfoText(const EntryInfo& info, ListNames names);
// One JSON object with every finding of its kind.
std::string EntryInfoJson(const EntryInfo& info, ListNames names);

// The `info` command with PATH operands: one line or object per PATH, in
// their order. 0 when every entry was read, 1 when the data of some could
// not be read, 2 when a PATH names nothing in the archive.
int InfoEntries(ArchiveListing* listing, const CliOptions& options, unsigned namesCodePage);
