// SPDX-License-Identifier: GPL-2.0-or-later
// An entry's name as far as the preview cares: its extension.
#pragma once

// True when `name` ends in `extension` (with its dot, lower case), in any
// ASCII case. A null name has no extension.
bool NameHasExtension(const char* name, const char* extension);
// True when the extension is one of a null-terminated list.
bool NameHasAnyExtension(const char* name, const char* const* extensions);
