// SPDX-License-Identifier: GPL-2.0-or-later
// The browser keeps its texts (names, paths, the language table's strings)
// as UTF-8 and hands them to the wide-character API as UTF-16, so that any
// script shows whatever the system's code page.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstddef>
#include <string>

#include "platform/WideNames_win.h"

// Copies the UTF-8 text into a buffer of `capacity` UTF-16 units, cut short
// on a whole character when it does not fit, always terminated.
void CopyWideText(wchar_t* out, int capacity, const char* utf8);
// The window's text as UTF-8.
std::string WindowTextUtf8(HWND window);
// Copies UTF-8 text into a byte buffer of `capacity`, cut short on a whole
// character; false when it had to be cut.
bool CopyUtf8(char* out, size_t capacity, const std::string& text);
