// SPDX-License-Identifier: GPL-2.0-or-later
// The opening sequence shared by the browser and the CLI: the index cache when
// a valid one exists, otherwise the container, then a cache for next time.
#pragma once

#include <string>

#include "archive/ArchiveFile.h"
#include "archive/ArchiveNode.h"

struct OpenResult {
    bool version4;
    bool singleSmp;
    bool fromCache;
    ArchiveError error; // ARCHIVE_OK on success
    // With ARCHIVE_CANNOT_READ after the file was opened: the system's reason
    // for the read that failed (SystemErrorText); 0 otherwise.
    int systemError;
};

// Fills the empty, initialised listing. With useCache false the cache is
// neither read nor written. On 0 the listing is left empty (freed) and
// result->error says why; nothing is cached then, and a listing is never
// shorter than the archive (a read that fails mid-way fails the open).
int OpenListing(ArchiveListing* listing, const char* archivePath, bool useCache,
                OpenResult* result);

// Where an extraction goes by default: the archive path without its extension;
// for a single-entry ".smp" file, the folder that holds it.
std::string DefaultDestination(const std::string& archivePath, bool singleSmp);
