// What the commands that read an archive share: the names' default
// encoding and opening the archive with the names decoded.
#pragma once

#include "archive/ArchiveNode.h"
#include "archive/OpenArchive.h"

// GBK on POSIX (the Simplified Chinese release's names); on Windows the
// system's code page, as the browser reads names.
unsigned DefaultNameCodePage();

// Opens the archive with the browser's sequence (the cache keeps the names as
// stored) and decodes the names once. On failure prints why, in the system's
// words when the file itself cannot be read, and leaves the listing freed.
bool OpenArchiveForCli(ArchiveListing* listing, const char* archive, bool useCache,
                       unsigned codePage, OpenResult* result);

// "varkel4-cli: PATH: REASON" for a file the system refuses to open or read;
// `fallback` when the system has no complaint (the file vanished meanwhile).
void ReportUnreadable(const char* path, const char* fallback);

// A path inside the archive, "/" or "\" separated (scanned in the code page
// of the command line's texts), names compared exactly. "" and "/" name the
// root; none when nothing matches.
ArchiveNode* FindArchivePath(ArchiveListing* listing, const char* path);
