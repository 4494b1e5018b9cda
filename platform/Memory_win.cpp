// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Memory.h"

#include <cstring>

#include "platform/Win32_win.h"

// Large pages on Windows need a privilege ordinary users lack; small pages
// it is.
void MemoryPreferLargePages(void*, size_t) {}

void* MemoryAllocate(size_t size) {
    if (size == 0) return nullptr;
    return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void* MemoryResize(void* block, size_t oldSize, size_t newSize, bool keep) {
    if (!block) return MemoryAllocate(newSize);
    if (newSize == 0) {
        MemoryRelease(block, oldSize);
        return nullptr;
    }
    // A shrinking block moves to a reservation of its new size, so that the
    // address space goes back with the pages: the budget that leased the
    // growth hands it to the next worker, and a 32-bit process has no
    // address space to spare for reservations nobody counts. Only when no
    // new block can be had does it stay where it is, giving back its pages.
    if (newSize <= oldSize) {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        size_t granule = info.dwAllocationGranularity;
        if ((newSize + granule - 1) / granule >= (oldSize + granule - 1) / granule) return block;
        if (void* moved = MemoryAllocate(newSize)) {
            if (keep) memcpy(moved, block, newSize);
            MemoryRelease(block, oldSize);
            return moved;
        }
        size_t page = info.dwPageSize;
        size_t keptEnd = (newSize + page - 1) / page * page;
        if (keptEnd < oldSize)
            VirtualFree(static_cast<char*>(block) + keptEnd, oldSize - keptEnd, MEM_DECOMMIT);
        return block;
    }
    void* grown = MemoryAllocate(newSize);
    if (!grown) return nullptr;
    if (keep) memcpy(grown, block, oldSize);
    MemoryRelease(block, oldSize);
    return grown;
}

void MemoryRelease(void* block, size_t) {
    if (block) VirtualFree(block, 0, MEM_RELEASE);
}
