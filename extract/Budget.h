// SPDX-License-Identifier: GPL-2.0-or-later
// The memory budget of one command and the work buffers it pays for.
//
// A command's workers share one Budget. What a worker holds beyond its first
// buffer is a lease on the budget, given back when the lease goes, so that no
// worker can keep memory another one waits for. A worker waits for growth only
// while it holds none, and after an entry gives back as much of its growth as
// the waiting workers lack, so that the workers never wait for each other in
// a circle.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

// The work buffer at the start of every command; also the chunk size of
// stored copies.
constexpr uint32_t kWorkBufferSize = 4194304;
// How much all workers of one command together may grow their buffers beyond
// kWorkBufferSize. A worker that needs more waits until others give growth
// back; an entry that needs more than the whole budget waits for all of it,
// so that only one such entry is in memory at a time (the shipped program is
// a 32-bit process).
constexpr uint64_t kGrowthBudget = 128ull << 20;

class Budget;

// A share of a budget, held until it is given back or the lease goes.
class BudgetLease {
public:
    BudgetLease() = default;
    ~BudgetLease() { Release(); }
    BudgetLease(const BudgetLease&) = delete;
    BudgetLease& operator=(const BudgetLease&) = delete;

    uint64_t Amount() const { return amount_; }
    // Gives `amount` (at most what is held) back to the budget.
    void GiveBack(uint64_t amount);
    void Release() { GiveBack(amount_); }

private:
    friend class Budget;
    Budget* budget_ = nullptr;
    uint64_t amount_ = 0;
};

class Budget {
public:
    // 0: kGrowthBudget.
    explicit Budget(uint64_t total);
    Budget(const Budget&) = delete;
    Budget& operator=(const Budget&) = delete;

    uint64_t Total() const { return total_; }
    // Adds `amount` to the lease at once when the budget has it free and no
    // worker waits; false otherwise.
    bool TryTake(BudgetLease* lease, uint64_t amount);
    // Waits until `amount` is free, then adds it to the lease. Call it only
    // with a lease that holds nothing of this budget.
    void Take(BudgetLease* lease, uint64_t amount);
    // How much the waiting workers lack beyond what is free; 0 when none waits.
    uint64_t Lacking();

private:
    friend class BudgetLease;
    void Give(uint64_t amount);

    std::mutex mutex_;
    std::condition_variable returned_;
    uint64_t total_;
    uint64_t available_;
    uint32_t waiting_ = 0;
    uint64_t wanted_ = 0;  // what the waiting workers claim together
};

// A worker's buffer: copy chunks, compressed input at its end and output at
// its start. It starts at kWorkBufferSize; its growth beyond that is a lease
// on the budget (none: it grows without limit).
class WorkBuffer {
public:
    explicit WorkBuffer(Budget* budget = nullptr) : budget_(budget) {}
    ~WorkBuffer() { Free(); }
    WorkBuffer(const WorkBuffer&) = delete;
    WorkBuffer& operator=(const WorkBuffer&) = delete;

    unsigned char* Data() const { return data_; }
    size_t Capacity() const { return capacity_; }
    uint64_t Growth() const { return growth_.Amount(); }

    // Makes sure a buffer of at least the first size is there (after a failed
    // allocation it may be gone). False when it cannot be allocated.
    bool Ensure();
    enum Reserved { RESERVED, RESERVED_TAIL_LOST, RESERVE_NO_MEMORY };
    // Makes the buffer at least `needed` bytes large. The last `tail` bytes
    // (input read into the buffer's end) move to the new end; where the
    // buffer had to be given up first they are lost (RESERVED_TAIL_LOST) and
    // must be read again.
    Reserved Reserve(uint64_t needed, uint32_t tail);
    // Gives the growth back: the buffer returns to its first size. With
    // `onlyIfWanted`, only when other workers wait for growth the budget
    // lacks, and only as much as they lack; otherwise the grown buffer is
    // kept for the next entry: its pages cost no faults again.
    void Settle(bool onlyIfWanted);
    void Free();

private:
    void Shrink();
    bool Grow(size_t size, bool keep);

    Budget* budget_;
    unsigned char* data_ = nullptr;
    size_t capacity_ = 0;
    BudgetLease growth_;
};
