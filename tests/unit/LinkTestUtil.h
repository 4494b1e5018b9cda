// SPDX-License-Identifier: GPL-2.0-or-later
// Scratch files, folder trees and links for the tests of writing under a
// destination: what a hostile destination is made of, on POSIX and under
// Wine.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "platform/Path.h"

namespace fs = std::filesystem;

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string Native(std::string path) {
    for (char& c : path)
        if (c == '/') c = kPathSep;
    return path;
}

#if defined(_WIN32)
// Wine cannot make Windows links, but it shows a symbolic link of the Unix
// side as a reparse point, and it starts Unix programs: "ln -s" makes one
// (and "rm -rf" removes what Wine will not). Wine tells the Unix path of any
// Windows path (the tests' scratch folders are in the prefix's temp folder,
// on drive C:).
inline bool UnderWine() {
    return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

inline std::string UnixPath(const std::string& path) {
    using UnixFileName = char*(CDECL*)(const wchar_t*);
    // Through void (*)(): the cast from FARPROC to the real type is wanted.
    auto unixFileName = reinterpret_cast<UnixFileName>(reinterpret_cast<void (*)()>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!unixFileName) return std::string();
    char* name = unixFileName(fs::absolute(path).wstring().c_str());
    if (!name) return std::string();
    std::string p = name;
    HeapFree(GetProcessHeap(), 0, name);
    // A quote or a dollar would need more than the quoting below.
    if (p.find_first_of("\"$`\\") != std::string::npos) return std::string();
    return p;
}

// Wine cannot wait for a Unix program: it runs on its own, and the caller
// waits for its effect instead (ten seconds at most). /bin is on drive Z:,
// Wine's view of the Unix root.
inline bool RunUnix(std::string command, const std::function<bool()>& done) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return false;
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    for (int i = 0; i < 1000 && !done(); ++i) Sleep(10);
    return done();
}

inline bool MakeUnixLinkUnderWine(const std::string& target, const std::string& link) {
    std::string from = UnixPath(target), to = UnixPath(link);
    if (!UnderWine() || from.empty() || to.empty()) return false;
    // A link that leads nowhere stays invisible to Wine: it is never seen.
    return RunUnix("Z:\\bin\\ln -s \"" + from + "\" \"" + to + "\"",
                   [&] { return GetFileAttributesA(link.c_str()) != INVALID_FILE_ATTRIBUTES; });
}
#endif

inline void RemoveTree(const std::string& dir) {
#if defined(_WIN32)
    // Under Wine the Unix side removes the tree: Wine will not remove Unix
    // links, and walking into one whose target goes first can loop.
    std::string unixDir = UnixPath(dir);
    if (UnderWine() && !unixDir.empty()) {
        if (GetFileAttributesA(dir.c_str()) != INVALID_FILE_ATTRIBUTES)
            RunUnix("Z:\\bin\\rm -rf \"" + unixDir + "\"",
                    [&] { return GetFileAttributesA(dir.c_str()) == INVALID_FILE_ATTRIBUTES; });
        return;
    }
#endif
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

// A link to a folder: a symbolic link on POSIX; on Windows a folder symbolic
// link where the system lets us make one, under Wine a Unix one. False when
// it cannot be made.
inline bool MakeFolderLink(const std::string& target, const std::string& link) {
    std::error_code error;
    fs::create_directory_symlink(fs::absolute(target), link, error);
#if defined(_WIN32)
    if (error) return MakeUnixLinkUnderWine(target, link);
#endif
    return !error;
}

inline bool MakeFileLink(const std::string& target, const std::string& link) {
    std::error_code error;
    fs::create_symlink(fs::absolute(target), link, error);
#if defined(_WIN32)
    if (error) return MakeUnixLinkUnderWine(target, link);
#endif
    return !error;
}

