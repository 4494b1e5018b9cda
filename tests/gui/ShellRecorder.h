// SPDX-License-Identifier: GPL-2.0-or-later
// Records what the browser asks of the shell (programs started, folders
// shown) and the popup menus it shows, instead of letting them happen.
#pragma once

#include <string>
#include <vector>

#include "browser/base/ShellHooks.h"
#include "gui/GuiHarness.h"

struct ShellRequest {
    HWND owner;
    std::string file;
    std::string parameters;  // "(none)" when none were given
};

struct MenuItemSeen {
    UINT id;  // 0 for a separator
    std::string text;
    bool enabled;
    bool isDefault;
};

struct MenuSeen {
    std::vector<MenuItemSeen> items;
    POINT at;
};

// Requests and menus since the fixture started.
std::vector<ShellRequest>& ShellRequests();
std::vector<MenuSeen>& MenusSeen();
// What the recorded ShellOpen answers (ShellExecute's code: above 32 is success).
void SetShellAnswer(INT_PTR answer);
// The command the next popup menu returns (0: dismissed).
void SetMenuChoice(UINT id);

// A test fixture with the shell and menus recorded and an archive open.
class RecordedShellTest : public MainWindowTest {
protected:
    void SetUp() override;
    void TearDown() override;

    void FocusRow(int row);
    // Ctrl+Enter in the list view, with the Ctrl key held for this thread.
    void PressCtrlEnter();
    // WM_CONTEXTMENU from the list view: at a screen point, or from the keyboard.
    void ContextMenuAt(int x, int y);
    void ContextMenuFromKeyboard() { ContextMenuAt(-1, -1); }
    // The menu's item with that id; fails the test when there is none.
    MenuItemSeen Item(const MenuSeen& menu, UINT id);
    std::string ClipboardText(bool* present = nullptr);
    std::string CacheDir() { return ScratchDir() + "cache\\"; }
};
