// SPDX-License-Identifier: GPL-2.0-or-later
#include "media/MediaName.h"

#include <cstring>

bool NameHasExtension(const char* name, const char* extension) {
    if (!name) return false;
    size_t n = strlen(name), e = strlen(extension);
    // A name no longer than the extension does not count, so ".tga" alone has no extension.
    if (n <= e) return false;
    const char* tail = name + n - e;
    for (size_t i = 0; i < e; ++i) {
        char c = tail[i];
        // Only the name's letters are lowered, so the extension must already be lower case.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != extension[i]) return false;
    }
    return true;
}

bool NameHasAnyExtension(const char* name, const char* const* extensions) {
    // The list ends at a null pointer.
    for (; *extensions; ++extensions)
        if (NameHasExtension(name, *extensions)) return true;
    return false;
}
