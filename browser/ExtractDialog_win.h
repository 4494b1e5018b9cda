// SPDX-License-Identifier: GPL-2.0-or-later
// The extraction dialog's window procedure and steps, for the code that runs
// the dialog and for tests that drive it.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>

#include "browser/ExtractDialog.h"

// What the dialog works on while it is open.
struct ExtractDialogState {
    HWND centreOver;    // the window the dialog is centred over
    char* destination;  // 260 bytes: the remembered destination
    int32_t* skipExisting;
};

// Runs dialog 120 modally; IDOK when a destination was accepted, IDCANCEL
// when cancelled, 0 or -1 when the dialog could not be created.
INT_PTR ShowExtractDialog(HWND owner, ExtractDialogState* state);
// Dialog procedure of dialog 120; the state comes as the init parameter.
INT_PTR CALLBACK ExtractDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// OK: reads edit 1008 into state->destination (the typed text is remembered
// even when refused), accepts an existing directory or creates a missing
// absolute one. On acceptance the destination becomes the canonical path and
// the option follows check box 1010. 1 accepted, 0 refused.
int AcceptDestination(HWND dialog, ExtractDialogState* state);
// "...": the shell's folder browser; a chosen file-system folder goes into
// edit 1008.
void BrowseForDestination(HWND dialog);
