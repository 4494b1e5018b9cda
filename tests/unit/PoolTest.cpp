// SPDX-License-Identifier: GPL-2.0-or-later
// The pool: which items share a unit, and that progress reaches the calling
// thread the same way whether the work runs on threads or on that thread.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "extract/Pool.h"

namespace {

// The units of a plan as lists of items.
std::vector<std::vector<uint32_t>> Units(const PoolPlan& plan) {
    std::vector<std::vector<uint32_t>> units;
    for (size_t u = 0; u + 1 < plan.unitStart.size(); ++u)
        units.emplace_back(plan.order.begin() + plan.unitStart[u],
                           plan.order.begin() + plan.unitStart[u + 1]);
    return units;
}

TEST(Pool, ItemsLinkedByAnyKeyShareAUnitInOffsetOrder) {
    using Keys = std::vector<std::string>;
    using Plan = std::vector<std::vector<uint32_t>>;
    struct Case {
        const char* what;
        Keys targets, data;
        Plan expected;
    } const kCases[] = {
        {"no links", {"a", "b", "c"}, {"x", "y", "z"}, {{0}, {1}, {2}}},
        {"one target", {"a", "b", "a"}, {"x", "y", "z"}, {{0, 2}, {1}}},
        {"one block", {"a", "b", "c"}, {"x", "y", "x"}, {{0, 2}, {1}}},
        // 0-3 by target, 3-1 by data, 1-4 by target: one unit through links.
        {"a chain", {"a", "b", "c", "a", "b"}, {"v", "w", "x", "w", "y"}, {{0, 1, 3, 4}, {2}}},
        {"units by first item", {"a", "b", "b", "a"}, {"x", "y", "z", "w"}, {{0, 3}, {1, 2}}},
    };
    for (const Case& c : kCases) {
        PoolPlan plan;
        PlanUnits(&plan, (uint32_t)c.targets.size(), {&c.targets, &c.data});
        EXPECT_EQ(Units(plan), c.expected) << c.what;
    }
    PoolPlan alone;
    PlanUnits(&alone, 3, {});
    EXPECT_EQ(Units(alone), (Plan{{0}, {1}, {2}}));
}

// Records what the pool does.
class Recorder : public PoolWork {
public:
    void Handle(uint32_t worker, uint32_t item) override {
        std::lock_guard<std::mutex> lock(mutex);
        handled.push_back(item);
        if (stopAfter && handled.size() == stopAfter) stop = true;
        (void)worker;
    }
    void WorkerDone(uint32_t) override { ++workersDone; }

    std::mutex mutex;
    std::vector<uint32_t> handled;
    std::atomic<uint32_t> workersDone{0};
    std::atomic<bool> stop{false};
    size_t stopAfter = 0;
    // The calling thread's side.
    std::thread::id caller = std::this_thread::get_id();
    std::vector<uint32_t> positions;
    bool elsewhere = false;
};

// With no thread (the way when none can be started), one and several, each
// item is handled once and reported once, in increasing positions, on the
// calling thread only; a stop leaves the rest of the items unhandled and
// unreported.
TEST(Pool, ProgressTakesOnePathWithOrWithoutThreads) {
    PoolPlan plan;
    static const uint32_t kItems = 40;
    std::vector<std::string> keys;
    for (uint32_t i = 0; i < kItems; ++i) keys.push_back(std::to_string(i % 7));
    PlanUnits(&plan, kItems, {&keys});
    for (uint32_t threads : {0u, 1u, 4u}) {
        for (size_t stopAfter : {(size_t)0, (size_t)5}) {
            SCOPED_TRACE(std::to_string(threads) + " threads, stop after " +
                         std::to_string(stopAfter));
            Recorder r;
            r.stopAfter = stopAfter;
            PoolCallbacks callbacks;
            callbacks.context = &r;
            callbacks.stop = &r.stop;
            callbacks.progress = [](uint32_t position, uint32_t total, void* c) {
                Recorder* r = (Recorder*)c;
                r->positions.push_back(position);
                EXPECT_EQ(total, kItems);
                if (std::this_thread::get_id() != r->caller) r->elsewhere = true;
            };
            callbacks.wait = [](void* c) {
                Recorder* r = (Recorder*)c;
                if (std::this_thread::get_id() != r->caller) r->elsewhere = true;
            };
            RunPool(plan, threads, &r, callbacks);
            EXPECT_FALSE(r.elsewhere);
            EXPECT_EQ(r.workersDone, threads ? threads : 1u);
            if (stopAfter == 0)
                EXPECT_EQ(r.handled.size(), kItems);
            else
                EXPECT_LT(r.handled.size(), kItems);
            ASSERT_EQ(r.positions.size(), r.handled.size());
            for (uint32_t k = 0; k < r.positions.size(); ++k) EXPECT_EQ(r.positions[k], k);
        }
    }
}

}  // namespace
