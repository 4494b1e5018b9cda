// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/FileView.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

void FileViewInit(FileView* view) {
    view->data = nullptr;
    view->size = 0;
    view->mapping = kInvalidHandle;
}

// Any view already open is closed first, so reopening releases the old mapping. A size beyond
// SIZE_MAX cannot be passed to mmap on a 32-bit system.
int FileViewOpen(FileView* view, FileReader* reader, uint64_t size) {
    FileViewClose(view);
    if (size == 0 || size > (uint64_t)SIZE_MAX || reader->handle == kInvalidHandle) return 0;
    void* data = mmap(nullptr, (size_t)size, PROT_READ, MAP_SHARED, (int)reader->handle, 0);
    if (data == MAP_FAILED) return 0;
    view->data = static_cast<const unsigned char*>(data);
    view->size = size;
    return 1;
}

void FileViewDrop(FileView* view, uint64_t offset, uint64_t length) {
    if (!view->data || offset >= view->size) return;
    if (length > view->size - offset) length = view->size - offset;
    static const uint64_t page = (uint64_t)sysconf(_SC_PAGESIZE);
    // Only whole pages inside the range go. With 4096-byte pages, offset 100 and length 10000 give
    // start 4096 and end 8192, which is one page; the partly covered pages at either end stay.
    uint64_t start = (offset + page - 1) / page * page;
    uint64_t end = (offset + length) / page * page;
    // The whole last page goes when the range reaches the file's end.
    if (offset + length == view->size) end = (view->size + page - 1) / page * page;
    if (end <= start) return;
    // Pages of a shared file mapping come back unchanged from the file cache.
    madvise(const_cast<unsigned char*>(view->data) + start, (size_t)(end - start), MADV_DONTNEED);
}

void FileViewClose(FileView* view) {
    // munmap takes the length the view was mapped with.
    if (view->data) munmap(const_cast<unsigned char*>(view->data), (size_t)view->size);
    FileViewInit(view);
}
