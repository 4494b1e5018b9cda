// SPDX-License-Identifier: GPL-2.0-or-later
// The recording hooks behind RecordedShellTest.
#include "gui/ShellRecorder.h"

#include "platform/WideNames_win.h"

#include "browser/work/TempFiles.h"

namespace {

// Requests in the order they were made; RecordedShellTest::SetUp empties this, and the menu list
// below, so each test sees only its own.
std::vector<ShellRequest> s_requests;
std::vector<MenuSeen> s_menus;
// Above 32, so by the ShellExecute convention the recorded opens report success until a test calls
// SetShellAnswer.
INT_PTR s_answer = 42;
UINT s_choice = 0;

// A null file is kept as an empty string, and null parameters as "(none)", so a test can tell no
// parameters from empty ones.
INT_PTR RecordShellOpen(HWND owner, const char* file, const char* parameters) {
    s_requests.push_back({owner, file ? file : "", parameters ? parameters : "(none)"});
    return s_answer;
}

// Records the menu as it stands when shown and answers with the choice set by SetMenuChoice. The
// choice is reset to 0 on the way out, so only the next menu gets it and later ones read as
// dismissed.
UINT RecordMenu(HMENU menu, HWND, int x, int y) {
    MenuSeen seen;
    seen.at = {x, y};
    // Asked for a command id (FALSE), so each item below is matched to it by its wID.
    UINT defaultId = GetMenuDefaultItem(menu, FALSE, 0);
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        // The menu's texts are wide; they are recorded as UTF-8.
        wchar_t text[256] = L"";
        MENUITEMINFOW info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_ID | MIIM_STATE | MIIM_FTYPE | MIIM_STRING;
        info.dwTypeData = text;
        // cch counts characters, not bytes, hence the division.
        info.cch = sizeof text / sizeof text[0];
        GetMenuItemInfoW(menu, i, TRUE, &info);
        // Separators are kept with id 0 and empty text and are never marked as the default, so
        // lookups by id in Item cannot hit them.
        bool separator = (info.fType & MFT_SEPARATOR) != 0;
        seen.items.push_back({separator ? 0u : info.wID,
                              separator ? "" : WideToUtf8(text, wcslen(text)),
                              !(info.fState & (MFS_GRAYED | MFS_DISABLED)),
                              !separator && info.wID == defaultId});
    }
    s_menus.push_back(seen);
    UINT choice = s_choice;
    s_choice = 0;
    return choice;
}

}  // namespace

std::vector<ShellRequest>& ShellRequests() { return s_requests; }
std::vector<MenuSeen>& MenusSeen() { return s_menus; }
void SetShellAnswer(INT_PTR answer) { s_answer = answer; }
void SetMenuChoice(UINT id) { s_choice = id; }

void RecordedShellTest::SetUp() {
    MainWindowTest::SetUp();
    s_requests.clear();
    s_menus.clear();
    s_answer = 42;
    s_choice = 0;
    g_shellOpenHook = RecordShellOpen;
    g_popupMenuHook = RecordMenu;
    // Temporary files left by an earlier test would otherwise show up in this test's cache folder.
    RemoveTempFiles();
}

void RecordedShellTest::TearDown() {
    BYTE keys[256];
    GetKeyboardState(keys);
    // Clears Ctrl in this thread's key state in case a test stopped between PressCtrlEnter's two
    // SetKeyboardState calls, so no later test reads Ctrl as held.
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
    g_shellOpenHook = nullptr;
    g_popupMenuHook = nullptr;
    MainWindowTest::TearDown();
}

void RecordedShellTest::FocusRow(int row) {
    SelectRows({row});
    LVITEMA item = {};
    // Only the bits in stateMask change, so focusing the row leaves the selection SelectRows just
    // made.
    item.state = item.stateMask = LVIS_FOCUSED;
    SendMessageA(g_app.listView, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
    Pump();
}

void RecordedShellTest::PressCtrlEnter() {
    BYTE keys[256];
    GetKeyboardState(keys);
    // The high bit marks the key as down, which is what GetKeyState reports to the window while
    // Enter is handled.
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    PressKey(VK_RETURN);
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
}

void RecordedShellTest::ContextMenuAt(int x, int y) {
    // wParam names the list view as the source; x and y of -1 each are the keyboard form used by
    // ContextMenuFromKeyboard.
    SendMessageA(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(g_app.listView),
                 MAKELPARAM(x, y));
    Pump();
}

MenuItemSeen RecordedShellTest::Item(const MenuSeen& menu, UINT id) {
    for (const MenuItemSeen& item : menu.items)
        if (item.id == id) return item;
    // A non-fatal failure, so the test goes on with a blank item whose enabled and default flags
    // are false.
    ADD_FAILURE() << "no menu item " << id;
    return MenuItemSeen{0, "", false, false};
}

std::string RecordedShellTest::ClipboardText(bool* present) {
    std::string text;
    if (present) *present = false;
    // When the clipboard cannot be opened, the result is empty and *present stays false.
    if (!OpenClipboard(window)) return text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const wchar_t* units = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = WideToUtf8(units, wcslen(units));
            if (present) *present = true;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}
