// SPDX-License-Identifier: GPL-2.0-or-later
#include "extract/Pool.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace {

// How often the calling thread looks at the workers' progress and calls the
// wait callback.
constexpr auto kWaitSlice = std::chrono::milliseconds(20);

bool StopRaised(const std::atomic<bool>* stop) {
    return stop && stop->load(std::memory_order_relaxed);
}

struct PoolRun {
    const PoolPlan* plan;
    PoolWork* work;
    const PoolCallbacks* callbacks;
    uint32_t total;
    std::atomic<uint32_t> nextUnit{0};
    std::atomic<uint32_t> done{0};
    std::mutex mutex;
    std::condition_variable finished;
    uint32_t running = 0;  // workers still at work, under `mutex`
    // The calling thread's side, whichever way the work is done.
    bool onCaller = false;  // the calling thread is the only worker
    uint32_t reported = 0;
    std::chrono::steady_clock::time_point lastWait;
};

// The calling thread's share: reports progress up to what is done, and calls
// the wait callback once a slice has passed since the last call.
void Pump(PoolRun* run, bool ended) {
    const PoolCallbacks* cb = run->callbacks;
    uint32_t upTo = run->done.load(std::memory_order_acquire);
    for (; run->reported < upTo; ++run->reported)
        if (cb->progress) cb->progress(run->reported, run->total, cb->context);
    if (ended || !cb->wait) return;
    auto now = std::chrono::steady_clock::now();
    if (now - run->lastWait < kWaitSlice) return;
    run->lastWait = now;
    cb->wait(cb->context);
}

void RunWorker(PoolRun* run, uint32_t worker) {
    const PoolPlan& plan = *run->plan;
    const uint32_t units = (uint32_t)plan.unitStart.size() - 1;
    const std::atomic<bool>* stop = run->callbacks->stop;
    for (;;) {
        if (StopRaised(stop)) break;
        uint32_t unit = run->nextUnit.fetch_add(1, std::memory_order_relaxed);
        if (unit >= units) break;
        for (uint32_t j = plan.unitStart[unit]; j < plan.unitStart[unit + 1]; ++j) {
            // The rest of a unit is left alone once a stop is raised.
            if (j > plan.unitStart[unit] && StopRaised(stop)) break;
            run->work->Handle(worker, plan.order[j]);
            run->done.fetch_add(1, std::memory_order_release);
            if (run->onCaller) Pump(run, false);
        }
    }
    run->work->WorkerDone(worker);
    std::lock_guard<std::mutex> lock(run->mutex);
    if (--run->running == 0) run->finished.notify_one();
}

}  // namespace

uint32_t DefaultWorkerCount() {
    unsigned cores = std::thread::hardware_concurrency();
    if (cores == 0) return 1;
    return cores < kMaxWorkers ? cores : kMaxWorkers;
}

void PlanUnits(PoolPlan* plan, uint32_t count, const std::vector<std::string>* keys) {
    plan->order.clear();
    plan->unitStart.clear();
    if (!keys) {
        for (uint32_t i = 0; i < count; ++i) {
            plan->order.push_back(i);
            plan->unitStart.push_back(i);
        }
        plan->unitStart.push_back(count);
        return;
    }
    std::unordered_map<std::string, uint32_t> unitOfKey;
    unitOfKey.reserve(count);
    std::vector<uint32_t> unitOf(count);
    std::vector<uint32_t> unitSize;
    for (uint32_t i = 0; i < count; ++i) {
        auto inserted = unitOfKey.emplace((*keys)[i], (uint32_t)unitSize.size());
        if (inserted.second) unitSize.push_back(0);
        unitOf[i] = inserted.first->second;
        ++unitSize[unitOf[i]];
    }
    // Units are numbered in the order of their first item, so counting sort
    // keeps both the units and the items within them in offset order.
    plan->unitStart.resize(unitSize.size() + 1);
    uint32_t start = 0;
    for (size_t u = 0; u < unitSize.size(); ++u) {
        plan->unitStart[u] = start;
        start += unitSize[u];
    }
    plan->unitStart[unitSize.size()] = start;
    std::vector<uint32_t> fill(plan->unitStart.begin(), plan->unitStart.end() - 1);
    plan->order.resize(count);
    for (uint32_t i = 0; i < count; ++i) plan->order[fill[unitOf[i]]++] = i;
}

void RunPool(const PoolPlan& plan, uint32_t workers, PoolWork* work,
             const PoolCallbacks& callbacks) {
    PoolRun run;
    run.plan = &plan;
    run.work = work;
    run.callbacks = &callbacks;
    run.total = (uint32_t)plan.order.size();
    run.lastWait = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(run.mutex);
        run.running = workers;
    }
    for (uint32_t w = 0; w < workers; ++w) {
        try {
            threads.emplace_back(RunWorker, &run, w);
        } catch (...) {
            // No more threads to be had: the ones running share the work.
            std::lock_guard<std::mutex> lock(run.mutex);
            run.running -= workers - w;
            break;
        }
    }
    if (threads.empty()) {
        run.onCaller = true;
        run.running = 1;
        RunWorker(&run, 0);
        Pump(&run, true);
        return;
    }
    std::unique_lock<std::mutex> lock(run.mutex);
    for (;;) {
        bool ended = run.finished.wait_for(lock, kWaitSlice, [&run] { return run.running == 0; });
        lock.unlock();
        Pump(&run, ended);
        if (ended) break;
        lock.lock();
    }
    for (std::thread& t : threads) t.join();
    Pump(&run, true);
}
