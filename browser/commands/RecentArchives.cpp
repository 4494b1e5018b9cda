// SPDX-License-Identifier: GPL-2.0-or-later
// The recent-archives list: registry, File menu and the open command.
#include "browser/commands/RecentArchives.h"

#include <shlwapi.h>

#include <cstring>
#include <string>

#include "browser/base/MessageBox.h"
#include "browser/base/Texts.h"
#include "browser/base/WideText.h"
#include "platform/File.h"

namespace {

// Name of the REG_MULTI_SZ value that SaveRecentArchives writes and LoadRecentArchives reads.
const char kRecentValue[] = "recent";
// Paths longer than this are shortened in the menu with an ellipsis.
constexpr UINT kMenuPathChars = 64;

void CopyPath(char* to, const char* from) {
    std::string path = from;
    CopyUtf8(to, kPathBuffer, path);
}

// Drops entry index by shifting each later slot up by one, then clears the freed last slot. An
// index outside 0..recentCount-1 is ignored. Example: with count 3 and index 0, slots 1 and 2 move
// to 0 and 1, count becomes 2 and slot 2 is emptied.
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
    // The extra NUL closes the list, so with entries A and B the value is A, NUL, B, NUL, NUL.
    value += '\0';
    HKEY key;
    if (!OpenBrowserKey(&key, true)) return;
    // The final NUL of the list is the one WriteRegistryText adds.
    value.pop_back();
    WriteRegistryText(key, kRecentValue, value, REG_MULTI_SZ);
    RegCloseKey(key);
}

// The menu text: "&1 C:\games\data.cpk", with the path's ampersands doubled
// so that they show instead of marking a key.
std::wstring MenuText(int index, const char* path) {
    std::wstring full = Utf8ToWide(path);
    wchar_t shown[kPathChars] = L"";
    // A path of kPathChars wide characters or more, or one that PathCompactPathExW fails on, is
    // copied as it stands, cut to the buffer by lstrcpynW. Other paths are compacted with an
    // ellipsis to fit kMenuPathChars.
    if (full.size() >= kPathChars || !PathCompactPathExW(shown, full.c_str(), kMenuPathChars, 0))
        lstrcpynW(shown, full.c_str(), kPathChars);
    std::wstring text = L"&";
    // Index 0 gives the digit 1, so entry i is reached with the key i+1.
    text += static_cast<wchar_t>(L'1' + index);
    text += L' ';
    for (const wchar_t* c = shown; *c; ++c) {
        if (*c == L'&') text += L'&';
        text += *c;
    }
    return text;
}

HMENU FileMenu(const BrowserApp* app) {
    // The File menu is the menu bar's first submenu. It is null when there is no window or no bar,
    // and ShowRecentArchives then returns at once.
    HMENU bar = app->mainWindow ? GetMenu(app->mainWindow) : nullptr;
    return bar ? GetSubMenu(bar, 0) : nullptr;
}

}  // namespace

void ShowRecentArchives(BrowserApp* app) {
    HMENU menu = FileMenu(app);
    if (!menu) return;
    // The old entries and the separator are removed first, so repeated calls replace the items
    // instead of adding more.
    for (UINT id = IDM_RECENT_FIRST; id <= IDM_RECENT_LAST; ++id)
        DeleteMenu(menu, id, MF_BYCOMMAND);
    DeleteMenu(menu, IDM_RECENT_SEPARATOR, MF_BYCOMMAND);
    if (app->recentCount == 0) return;

    // Above Exit, the entries, then a separator that parts them from Exit.
    int count = GetMenuItemCount(menu);
    UINT exitAt = static_cast<UINT>(count);
    for (int i = 0; i < count; ++i)
        if (GetMenuItemID(menu, i) == IDM_EXIT) exitAt = static_cast<UINT>(i);
    for (int i = 0; i < app->recentCount; ++i) {
        std::wstring text = MenuText(i, app->recentArchives[i]);
        MENUITEMINFOW info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING;
        info.fType = MFT_STRING;
        info.wID = IDM_RECENT_FIRST + i;
        info.dwTypeData = const_cast<wchar_t*>(text.c_str());
        // exitAt moves past each inserted item, so the entries keep list order and the separator
        // falls between the last entry and Exit.
        InsertMenuItemW(menu, exitAt++, TRUE, &info);
    }
    MENUITEMINFOW separator = {};
    separator.cbSize = sizeof separator;
    separator.fMask = MIIM_FTYPE | MIIM_ID;
    separator.fType = MFT_SEPARATOR;
    separator.wID = IDM_RECENT_SEPARATOR;
    InsertMenuItemW(menu, exitAt, TRUE, &separator);
}

