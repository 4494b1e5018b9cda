// SPDX-License-Identifier: GPL-2.0-or-later
// The memory budget of one command and the work buffers it pays for.
//
// A command's workers share one Budget, and every buffer they hold is a lease
// on it: each worker's first buffer and the view of the archive (where it
// takes address space) are leased before the work starts and held to its end;
// growth for large entries is leased while it is needed and given back when
// the lease goes. So the budget's total bounds what the command holds, which
// the 32-bit browser needs. A worker waits for growth only while it holds
// none, and after an entry gives back as much of its growth as the waiting
// workers lack, so that the workers never wait for each other in a circle;
// growth beyond what is left once the fixed leases are out can never be had
// and is refused at once.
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
// back; an entry that needs more than all of it is too large to unpack. With
// a 64-bit address space that is an entry at the output cap (1 GiB) with its
// input; the shipped program is a 32-bit process, where a quarter of its
// address space is the most the buffers may take.
constexpr uint64_t kGrowthBudget =
    sizeof(void*) >= 8 ? (1ull << 30) + (64ull << 20) : 256ull << 20;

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
    // Ends the fixed leases: what is free now is the most one lease may ever
    // wait for.
    void Seal();
    // The most one lease may wait for (the total until Seal).
    uint64_t Ceiling() const { return ceiling_; }
    // Waits until `amount` is free, then adds it to the lease. Call it only
    // with a lease that holds nothing of this budget. False at once when
    // `amount` is above the ceiling: it could never be had.
    bool Take(BudgetLease* lease, uint64_t amount);
    // How much the waiting workers lack beyond what is free; 0 when none waits.
    uint64_t Lacking();

private:
    friend class BudgetLease;
    void Give(uint64_t amount);

    std::mutex mutex_;
    std::condition_variable returned_;
    uint64_t total_;
    uint64_t available_;
    uint64_t ceiling_;
    uint32_t waiting_ = 0;
    uint64_t wanted_ = 0;  // what the waiting workers claim together
};

// A worker's buffer: copy chunks, compressed input at its end and output at
// its start. It starts at kWorkBufferSize, a fixed lease on the budget; its
// growth beyond that is a lease taken while needed (no budget: it grows
// without limit).
class WorkBuffer {
public:
    explicit WorkBuffer(Budget* budget = nullptr) : budget_(budget) {}
    ~WorkBuffer() { Free(); }
    WorkBuffer(const WorkBuffer&) = delete;
    WorkBuffer& operator=(const WorkBuffer&) = delete;

    unsigned char* Data() const { return data_; }
    size_t Capacity() const { return capacity_; }
    uint64_t Growth() const { return growth_.Amount(); }

    // Makes sure a buffer of the first size is there, leased from the
    // budget (after a failed allocation it may be gone). False when it cannot
    // be allocated, or the budget has no room for it.
    bool Ensure();
    // The largest the buffer may ever grow.
    uint64_t MostCapacity() const;
    enum Reserved { RESERVED, RESERVED_TAIL_LOST, RESERVE_NO_MEMORY, RESERVE_TOO_LARGE };
    // Makes the buffer at least `needed` bytes large. The last `tail` bytes
    // (input read into the buffer's end) move to the new end; where the
    // buffer had to be given up first they are lost (RESERVED_TAIL_LOST) and
    // must be read again. RESERVE_TOO_LARGE: more than MostCapacity.
    Reserved Reserve(uint64_t needed, uint32_t tail);
    // Gives the growth back: the buffer returns to its first size. With
    // `onlyIfWanted`, only when other workers wait for growth the budget
    // lacks, and only as much as they lack; otherwise the grown buffer is
    // kept for the next entry: its pages cost no faults again. True when the
    // buffer changed (its contents are then gone).
    bool Settle(bool onlyIfWanted);
    void Free();

private:
    void Shrink();
    bool Grow(size_t size, bool keep);

    Budget* budget_;
    unsigned char* data_ = nullptr;
    size_t capacity_ = 0;
    BudgetLease base_;
    BudgetLease growth_;
};
