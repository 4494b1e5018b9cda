// POSIX side of the file guard: lstat, readdir and advisory locks.
#include "platform/FileGuard.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/Path.h"

// Checks the components from `start` on, one prefix at a time, with lstat so that a link in the
// prefix's last component is seen and not followed; components in front of `start` are never
// examined. For "/a/b/c" with start 2 the prefixes "/a/b" and "/a/b/c" are tested, the second only
// with includeLast. A prefix that cannot be examined, such as a missing one, ends the walk with 0.
int PathHasLinkBelow(const char* path, size_t start, bool includeLast) {
    size_t length = strlen(path);
    if (start >= length) return 0;
    std::string prefix(path, length);
    size_t i = start;
    for (;;) {
        while (i < length && IsPathSep(path[i])) ++i;
        if (i >= length) return 0;
        size_t end = i;
        while (end < length && !IsPathSep(path[end])) ++end;
        // A component followed only by separators is the last one, so in "/a/b/" the last
        // component is "b".
        bool last = true;
        for (size_t k = end; k < length; ++k)
            if (!IsPathSep(path[k])) last = false;
        if (last && !includeLast) return 0;
        prefix.assign(path, end);
        struct stat st;
        if (lstat(prefix.c_str(), &st) != 0) return 0;
        if (S_ISLNK(st.st_mode)) return 1;
        if (last) return 0;
        i = end;
    }
}

int DirectoryListNames(const char* path, std::vector<std::string>* names) {
    names->clear();
    DIR* dir = opendir(path);
    if (!dir) return 0;
    while (struct dirent* entry = readdir(dir)) {
        if (!strcmp(entry->d_name, ".") || !strcmp(entry->d_name, "..")) continue;
        names->push_back(entry->d_name);
    }
    closedir(dir);
    return 1;
}

// A temporary file carries an exclusive lock while it is being written (see
// FileCreateNew), so a lock that can be had means nobody writes it.
int FileDeleteIfUnused(const char* path) {
    struct stat before;
    if (lstat(path, &before) != 0 || !S_ISREG(before.st_mode)) return 0;
    // O_NOFOLLOW refuses a link put at the name after the lstat, and O_NONBLOCK keeps a FIFO from
    // holding the open.
    int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat opened;
    int deleted = 0;
    // The identity from fstat must match the one lstat saw, so a regular file swapped for another
    // object in between is left alone.
    if (fstat(fd, &opened) == 0 && opened.st_dev == before.st_dev &&
        opened.st_ino == before.st_ino && flock(fd, LOCK_EX | LOCK_NB) == 0)
        deleted = unlink(path) == 0;
    close(fd);
    return deleted;
}

