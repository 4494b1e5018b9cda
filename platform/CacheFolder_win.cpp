// SPDX-License-Identifier: GPL-2.0-or-later
// The cache folder on Windows: "Varkel4\" in the user's temp folder, which the
// system already keeps private to the user. What is checked here is that the
// folder is a real folder and not a junction or folder link leading elsewhere.
#include <vector>

#include "platform/CacheFolderOs.h"
#include "platform/Path.h"
#include "platform/WideNames_win.h"
#include "platform/Win32_win.h"

std::string CacheBaseFolder(std::string* problem) {
    // The wide form, converted to the narrow names in force (the ANSI code
    // page, or UTF-8 for a program that asked for it).
    wchar_t buffer[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    if (n > 0 && n <= MAX_PATH) return WideToNarrow(buffer, n);
    if (n > 0) {
        // A temp path longer than MAX_PATH: n is the size it needs.
        std::vector<wchar_t> longer(n + 1);
        DWORD m = GetTempPathW(n + 1, longer.data());
        if (m > 0 && m <= n) return WideToNarrow(longer.data(), m);
    }
    *problem = "no temporary folder to keep a cache in";
    return std::string();
}

void CacheFolderCreate(const std::string& folder) {
    std::wstring wide = NarrowToWide(folder.c_str());
    if (GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES) {
        CreateDirectoryW(wide.c_str(), nullptr);
    }
}

int CacheFolderCheck(const std::string& folder, std::string* problem) {
    DWORD attributes = GetFileAttributesW(NarrowToWide(folder.c_str()).c_str());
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
