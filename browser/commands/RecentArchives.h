// SPDX-License-Identifier: GPL-2.0-or-later
// The archives opened last: kept per user in the registry (value "recent"
// beside the window record) and offered in the File menu above Exit,
// numbered 1 to 8 with those digits as their keys.
#pragma once

#include "browser/app/BrowserApp.h"

// Reads the list from the registry and shows it in the File menu. A value
// that is missing, of another type or damaged gives an empty or shorter list.
void LoadRecentArchives(BrowserApp* app);
// Puts path at the head of the list (moving it there if it is on it already),
// keeps the newest eight, stores the list and updates the menu.
void AddRecentArchive(BrowserApp* app, const char* path);
// The File menu's command for entry index: opens it, or, when the file is
// gone, shows the open-failure message and takes it off the list.
void OpenRecentArchive(BrowserApp* app, int index);
// Rebuilds the menu items from app's list.
void ShowRecentArchives(BrowserApp* app);
