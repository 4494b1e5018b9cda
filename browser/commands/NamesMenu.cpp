// SPDX-License-Identifier: GPL-2.0-or-later
// The Names menu and the per-archive choices behind it.
#include "browser/commands/NamesMenu.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "browser/base/Texts.h"
#include "browser/base/WideText.h"
#include "browser/list/FolderView.h"
#include "platform/CodePage.h"
#include "text/NameEncoding.h"

namespace {

// The name of the registry value that holds the list of per-archive choices.
const char kNamesValue[] = "names";

// One menu item: its command, the string id of its text, and its code page.
struct NamesItem {
    UINT command;
    int stringId;
    unsigned codePage;  // 0 for the system's, read when asked
};

// The order of the table is the order of the menu. A separator is inserted after Automatic.
const NamesItem kNamesItems[] = {
    {IDM_NAMES_AUTO, kStrNamesAutomatic, kCodePageAuto},
    {IDM_NAMES_GBK, kStrNamesGbk, kCodePageGbk},
    {IDM_NAMES_BIG5, kStrNamesBig5, kCodePageBig5},
    {IDM_NAMES_SHIFT_JIS, kStrNamesShiftJis, kCodePageShiftJis},
    {IDM_NAMES_UTF8, kStrNamesUtf8, kCodePageUtf8},
    {IDM_NAMES_SYSTEM, kStrNamesSystem, 0},
};

// The system item's code page is read at each call, so it follows the system's current setting.
unsigned CodePageOf(const NamesItem& item) {
    return item.command == IDM_NAMES_SYSTEM ? SystemCodePage() : item.codePage;
}

// The short name of a code page the menu shows after an item's text.
std::wstring CodePageLabel(unsigned codePage) {
    // A code page with no short name shows as its number, so 437 shows as "437".
    switch (codePage) {
        case kCodePageGbk: return L"GBK";
        case kCodePageBig5: return L"Big5";
        case kCodePageShiftJis: return L"Shift-JIS";
        case kCodePageUtf8: return L"UTF-8";
        default: return std::to_wstring(codePage);
    }
}

// "&Automatic" + "GBK" gives "&Automatic (GBK)"; a text that ends with its
// access key in brackets ("自动(&A)") keeps the key last: "自动 (GBK)(&A)".
std::wstring WithLabel(const wchar_t* text, const std::wstring& label) {
    std::wstring item = text;
    size_t key = item.rfind(L"(&");
    std::wstring added = L" (" + label + L")";
    // The key stays last only when "(&" is present and the text ends with ')'; otherwise the label
    // is appended. rfind takes the last "(&" in the text.
    if (key != std::wstring::npos && !item.empty() && item.back() == L')')
        item.insert(key, added);
    else
        item += added;
    return item;
}

void SetItemText(HMENU menu, UINT command, const std::wstring& text) {
    // Only MIIM_STRING is set, so the item's ID, type and check state stay as they are.
    MENUITEMINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING;
    info.dwTypeData = const_cast<wchar_t*>(text.c_str());
    // FALSE means the item is found by its command ID, not by its position.
    SetMenuItemInfoW(menu, command, FALSE, &info);
}

// The stored choices: "<code page> <full path>", the newest first.
std::vector<std::string> ReadChoices() {
    std::vector<std::string> choices;
    HKEY key;
    if (!OpenBrowserKey(&key, false)) return choices;
    std::string value;
    // The read is capped at a size derived from kNamesChoiceCount and kPathChars.
    bool read = ReadRegistryText(key, kNamesValue, REG_MULTI_SZ, kNamesChoiceCount * (kPathChars + 12), &value);
    RegCloseKey(key);
    if (!read) return choices;
    size_t start = 0;
    // The REG_MULTI_SZ data is split at each NUL. Empty strings, such as the one after the final
    // terminator, are skipped, and no more than kNamesChoiceCount entries are kept.
    while (start < value.size() && choices.size() < kNamesChoiceCount) {
        size_t end = value.find('\0', start);
        if (end == std::string::npos) end = value.size();
        if (end > start) choices.push_back(value.substr(start, end - start));
        start = end + 1;
    }
    return choices;
}

// The choice's code page when it is for this path, else 0.
unsigned ChoiceFor(const std::string& choice, const std::wstring& path) {
    size_t space = choice.find(' ');
    // The code page part must be 1 to 5 characters long. Paths compare without regard to case, as
    // Windows paths do.
    if (space == std::string::npos || space == 0 || space > 5) return 0;
    if (lstrcmpiW(Utf8ToWide(choice.c_str() + space + 1).c_str(), path.c_str()) != 0) return 0;
    unsigned long codePage = std::strtoul(choice.substr(0, space).c_str(), nullptr, 10);
    // Zero (which non-digits also give) or a value above 65535 reads as no choice, so a damaged
    // entry is skipped.
    return codePage > 0 && codePage < 65536 ? static_cast<unsigned>(codePage) : 0;
}

std::wstring FullPath(const char* archivePath) {
    std::wstring path = Utf8ToWide(archivePath);
    wchar_t full[kPathChars];
    DWORD length = GetFullPathNameW(path.c_str(), kPathChars, full, nullptr);
    // If GetFullPathNameW fails or the result would not fit, the path stays as given. It then
    // matches only the same spelling.
    if (length > 0 && length < static_cast<DWORD>(kPathChars)) path.assign(full, length);
    return path;
}

}  // namespace

