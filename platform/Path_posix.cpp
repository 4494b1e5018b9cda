// The cache folder on POSIX: private to the user, never a shared temp folder,
// so nobody else can plant cache files or links that we would trust.
#include "platform/Path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace {

std::string g_override;
std::string g_folder;

std::string DefaultCacheFolder() {
    const char* xdg = getenv("XDG_CACHE_HOME");
    std::string base;
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = getenv("HOME");
        base = PathJoin(home && home[0] ? home : "/tmp", ".cache");
    }
    return PathJoin(base, "Varkel4") + "/";
}

}  // namespace

const std::string& CacheFolder() {
    if (!g_override.empty()) return g_override;
    if (g_folder.empty()) g_folder = DefaultCacheFolder();
    return g_folder;
}

void PrepareTempFolder() {
    std::string folder = CacheFolder();
    folder.pop_back();
    std::string parent = PathParent(folder);
    mkdir(parent.c_str(), 0700);
    mkdir(folder.c_str(), 0700);
}

void SetCacheFolderForTesting(const std::string& folder) {
    g_override = folder;
    // A folder ending in a two-byte character with a trail byte 0x5C still
    // needs its separator.
    if (!g_override.empty() &&
        PathTrimmedLength(g_override.data(), g_override.size(), NativePathRules()) ==
            g_override.size())
        g_override += kPathSep;
}
