// SPDX-License-Identifier: GPL-2.0-or-later
// The recent-archives list: registry, File menu and the open command.
#include "browser/RecentArchives.h"

#include <shlwapi.h>

#include <cstring>
#include <string>

#include "browser/MessageBox.h"
#include "browser/Texts.h"
#include "platform/File.h"

namespace {

// Name of the registry value under RegistryKey() that holds the list; SaveRecentArchives writes it
// and LoadRecentArchives reads it.
const char kRecentValue[] = "recent";
// Paths longer than this are shortened in the menu with an ellipsis.
constexpr UINT kMenuPathChars = 64;

// Copies at most kPathBuffer - 1 bytes and always terminates, so a longer source is cut short.
// memmove tolerates overlapping buffers.
void CopyPath(char* to, const char* from) {
    size_t length = strnlen(from, kPathBuffer - 1);
    std::memmove(to, from, length);
    to[length] = '\0';
}

// Shifts every later entry up one slot and clears the freed last slot. For example, removing index
// 0 of 3 moves slot 1 to 0 and slot 2 to 1, then empties slot 2. An index out of range changes
// nothing.
void RemoveAt(BrowserApp* app, int index) {
    if (index < 0 || index >= app->recentCount) return;
    for (int i = index; i + 1 < app->recentCount; ++i)
        std::memcpy(app->recentArchives[i], app->recentArchives[i + 1], kPathBuffer);
    --app->recentCount;
    app->recentArchives[app->recentCount][0] = '\0';
}

// REG_MULTI_SZ: the paths, each ended by a NUL, then one more NUL.
void SaveRecentArchives(const BrowserApp* app) {
    std::string value;
    for (int i = 0; i < app->recentCount; ++i) {
        value += app->recentArchives[i];
        value += '\0';
    }
    // The closing NUL ends the multi-string; an empty list is stored as that single NUL.
    // std::string keeps the embedded NULs, and size() counts them all.
    value += '\0';
    HKEY key;
    // Opens the key or creates it. On failure nothing is written.
    if (RegCreateKeyA(HKEY_CURRENT_USER, RegistryKey(), &key) != ERROR_SUCCESS) return;
    RegSetValueExA(key, kRecentValue, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(value.data()),
                   static_cast<DWORD>(value.size()));
    RegCloseKey(key);
}

// The menu text: "&1 C:\games\data.cpk", with the path's ampersands doubled
// so that they show instead of marking a key.
std::string MenuText(int index, const char* path) {
    char shown[kPathBuffer] = "";
    // kMenuPathChars counts the terminating NUL, so at most 63 characters are shown. If compacting
    // fails, the whole path is used.
    if (!PathCompactPathExA(shown, path, kMenuPathChars, 0)) CopyPath(shown, path);
    std::string text = "&";
    // The mnemonic digit is one more than the index: entry 0 is "&1".
    text += static_cast<char>('1' + index);
    text += ' ';
    for (const char* c = shown; *c; ++c) {
        if (*c == '&') text += '&';
        text += *c;
    }
    return text;
}

HMENU FileMenu(const BrowserApp* app) {
    // The File menu is taken to be the bar's first submenu; null when there is no window or no
    // menu bar.
    HMENU bar = app->mainWindow ? GetMenu(app->mainWindow) : nullptr;
    return bar ? GetSubMenu(bar, 0) : nullptr;
}

}  // namespace

