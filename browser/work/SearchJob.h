// SPDX-License-Identifier: GPL-2.0-or-later
// Find in files as a job: the files at or below a folder of the archive on
// display searched for a text by the content search on the job's thread,
// each file in its own code page, with the progress window and Cancel. The
// lines found come back as the match rows of the find view.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "browser/app/BrowserApp.h"
#include "browser/work/Job.h"
#include "search/ContentSearch.h"

// No more lines than this are kept for the list (each holds at most
// kRowMatchTextLimit bytes of its text); the search stops once there are more.
constexpr size_t kSearchRowLimit = 100000;

struct SearchRun {
    // What to look for, and where.
    ListingObject* object;
    const ArchiveNode* folder;     // the files at or below it are searched
    const SearchPattern* pattern;  // compiled
    uint32_t workers;              // 0: one per core

    // What became of it.
    JobEnd end;
    bool archiveChanged;                     // the file is no longer the one listed: nothing read
    bool archiveUnreadable;                  // it could not be opened
    std::vector<ArchiveNode*> nodes;         // the file of every line found
    std::vector<RowMatch> matches;           // ... and the line
    bool tooMany;                            // more lines matched than kSearchRowLimit
    std::vector<const ArchiveNode*> failed;  // files that could not be unpacked
    SearchReport report;
};

void SearchRunInit(SearchRun* run, ListingObject* object, const ArchiveNode* folder,
                   const SearchPattern* pattern);

// Checks that the archive's file is still the one the listing was read from,
// then searches on the job's thread while the progress window shows (after
// window.showAfter milliseconds) and every window keeps answering.
void RunContentSearch(HWND owner, SearchRun* run, const JobWindow& window);

// The search's job itself, for any caller that runs it its own way.
class SearchJob : public Job, private SearchReceiver {
public:
    SearchJob(SearchRun* run, const std::vector<const ArchiveNode*>* files)
        : run_(run), files_(files) {}
    void Run(const std::atomic<bool>& stop, JobProgress* progress) override;

private:
    void Match(const SearchMatch& match) override;
    void File(const SearchFileResult& file) override;
    static void OnWait(void* context);

    SearchRun* run_;
    const std::vector<const ArchiveNode*>* files_;
    JobProgress* progress_ = nullptr;
    const std::atomic<bool>* jobStop_ = nullptr;
    // Raised by the job's stop or by the row limit; the search polls it.
    std::atomic<bool> stop_{false};
};
