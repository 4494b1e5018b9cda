// SPDX-License-Identifier: GPL-2.0-or-later
// The pool of one command's workers: the files, in the order of their data
// offsets, are grouped into units that one worker handles in order; the
// units are handed out in the order of their first file, so the workers all
// read near one front of the archive. Progress is reported on the calling
// thread only, through one path whether the workers are threads or the
// calling thread itself (when no thread could be started).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// Called after every file with its position counted from 0 and the number of
// files.
typedef void (*ExtractProgress)(uint32_t position, uint32_t total, void* context);
// Called on the calling thread every few hundredths of a second while the
// workers run: the place for a window's message pump.
typedef void (*ExtractWait)(void* context);

// The most workers one command starts.
constexpr uint32_t kMaxWorkers = 64;
// The number of cores, at least 1 and at most kMaxWorkers.
uint32_t DefaultWorkerCount();

// Units are runs of `order`: unit u is order[unitStart[u]] to
// order[unitStart[u + 1] - 1], item numbers in ascending data offset.
struct PoolPlan {
    std::vector<uint32_t> order;
    std::vector<uint32_t> unitStart;
};

// Splits `count` items, numbered in the order of their data offsets, into
// units: an item alone, or with `keys` every item of one key, in offset
// order; units in the order of their first item.
void PlanUnits(PoolPlan* plan, uint32_t count, const std::vector<std::string>* keys);

// What the workers do.
class PoolWork {
public:
    virtual ~PoolWork() = default;
    // Handles one item on the given worker's thread.
    virtual void Handle(uint32_t worker, uint32_t item) = 0;
    // Called on the worker's thread when no more items are left for it.
    virtual void WorkerDone(uint32_t worker) { (void)worker; }
};

struct PoolCallbacks {
    ExtractProgress progress;  // once for every item handled, in increasing positions
    ExtractWait wait;
    void* context;  // for both
    // When it becomes true no more units are handed out, and the rest of a
    // unit is left alone. May be set from a signal handler.
    const std::atomic<bool>* stop;
};

// Runs the plan with up to `workers` threads (0: on the calling thread
// alone; fewer when the system gives fewer) and returns when every worker
// has ended. Progress and wait are called on the calling thread only.
void RunPool(const PoolPlan& plan, uint32_t workers, PoolWork* work,
             const PoolCallbacks& callbacks);
