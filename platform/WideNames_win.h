// SPDX-License-Identifier: GPL-2.0-or-later
// Conversions between the narrow texts of the platform layer and the UTF-16
// of the wide-character API (Windows only).
#pragma once

#include <string>

std::wstring Utf8ToWide(const char* text);
std::string WideToUtf8(const wchar_t* text, size_t length);
// Narrow paths and names as the platform layer receives them: UTF-8 when
// SetNarrowNamesUtf8 is on, else the ANSI code page.
std::wstring NarrowToWide(const char* text);
std::string WideToNarrow(const wchar_t* text, size_t length);
