// SPDX-License-Identifier: GPL-2.0-or-later
// The menu bar, built once from a table in the language of the string table.
#include "browser/frame/MenuBar.h"
#include "browser/base/Texts.h"
#include "browser/commands/NamesMenu.h"

namespace {

// One entry of a drop-down, as a string id from the language table and the command id it sends; a
// string id of 0 makes a separator, and its command is then not used.
struct MenuItemEntry {
    int stringId;  // 0: separator
    UINT command;
};

// A drop-down's title and its entries: only the first `count` of `items` are inserted, so File
// fills all five slots (two of them separators) while the other menus use one. A menu with more
// than five entries needs the array made larger.
struct DropDownEntry {
    int titleId;
    MenuItemEntry items[5];
    int count;
};

// The bar shows these menus left to right in table order, because BuildMenuBar appends each one at
// the next bar position.
const DropDownEntry kMenuBar[] = {
    {kStrMenuFile,
     {{kStrOpenArchive, IDM_OPEN},
      {0, 0},
      {kStrSelectAll, IDM_SELECT_ALL},
      {0, 0},
      {kStrExit, IDM_EXIT}},
     5},
    {kStrMenuCommand, {{kStrExtractTo, IDM_EXTRACT}}, 1},
    {kStrMenuView, {{kStrPreviewPane, IDM_PREVIEW_PANE}}, 1},
    {kStrMenuTools, {{kStrShowInformation, IDM_INFO}}, 1},
    {kStrMenuHelp, {{kStrAbout, IDM_ABOUT}}, 1},
};

void InsertItem(HMENU menu, UINT position, const MenuItemEntry& entry) {
    MENUITEMINFOW info = {};
    info.cbSize = sizeof info;
    // A separator sets only its type, with no id and no text.
    if (entry.stringId == 0) {
        info.fMask = MIIM_FTYPE;
        info.fType = MFT_SEPARATOR;
    } else {
        info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING;
        info.fType = MFT_STRING;
        info.wID = entry.command;
        info.dwTypeData = const_cast<wchar_t*>(UiText(entry.stringId));
    }
    InsertMenuItemW(menu, position, TRUE, &info);
}

// Hangs `dropDown` under `menu` as a submenu. From then on, destroying `menu` also destroys
// `dropDown`.
void InsertDropDown(HMENU menu, UINT position, int titleId, HMENU dropDown) {
    MENUITEMINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STRING | MIIM_SUBMENU;
    info.fType = MFT_STRING;
    info.hSubMenu = dropDown;
    info.dwTypeData = const_cast<wchar_t*>(UiText(titleId));
    InsertMenuItemW(menu, position, TRUE, &info);
}

}  // namespace

// Returns the finished bar, or nullptr when any menu cannot be made. Menus already attached to the
// bar belong to it, so destroying the bar frees them as well.
HMENU BuildMenuBar() {
    HMENU bar = CreateMenu();
    if (!bar) return nullptr;
    UINT barPosition = 0;
    for (const DropDownEntry& dropDown : kMenuBar) {
        HMENU menu = CreateMenu();
        // This drop-down is not attached yet, and the ones before it go with the bar.
        if (!menu) {
            DestroyMenu(bar);
            return nullptr;
        }
        UINT position = 0;
        // View starts with the Names submenu, built from the code pages.
        if (dropDown.titleId == kStrMenuView) {
            HMENU names = BuildNamesMenu();
            // Neither the View menu nor the bar holds the other yet, so each is destroyed on its
            // own.
            if (!names) {
                DestroyMenu(menu);
                DestroyMenu(bar);
                return nullptr;
            }
            InsertDropDown(menu, position++, kStrMenuNames, names);
        }
        // Table entries follow the Names submenu, so in View, Names sits at position 0 and Preview
        // pane at 1.
        for (int i = 0; i < dropDown.count; ++i) InsertItem(menu, position++, dropDown.items[i]);
        InsertDropDown(bar, barPosition++, dropDown.titleId, menu);
    }
    return bar;
}
