// SPDX-License-Identifier: GPL-2.0-or-later
// The main window "Varkel4Class": class, creation, window procedure, title.
#pragma once

#include "browser/app/BrowserApp.h"
#include "browser/base/WindowHelpers.h"

bool RegisterControlClasses();
// Creates and shows the main window for `app`, which the window keeps as its
// own (GWLP_USERDATA) and hands to every handler; none on failure.
HWND CreateMainWindow(BrowserApp* app);
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
