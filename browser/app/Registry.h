// SPDX-License-Identifier: GPL-2.0-or-later
// The browser's registry key and its texts: the window record, the recent
// archives, the names' code pages and the options are kept there.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstddef>
#include <string>

// The browser's key under HKEY_CURRENT_USER. A per-user key, because a normal
// account cannot write HKEY_LOCAL_MACHINE and the window record and the
// second instance's hand-off would otherwise never be stored.
extern const char kRegistryKey[];
// The key the program reads and writes: kRegistryKey, unless a test that
// shares the user's registry with running copies of the program has given
// its own.
const char* RegistryKey();
void SetRegistryKeyForTesting(const char* key);
// Opens the key (create: makes it when missing); false when it cannot.
bool OpenBrowserKey(HKEY* key, bool create);
// A string value of the type wanted (REG_SZ, or REG_MULTI_SZ with its inner
// NULs kept) as UTF-8; false when missing, of another type or longer than
// `limit` UTF-16 units.
// A list ends at its first empty string.
bool ReadRegistryText(HKEY key, const char* name, DWORD wanted, size_t limit, std::string* text);
// Writes UTF-8 text (inner NULs part the strings of a REG_MULTI_SZ) as UTF-16.
bool WriteRegistryText(HKEY key, const char* name, const std::string& text, DWORD type);
