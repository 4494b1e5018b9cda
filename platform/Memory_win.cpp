#include "platform/Memory.h"

// Large pages on Windows need a privilege ordinary users lack; small pages
// it is.
void MemoryPreferLargePages(void*, size_t) {}
