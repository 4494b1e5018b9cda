// The cache folder on Windows: "Varkel4\" in the user's temp folder, which the
// system already keeps private to the user. What is checked here is that the
// folder is a real folder and not a junction or folder link leading elsewhere.
#include <vector>

#include "platform/CacheFolderOs.h"
#include "platform/Path.h"
#include "platform/Win32_win.h"

std::string CacheBaseFolder(std::string* problem) {
    char buffer[MAX_PATH];
    DWORD n = GetTempPathA(MAX_PATH, buffer);
    if (n > 0 && n < MAX_PATH) return std::string(buffer, n);
    if (n > 0) {
        // A temp path longer than MAX_PATH: n is the size it needs.
        std::vector<char> longer(n + 1);
        DWORD m = GetTempPathA(n + 1, longer.data());
        if (m > 0 && m <= n) return std::string(longer.data(), m);
    }
    *problem = "no temporary folder to keep a cache in";
    return std::string();
}

void CacheFolderCreate(const std::string& folder) {
    if (GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES) {
        CreateDirectoryA(folder.c_str(), nullptr);
    }
}

int CacheFolderCheck(const std::string& folder, std::string* problem) {
    DWORD attributes = GetFileAttributesA(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        *problem = "the cache folder " + folder + " cannot be made";
    } else if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        *problem = "the cache folder " + folder + " is a link";
    } else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        *problem = "the cache folder " + folder + " is not a folder";
    } else {
        return 1;
    }
    return 0;
}
