// SPDX-License-Identifier: GPL-2.0-or-later
// What the commands that read an archive share: opening the archive with the
// names decoded.
#pragma once

#include "archive/ArchiveNode.h"
#include "archive/OpenArchive.h"
#include "text/CodePageDetect.h"

// Opens the archive with the browser's sequence (the cache keeps the names as
// stored) and decodes the names once, in `codePage` or, for kCodePageAuto,
// in the code page chosen from the names (the system's preferred where they
// read as well in it); `names`, when given, receives the code page used. On
// failure prints why, in the system's words when the file itself cannot be
// read, and leaves the listing freed.
bool OpenArchiveForCli(ArchiveListing* listing, const char* archive, bool useCache,
                       unsigned codePage, OpenResult* result, NameCodePageChoice* names = nullptr);

// "varkel4-cli: PATH: REASON" for a file the system refuses to open or read;
// `fallback` when the system has no complaint (the file vanished meanwhile).
void ReportUnreadable(const char* path, const char* fallback);

// A path inside the archive, "/" or "\" separated (scanned in the code page
// of the command line's texts), names compared exactly. "" and "/" name the
// root; none when nothing matches.
ArchiveNode* FindArchivePath(ArchiveListing* listing, const char* path);
