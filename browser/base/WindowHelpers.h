// SPDX-License-Identifier: GPL-2.0-or-later
// Small helpers on top-level windows that every room may call: centring a
// dialog over its owner and the main window's title.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

// Moves the dialog so that its centre is the reference window's (size and
// z-order unchanged).
void CentreOver(HWND reference, HWND dialog);
// "name - Varkel4"; the program name alone for an empty name.
void SetMainTitle(HWND window, const char* displayName);
