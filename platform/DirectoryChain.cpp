// The folder chain on both platforms, over DirectoryCreate.
#include "platform/DirectoryChain.h"

#include <string>

#include "platform/File.h"
#include "platform/Path.h"

int DirectoryCreateChain(const char* path) {
    if (!path || !*path) return 0;
    std::string text(path);
    // Each prefix that ends in front of a separator is a folder on the way.
    // Creating a drive, a share or a folder that exists fails or does
    // nothing; only the last folder decides the result (DirectoryCreate
    // also succeeds for a folder that exists).
    for (size_t i = 1; i < text.size(); ++i) {
        if (!IsPathSep(text[i]) || IsPathSep(text[i - 1])) continue;
        std::string prefix = text.substr(0, i);
        if (prefix.back() != ':') DirectoryCreate(prefix.c_str());
    }
    return DirectoryCreate(path);
}
