#include "extract/ArchiveExtractor.h"

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "extract/Destination.h"
#include "extract/FileSink.h"
#include "extract/Marks.h"
#include "extract/OutputGuard.h"
#include "platform/FileView.h"

namespace {

enum FileOutcome : uint8_t { OUTCOME_UNFINISHED, OUTCOME_WRITTEN, OUTCOME_SKIPPED, OUTCOME_FAILED };

// One file's result, written once by the worker that handled it and read by
// the calling thread after the workers have ended.
struct FileResult {
    FileOutcome outcome;
    ExtractError error;
    int systemError;
    uint32_t learned;
};

// A worker: its own read handle and buffer, and its own sink.
struct Worker {
    explicit Worker(Budget* budget) : decoder(budget) {}
    EntryDecoder decoder;
    std::unique_ptr<EntrySink> sink;
};

// A written NODE_NO_SIZE entry keeps the length it decompressed to.
void StoreLearnedSize(ArchiveNode* node, uint32_t learned) {
    if ((node->flags & NODE_NO_SIZE) && !(node->flags & NODE_STORED) &&
        learned != kDecompressFailed) {
        node->size = learned;
        node->flags &= ~NODE_NO_SIZE;
    }
}

uint32_t WorkerCount(const ExtractOptions* options, uint32_t files) {
    uint32_t wanted = options->workers ? options->workers : DefaultWorkerCount();
    if (wanted > kMaxWorkers) wanted = kMaxWorkers;
    if (wanted > files) wanted = files;
    return wanted ? wanted : 1;
}

// The set-up both commands share: the budget, the workers with their
// decoders and sinks, the view of the archive, the pool and its results.
class Engine : public PoolWork {
public:
    explicit Engine(const ExtractOptions* options)
        : options_(options), budget_(options->growthBudget) {
        FileViewInit(&view_);
    }
    ~Engine() override {
        workers_.clear();
        FileViewClose(&view_);
    }

    // Prepares up to `wanted` workers for the archive, each opened here on
    // the calling thread so that a handle that cannot be had shows before
    // any work starts; with a destination each gets a file sink, without one
    // a null sink. False when not even one is ready (report->archiveUnreadable
    // tells whether the archive was the reason).
    bool Prepare(const char* archivePath, uint32_t wanted, const Destination* destination,
                 ExtractReport* report) {
        for (uint32_t i = 0; i < wanted; ++i) {
            auto worker = std::make_unique<Worker>(&budget_);
            if (!worker->decoder.Open(archivePath)) {
                if (i == 0 && worker->decoder.error != EXTRACT_NO_MEMORY)
                    report->archiveUnreadable = true;
                break;
            }
            worker->decoder.SetStop(options_->stop);
            if (destination) {
                auto sink = std::make_unique<FileSink>(destination, options_->skipExisting, i);
                fileSinks_.push_back(sink.get());
                worker->sink = std::move(sink);
            } else {
                worker->sink = std::make_unique<NullSink>();
            }
            workers_.push_back(std::move(worker));
        }
        return !workers_.empty();
    }

    const FileReader* FirstArchive() { return workers_[0]->decoder.Archive(); }

    // Handles `nodes` (in the order of their data offsets) with the pool;
    // with `keys`, the nodes of one key go to one worker in order.
    void Run(const std::vector<const ArchiveNode*>& nodes, const std::vector<std::string>* keys) {
        nodes_ = &nodes;
        results_.assign(nodes.size(), FileResult{OUTCOME_UNFINISHED, EXTRACT_OK, 0, 0});
        PoolPlan plan;
        PlanUnits(&plan, (uint32_t)nodes.size(), keys);
        OpenView();
        PoolCallbacks callbacks{options_->progress, options_->wait, options_->context,
                                options_->stop};
        RunPool(plan, (uint32_t)workers_.size(), this, callbacks);
        for (auto& worker : workers_) worker->decoder.UseView(nullptr);
        FileViewClose(&view_);
    }

    // The results in offset order into the report: counts, failures, and
    // with `learn` the sizes learned (now that no worker reads the nodes).
    void Collect(ArchiveNode* const* learn, ExtractReport* report) const {
        for (size_t i = 0; i < results_.size(); ++i) {
            const FileResult& r = results_[i];
            switch (r.outcome) {
                case OUTCOME_WRITTEN:
                    ++report->written;
                    if (learn) StoreLearnedSize(learn[i], r.learned);
                    break;
                case OUTCOME_SKIPPED:
                    ++report->skipped;
                    break;
                case OUTCOME_FAILED:
                    ++report->failed;
                    ReportFailure(report, (*nodes_)[i], r.error, false, r.systemError);
                    break;
                case OUTCOME_UNFINISHED:
                    ++report->unfinished;
                    break;
            }
        }
        report->interrupted = report->unfinished > 0;
        // Files a later entry of the same target replaced are not on disk.
        std::unordered_set<const ArchiveNode*> replaced;
        for (const FileSink* sink : fileSinks_)
            replaced.insert(sink->Replaced().begin(), sink->Replaced().end());
        for (size_t i = 0; i < results_.size() && !replaced.empty(); ++i) {
            if (results_[i].outcome != OUTCOME_WRITTEN || !replaced.count((*nodes_)[i])) continue;
            --report->written;
            ++report->replaced;
            report->replacedPaths.push_back(NodeArchivePath((*nodes_)[i]));
        }
    }

