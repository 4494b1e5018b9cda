// SPDX-License-Identifier: GPL-2.0-or-later
// Removes a scratch folder and everything in it; for Windows test programs.
#pragma once

#include <windows.h>

#include <string>

// Removes depth first: each subfolder is emptied by its own recursive call before
// RemoveDirectoryA, which removes only an empty folder.
inline void RemoveTree(const std::string& path) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::string name = found.cFileName;
            // The listing names the folder itself and its parent; recursing into them would never
            // end.
            if (name == "." || name == "..") continue;
            std::string child = path + "\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(child);
            else
                DeleteFileA(child.c_str());
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    // Runs even when the listing could not be opened.
    RemoveDirectoryA(path.c_str());
}
