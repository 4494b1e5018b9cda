// SPDX-License-Identifier: GPL-2.0-or-later
#include "browser/work/SearchJob.h"

#include "browser/app/ArchiveSource.h"
#include "extract/ExtractReport.h"
#include "platform/CodePage.h"
#include "platform/File.h"
#include "text/NameEncoding.h"

namespace {

// What a file weighs on the bar: the bytes it becomes, or where the archive
// records none, the bytes it is read from.
uint64_t EntryWeight(const ArchiveNode* node) {
    return (node->flags & NODE_NO_SIZE) ? node->packedSize : node->size;
}

}  // namespace

void SearchRunInit(SearchRun* run, ListingObject* object, const ArchiveNode* folder,
                   const SearchPattern* pattern) {
    run->object = object;
    run->folder = folder;
    run->pattern = pattern;
    run->workers = 0;
    run->end = JOB_NOT_STARTED;
    run->archiveChanged = false;
    run->archiveUnreadable = false;
    run->nodes.clear();
    run->matches.clear();
    run->tooMany = false;
    run->failed.clear();
    run->report = SearchReport();
}

void SearchJob::Match(const SearchMatch& match) {
    if (run_->nodes.size() >= kSearchRowLimit) {
        run_->tooMany = true;
        stop_ = true;
        return;
    }
    run_->nodes.push_back(const_cast<ArchiveNode*>(match.node));
    run_->matches.push_back(RowMatchMake(match.line, match.text, match.codePage));
}

void SearchJob::File(const SearchFileResult& file) {
    progress_->doneItems += 1;
    progress_->doneBytes += EntryWeight(file.node);
    progress_->SetCurrent(NodeArchivePath(file.node));
    if (file.state == SEARCH_FILE_FAILED) run_->failed.push_back(file.node);
    // A file's lines beyond what it could hold were counted, not kept.
    if (file.truncated) run_->tooMany = true;
}

void SearchJob::OnWait(void* context) {
    SearchJob* job = static_cast<SearchJob*>(context);
    if (job->jobStop_->load()) job->stop_ = true;
}

void SearchJob::Run(const std::atomic<bool>& stop, JobProgress* progress) {
    progress_ = progress;
    jobStop_ = &stop;
    uint64_t bytes = 0;
    for (const ArchiveNode* node : *files_) bytes += EntryWeight(node);
    progress->totalItems = files_->size();
    progress->totalBytes = bytes;

    SearchOptions options;
    SearchOptionsInit(&options);
    // Every file in its own code page; the names' choice is not the
    // contents'. Where the detector finds two equally likely, the one the
    // names were found in wins, or the system's.
    options.codePage = kCodePageAuto;
    const ListingObject* object = run_->object;
    options.preferred = object->namesRequested == kCodePageAuto && !object->names.ascii
                            ? object->names.codePage
                            : SystemCodePage();
    options.lineText = true;
    options.workers = run_->workers;
    options.stop = &stop_;
    options.wait = OnWait;
    options.context = this;
    ExtractError why = EXTRACT_OK;
    int systemError = 0;
    if (!SearchArchive(object->source.path, *files_, *run_->pattern, options, this, &run_->report,
                       &why, &systemError))
        run_->archiveUnreadable = true;
}

void RunContentSearch(HWND owner, SearchRun* run, const JobWindow& window) {
    run->end = JOB_NOT_STARTED;
    // The nodes' offsets are those of the file the listing was read from;
    // it stays open (others may only read it) until the run is over.
    FileReader held;
    switch (ArchiveSourceCheck(&run->object->source, &held)) {
        case ARCHIVE_SOURCE_SAME:
            break;
        case ARCHIVE_SOURCE_CHANGED:
            run->archiveChanged = true;
            return;
        case ARCHIVE_SOURCE_GONE:
            run->archiveUnreadable = true;
            return;
    }
    std::vector<const ArchiveNode*> files;
    // From the top, every file of the listing, those out of reach of its
    // root included.
    const ArchiveNode* root = run->folder;
    bool top = !root || !root->parent;
    CollectSearchFiles(&run->object->listing, &root, top ? 0 : 1, &files);
    SearchJob job(run, &files);
    run->end = RunJob(owner, &job, window);
    FileClose(&held);
}
