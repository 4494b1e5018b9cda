// SPDX-License-Identifier: GPL-2.0-or-later
// The about dialog (dialog 121).
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
// Shows the about dialog modally, owned by `owner` (the main window).
void ShowAboutDialog(HWND owner);
