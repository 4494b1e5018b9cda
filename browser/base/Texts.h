// SPDX-License-Identifier: GPL-2.0-or-later
// The browser's view of its texts: the language table with its string ids,
// the number format and the template expanders of the core.
#pragma once

#include "text/LanguageTable.h"
#include "text/TextTemplate.h"

// Finds the table for the system language in the program's resources,
// verifies it and makes it the table UiString and UiText read. The stored
// strings are in their language's code page; they are converted once, so
// that every language shows on any system: UiString gives UTF-8 (for the
// templates), UiText UTF-16 (for the window's controls). False when the
// resource is missing or fails its check (the latter after an error box).
bool LoadLanguageTable();

// The built-in table of the resource id (text/LanguageTable.h), converted
// as above and made current; false for an unknown id. For tests.
bool UseBuiltInLanguageTable(int resourceId);

// The string as UTF-16; ids outside the table give the empty string.
const wchar_t* UiText(int id);

// The code page a table's strings are stored in.
unsigned LanguageTableCodePage(int resourceId);
