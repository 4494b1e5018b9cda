// SPDX-License-Identifier: GPL-2.0-or-later
#include "browser/work/ExtractJob.h"

#include "browser/app/ArchiveSource.h"
#include "extract/Marks.h"
#include "platform/File.h"

namespace {

unsigned s_delayForTesting = 0;

// The file in hand on this worker: its weight, and how much of it the bar
// has been given so far. Each file goes from its beginning to its end on one
// worker.
thread_local uint64_t t_entryWeight = 0;
thread_local uint64_t t_entryCounted = 0;

// What a file weighs on the bar: the bytes it becomes, or where the archive
// records none, the bytes it is read from.
uint64_t EntryWeight(const ArchiveNode* node) {
    return (node->flags & NODE_NO_SIZE) ? node->packedSize : node->size;
}

void CountMarks(const ArchiveListing* listing, uint64_t* files, uint64_t* bytes) {
    *files = *bytes = 0;
    for (uint32_t i = 1; i < listing->nodeCount; ++i) {
        const ArchiveNode* node = &listing->nodes[i];
        if (!(node->flags & NODE_FOLDER) && (node->flags & NODE_MARK_FILE)) {
            ++*files;
            *bytes += EntryWeight(node);
        }
    }
}

}  // namespace

void SetExtractDelayForTesting(unsigned milliseconds) { s_delayForTesting = milliseconds; }

void ExtractRunInit(ExtractRun* run, ListingObject* object, const std::string& destination) {
    run->object = object;
    run->destination = destination;
    run->skipExisting = false;
    run->converter = nullptr;
    run->workers = 0;
    run->end = JOB_NOT_STARTED;
    run->archiveChanged = false;
    run->result = 0;
    ExtractReportInit(&run->report);
}

void ExtractJob::OnEntry(const ArchiveNode* node, bool done, void* context) {
    ExtractJob* job = static_cast<ExtractJob*>(context);
    if (!done) {
        t_entryWeight = EntryWeight(node);
        t_entryCounted = 0;
        job->progress_->SetCurrent(NodeArchivePath(node));
        if (s_delayForTesting) Sleep(s_delayForTesting);
        return;
    }
    // A file counts its whole weight once it is over, written or not.
    if (t_entryWeight > t_entryCounted) job->progress_->doneBytes += t_entryWeight - t_entryCounted;
    t_entryWeight = t_entryCounted = 0;
    job->progress_->doneItems += 1;
}

void ExtractJob::OnWritten(uint64_t bytes, void* context) {
    // The bar moves within a large file, up to the file's weight.
    ExtractJob* job = static_cast<ExtractJob*>(context);
    uint64_t room = t_entryWeight - t_entryCounted;
    if (bytes > room) bytes = room;
    t_entryCounted += bytes;
    job->progress_->doneBytes += bytes;
}

void ExtractJob::Run(const std::atomic<bool>& stop, JobProgress* progress) {
    progress_ = progress;
    progress->totalItems = files_;
    progress->totalBytes = bytes_;
    ExtractOptions options;
    ExtractOptionsInit(&options);
    options.workers = run_->workers;
    options.skipExisting = run_->skipExisting;
    options.converter = run_->converter;
    options.entry = OnEntry;
    options.written = OnWritten;
    options.context = this;
    options.stop = &stop;
    run_->result = ExtractMarkedWith(&run_->object->listing, run_->object->source.path,
                                     run_->destination.c_str(), &options, &run_->report);
}

void RunExtraction(HWND owner, ExtractRun* run, const JobWindow& window) {
    ArchiveListing* listing = &run->object->listing;
    ExtractReportInit(&run->report);
    run->end = JOB_NOT_STARTED;
    // The marks are offsets into the file the listing was read from; another
    // file, or that one rewritten, would be read at the wrong places. The
    // file stays open (others may only read it) until the run is over, so
    // the file checked is the file read.
    FileReader held;
    switch (ArchiveSourceCheck(&run->object->source, &held)) {
        case ARCHIVE_SOURCE_SAME:
            break;
        case ARCHIVE_SOURCE_CHANGED:
            run->archiveChanged = true;
            ClearMarks(listing);
            return;
        case ARCHIVE_SOURCE_GONE:
            run->report.archiveUnreadable = true;
            ClearMarks(listing);
            return;
    }
    uint64_t files, bytes;
    CountMarks(listing, &files, &bytes);
    ExtractJob job(run, files, bytes);
    run->end = RunJob(owner, &job, window);
    if (run->end == JOB_NOT_STARTED) ClearMarks(listing);
    FileClose(&held);
}

void ExtractNodes(HWND owner, ExtractRun* run, ArchiveNode* const* nodes, uint32_t count,
                  const JobWindow& window) {
    MarkNodes(&run->object->listing, nodes, count);
    RunExtraction(owner, run, window);
}