void ShowRecentArchives(BrowserApp* app) {
    HMENU menu = FileMenu(app);
    if (!menu) return;
    // Clears old entries and the separator first, so repeated calls never duplicate them. Deleting
    // an id that is absent simply fails.
    for (UINT id = IDM_RECENT_FIRST; id <= IDM_RECENT_LAST; ++id)
        DeleteMenu(menu, id, MF_BYCOMMAND);
    DeleteMenu(menu, IDM_RECENT_SEPARATOR, MF_BYCOMMAND);
    if (app->recentCount == 0) return;

    // Above Exit, the entries, then a separator that parts them from Exit.
    int count = GetMenuItemCount(menu);
    // Without an Exit item, the entries go at the end of the menu.
    UINT exitAt = static_cast<UINT>(count);
    for (int i = 0; i < count; ++i)
        if (GetMenuItemID(menu, i) == IDM_EXIT) exitAt = static_cast<UINT>(i);
    for (int i = 0; i < app->recentCount; ++i) {
        std::string text = MenuText(i, app->recentArchives[i]);
        MENUITEMINFOA info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING;
        info.fType = MFT_STRING;
        info.wID = IDM_RECENT_FIRST + i;
        info.dwTypeData = const_cast<char*>(text.c_str());
        // The post-increment keeps the entries in list order and leaves the separator directly
        // after the last one.
        InsertMenuItemA(menu, exitAt++, TRUE, &info);
    }
    MENUITEMINFOA separator = {};
    separator.cbSize = sizeof separator;
    separator.fMask = MIIM_FTYPE | MIIM_ID;
    separator.fType = MFT_SEPARATOR;
    separator.wID = IDM_RECENT_SEPARATOR;
    InsertMenuItemA(menu, exitAt, TRUE, &separator);
}

void LoadRecentArchives(BrowserApp* app) {
    app->recentCount = 0;
    HKEY key;
    if (RegOpenKeyA(HKEY_CURRENT_USER, RegistryKey(), &key) == ERROR_SUCCESS) {
        // Room for a full list of maximal paths plus two NULs, zeroed so the data always ends in a
        // double NUL.
        char value[kRecentArchiveCount * kPathBuffer + 2] = {};
        DWORD size = sizeof value - 2;  // the two NULs at the end stay, whatever is read
        DWORD type = 0;
        LONG result = RegQueryValueExA(key, kRecentValue, nullptr, &type,
                                       reinterpret_cast<BYTE*>(value), &size);
        RegCloseKey(key);
        if (result == ERROR_SUCCESS && type == REG_MULTI_SZ) {
            const char* end = value + size;
            // The walk stops at the empty string that ends a multi-string, or at the bytes
            // actually read.
            for (const char* path = value; path < end && *path; path += std::strlen(path) + 1) {
                if (app->recentCount == kRecentArchiveCount) break;
                // A path too long for the buffer is damage, not an archive.
                if (std::strlen(path) >= static_cast<size_t>(kPathBuffer)) continue;
                CopyPath(app->recentArchives[app->recentCount++], path);
            }
        }
    }
    ShowRecentArchives(app);
}

void AddRecentArchive(BrowserApp* app, const char* path) {
    char full[kPathBuffer] = "";
    // When the buffer is too small, the required size (NUL included) is returned, so length >=
    // kPathBuffer means the full path does not fit; then the given path is kept.
    DWORD length = GetFullPathNameA(path, kPathBuffer, full, nullptr);
    if (length == 0 || length >= static_cast<DWORD>(kPathBuffer)) CopyPath(full, path);
    if (!full[0]) return;
    for (int i = 0; i < app->recentCount; ++i) {
        // Case-insensitive, so the same archive under another case moves to the front instead of
        // appearing twice.
        if (lstrcmpiA(app->recentArchives[i], full) == 0) {
            RemoveAt(app, i);
            break;
        }
    }
    // A full list drops its oldest, last entry.
    if (app->recentCount == kRecentArchiveCount) --app->recentCount;
    // Moves the count entries down one slot: with 2 entries, slots 0 and 1 become 1 and 2.
    std::memmove(app->recentArchives[1], app->recentArchives[0],
                 static_cast<size_t>(app->recentCount) * kPathBuffer);
    CopyPath(app->recentArchives[0], full);
    ++app->recentCount;
    SaveRecentArchives(app);
    ShowRecentArchives(app);
}

void OpenRecentArchive(BrowserApp* app, int index) {
    if (index < 0 || index >= app->recentCount) return;
    // A vanished archive gets an error box and leaves the list, registry and menu.
    if (!FileExists(app->recentArchives[index])) {
        ShowMessageBox(app->mainWindow, UiString(kStrLoadFailed), nullptr, MB_ICONERROR);
        RemoveAt(app, index);
        SaveRecentArchives(app);
        ShowRecentArchives(app);
        return;
    }
    CopyPath(app->archivePath, app->recentArchives[index]);
    // Posted, not called, so the open runs from the message loop after this command handler
    // returns.
    PostMessageA(app->mainWindow, kPrivateMessage, kPrivateSignature, kPrivateOpen);
}
