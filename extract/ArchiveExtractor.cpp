// SPDX-License-Identifier: GPL-2.0-or-later
#include "extract/ArchiveExtractor.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "extract/Destination.h"
#include "extract/FileSink.h"
#include "extract/Marks.h"
#include "extract/OutputGuard.h"
#include "platform/FileView.h"
#include "platform/ViewGuard.h"

namespace {

enum FileOutcome : uint8_t { OUTCOME_UNFINISHED, OUTCOME_WRITTEN, OUTCOME_SKIPPED, OUTCOME_FAILED };

enum ConvertOutcome : uint8_t { CONVERT_NONE, CONVERT_WRITTEN, CONVERT_FAILED };

// One file's result, written once by the worker that handled it and read by
// the calling thread after the workers have ended.
struct FileResult {
    FileOutcome outcome;
    ExtractError error;
    int systemError;
    uint32_t learned;
    ConvertOutcome converted;
    std::string notConverted;  // why, with CONVERT_FAILED
};

// Passes an entry on to the file sink and keeps a copy of its bytes for the
// converter, up to a limit (beyond it the copy is dropped and `tooLong`
// set). Stored bytes come through Write too, not copied by the system.
class KeepingSink : public EntrySink {
public:
    KeepingSink(EntrySink* inner, std::string* kept, uint64_t limit)
        : inner_(inner), kept_(kept), limit_(limit) {}
    Start Begin(const ArchiveNode* node, uint64_t expected) override {
        // The planned size may be a guess (four times the packed size when
        // the archive records none): only the real bytes count.
        kept_->clear();
        tooLong = false;
        if (expected <= limit_) Keep(nullptr, (size_t)expected);
        return Take(inner_->Begin(node, expected));
    }
    bool Write(const unsigned char* data, size_t length) override {
        if (!tooLong) Keep(data, length);
        return Take(inner_->Write(data, length));
    }
    bool Finish() override { return Take(inner_->Finish()); }
    void Abort() override { inner_->Abort(); }

    bool tooLong = false;

private:
    // Appends the bytes (none: only makes room for `length`). Beyond the
    // limit, or when memory runs out, the copy is dropped: the entry is still
    // written, only not converted.
    void Keep(const unsigned char* data, size_t length) {
        if (kept_->size() + length > limit_) return Drop();
        try {
            if (data)
                kept_->append((const char*)data, length);
            else
                kept_->reserve(length);
        } catch (const std::bad_alloc&) {
            Drop();
        }
    }
    void Drop() {
        tooLong = true;
        std::string().swap(*kept_);
    }

    template <typename T>
    T Take(T result) {
        error = inner_->error;
        systemError = inner_->systemError;
        return result;
    }

    EntrySink* inner_;
    std::string* kept_;
    uint64_t limit_;
};

// The last conversion a worker made, kept while the records it handles
// share that data: their second files are the same bytes.
struct Converted {
    std::string key;  // DataKey and the converter's Kind; empty: none
    bool ok = false;
    std::string file;    // with ok
    std::string reason;  // without
    BudgetLease lease;   // what `file` holds of the conversion budget

