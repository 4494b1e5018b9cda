// The folder chain on both platforms, over DirectoryCreate.
#include "platform/DirectoryChain.h"

#include <string>
#include <vector>

#include "platform/File.h"
#include "platform/Path.h"

int DirectoryCreateChain(const char* path) {
    if (!path || !*path) return 0;
    std::string text(path);
    // Each prefix that ends in front of a separator is a folder on the way.
    // Creating a drive, a share or a folder that exists fails or does
    // nothing; only the last folder decides the result (DirectoryCreate
    // also succeeds for a folder that exists). Separators are found character
    // by character: a two-byte character may end in 0x5C.
    std::vector<size_t> seps = PathSeparators(text, NativePathRules());
    for (size_t k = 0; k < seps.size(); ++k) {
        size_t i = seps[k];
        if (i == 0 || (k > 0 && seps[k - 1] == i - 1)) continue;
        std::string prefix = text.substr(0, i);
        if (prefix.back() != ':') DirectoryCreate(prefix.c_str());
    }
    return DirectoryCreate(path);
}
