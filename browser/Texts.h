// SPDX-License-Identifier: GPL-2.0-or-later
// The browser's view of its texts: the language table with its string ids,
// the number format and the template expanders of the core.
#pragma once

#include "text/LanguageTable.h"
#include "text/TextTemplate.h"

// Finds the table for the system language in the program's resources,
// verifies it and makes it the table UiString reads. False when the resource
// is missing or fails its check (the latter after an error box).
bool LoadLanguageTable();