    void Drop() {
        key.clear();
        ok = false;
        std::string().swap(file);
        reason.clear();
        lease.Release();
    }
};

// Passes an entry on and tells options->written how many of its bytes went
// out, for a progress bar that moves within a large file.
class CountingSink : public EntrySink {
public:
    CountingSink(EntrySink* inner, const ExtractOptions* options)
        : inner_(inner), options_(options) {}
    Start Begin(const ArchiveNode* node, uint64_t expected) override {
        return Take(inner_->Begin(node, expected), 0);
    }
    bool Write(const unsigned char* data, size_t length) override {
        return Take(inner_->Write(data, length), length);
    }
    int CopyFromArchive(FileReader* archive, uint64_t offset, uint32_t length) override {
        int result = inner_->CopyFromArchive(archive, offset, length);
        return Take(result, result > 0 ? length : 0);
    }
    bool Finish() override { return Take(inner_->Finish(), 0); }
    void Abort() override { inner_->Abort(); }
    bool WantsBytes() const override { return inner_->WantsBytes(); }

private:
    template <typename T>
    T Take(T result, uint64_t bytes) {
        error = inner_->error;
        systemError = inner_->systemError;
        if (bytes && result) options_->written(bytes, options_->context);
        return result;
    }
    EntrySink* inner_;
    const ExtractOptions* options_;
};

// A worker: its own read handle and buffer, and its own sink.
struct Worker {
    explicit Worker(Budget* budget) : decoder(budget) {}
    EntryDecoder decoder;
    std::unique_ptr<EntrySink> sink;
    std::string kept;  // an entry's bytes for the converter
    Converted converted;
};

// A written NODE_NO_SIZE entry keeps the length it decompressed to.
void StoreLearnedSize(ArchiveNode* node, uint32_t learned) {
    if ((node->flags & NODE_NO_SIZE) && !(node->flags & NODE_STORED) &&
        learned != kDecompressFailed) {
        node->size = learned;
        node->flags &= ~NODE_NO_SIZE;
    }
}

// The address space a view of `size` bytes takes from the buffers: none with
// a 64-bit address space, where it only maps the file cache's pages (and each
// worker lets go of them behind it); all of it with a 32-bit one.
uint64_t ViewCost(uint64_t size) { return sizeof(void*) >= 8 ? 0 : size; }

// Each worker writes files under one destination.
class FileSinkMaker : public SinkMaker {
public:
    FileSinkMaker(const Destination* destination, bool skipExisting)
        : destination_(destination), skipExisting_(skipExisting) {}
    std::unique_ptr<EntrySink> Make(uint32_t worker, EntryDecoder*) override {
        // The worker's number keeps the temporary names of workers apart.
        return std::make_unique<FileSink>(destination_, skipExisting_, worker);
    }

private:
    const Destination* destination_;
    bool skipExisting_;
};

class NullSinkMaker : public SinkMaker {
public:
    std::unique_ptr<EntrySink> Make(uint32_t, EntryDecoder*) override {
        return std::make_unique<NullSink>();
    }
};

// The order the files are handled in: by data offset, so that the archive
// is read from front to back; records of one offset by packed size and kind,
// so that records of the same data follow each other. Stable, so that the
// order and the report are the same for any number of workers.
template <typename Node>
void SortByData(std::vector<Node*>* nodes) {
    std::stable_sort(nodes->begin(), nodes->end(), [](const ArchiveNode* a, const ArchiveNode* b) {
        EntryData x = DataOf(a), y = DataOf(b);
        if (x.offset != y.offset) return x.offset < y.offset;
        if (x.packedSize != y.packedSize) return x.packedSize < y.packedSize;
        return x.stored < y.stored;
    });
}

std::string DataKey(const ArchiveNode* node) {
    EntryData data = DataOf(node);
    return std::to_string(data.offset) + (data.stored ? "s" : "c") +
           std::to_string(data.packedSize);
}

uint32_t CountShared(const std::vector<int64_t>& shared) {
    uint32_t n = 0;
    for (int64_t holder : shared) n += holder >= 0;
    return n;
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
    Engine(const ExtractOptions* options, uint32_t workers)
        : options_(options),
          wanted_(workers),
          budget_(BudgetTotal(options, workers)),
          convertBudget_(options->convertBudget ? options->convertBudget : kConvertBudget) {
        FileViewInit(&view_);
    }
    ~Engine() override {
        CloseView();
        workers_.clear();
    }

    // Prepares up to `wanted` workers for the archive, each opened here on
    // the calling thread so that a handle that cannot be had shows before
    // any work starts, each with the sink `maker` makes. False when not even
    // one is ready: report->archiveUnreadable when the archive was the
    // reason, else the reason (no memory, no decompressor) as a failure of
    // the archive's path.
    bool Prepare(const char* archivePath, SinkMaker* maker, ExtractReport* report) {
        for (uint32_t i = 0; i < wanted_; ++i) {
            auto worker = std::make_unique<Worker>(&budget_);
            if (!worker->decoder.Open(archivePath)) {
                ExtractError why = worker->decoder.error;
                if (i == 0 && why == EXTRACT_READ_FAILED)
                    report->archiveUnreadable = true;
                else if (i == 0)
                    report->failures.push_back(
                        ExtractFailure{archivePath ? archivePath : "", why, false, 0});
                break;
            }
            worker->decoder.SetStop(options_->stop);
            worker->sink = maker->Make(i, &worker->decoder);
            // A converter writes its file beside the entry's, so only where
            // the workers write files; their replaced files are collected.
            if (auto* files = dynamic_cast<FileSink*>(worker->sink.get()))
                fileSinks_.push_back(files);
            workers_.push_back(std::move(worker));
        }
        return !workers_.empty();
    }

    const FileReader* FirstArchive() { return workers_[0]->decoder.Archive(); }

    // Handles `nodes` (in the order of SortByData) with the pool. Nodes that
    // share their data go to one worker one after the other, which reads the
    // data once; with `targets`, so do the nodes of one target key.
    // With `refused`, the nodes whose entry is not -1 fail at once as sharing
    // the data of the node at that position.
    void Run(const std::vector<const ArchiveNode*>& nodes,
             const std::vector<std::string>* targets,
             const std::vector<int64_t>* refused = nullptr) {
        nodes_ = &nodes;
        refused_ = refused;
        results_.assign(nodes.size(), FileResult{OUTCOME_UNFINISHED, EXTRACT_OK, 0, 0, CONVERT_NONE, {}});
        std::vector<std::string> data(nodes.size());
        for (size_t i = 0; i < nodes.size(); ++i) data[i] = DataKey(nodes[i]);
        std::vector<const std::vector<std::string>*> keySets{&data};
        if (targets) keySets.push_back(targets);
        PoolPlan plan;
        PlanUnits(&plan, (uint32_t)nodes.size(), keySets);
        OpenView();
        // Every fixed lease is out: what is left is the growth.
        budget_.Seal();
        PoolCallbacks callbacks{options_->progress, options_->wait, options_->context,
                                options_->stop};
        RunPool(plan, (uint32_t)workers_.size(), this, callbacks);
        CloseView();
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
                    if (r.error == EXTRACT_SHARED_DATA)
                        report->failures.back().other =
                            NodeArchivePath((*nodes_)[(size_t)(*refused_)[i]]);
                    break;
                case OUTCOME_UNFINISHED:
                    ++report->unfinished;
                    break;
            }
            if (r.converted == CONVERT_WRITTEN) ++report->converted;
            if (r.converted == CONVERT_FAILED)
                report->notConverted.push_back(ExtractNote{NodeArchivePath((*nodes_)[i]), r.notConverted});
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
        const ArchiveNode* node = (*nodes_)[item];
        EntryConverter* converter = options_->converter;
        FileResult& result = results_[item];
        if (options_->entry) options_->entry(node, false, options_->context);
        // Refused before any byte is read: the decoder keeps what it holds
        // for the file that shares those bytes.
        if (refused_ && (*refused_)[item] >= 0) {
            result.error = EXTRACT_SHARED_DATA;
            result.outcome = OUTCOME_FAILED;
            if (options_->entry) options_->entry(node, true, options_->context);
            return;
        }
        EntrySink* out = w.sink.get();
        CountingSink counting(out, options_);
        if (options_->written) out = &counting;
        bool ok;
        if (converter && !fileSinks_.empty() && converter->Wants(node)) {
            // Records of one data come to a worker one after the other: the
            // first that may have a second file is converted, the others
            // take its file.
            std::string key = DataKey(node) + "/" + std::to_string(converter->Kind(node));
            std::string notAllowed;
            bool allowed = converter->Allowed(node, &notAllowed);
            if (w.converted.key != key) w.converted.Drop();
            if (w.converted.key == key || !allowed) {
                ok = w.decoder.Decode(node, out);
            } else {
                KeepingSink keeping(out, &w.kept, converter->MaxInput());
                ok = w.decoder.Decode(node, &keeping);
                if (ok && !w.decoder.skipped) Convert(w, node, key, keeping.tooLong);
                std::string().swap(w.kept);
            }
            if (ok && !w.decoder.skipped && !allowed) {
                result.converted = CONVERT_FAILED;
                result.notConverted = notAllowed;
            } else if (ok && !w.decoder.skipped && w.converted.key == key) {
                WriteConverted(w, node, &result);
            }
        } else {
            // Nothing is held for data this worker has left behind.
            w.converted.Drop();
            ok = w.decoder.Decode(node, out);
        }
        result.error = w.decoder.error;
        result.systemError = w.decoder.systemError;
        result.learned = w.decoder.learnedSize;
        if (ok)
            result.outcome = w.decoder.skipped ? OUTCOME_SKIPPED : OUTCOME_WRITTEN;
        else
            result.outcome = w.decoder.interrupted ? OUTCOME_UNFINISHED : OUTCOME_FAILED;
        if (options_->entry) options_->entry(node, true, options_->context);
    }

