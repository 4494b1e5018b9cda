// SPDX-License-Identifier: GPL-2.0-or-later
// The stored "Open the folder when done" choice and what it does.
#include "browser/commands/OpenFolderOption.h"

#include "browser/base/ShellHooks.h"

namespace {

constexpr wchar_t kOpenFolderValue[] = L"openfolder";

}  // namespace

// Only a REG_DWORD of exactly 1 counts as on. A missing key or value, another type or size, or any
// other number reads as off.
bool OpenFolderOption() {
    HKEY key;
    if (!OpenBrowserKey(&key, false)) return false;
    DWORD value = 0;
    DWORD type = 0;
    DWORD size = sizeof value;
    LONG result = RegQueryValueExW(key, kOpenFolderValue, nullptr, &type,
                                   reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value && value == 1;
}

void StoreOpenFolderOption(bool on) {
    HKEY key;
    if (!OpenBrowserKey(&key, true)) return;
    // Off is written as 0 rather than by deleting the value.
    DWORD value = on ? 1 : 0;
    RegSetValueExW(key, kOpenFolderValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                   sizeof value);
    RegCloseKey(key);
}

int OpenFolderWhenDone(BrowserApp* app, const ExtractReport& report) {
    // Nothing opens when nothing was written, when no destination is set, or when the option is
    // off. 1 when the shell accepted the request.
    if (report.written == 0 || !app->destinationPath[0] || !OpenFolderOption()) return 0;
    return ShellOpen(app->mainWindow, app->destinationPath, nullptr) > 32 ? 1 : 0;
}
