// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/Memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstring>

void MemoryPreferLargePages(void* buffer, size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only whole large pages inside the buffer can be backed by them.
    const uintptr_t kLargePage = 2u << 20;
    // Rounds the start up and the end down to 2 MiB boundaries; e.g. a buffer at 0x100000 of size
    // 0x600000 gives start 0x200000 and end 0x600000, so two large pages get the hint.
    uintptr_t start = ((uintptr_t)buffer + kLargePage - 1) & ~(kLargePage - 1);
    uintptr_t end = ((uintptr_t)buffer + size) & ~(kLargePage - 1);
    // A buffer holding no whole aligned large page leaves end <= start and gets no call; the
    // madvise result is ignored because it is only a hint.
    if (end > start) madvise((void*)start, end - start, MADV_HUGEPAGE);
#else
    (void)buffer, (void)size;
#endif
}

void* MemoryAllocate(size_t size) {
    // mmap refuses a zero length, so a zero size returns nullptr before any call.
    if (size == 0) return nullptr;
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
}

void* MemoryResize(void* block, size_t oldSize, size_t newSize, bool keep) {
    // A null block behaves as a fresh allocation, and a zero new size releases the old block and
    // returns nullptr.
    if (!block) return MemoryAllocate(newSize);
    if (newSize == 0) {
        MemoryRelease(block, oldSize);
        return nullptr;
    }
#if defined(__linux__)
    (void)keep;
    // The page tables move; the pages keep their contents and need no new
    // faults.
    void* moved = mremap(block, oldSize, newSize, MREMAP_MAYMOVE);
    return moved == MAP_FAILED ? nullptr : moved;
#else
    // The new block exists before the old one is released, so a failed allocation leaves the
    // caller's block intact.
    void* grown = MemoryAllocate(newSize);
    if (!grown) return nullptr;
    if (keep) memcpy(grown, block, oldSize < newSize ? oldSize : newSize);
    MemoryRelease(block, oldSize);
    return grown;
#endif
}

void MemoryRelease(void* block, size_t size) {
    // munmap needs the length, so callers must pass the size the block was last allocated or
    // resized to.
    if (block) munmap(block, size);
}
