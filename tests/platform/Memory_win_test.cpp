// SPDX-License-Identifier: GPL-2.0-or-later
// Big buffers on Windows: a block that shrinks gives its address space back,
// not only its pages, so that what the memory budget takes back is really
// free again (a 32-bit process has little to spare).
#include <gtest/gtest.h>

#include <cstring>

#include "platform/Memory.h"
#include "platform/Win32_win.h"

namespace {

// The bytes of address space reserved from `block` on, in one allocation.
size_t ReservedFrom(void* block) {
    size_t total = 0;
    char* at = static_cast<char*>(block);
    MEMORY_BASIC_INFORMATION info;
    while (VirtualQuery(at + total, &info, sizeof info) == sizeof info &&
           info.AllocationBase == block && info.State != MEM_FREE)
        total += info.RegionSize;
    return total;
}

TEST(MemoryWin, AShrunkBlockGivesBackItsAddressSpace) {
    const size_t big = 64u << 20, small = 4u << 20;
    unsigned char* block = static_cast<unsigned char*>(MemoryAllocate(big));
    ASSERT_NE(block, nullptr);
    EXPECT_GE(ReservedFrom(block), big);
    memset(block, 0x5A, small);
    unsigned char* shrunk = static_cast<unsigned char*>(MemoryResize(block, big, small, true));
    ASSERT_NE(shrunk, nullptr);
    EXPECT_LT(ReservedFrom(shrunk), big);
    EXPECT_GE(ReservedFrom(shrunk), small);
    EXPECT_EQ(shrunk[0], 0x5A);
    EXPECT_EQ(shrunk[small - 1], 0x5A);
    MemoryRelease(shrunk, small);
}

}  // namespace
