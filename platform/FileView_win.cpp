// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/FileView.h"

#include "platform/Win32_win.h"

void FileViewInit(FileView* view) {
    view->data = nullptr;
    view->size = 0;
    // 0 marks that there is no mapping object, and FileViewClose tests for it before closing one.
    view->mapping = 0;
}

int FileViewOpen(FileView* view, FileReader* reader, uint64_t size) {
    FileViewClose(view);
    if (size == 0 || size > (uint64_t)SIZE_MAX || reader->handle == kInvalidHandle) return 0;
    HANDLE file = reinterpret_cast<HANDLE>(reader->handle);
    // The size goes as two 32-bit halves: 5 GiB (0x140000000) becomes high 1 and low 0x40000000.
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, (DWORD)(size >> 32),
                                        (DWORD)size, nullptr);
    if (!mapping) return 0;
    void* data = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, (SIZE_T)size);
    // The mapping object is closed here, since a failed view leaves nothing in `view` that could
    // close it later.
    if (!data) {
        CloseHandle(mapping);
        return 0;
    }
    view->data = static_cast<const unsigned char*>(data);
    view->size = size;
    view->mapping = reinterpret_cast<intptr_t>(mapping);
    return 1;
}

// The working set manager trims mapped file pages by itself; they are clean
// and cost nothing to give up.
void FileViewDrop(FileView*, uint64_t, uint64_t) {}

void FileViewClose(FileView* view) {
    if (view->data) UnmapViewOfFile(const_cast<unsigned char*>(view->data));
    if (view->mapping) CloseHandle(reinterpret_cast<HANDLE>(view->mapping));
    FileViewInit(view);
}