    // Converts the entry's bytes the worker kept, once for its data: the
    // converter plans from the header what it will hold, which is leased
    // from the conversion budget before any pixel is made; what the file
    // keeps of it stays leased while the worker keeps the file.
    void Convert(Worker& w, const ArchiveNode* node, const std::string& key, bool tooLong) {
        EntryConverter* converter = options_->converter;
        Converted& c = w.converted;
        c.key = key;
        const unsigned char* data = (const unsigned char*)w.kept.data();
        uint64_t memory = 0;
        if (tooLong) {
            c.reason = "too large to convert, or not enough memory";
        } else if (converter->Plan(node, DataOf(node).packedSize, data, w.kept.size(), &memory,
                                   &c.reason)) {
            if (!convertBudget_.Take(&c.lease, memory)) {
                c.reason = "too large to convert (it would take " +
                           std::to_string((memory + (1 << 20) - 1) >> 20) + " MiB of memory)";
            } else if (converter->Convert(node, data, w.kept.size(), &c.file, &c.reason)) {
                c.ok = true;
                c.lease.GiveBack(c.lease.Amount() - std::min<uint64_t>(c.lease.Amount(), c.file.capacity()));
            } else {
                c.lease.Release();
            }
        }
    }

    // The second file of a written entry from the worker's last conversion;
    // a failure is only noted.
    void WriteConverted(Worker& w, const ArchiveNode* node, FileResult* result) {
        EntryConverter* converter = options_->converter;
        const Converted& c = w.converted;
        std::string reason = c.reason;
        if (c.ok) {
            bool skipped;
            FileSink* sink = static_cast<FileSink*>(w.sink.get());
            ExtractError why = sink->WriteBeside(node, converter->Suffix(),
                                                 (const unsigned char*)c.file.data(), c.file.size(), &skipped);
            if (why == EXTRACT_OK) {
                if (!skipped) result->converted = CONVERT_WRITTEN;
                return;
            }
            reason = std::string(node->name) + converter->Suffix() + ": " + ExtractErrorText(why);
        }
        result->converted = CONVERT_FAILED;
        result->notConverted = reason;
    }

