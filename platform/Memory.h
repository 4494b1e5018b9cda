// SPDX-License-Identifier: GPL-2.0-or-later
// Hints about memory the platform can act on.
#pragma once

#include <cstddef>

// Asks for large pages behind a big buffer that is written from end to end
// over and over (decompression output): one fault per large page instead of
// one per small page. A hint only; nothing changes where it is not supported.
void MemoryPreferLargePages(void* buffer, size_t size);

// Big buffers straight from the system, so that the pages a buffer has
// stay with it until it shrinks or goes (a general allocator may give
// them back behind the caller's back, or copy them when it grows). New
// pages read as zero. nullptr when the system has no room.
void* MemoryAllocate(size_t size);
// Changes the size of a block of MemoryAllocate. With `keep`, the first
// min(oldSize, newSize) bytes stay as they were; without, the contents
// are not needed (on Linux the pages move without a copy either way).
// nullptr when it fails; the old block is then still there.
void* MemoryResize(void* block, size_t oldSize, size_t newSize, bool keep);
void MemoryRelease(void* block, size_t size);