HMENU BuildNamesMenu() {
    HMENU menu = CreatePopupMenu();
    if (!menu) return nullptr;
    UINT position = 0;
    for (const NamesItem& item : kNamesItems) {
        std::wstring text = UiText(item.stringId);
        // Only the system item names its code page, fixed when the menu is built.
        if (item.command == IDM_NAMES_SYSTEM) text = WithLabel(text.c_str(), CodePageLabel(CodePageOf(item)));
        MENUITEMINFOW info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING;
        info.fType = MFT_STRING | MFT_RADIOCHECK;
        info.wID = item.command;
        info.dwTypeData = const_cast<wchar_t*>(text.c_str());
        InsertMenuItemW(menu, position++, TRUE, &info);
        // Automatic stands apart from the code pages a user may pick.
        if (item.command == IDM_NAMES_AUTO) {
            MENUITEMINFOW separator = {};
            separator.cbSize = sizeof separator;
            separator.fMask = MIIM_FTYPE;
            separator.fType = MFT_SEPARATOR;
            InsertMenuItemW(menu, position++, TRUE, &separator);
        }
    }
    // Automatic is checked until ShowNamesChoice checks the listing's own choice.
    CheckMenuRadioItem(menu, IDM_NAMES_AUTO, IDM_NAMES_SYSTEM, IDM_NAMES_AUTO, MF_BYCOMMAND);
    return menu;
}

unsigned NamesSettingFor(const char* archivePath) {
    // A null or empty path always reads as Automatic.
    if (!archivePath || !archivePath[0]) return kCodePageAuto;
    std::wstring path = FullPath(archivePath);
    // Entries run newest first, so the first one for this path wins.
    for (const std::string& choice : ReadChoices()) {
        unsigned codePage = ChoiceFor(choice, path);
        if (codePage) return codePage;
    }
    return kCodePageAuto;
}

void StoreNamesSetting(const char* archivePath, unsigned codePage) {
    if (!archivePath || !archivePath[0]) return;
    std::wstring path = FullPath(archivePath);
    std::vector<std::string> kept;
    // Automatic adds no entry, so the path's old entry is only dropped. A new choice goes first,
    // then the other paths' entries in their order, up to kNamesChoiceCount; the oldest ones fall
    // off.
    if (codePage != kCodePageAuto)
        kept.push_back(std::to_string(codePage) + " " + WideToUtf8(path.data(), path.size()));
    for (const std::string& choice : ReadChoices()) {
        if (ChoiceFor(choice, path)) continue;
        if (kept.size() == kNamesChoiceCount) break;
        kept.push_back(choice);
    }
    HKEY key;
    if (!OpenBrowserKey(&key, true)) return;
    std::string value;
    for (const std::string& choice : kept) {
        if (!value.empty()) value += '\0';
        value += choice;
    }
    // An empty list deletes the value rather than writing an empty one.
    if (kept.empty())
        RegDeleteValueW(key, Utf8ToWide(kNamesValue).c_str());
    else
        WriteRegistryText(key, kNamesValue, value + std::string(1, '\0'), REG_MULTI_SZ);
    RegCloseKey(key);
}

void ShowNamesChoice(BrowserApp* app) {
    HMENU bar = app->mainWindow ? GetMenu(app->mainWindow) : nullptr;
    if (!bar || !app->listing) return;
    const ListingObject* object = app->listing;
    UINT checked = IDM_NAMES_AUTO;
    // A requested code page that matches no item leaves Automatic checked.
    if (object->namesRequested != kCodePageAuto) {
        for (const NamesItem& item : kNamesItems)
            if (item.command != IDM_NAMES_AUTO && CodePageOf(item) == object->namesRequested) {
                checked = item.command;
                break;
            }
    }
    std::wstring automatic = UiText(kStrNamesAutomatic);
    // What Automatic chose, once there are names that needed a choice.
    if (HaveArchive(app) && object->namesRequested == kCodePageAuto && !object->names.ascii)
        automatic = WithLabel(automatic.c_str(), CodePageLabel(object->names.codePage));
    SetItemText(bar, IDM_NAMES_AUTO, automatic);
    CheckMenuRadioItem(bar, IDM_NAMES_AUTO, IDM_NAMES_SYSTEM, checked, MF_BYCOMMAND);
}

bool RunNamesCommand(BrowserApp* app, UINT command) {
    // The loop keeps the last item with a matching command. A command not in the table gives
    // false, so the caller can try other handlers.
    const NamesItem* chosen = nullptr;
    for (const NamesItem& item : kNamesItems)
        if (item.command == command) chosen = &item;
    if (!chosen) return false;
    unsigned codePage = CodePageOf(*chosen);
    ListingObject* object = app->listing;
    // With no archive, the command is consumed but nothing is stored or decoded.
    if (!HaveArchive(app)) return true;
    // The choice is stored by the archive's path before the names are decoded again.
    StoreNamesSetting(object->source.path, codePage);
    DecodeNames(object, codePage);
    // The rows and the address box point at the same nodes; only their texts
    // changed. The sort puts them in their new order and keeps the selection.
    FillAddressBox(object);
    SelectCurrentInAddressBox(object);
    SortRows(object);
    InvalidateRect(object->view.listView, nullptr, TRUE);
    ShowNamesChoice(app);
    return true;
}
