// SPDX-License-Identifier: GPL-2.0-or-later
// The folder view's context menu: right-click, Shift+F10 and the Menu key.
#pragma once

#include "browser/app/BrowserApp.h"

// WM_CONTEXTMENU from the list view. at is the screen point of the click, or
// (-1, -1) when the keyboard asked for the menu: it then opens at the focused
// row. Shows nothing without an archive.
void ShowListContextMenu(BrowserApp* app, LPARAM at);
// Runs a command chosen in the context menu.
void RunContextCommand(BrowserApp* app, UINT id);
