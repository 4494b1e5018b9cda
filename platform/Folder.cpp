// SPDX-License-Identifier: GPL-2.0-or-later
// The part of the folder handles both platforms share: the destination's
// folder chain, created by path before it is opened.
#include "platform/Folder.h"

#include <string>
#include <vector>

#include "platform/Path.h"
#include "platform/SystemError.h"

int FolderOpenCreating(FolderHandle* folder, const char* path) {
    FolderInit(folder);
    if (!path || !*path) return 0;
    std::string text(path);
    // Each prefix that ends in front of a separator is a folder on the way.
    // Creating a drive, a share or a folder that exists fails or does
    // nothing; only opening the last folder decides the result. Separators
    // are found character by character: a two-byte character may end in 0x5C.
    // The last folder that could not be made for a reason of its own says
    // why the path is not there (those after it fail only for want of it;
    // a server's name in front cannot be made at all).
    int reason = 0;
    auto create = [&reason](const char* prefix) {
        if (DirectoryCreate(prefix)) return;
        FileFailure failure = FileLastFailure();
        if (failure != FILE_FAILURE_EXISTS && failure != FILE_FAILURE_MISSING)
            reason = LastSystemError();
    };
    std::vector<size_t> seps = PathSeparators(text, NativePathRules());
    for (size_t k = 0; k < seps.size(); ++k) {
        size_t i = seps[k];
        if (i == 0 || (k > 0 && seps[k - 1] == i - 1)) continue;
        std::string prefix = text.substr(0, i);
        if (prefix.back() != ':') create(prefix.c_str());
    }
    create(path);
    if (FolderOpen(folder, path)) return 1;
    if (reason) SetLastSystemError(reason);
    return 0;
}
