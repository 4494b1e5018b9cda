// SPDX-License-Identifier: GPL-2.0-or-later
// Path helpers with the platform's separator, the temp/cache folder and the
// platform's path limit.
#pragma once

#include <string>
#include <vector>

#if defined(_WIN32)
constexpr char kPathSep = '\\';
// MAX_PATH: 260 characters including the terminator.
constexpr size_t kMaxPath = 260;
#else
constexpr char kPathSep = '/';
constexpr size_t kMaxPath = 4096;
#endif

// 1 for either separator on Windows, '/' on POSIX. A byte alone cannot tell:
// in a double-byte code page 0x5C may be the second half of a character, so
// paths are scanned with the functions below, never byte by byte.
bool IsPathSep(char c);

// How narrow paths are scanned: which bytes separate components, and the code
// page whose two-byte characters are stepped over (so that the last byte of
// 表 in Shift-JIS, 0x5C, is no backslash).
struct PathRules {
    bool windows;       // "\" and "/" separate; otherwise only "/"
    unsigned codePage;  // see platform/CodePage.h
};
// This platform's separators and the code page of narrow names in force.
PathRules NativePathRules();

// Joins with exactly one separator between the parts (either may be empty).
std::string PathJoin(const std::string& dir, const std::string& name);
// The part after the last separator.
std::string PathFileName(const std::string& path);
// The path without its last component (and without the separator before it).
std::string PathParent(const std::string& path);
// The same with explicit rules.
std::string PathJoinWith(const std::string& dir, const std::string& name, PathRules rules);
std::string PathFileNameWith(const std::string& path, PathRules rules);
std::string PathParentWith(const std::string& path, PathRules rules);
// The length of the path without its trailing separators ("/" gives 0).
size_t PathTrimmedLength(const char* path, size_t length, PathRules rules);
// The positions of the path's separators, in order.
std::vector<size_t> PathSeparators(const std::string& path, PathRules rules);
// The extension of a bare name: from its last dot (dot included), "" when none.
std::string NameExtension(const std::string& name);
// The path with the extension of its file name removed.
std::string PathWithoutExtension(const std::string& path);

// The folder that holds the index cache and probe files, with a trailing
// separator. On Windows: the user's temp path + "Varkel4\". On POSIX a private
// per-user folder, $XDG_CACHE_HOME/Varkel4/ (default $HOME/.cache/Varkel4/),
// created with mode 0700; without either variable there is no cache folder.
// The folder is handed out only once it has been checked: a real folder (not
// a link) that nobody else can write to. Otherwise the text is empty and
// CacheFolderProblem() says why.
const std::string& CacheFolder();
// Creates the cache folder when it is missing and checks it again; 1 when it
// can be used. The first problem found is passed to the warning hook.
int PrepareTempFolder();
// Why there is no usable cache folder; "" when there is one.
const std::string& CacheFolderProblem();
// Called once per process with the reason when the cache folder cannot be
// used (the CLI prints it); none by default.
typedef void (*CacheWarning)(const std::string& reason);
void SetCacheWarning(CacheWarning warning);
// Tests may point the cache somewhere else; an empty text restores the default.
// The folder is checked like the default one.
void SetCacheFolderForTesting(const std::string& folder);
