// SPDX-License-Identifier: GPL-2.0-or-later
#include "extract/Budget.h"

#include <cstring>

#include "platform/Memory.h"

void BudgetLease::GiveBack(uint64_t amount) {
    if (amount > amount_) amount = amount_;
    if (!budget_ || amount == 0) return;
    amount_ -= amount;
    budget_->Give(amount);
}

Budget::Budget(uint64_t total) : total_(total ? total : kGrowthBudget), available_(total_) {}

bool Budget::TryTake(BudgetLease* lease, uint64_t amount) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (waiting_ > 0 || available_ < amount) return false;
        available_ -= amount;
    }
    lease->budget_ = this;
    lease->amount_ += amount;
    return true;
}

void Budget::Take(BudgetLease* lease, uint64_t amount) {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        ++waiting_;
        wanted_ += amount;
        returned_.wait(lock, [&] { return available_ >= amount; });
        wanted_ -= amount;
        --waiting_;
        available_ -= amount;
    }
    lease->budget_ = this;
    lease->amount_ += amount;
}

uint64_t Budget::Lacking() {
    std::lock_guard<std::mutex> lock(mutex_);
    return wanted_ > available_ ? wanted_ - available_ : 0;
}

void Budget::Give(uint64_t amount) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        available_ += amount;
    }
    returned_.notify_all();
}

bool WorkBuffer::Ensure() {
    if (data_) return true;
    data_ = (unsigned char*)MemoryAllocate(kWorkBufferSize);
    capacity_ = data_ ? kWorkBufferSize : 0;
    if (data_) MemoryPreferLargePages(data_, capacity_);
    return data_ != nullptr;
}

void WorkBuffer::Free() {
    MemoryRelease(data_, capacity_);
    data_ = nullptr;
    capacity_ = 0;
    growth_.Release();
}

// Brings the buffer back to its first size, keeping the pages of that part;
// without a buffer, makes one.
void WorkBuffer::Shrink() {
    unsigned char* kept = (unsigned char*)MemoryResize(data_, capacity_, kWorkBufferSize, false);
    if (!kept) {
        MemoryRelease(data_, capacity_);
        kept = (unsigned char*)MemoryAllocate(kWorkBufferSize);
    }
    data_ = kept;
    capacity_ = kept ? kWorkBufferSize : 0;
}

// The pages the buffer had keep serving without new faults where the system
// can move them (Linux).
bool WorkBuffer::Grow(size_t size, bool keep) {
    unsigned char* grown = (unsigned char*)MemoryResize(data_, capacity_, size, keep);
    if (!grown) return false;
    data_ = grown;
    capacity_ = size;
    MemoryPreferLargePages(data_, capacity_);
    return true;
}

void WorkBuffer::Settle(bool onlyIfWanted) {
    if (!budget_ || growth_.Amount() == 0) return;
    uint64_t giveBack = growth_.Amount();
    if (onlyIfWanted) {
        uint64_t lacking = budget_->Lacking();
        if (lacking == 0) return;
        if (lacking < giveBack) giveBack = lacking;
    }
    if (giveBack < growth_.Amount() && capacity_ - giveBack > kWorkBufferSize) {
        // Part of the growth goes: the buffer shrinks by that much in place.
        size_t size = capacity_ - (size_t)giveBack;
        unsigned char* kept = (unsigned char*)MemoryResize(data_, capacity_, size, false);
        if (kept) {
            data_ = kept;
            capacity_ = size;
        } else {
            giveBack = growth_.Amount();
        }
    } else {
        giveBack = growth_.Amount();
    }
    // Shrinking in place keeps the first kWorkBufferSize bytes, whose pages
    // are already there, for the next entry.
    if (giveBack == growth_.Amount()) Shrink();
    growth_.GiveBack(giveBack);
}

WorkBuffer::Reserved WorkBuffer::Reserve(uint64_t needed, uint32_t tail) {
    if (needed <= capacity_) return RESERVED;
    if (needed > (uint64_t)SIZE_MAX) return RESERVE_NO_MEMORY;
    if (!budget_) {
        size_t oldCapacity = capacity_;
        if (!Grow((size_t)needed, tail > 0)) return RESERVE_NO_MEMORY;
        if (tail > 0) memmove(data_ + capacity_ - tail, data_ + oldCapacity - tail, tail);
        return RESERVED;
    }
    uint64_t extra = needed > kWorkBufferSize ? needed - kWorkBufferSize : 0;
    uint64_t claim = extra < budget_->Total() ? extra : budget_->Total();
    // When the budget has the room now, the buffer grows in place: the pages
    // it has keep their contents and cost no new faults.
    if (data_ && claim > growth_.Amount() && budget_->TryTake(&growth_, claim - growth_.Amount())) {
        size_t oldCapacity = capacity_;
        if (!Grow((size_t)needed, tail > 0)) {
            Settle(false);
            return RESERVE_NO_MEMORY;
        }
        if (tail > 0) memmove(data_ + capacity_ - tail, data_ + oldCapacity - tail, tail);
        return RESERVED;
    }
    // Otherwise give back what is held before waiting, then take the whole
    // growth at once (at most the whole budget).
    if (growth_.Amount() > 0) {
        Shrink();
        growth_.Release();
    }
    budget_->Take(&growth_, claim);
    if (!Grow((size_t)needed, false)) {
        Settle(false);
        return RESERVE_NO_MEMORY;
    }
    return tail > 0 ? RESERVED_TAIL_LOST : RESERVED;
}
