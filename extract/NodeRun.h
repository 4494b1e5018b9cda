// SPDX-License-Identifier: GPL-2.0-or-later
// Reading a set of file entries with every core: each worker has its own
// entry decoder on the archive (its buffer a lease on one budget), the
// archive is shared through one view where the address space allows, and
// the pool hands out the entries in the order of their data offsets, those
// that share their data to one worker in a row. What is done with each
// entry is up to the caller (a content search, a hash of the content).
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "archive/ArchiveNode.h"
#include "extract/EntryDecoder.h"
#include "extract/Pool.h"

// What the workers do with the entries.
class NodeWork {
public:
    virtual ~NodeWork() = default;
    // Handles entry `item` (an index into the run's nodes) on the worker's
    // thread with the worker's own decoder.
    virtual void Handle(uint32_t worker, EntryDecoder* decoder, uint32_t item) = 0;
    // On the worker's thread once it has no more entries.
    virtual void WorkerDone(uint32_t worker) { (void)worker; }
};

struct NodeRunOptions {
    uint32_t workers = 0;  // 0: one per core
    // On the calling thread only (see PoolCallbacks).
    ExtractProgress progress = nullptr;
    ExtractWait wait = nullptr;
    void* context = nullptr;
    // Once true, no more entries are handed out. May be set from a signal
    // handler.
    const std::atomic<bool>* stop = nullptr;
    // What the workers' buffers may grow by together (0: kGrowthBudget).
    uint64_t growthBudget = 0;
};

// Sorts file nodes into the order RunNodes wants: by data offset, records
// of the same data one after the other, stable.
void SortNodesByData(std::vector<const ArchiveNode*>* nodes);

// Handles every node (files only, sorted with SortNodesByData) with up to
// options.workers workers; returns when all are handled or the stop was
// raised. False when the archive cannot be opened or no work buffer had
// (`why` and `systemError` say which), nothing handled then.
bool RunNodes(const char* archivePath, const std::vector<const ArchiveNode*>& nodes,
              const NodeRunOptions& options, NodeWork* work, ExtractError* why,
              int* systemError);
