// SPDX-License-Identifier: GPL-2.0-or-later
// The cache folder on POSIX: under $XDG_CACHE_HOME or ~/.cache, private to
// the user. There is no fallback to a shared folder such as /tmp, where any
// user could prepare the folder or links in it before us.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/CacheFolderOs.h"
#include "platform/Path.h"

std::string CacheBaseFolder(std::string* problem) {
    const char* xdg = getenv("XDG_CACHE_HOME");
    if (xdg && xdg[0] == '/') return xdg;
    const char* home = getenv("HOME");
    if (home && home[0] == '/') return PathJoin(home, ".cache");
    *problem = "no home folder (HOME is not set) to keep a cache in";
    return std::string();
}

void CacheFolderCreate(const std::string& folder) { mkdir(folder.c_str(), 0700); }

int CacheFolderCheck(const std::string& folder, std::string* problem) {
    struct stat st;
    // lstat: a link is judged as the link, never as what it points to.
    if (lstat(folder.c_str(), &st) != 0) {
        *problem = "the cache folder " + folder + " cannot be made";
    } else if (S_ISLNK(st.st_mode)) {
        *problem = "the cache folder " + folder + " is a symbolic link";
    } else if (!S_ISDIR(st.st_mode)) {
        *problem = "the cache folder " + folder + " is not a folder";
    } else if (st.st_uid != geteuid()) {
        *problem = "the cache folder " + folder + " belongs to another user";
    } else if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        *problem = "the cache folder " + folder + " is writable by other users";
    } else {
        return 1;
    }
    return 0;
}
