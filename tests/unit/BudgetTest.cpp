// SPDX-License-Identifier: GPL-2.0-or-later
// The memory budget: leases come back when they go, a worker waits for growth
// others hold, and no buffer ever holds more than its leases, however much an
// entry asks for.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "extract/Budget.h"
#include "support/Watchdog.h"

namespace {

constexpr uint64_t kMiB = 1 << 20;

TEST(Budget, LeasesComeBackWhenTheyGo) {
    Budget budget(10 * kMiB);
    {
        BudgetLease a;
        ASSERT_TRUE(budget.TryTake(&a, 6 * kMiB));
        BudgetLease b;
        EXPECT_FALSE(budget.TryTake(&b, 5 * kMiB));  // 4 MiB are free
        ASSERT_TRUE(budget.TryTake(&b, 4 * kMiB));
        a.GiveBack(2 * kMiB);
        EXPECT_EQ(a.Amount(), 4 * kMiB);
        EXPECT_TRUE(budget.TryTake(&b, 2 * kMiB));
    }
    BudgetLease all;
    EXPECT_TRUE(budget.TryTake(&all, 10 * kMiB));
}

// Fixed leases taken before Seal lower what one lease may ever wait for;
// more than that is refused at once instead of waiting forever.
TEST(Budget, MoreThanTheCeilingIsRefusedAtOnce) {
    Budget budget(10 * kMiB);
    BudgetLease fixed;
    ASSERT_TRUE(budget.TryTake(&fixed, 4 * kMiB));
    budget.Seal();
    EXPECT_EQ(budget.Ceiling(), 6 * kMiB);
    BudgetLease growth;
    EXPECT_FALSE(budget.Take(&growth, 6 * kMiB + 1));
    EXPECT_EQ(growth.Amount(), 0u);
    EXPECT_TRUE(budget.Take(&growth, 6 * kMiB));
}

TEST(Budget, AWorkerWaitsForGrowthAnotherHolds) {
    scratch::Watchdog watchdog(30);
    Budget budget(8 * kMiB);
    BudgetLease held;
    ASSERT_TRUE(budget.TryTake(&held, 6 * kMiB));
    std::atomic<bool> got{false};
    std::thread waiter([&] {
        BudgetLease wanted;
        EXPECT_TRUE(budget.Take(&wanted, 5 * kMiB));
        got = true;
    });
    while (budget.Lacking() == 0) std::this_thread::yield();
    EXPECT_EQ(budget.Lacking(), 3 * kMiB);  // 5 wanted, 2 free
    EXPECT_FALSE(got);
    held.Release();
    waiter.join();
    EXPECT_TRUE(got);
}

// The buffer's first size is a lease like its growth, and an entry asking for
// more than the budget can ever give is too large: the buffer never grows
// beyond its leases (it used to take the whole budget and then grow to what
// the entry wanted).
TEST(Budget, ABufferNeverHoldsMoreThanItsLeases) {
    Budget budget(kWorkBufferSize + 6 * kMiB);
    WorkBuffer buffer(&budget);
    ASSERT_TRUE(buffer.Ensure());
    budget.Seal();
    EXPECT_EQ(buffer.MostCapacity(), kWorkBufferSize + 6 * kMiB);
    struct Case {
        uint64_t needed;
        WorkBuffer::Reserved expected;
    } const kCases[] = {
        {kWorkBufferSize, WorkBuffer::RESERVED},
        {kWorkBufferSize + 6 * kMiB, WorkBuffer::RESERVED},
        {kWorkBufferSize + 6 * kMiB + 1, WorkBuffer::RESERVE_TOO_LARGE},
        {20 * kMiB, WorkBuffer::RESERVE_TOO_LARGE},
        {5 * kMiB, WorkBuffer::RESERVED},
    };
    for (const Case& c : kCases) {
        EXPECT_EQ(buffer.Reserve(c.needed, 0), c.expected) << c.needed;
        EXPECT_LE(buffer.Capacity(), kWorkBufferSize + buffer.Growth()) << c.needed;
    }
    buffer.Settle(false);
    EXPECT_EQ(buffer.Capacity(), kWorkBufferSize);
    EXPECT_EQ(buffer.Growth(), 0u);
}

// A worker's first buffer is leased like its growth: a budget with room for
// one holds no second, and the lease comes back when the buffer goes.
TEST(Budget, AFirstBufferIsALeaseToo) {
    Budget budget(kWorkBufferSize + kMiB);
    auto first = std::make_unique<WorkBuffer>(&budget);
    ASSERT_TRUE(first->Ensure());
    WorkBuffer second(&budget);
    EXPECT_FALSE(second.Ensure());
    first.reset();
    EXPECT_TRUE(second.Ensure());
}

// Workers that grow and give back at random never hold more than their
// leases, never wait for each other in a circle, and leave the whole budget
// free at the end (run under the thread sanitizer too).
TEST(Budget, WorkersGrowAndGiveBackWithoutDeadlock) {
    scratch::Watchdog watchdog(30);
    const uint64_t kGrowth = 24 * kMiB;
    const uint32_t kWorkers = 4;
    Budget budget(kGrowth + kWorkers * kWorkBufferSize);
    std::vector<std::unique_ptr<WorkBuffer>> buffers;
    for (uint32_t i = 0; i < kWorkers; ++i) {
        buffers.push_back(std::make_unique<WorkBuffer>(&budget));
        ASSERT_TRUE(buffers.back()->Ensure());
    }
    budget.Seal();
    std::atomic<bool> overdrawn{false};
    std::vector<std::thread> threads;
    for (uint32_t i = 0; i < kWorkers; ++i) {
        threads.emplace_back([&, i] {
            WorkBuffer& buffer = *buffers[i];
            uint32_t seed = 7 + i;
            for (int round = 0; round < 40; ++round) {
                seed = seed * 1103515245 + 12345;
                uint64_t needed = kWorkBufferSize + (seed >> 8) % (kGrowth + 1);
                if (buffer.Reserve(needed, 0) != WorkBuffer::RESERVED ||
                    buffer.Capacity() < needed ||
                    buffer.Capacity() > kWorkBufferSize + buffer.Growth())
                    overdrawn = true;
                buffer.Settle(round % 3 != 0);
            }
            buffer.Settle(false);
        });
    }
    for (std::thread& t : threads) t.join();
    EXPECT_FALSE(overdrawn);
    buffers.clear();
    BudgetLease all;
    EXPECT_TRUE(budget.TryTake(&all, budget.Total()));
}

}  // namespace