    // No worker may keep growth another one waits for.
    void WorkerDone(uint32_t worker) override {
        workers_[worker]->decoder.ReturnGrowth();
        workers_[worker]->converted.Drop();
    }

private:
    // Maps the archive for the workers where the address space allows;
    // without a view they read by position.
    void OpenView() {
        EntryDecoder& first = workers_[0]->decoder;
        // Where a view takes address space the buffers need, the room for
        // the largest one is leased like a buffer, whether a view is made
        // or not: what a smaller view or none leaves of it is no growth.
        const uint64_t room = ViewCost(kViewLimitSmallAddressSpace);
        if (room > 0 && !budget_.TryTake(&viewLease_, room)) return;
        if (options_->readByPosition || !ArchiveViewWanted(first.ArchiveSize())) return;
        if (!FileViewOpen(&view_, first.Archive(), first.ArchiveSize())) return;
        // Where the archive could shrink under the view without notice, it
        // is read by position.
        if (!ViewGuardAdd(&view_, first.Archive())) {
            FileViewClose(&view_);
            return;
        }
        for (auto& worker : workers_) worker->decoder.UseView(&view_);
    }

    void CloseView() {
        for (auto& worker : workers_) worker->decoder.UseView(nullptr);
        if (view_.data) ViewGuardRemove(&view_);
        FileViewClose(&view_);
        viewLease_.Release();
    }

    // What the budget must hold: the growth, each worker's first buffer and
    // room for the view where it costs address space.
    static uint64_t BudgetTotal(const ExtractOptions* options, uint32_t workers) {
        uint64_t growth = options->growthBudget ? options->growthBudget : kGrowthBudget;
        return growth + (uint64_t)workers * kWorkBufferSize + ViewCost(kViewLimitSmallAddressSpace);
    }

    const ExtractOptions* options_;
    uint32_t wanted_;
    Budget budget_;
    Budget convertBudget_;  // the converter's images and files
    BudgetLease viewLease_;
    std::vector<std::unique_ptr<Worker>> workers_;
    std::vector<const FileSink*> fileSinks_;
    FileView view_;
    const std::vector<const ArchiveNode*>* nodes_ = nullptr;
    const std::vector<int64_t>* refused_ = nullptr;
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
    options->entry = nullptr;
    options->written = nullptr;
    options->stop = nullptr;
    options->readByPosition = false;
    options->converter = nullptr;
    options->convertBudget = 0;
    options->allowSharedData = false;
}

