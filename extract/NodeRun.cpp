// SPDX-License-Identifier: GPL-2.0-or-later
#include "extract/NodeRun.h"

#include <algorithm>
#include <memory>
#include <string>

#include "extract/ArchiveExtractor.h"
#include "extract/Budget.h"
#include "platform/FileView.h"
#include "platform/ViewGuard.h"

namespace {

// Builds a key from the offset, the stored flag and the packed size, the same three fields
// SortNodesByData orders by, so nodes that share their data get equal keys and PlanUnits puts them
// in one unit; offset 4096, stored, packed 100 gives "4096s100".
std::string DataKey(const ArchiveNode* node) {
    EntryData data = DataOf(node);
    return std::to_string(data.offset) + (data.stored ? "s" : "c") +
           std::to_string(data.packedSize);
}

// The address space a view takes from the buffers: none with 64-bit
// pointers, all of it with 32-bit ones.
uint64_t ViewCost(uint64_t size) { return sizeof(void*) >= 8 ? 0 : size; }

// Adapts a NodeWork to the pool by handing each worker the decoder at its own index, so the
// decoders vector needs at least as many entries as the worker count given to RunPool.
class Run : public PoolWork {
public:
    Run(NodeWork* work, std::vector<std::unique_ptr<EntryDecoder>>* decoders)
        : work_(work), decoders_(decoders) {}
    void Handle(uint32_t worker, uint32_t item) override {
        work_->Handle(worker, (*decoders_)[worker].get(), item);
    }
    // The decoder's growth is returned before the work's own end hook runs.
    void WorkerDone(uint32_t worker) override {
        (*decoders_)[worker]->ReturnGrowth();
        work_->WorkerDone(worker);
    }

private:
    NodeWork* work_;
    std::vector<std::unique_ptr<EntryDecoder>>* decoders_;
};

}  // namespace

void SortNodesByData(std::vector<const ArchiveNode*>* nodes) {
    // The comparator uses the same fields as DataKey, so records of equal data end up next to each
    // other, and the sort being stable keeps their given order.
    std::stable_sort(nodes->begin(), nodes->end(), [](const ArchiveNode* a, const ArchiveNode* b) {
        EntryData x = DataOf(a), y = DataOf(b);
        if (x.offset != y.offset) return x.offset < y.offset;
        if (x.packedSize != y.packedSize) return x.packedSize < y.packedSize;
        return x.stored < y.stored;
    });
}

bool RunNodes(const char* archivePath, const std::vector<const ArchiveNode*>& nodes,
              const NodeRunOptions& options, NodeWork* work, ExtractError* why,
              int* systemError) {
    *why = EXTRACT_OK;
    *systemError = 0;
    // Clamps the worker count. With workers 0 on 8 cores and 3 nodes this gives 3. An empty set
    // gives 0, which is raised to 1, so one decoder still opens the archive.
    uint32_t wanted = options.workers ? options.workers : DefaultWorkerCount();
    if (wanted > kMaxWorkers) wanted = kMaxWorkers;
    if (wanted > nodes.size()) wanted = (uint32_t)nodes.size();
    if (wanted == 0) wanted = 1;
    uint64_t growth = options.growthBudget ? options.growthBudget : kGrowthBudget;
    // The budget covers the growth, one work buffer per worker and, only with 32-bit pointers, the
    // largest view allowed there.
    Budget budget(growth + (uint64_t)wanted * kWorkBufferSize +
                  ViewCost(kViewLimitSmallAddressSpace));
    // Declared before the decoders, so that it outlives them.
    FileView view;
    FileViewInit(&view);
    BudgetLease viewLease;
    std::vector<std::unique_ptr<EntryDecoder>> decoders;
    for (uint32_t i = 0; i < wanted; ++i) {
        auto decoder = std::make_unique<EntryDecoder>(&budget);
        // Only a failure of the first decoder fails the run. A later failure just leaves fewer
        // workers than wanted.
        if (!decoder->Open(archivePath)) {
            if (i == 0) {
                *why = decoder->error;
                *systemError = decoder->systemError;
                return false;
            }
            break;
        }
        decoder->SetStop(options.stop);
        decoders.push_back(std::move(decoder));
    }
    // Returns only after the archive was opened, so an empty set still reports an archive that
    // cannot be opened.
    if (nodes.empty()) return true;

    std::vector<std::string> keys(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) keys[i] = DataKey(nodes[i]);
    PoolPlan plan;
    PlanUnits(&plan, (uint32_t)nodes.size(), {&keys});

    EntryDecoder& first = *decoders[0];
    uint64_t size = first.ArchiveSize();
    bool viewed = false;
    // The view is used only when wanted and opened. With 32-bit pointers its size must also first
    // be leased from the budget; with 64-bit pointers the cost is 0 and no lease is taken.
    if (ArchiveViewWanted(size) &&
        (ViewCost(size) == 0 || budget.TryTake(&viewLease, ViewCost(size))) &&
        FileViewOpen(&view, first.Archive(), size)) {
        // If the guard cannot be added, the view is closed and every decoder reads without it.
        if (ViewGuardAdd(&view, first.Archive())) {
            viewed = true;
            for (auto& d : decoders) d->UseView(&view);
        } else {
            FileViewClose(&view);
        }
    }
    // The view's lease is settled, kept or given back, before the budget is sealed for the
    // workers.
    if (!viewed) viewLease.Release();
    budget.Seal();

    Run run(work, &decoders);
    PoolCallbacks callbacks{options.progress, options.wait, options.context, options.stop};
    // Passes the decoders actually opened, which may be fewer than wanted.
    RunPool(plan, (uint32_t)decoders.size(), &run, callbacks);

    // Detaches every decoder from the view before the guard is removed and the view is closed.
    for (auto& d : decoders) d->UseView(nullptr);
    if (viewed) ViewGuardRemove(&view);
    FileViewClose(&view);
    viewLease.Release();
    return true;
}
