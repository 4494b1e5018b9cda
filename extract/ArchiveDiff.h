// SPDX-License-Identifier: GPL-2.0-or-later
// What differs between two archives, file by file: files added, removed,
// changed (the same path, other content) and moved (the same content, other
// path). Two entries hold the same content when their packed bytes and kind
// (stored or compressed) are equal; otherwise a SHA-256 of their unpacked
// bytes decides. Packed bytes are compared first because they cost no
// unpacking; only what they leave open is unpacked, on every core.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/ArchiveNode.h"
#include "extract/Pool.h"
#include "text/ExtractTexts.h"

enum DiffChange { DIFF_ADDED, DIFF_REMOVED, DIFF_CHANGED, DIFF_MOVED };

// The unpacked size of an entry that records none and was not unpacked.
constexpr uint64_t kDiffSizeUnknown = UINT64_MAX;

struct DiffLine {
    DiffChange change;
    // Paths inside the archives, names joined by "/": the old one for
    // removed, changed and moved files, the new one for added, changed and
    // moved ones (empty where there is none).
    std::string oldPath, newPath;
    const ArchiveNode* oldNode;
    const ArchiveNode* newNode;
    uint64_t oldSize, newSize;  // unpacked; kDiffSizeUnknown
};

// An entry that could not be read: its content is unknown, so it is in no
// line.
struct DiffFailure {
    bool inNew;  // of the new archive, else of the old
    std::string path;
    ExtractError error;
    int systemError;
    std::string other;  // with EXTRACT_SHARED_DATA: the file whose data it overlaps
};

struct DiffOptions {
    uint32_t workers = 0;  // 0: one per core
    const std::atomic<bool>* stop = nullptr;
    // On the calling thread (see PoolCallbacks); positions count the entries
    // read in each of the passes.
    ExtractProgress progress = nullptr;
    ExtractWait wait = nullptr;
    void* context = nullptr;
};

struct DiffReport {
    // Sorted by path (the new one where there is one), then by change.
    std::vector<DiffLine> lines;
    std::vector<DiffFailure> failures;
    bool interrupted = false;  // the stop was raised: the lines are incomplete
    // An archive that could not be opened again for reading its entries.
    bool oldUnreadable = false, newUnreadable = false;
    ExtractError why = EXTRACT_OK;
    int systemError = 0;
};

// A file node's path with "/" between the names (no leading "/").
std::string DiffPath(const ArchiveNode* node);

// Compares every file of the two listings, each opened from its path.
// Records of the same data are read once; a file whose packed bytes overlap
// an earlier file's otherwise is not read (a failure, EXTRACT_SHARED_DATA),
// as extraction refuses it. False
// when an archive cannot be read (report->oldUnreadable / newUnreadable);
// true otherwise, with the lines and any entries that could not be read.
bool DiffArchives(const ArchiveListing* oldListing, const char* oldPath,
                  const ArchiveListing* newListing, const char* newPath,
                  const DiffOptions& options, DiffReport* report);
