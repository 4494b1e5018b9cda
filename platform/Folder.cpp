// SPDX-License-Identifier: GPL-2.0-or-later
// The part of the folder handles both platforms share: the destination's
// folder chain, created by path before it is opened.
#include "platform/Folder.h"

#include <string>
#include <vector>

#include "platform/Path.h"

int FolderOpenCreating(FolderHandle* folder, const char* path) {
    FolderInit(folder);
    if (!path || !*path) return 0;
    std::string text(path);
    // Each prefix that ends in front of a separator is a folder on the way.
    // Creating a drive, a share or a folder that exists fails or does
    // nothing; only opening the last folder decides the result. Separators
    // are found character by character: a two-byte character may end in 0x5C.
    std::vector<size_t> seps = PathSeparators(text, NativePathRules());
    for (size_t k = 0; k < seps.size(); ++k) {
        size_t i = seps[k];
        if (i == 0 || (k > 0 && seps[k - 1] == i - 1)) continue;
        std::string prefix = text.substr(0, i);
        if (prefix.back() != ':') DirectoryCreate(prefix.c_str());
    }
    DirectoryCreate(path);
    return FolderOpen(folder, path);
}