std::vector<int64_t> FindSharedData(const std::vector<const ArchiveNode*>& nodes) {
    std::vector<int64_t> shared(nodes.size(), -1);
    uint64_t furthest = 0;  // the end of the packed bytes of `reach`
    int64_t reach = -1;
    for (size_t i = 0; i < nodes.size(); ++i) {
        uint64_t start = nodes[i]->dataOffset, end = start + nodes[i]->packedSize;
        if (start == end) continue;
        // Every earlier file starts at or before this one, so the one that
        // reaches furthest overlaps it whenever any does.
        if (reach >= 0 && start < furthest) shared[i] = reach;
        if (end > furthest) {
            furthest = end;
            reach = (int64_t)i;
        }
    }
    return shared;
}

int ExtractMarkedWith(ArchiveListing* listing, const char* archivePath, const char* destination,
                      const ExtractOptions* options, ExtractReport* report) {
    ExtractReportInit(report);
    if (listing->nodeCount < 2) {
        ClearMarks(listing);
        return 1;
    }
    uint32_t count = 0;
    OffsetPair* pairs = nullptr;
    if (!CollectMarkedFiles(listing, &pairs, &count)) {
        // Nothing is attempted: every marked file failed for want of memory,
        // not an empty selection.
        report->marked = report->failed = count;
        report->failures.push_back(
            ExtractFailure{destination ? destination : "", EXTRACT_NO_MEMORY, false, 0});
        ClearMarks(listing);
        return 0;
    }
    int result = 1;
    Destination dest;
    FolderInit(&dest.root);
    {
        Engine engine(options, WorkerCount(options, count));
        FileSinkMaker files(&dest, options->skipExisting);
        if (!engine.Prepare(archivePath, &files, report)) {
            result = 0;
        } else {
            report->marked = count;
            // The walk's result is not needed: every file is attempted, and
            // those below a folder that failed report it. Folders all exist
            // before the first file is handed out; marked folders are made
            // even when no file is marked.
            DestinationOpen(&dest, destination, listing, archivePath, engine.FirstArchive(),
                            report);
            DestinationCreateFolders(&dest, &listing->nodes[0], pairs, count, report);
            if (count > 0) {
                std::vector<ArchiveNode*> nodes(count);
                for (uint32_t k = 0; k < count; ++k) nodes[k] = (ArchiveNode*)pairs[k].value;
                SortByData(&nodes);
                std::vector<const ArchiveNode*> handled(nodes.begin(), nodes.end());
                std::vector<std::string> keys;
                DestinationKeys(&dest, handled.data(), count, &keys);
                std::vector<int64_t> shared = FindSharedData(handled);
                report->sharedData = CountShared(shared);
                engine.Run(handled, &keys, options->allowSharedData ? nullptr : &shared);
                engine.Collect(nodes.data(), report);
            }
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
    NullSinkMaker nothing;
    return DecodeListing(listing, archivePath, options, &nothing, report);
}

int DecodeListing(const ArchiveListing* listing, const char* archivePath,
                  const ExtractOptions* options, SinkMaker* maker, ExtractReport* report) {
    ExtractReportInit(report);
    std::vector<OffsetPair> pairs;
    for (uint32_t i = 1; i < listing->nodeCount; ++i) {
        const ArchiveNode* node = &listing->nodes[i];
        if (!(node->flags & NODE_FOLDER))
            pairs.push_back(OffsetPair{(uintptr_t)node, node->dataOffset});
    }
    uint32_t count = (uint32_t)pairs.size();
    if (!SortOffsetPairs(pairs.data(), count)) {
        // Unsorted, the archive would be read in no order at all: no memory
        // for the sort fails the command like any other allocation.
        report->marked = report->failed = count;
        report->failures.push_back(ExtractFailure{"", EXTRACT_NO_MEMORY, false, 0});
        return 0;
    }
    Engine engine(options, WorkerCount(options, count));
    if (!engine.Prepare(archivePath, maker, report)) return 0;
    report->marked = count;
    std::vector<const ArchiveNode*> nodes(count);
    for (uint32_t k = 0; k < count; ++k) nodes[k] = (const ArchiveNode*)pairs[k].value;
    SortByData(&nodes);
    report->sharedData = CountShared(FindSharedData(nodes));
    engine.Run(nodes, nullptr);
    engine.Collect(nullptr, report);
    return 1;
}
