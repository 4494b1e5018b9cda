#include "platform/Memory.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

void MemoryPreferLargePages(void* buffer, size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only whole large pages inside the buffer can be backed by them.
    const uintptr_t kLargePage = 2u << 20;
    uintptr_t start = ((uintptr_t)buffer + kLargePage - 1) & ~(kLargePage - 1);
    uintptr_t end = ((uintptr_t)buffer + size) & ~(kLargePage - 1);
    if (end > start) madvise((void*)start, end - start, MADV_HUGEPAGE);
#else
    (void)buffer, (void)size;
#endif
}