void LoadRecentArchives(BrowserApp* app) {
    app->recentCount = 0;
    HKEY key;
    if (OpenBrowserKey(&key, false)) {
        std::string value;
        bool read = ReadRegistryText(key, kRecentValue, REG_MULTI_SZ, kRecentArchiveCount * kPathChars + 1, &value);
        RegCloseKey(key);
        // The appended NUL makes find always meet a terminator, even when the stored value lacks
        // its closing NULs. An empty value yields one empty path, and the loop stops.
        value += '\0';
        size_t start = 0;
        while (read && start < value.size()) {
            size_t end = value.find('\0', start);
            std::string path = value.substr(start, end - start);
            start = end + 1;
            // An empty path is the list's closing NUL. Entries past kRecentArchiveCount are
            // ignored.
            if (path.empty() || app->recentCount == kRecentArchiveCount) break;
            // A path too long for the buffer is damage, not an archive.
            if (path.size() >= static_cast<size_t>(kPathBuffer)) continue;
            CopyPath(app->recentArchives[app->recentCount++], path.c_str());
        }
    }
    ShowRecentArchives(app);
}

void AddRecentArchive(BrowserApp* app, const char* path) {
    char full[kPathBuffer] = "";
    wchar_t wideFull[kPathChars] = L"";
    // The full form lets a relative path match its stored entry. When GetFullPathNameW fails or
    // its result would not fit, the path is kept as given.
    DWORD length = GetFullPathNameW(Utf8ToWide(path).c_str(), kPathChars, wideFull, nullptr);
    if (length == 0 || length >= static_cast<DWORD>(kPathChars))
        CopyPath(full, path);
    else
        CopyPath(full, WideToUtf8(wideFull, length).c_str());
    if (!full[0]) return;
    for (int i = 0; i < app->recentCount; ++i) {
        // The comparison ignores case. A match is removed so that it is put back at the head, not
        // listed twice.
        if (lstrcmpiW(Utf8ToWide(app->recentArchives[i]).c_str(), Utf8ToWide(full).c_str()) == 0) {
            RemoveAt(app, i);
            break;
        }
    }
    // A full list drops its last entry. Example: with 8 entries the count becomes 7, the memmove
    // shifts slots 0..6 to 1..7, the new path goes in slot 0, and the count is 8 again.
    if (app->recentCount == kRecentArchiveCount) --app->recentCount;
    std::memmove(app->recentArchives[1], app->recentArchives[0],
                 static_cast<size_t>(app->recentCount) * kPathBuffer);
    CopyPath(app->recentArchives[0], full);
    ++app->recentCount;
    SaveRecentArchives(app);
    ShowRecentArchives(app);
}

void OpenRecentArchive(BrowserApp* app, int index) {
    if (index < 0 || index >= app->recentCount) return;
    if (!FileExists(app->recentArchives[index])) {
        ShowMessageBox(app->mainWindow, UiString(kStrLoadFailed), nullptr, MB_ICONERROR);
        RemoveAt(app, index);
        SaveRecentArchives(app);
        ShowRecentArchives(app);
        return;
    }
    // The open happens when the window handles the posted private message, after this command
    // returns. Only the path is handed over here.
    CopyPath(app->archivePath, app->recentArchives[index]);
    PostMessageW(app->mainWindow, kPrivateMessage, kPrivateSignature, kPrivateOpen);
}
