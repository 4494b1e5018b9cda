// SPDX-License-Identifier: GPL-2.0-or-later
// View > Names: which code page the archive's names are read in. Automatic
// (the default) lets the names choose; a choice of the user's is kept per
// archive path in the registry ("names"), the newest first.
#pragma once

#include "browser/app/BrowserApp.h"

// At most this many archives keep a choice of their own.
constexpr int kNamesChoiceCount = 16;

// The Names submenu, its items in the language of the string table.
HMENU BuildNamesMenu();
// The code page the user chose for the archive at this path, kCodePageAuto
// when none (or none that is still valid).
unsigned NamesSettingFor(const char* archivePath);
// Stores the choice for the path (kCodePageAuto forgets it).
void StoreNamesSetting(const char* archivePath, unsigned codePage);
// Checks the item of the listing's choice and names the code page Automatic
// chose ("Automatic (GBK)").
void ShowNamesChoice(BrowserApp* app);
// A command of the Names menu: the names are read again in that code page
// and redrawn; the folder, the selection and the sort stay. False for a
// command that is none of its.
bool RunNamesCommand(BrowserApp* app, UINT command);
