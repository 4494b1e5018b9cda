// The cache folder on Windows: "Varkel4\" in the user's temp folder, which is
// already private to the user.
#include "platform/Path.h"

#include <vector>

#include "platform/CodePage.h"
#include "platform/File.h"
#include "platform/Win32_win.h"
#include "platform/WideNames_win.h"

namespace {

std::string g_override;
std::string g_folder;

std::string WideTempPath() {
    wchar_t buffer[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    if (n > 0 && n <= MAX_PATH) return WideToUtf8(buffer, n);
    if (n == 0) return std::string();
    std::vector<wchar_t> longer(n + 1);
    DWORD m = GetTempPathW(n + 1, longer.data());
    if (m == 0 || m > n) return std::string();
    return WideToUtf8(longer.data(), m);
}

std::string TempPath() {
    if (NarrowNamesUtf8()) return WideTempPath();
    char buffer[MAX_PATH];
    DWORD n = GetTempPathA(MAX_PATH, buffer);
    if (n > 0 && n < MAX_PATH) return std::string(buffer, n);
    if (n == 0) return std::string();
    // A temp path longer than MAX_PATH: n is the size it needs.
    std::vector<char> longer(n + 1);
    DWORD m = GetTempPathA(n + 1, longer.data());
    if (m == 0 || m > n) return std::string();
    return std::string(longer.data(), m);
}

std::string DefaultCacheFolder() {
    std::string temp = TempPath();
    if (temp.empty()) return std::string();
    if (temp.size() + 9 <= MAX_PATH && !NarrowNamesUtf8()) {
        // The shell's path functions, as the rest of the Windows side uses them.
        char path[MAX_PATH];
        lstrcpynA(path, temp.c_str(), MAX_PATH);
        if (PathAppendA(path, "Varkel4") && PathAddBackslashA(path)) return path;
    }
    return PathJoin(temp, "Varkel4") + "\\";
}

}  // namespace

const std::string& CacheFolder() {
    if (!g_override.empty()) return g_override;
    if (g_folder.empty()) g_folder = DefaultCacheFolder();
    return g_folder;
}

void PrepareTempFolder() {
    std::string folder = CacheFolder();
    if (folder.empty()) return;
    folder.pop_back();
    if (!DirectoryExists(folder.c_str())) DirectoryCreate(folder.c_str());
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
