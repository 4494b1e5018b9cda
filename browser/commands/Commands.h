// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's commands: menu items, toolbar buttons, keys, the private
// command message, opening archives, the info report and extraction.
#pragma once

#include "browser/app/BrowserApp.h"
#include "browser/base/MessageBox.h"

#include <shellapi.h>

// WM_COMMAND by command id (menu, toolbar, accelerators, address box).
void RunCommand(BrowserApp* app, UINT id, UINT code);
// The private command message with a matching signature.
void RunPrivateCommand(BrowserApp* app, LPARAM command);

bool ChooseArchive(BrowserApp* app);
void TakeDroppedFile(BrowserApp* app, HDROP drop);

// Opens the archive named by app->archivePath through the shared opening
// core and shows it; 1 on success. On 0 nothing on screen or in app changes.
int OpenArchive(BrowserApp* app);
// The info report of the archive on display, in a message box owned by owner.
void ShowArchiveInfo(ListingObject* object, HWND owner);
// Writes the marked entries (private command 40011) with the progress window,
// then reports whatever did not simply succeed.
void RunExtraction(BrowserApp* app);
// The archive on display is no longer the file it was read from: nothing is
// read from it.
void ShowArchiveChanged(BrowserApp* app);