    void Handle(uint32_t worker, uint32_t item) override {
        Worker& w = *workers_[worker];
        bool ok = w.decoder.Decode((*nodes_)[item], w.sink.get());
        FileResult& result = results_[item];
        result.error = w.decoder.error;
        result.systemError = w.decoder.systemError;
        result.learned = w.decoder.learnedSize;
        if (ok)
            result.outcome = w.decoder.skipped ? OUTCOME_SKIPPED : OUTCOME_WRITTEN;
        else
            result.outcome = w.decoder.interrupted ? OUTCOME_UNFINISHED : OUTCOME_FAILED;
    }

    // No worker may keep growth another one waits for.
    void WorkerDone(uint32_t worker) override { workers_[worker]->decoder.ReturnGrowth(); }

private:
    // Maps the archive for the workers where the address space allows;
    // without a view they read by position.
    void OpenView() {
        EntryDecoder& first = workers_[0]->decoder;
        if (options_->readByPosition || !ArchiveViewWanted(first.ArchiveSize())) return;
        if (!FileViewOpen(&view_, first.Archive(), first.ArchiveSize())) return;
        for (auto& worker : workers_) worker->decoder.UseView(&view_);
    }

    const ExtractOptions* options_;
    Budget budget_;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::vector<const FileSink*> fileSinks_;
    FileView view_;
    const std::vector<const ArchiveNode*>* nodes_ = nullptr;
    std::vector<FileResult> results_;
};

}  // namespace

bool ArchiveViewWanted(uint64_t size) {
    return sizeof(void*) >= 8 || size <= kViewLimitSmallAddressSpace;
}

void ExtractOptionsInit(ExtractOptions* options) {
    options->growthBudget = 0;
    options->workers = 0;
    options->skipExisting = false;
    options->progress = nullptr;
    options->wait = nullptr;
    options->context = nullptr;
    options->stop = nullptr;
    options->readByPosition = false;
}

int ExtractMarkedWith(ArchiveListing* listing, const char* archivePath, const char* destination,
                      const ExtractOptions* options, ExtractReport* report) {
    ExtractReportInit(report);
    if (listing->nodeCount < 2) {
        ClearMarks(listing);
        return 1;
    }
    uint32_t count = 0;
    OffsetPair* pairs = CollectMarkedFiles(listing, &count);
    int result = 1;
    Destination dest;
    FolderInit(&dest.root);
    {
        Engine engine(options);
        if (!engine.Prepare(archivePath, WorkerCount(options, count), &dest, report)) {
            result = 0;
        } else if (pairs) {
            report->marked = count;
            // The walk's result is not needed: every file is attempted, and
            // those below a folder that failed report it. Folders all exist
            // before the first file is handed out.
            DestinationOpen(&dest, destination, listing, archivePath, engine.FirstArchive(),
                            report);
            DestinationCreateFolders(&dest, &listing->nodes[0], pairs, count, report);
            std::vector<ArchiveNode*> nodes(count);
            std::vector<const ArchiveNode*> handled(count);
            for (uint32_t k = 0; k < count; ++k) {
                nodes[k] = (ArchiveNode*)pairs[k].value;
                handled[k] = nodes[k];
            }
            std::vector<std::string> keys;
            DestinationKeys(&dest, handled.data(), count, &keys);
            engine.Run(handled, &keys);
            engine.Collect(nodes.data(), report);
        }
    }
    DestinationClose(&dest);
    FreeMarkedFiles(pairs);
    ClearMarks(listing);
    return result;
}

int ExtractMarked(ArchiveListing* listing, const char* archivePath, const char* destination,
                  bool skipExisting, ExtractProgress progress, void* context,
                  ExtractReport* report) {
    ExtractOptions options;
    ExtractOptionsInit(&options);
    options.skipExisting = skipExisting;
    options.progress = progress;
    options.context = context;
    return ExtractMarkedWith(listing, archivePath, destination, &options, report);
}

int VerifyListing(const ArchiveListing* listing, const char* archivePath,
                  const ExtractOptions* options, ExtractReport* report) {
    ExtractReportInit(report);
    std::vector<OffsetPair> pairs;
    for (uint32_t i = 1; i < listing->nodeCount; ++i) {
        const ArchiveNode* node = &listing->nodes[i];
        if (!(node->flags & NODE_FOLDER))
            pairs.push_back(OffsetPair{(uintptr_t)node, node->dataOffset});
    }
    SortOffsetPairs(pairs.data(), (uint32_t)pairs.size());
    uint32_t count = (uint32_t)pairs.size();
    Engine engine(options);
    if (!engine.Prepare(archivePath, WorkerCount(options, count), nullptr, report)) return 0;
    report->marked = count;
    std::vector<const ArchiveNode*> nodes(count);
    for (uint32_t k = 0; k < count; ++k) nodes[k] = (const ArchiveNode*)pairs[k].value;
    engine.Run(nodes, nullptr);
    engine.Collect(nullptr, report);
    return 1;
}
