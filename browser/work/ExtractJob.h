// SPDX-License-Identifier: GPL-2.0-or-later
// The extraction as a job: the marked entries of the archive on display
// written into a destination by the engine on the job's thread, with the
// progress window, Cancel, and a result that tells everything the engine
// reported. The extraction command, a drag out of the list and the opening
// of a file from the archive all go this way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "browser/app/BrowserApp.h"
#include "browser/work/Job.h"
#include "extract/ArchiveExtractor.h"

struct ExtractRun {
    // What to do. The marks are set in the listing's nodes before the run.
    ListingObject* object;
    std::string destination;
    bool skipExisting;
    EntryConverter* converter;  // none, or a second file beside some entries
    uint32_t workers;           // 0: one per core

    // What became of it.
    JobEnd end;
    bool archiveChanged;  // the file is no longer the one the listing came from: nothing read
    int result;           // the engine's: 0 when nothing could be attempted
    ExtractReport report;
};

void ExtractRunInit(ExtractRun* run, ListingObject* object, const std::string& destination);

// Checks that the archive's file is still the one the listing was read from,
// then writes the marked entries on the job's thread while the progress
// window shows (after window.showAfter milliseconds) and every window keeps
// answering. The marks are cleared whatever happens.
void RunExtraction(HWND owner, ExtractRun* run, const JobWindow& window);

// Marks the nodes (each with its subtree and its folders) and runs the
// extraction as above: a drag out of the list, a file opened from the
// archive. count must not be 0.
void ExtractNodes(HWND owner, ExtractRun* run, ArchiveNode* const* nodes, uint32_t count,
                  const JobWindow& window);

// The extraction's job itself, for any caller that runs it its own way.
class ExtractJob : public Job {
public:
    // With the totals of the marked files (count and weight in bytes).
    ExtractJob(ExtractRun* run, uint64_t files, uint64_t bytes)
        : run_(run), files_(files), bytes_(bytes) {}
    void Run(const std::atomic<bool>& stop, JobProgress* progress) override;

private:
    static void OnEntry(const ArchiveNode* node, bool done, void* context);
    static void OnWritten(uint64_t bytes, void* context);
    ExtractRun* run_;
    uint64_t files_;
    uint64_t bytes_;
    JobProgress* progress_ = nullptr;
};

// Every file waits this long before it is written: tests make a run last.
void SetExtractDelayForTesting(unsigned milliseconds);
