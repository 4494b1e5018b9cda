// SPDX-License-Identifier: GPL-2.0-or-later
// The folder view's context menu, built from a table on every showing.
#include "browser/commands/ContextMenu.h"

#include <vector>

#include "browser/base/ShellHooks.h"
#include "browser/base/Texts.h"
#include "browser/commands/Commands.h"
#include "browser/commands/OpenFile.h"

namespace {

// What the menu acts on: the focused file row, and the selection.
struct MenuTarget {
    BrowserApp* app;
    ArchiveNode* focused;  // the focused and selected row, up row excluded
    std::vector<ArchiveNode*> selected;
};

bool IsFile(const ArchiveNode* node) { return node && !(node->flags & NODE_FOLDER); }

bool CanOpen(const MenuTarget& target) { return IsFile(target.focused); }
bool Always(const MenuTarget&) { return true; }
bool CanShowFolder(const MenuTarget& target) {
    return IsFile(target.focused) && WasOpened(target.app, target.focused);
}
bool CanCopyPath(const MenuTarget& target) { return !target.selected.empty(); }

struct ContextItem {
    UINT id;  // 0: a separator
    int text;
    bool (*enabled)(const MenuTarget& target);
};

// Extract to and Info are the main window's own commands.
const ContextItem kContextItems[] = {
    {IDM_CONTEXT_OPEN, kStrContextOpen, CanOpen},
    {0, 0, nullptr},
    {IDM_EXTRACT, kStrContextExtractTo, Always},
    {IDM_CONTEXT_OPEN_FOLDER, kStrContextOpenFolder, CanShowFolder},
    {IDM_CONTEXT_COPY_PATH, kStrContextCopyPath, CanCopyPath},
    {0, 0, nullptr},
    {IDM_INFO, kStrContextInfo, Always},
};

HMENU BuildContextMenu(const MenuTarget& target) {
    HMENU menu = CreatePopupMenu();
    if (!menu) return nullptr;
    for (const ContextItem& item : kContextItems) {
        if (!item.id) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        UINT flags = MF_STRING | (item.enabled(target) ? MF_ENABLED : MF_GRAYED);
        AppendMenuW(menu, flags, item.id, UiText(item.text));
    }
    // Open is what a double-click on a file would do in Explorer: shown bold.
    if (CanOpen(target)) SetMenuDefaultItem(menu, IDM_CONTEXT_OPEN, FALSE);
    return menu;
}

// Where a menu asked for by the keyboard opens: below the focused row's
// name, or at the list's top left corner.
POINT KeyboardMenuPoint(HWND list) {
    POINT at = {0, 0};
    int row = static_cast<int>(
        SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
    RECT r = {};
    r.left = LVIR_LABEL;
    if (row >= 0 && SendMessageW(list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&r))) {
        at.x = r.left + 8;
        at.y = r.bottom;
    }
    ClientToScreen(list, &at);
    return at;
}

}  // namespace

void ShowListContextMenu(BrowserApp* app, LPARAM at) {
    if (!HaveArchive(app)) return;
    MenuTarget target = {app, FocusedRowNode(app->listing), SelectedRowNodes(app->listing)};
    POINT point = {static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))};
    if (point.x == -1 && point.y == -1) point = KeyboardMenuPoint(app->listView);
    HMENU menu = BuildContextMenu(target);
    if (!menu) return;
    UINT chosen = ShowPopupMenu(menu, app->mainWindow, point.x, point.y);
    DestroyMenu(menu);
    if (chosen) RunContextCommand(app, chosen);
}

void RunContextCommand(BrowserApp* app, UINT id) {
    switch (id) {
        case IDM_CONTEXT_OPEN:
            OpenArchiveFile(app, FocusedRowNode(app->listing));
            break;
        case IDM_CONTEXT_OPEN_FOLDER:
            ShowOpenedFileFolder(app, FocusedRowNode(app->listing));
            break;
        case IDM_CONTEXT_COPY_PATH:
            CopyArchivePaths(app, SelectedRowNodes(app->listing));
            break;
        default:
            RunCommand(app, id, 0);
            break;
    }
}
