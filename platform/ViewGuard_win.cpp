// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/ViewGuard.h"

#include <cwchar>

#include "platform/Win32_win.h"

namespace {

// Whether the file lies on a local fixed disk, where nothing can shrink it
// while it is mapped. Anything not known to be such (network shares,
// removable disks, paths the system will not tell) is not.
bool OnFixedDisk(FileReader* file) {
    wchar_t path[1024];
    DWORD length = GetFinalPathNameByHandleW((HANDLE)file->handle, path, 1024,
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= 1024) return false;
    const wchar_t* p = path;
    if (wcsncmp(p, L"\\\\?\\", 4) == 0) p += 4;
    if (wcsncmp(p, L"UNC\\", 4) == 0) return false;
    if (!p[0] || p[1] != L':') return false;
    wchar_t root[4] = {p[0], L':', L'\\', 0};
    UINT type = GetDriveTypeW(root);
    return type == DRIVE_FIXED || type == DRIVE_RAMDISK;
}

}  // namespace

int ViewGuardAdd(const FileView* view, FileReader* file) {
    return view->data && OnFixedDisk(file) ? 1 : 0;
}

void ViewGuardRemove(const FileView*) {}

int ViewGuardIntact(const FileView*, FileReader*, uint64_t, uint64_t) { return 1; }
