// Hints about memory the platform can act on.
#pragma once

#include <cstddef>

// Asks for large pages behind a big buffer that is written from end to end
// over and over (decompression output): one fault per large page instead of
// one per small page. A hint only; nothing changes where it is not supported.
void MemoryPreferLargePages(void* buffer, size_t size);
