// SPDX-License-Identifier: GPL-2.0-or-later
// The stored "Open the folder when done" choice and what it does.
#include "browser/OpenFolderOption.h"

#include "browser/ShellHooks.h"

namespace {

// The registry value name under the program's key; the reader and the writer both use it.
constexpr char kOpenFolderValue[] = "openfolder";

}  // namespace

bool OpenFolderOption() {
    HKEY key;
    // The key is only opened here, never created, so reading leaves the registry as it was and a
    // missing key reads as off.
    if (RegOpenKeyA(HKEY_CURRENT_USER, RegistryKey(), &key) != ERROR_SUCCESS) return false;
    DWORD value = 0;
    DWORD type = 0;
    DWORD size = sizeof value;
    LONG result = RegQueryValueExA(key, kOpenFolderValue, nullptr, &type,
                                   reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    // Only a REG_DWORD of exactly four bytes holding 1 counts as on; a string, another size or the
    // value 2 all read as off.
    return result == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value && value == 1;
}

void StoreOpenFolderOption(bool on) {
    HKEY key;
    if (RegCreateKeyA(HKEY_CURRENT_USER, RegistryKey(), &key) != ERROR_SUCCESS) return;
    DWORD value = on ? 1 : 0;
    RegSetValueExA(key, kOpenFolderValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                   sizeof value);
    RegCloseKey(key);
}

// Gives 0 without touching the shell when nothing was written, no destination is set or the option
// is off; otherwise 1 only for a ShellOpen result above 32.
int OpenFolderWhenDone(BrowserApp* app, const ExtractReport& report) {
    if (report.written == 0 || !app->destinationPath[0] || !OpenFolderOption()) return 0;
    return ShellOpen(app->mainWindow, app->destinationPath, nullptr) > 32 ? 1 : 0;
}
