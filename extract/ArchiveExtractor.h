// SPDX-License-Identifier: GPL-2.0-or-later
// The extraction engine's entry points: writes the marked folders and files
// of an open archive into a destination folder (extract), or reads every
// file without writing (test). The work is done by an entry decoder per
// worker feeding a sink (files for extract, nothing for test), a memory
// budget the workers' buffers lease from, and a pool that hands out the
// files in the order of their data offsets, a group of files that land on
// one target path going to a single worker in that order, so that any number
// of workers leaves the same tree and the same report as one.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "archive/ArchiveNode.h"
#include "extract/Budget.h"
#include "convert/EntryConverter.h"
#include "extract/EntryDecoder.h"
#include "extract/ExtractReport.h"
#include "extract/Pool.h"
#include "platform/Path.h"
#include "text/ExtractTexts.h"

// How one command runs.
struct ExtractOptions {
    uint32_t workers;  // 0: one per core (DefaultWorkerCount)
    bool skipExisting;
    // Both called on the calling thread only; progress with increasing
    // positions, once for every file handled.
    ExtractProgress progress;
    ExtractWait wait;
    void* context;  // for these four
    // Called on the worker's thread as it begins (done false) and ends (done
    // true) each file: for a display of the file in hand and the bytes done.
    void (*entry)(const ArchiveNode* node, bool done, void* context);
    // Called on the worker's thread with the count of each run of output
    // bytes of the file in hand: for a bar that moves within a large file.
    void (*written)(uint64_t bytes, void* context);
    // When it becomes true no more files are handed out; files being written
    // either finish or lose their temporary file. May be set from a signal
    // handler.
    const std::atomic<bool>* stop;
    // What the workers' buffers may grow by together for large entries (0:
    // kGrowthBudget); with their first buffers and the view of the archive
    // it bounds the command's memory. An entry that needs more is too large
    // to unpack.
    uint64_t growthBudget;
    // Reads by position even where a view of the archive could be had (the
    // way of the 32-bit build for big archives).
    bool readByPosition;
    // Makes a second file beside the entries it wants (extract only); none
    // by default. Records that share their data are converted once.
    EntryConverter* converter;
    // What the conversions may hold at once (0: kConvertBudget); one that
    // needs more is not converted.
    uint64_t convertBudget;
    // Writes files whose data overlap an earlier file's, each as a copy
    // (extract only). Off by default: such a file is refused as failed with
    // EXTRACT_SHARED_DATA, so that records pointed at one block cannot make
    // the output many times larger than the archive.
    bool allowSharedData;
};

void ExtractOptionsInit(ExtractOptions* options);

// Whether a command reads an archive of `size` bytes through a view of the
// whole file: always with a 64-bit address space; with a 32-bit one only
// for archives small enough not to crowd the buffers out of it.
bool ArchiveViewWanted(uint64_t size);
constexpr uint64_t kViewLimitSmallAddressSpace = 64ull << 20;

// The whole extract command: creates the marked folders (also when no file is
// marked), then writes every marked file with options->workers workers,
// handed out in the order of the data offsets; then stores the sizes learned
// and clears the marks whatever happened. A file whose packed bytes overlap
// those of a file before it in that order is refused (EXTRACT_SHARED_DATA)
// unless options->allowSharedData. 0 when nothing could be attempted: the archive cannot be opened
// (report->archiveUnreadable), or memory for the work buffer or the list of
// files cannot be had; 1 otherwise, the report telling each file's
// fate, the same for any number of workers.
int ExtractMarkedWith(ArchiveListing* listing, const char* archivePath, const char* destination,
                      const ExtractOptions* options, ExtractReport* report);
// The same with one worker per core.
int ExtractMarked(ArchiveListing* listing, const char* archivePath, const char* destination,
                  bool skipExisting, ExtractProgress progress, void* context,
                  ExtractReport* report);
// Makes each worker's sink for DecodeListing.
class SinkMaker {
public:
    virtual ~SinkMaker() = default;
    virtual std::unique_ptr<EntrySink> Make(uint32_t worker, EntryDecoder* decoder) = 0;
};

// Reads every file of the listing into the sinks `maker` makes, one per
// worker, with the pool; `written` counts the entries a sink took whole,
// `failed` the others, each with its reason; `sharedData` counts the files
// whose data overlap an earlier file's (read all the same, data shared whole
// once). 0 when the archive cannot be opened or the work buffer allocated.
int DecodeListing(const ArchiveListing* listing, const char* archivePath,
                  const ExtractOptions* options, SinkMaker* maker, ExtractReport* report);
// DecodeListing with sinks that drop the bytes: "varkel4-cli test". `written` counts the sound entries,
// `failed` the others, each with its reason. 0 when the archive cannot be
// opened or the work buffer allocated.
int VerifyListing(const ArchiveListing* listing, const char* archivePath,
                  const ExtractOptions* options, ExtractReport* report);

// For files in the order of their data offsets (offset ascending), the
// position of an earlier file whose packed bytes overlap each one's, -1 for
// none: one sweep that keeps the file reaching furthest so far. Files
// without packed bytes overlap nothing.
std::vector<int64_t> FindSharedData(const std::vector<const ArchiveNode*>& nodes);
