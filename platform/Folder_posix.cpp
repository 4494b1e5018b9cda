// SPDX-License-Identifier: GPL-2.0-or-later
// POSIX side of the folder handles: openat, mkdirat, renameat, unlinkat and
// fstatat on descriptors of open folders. Every name handed in is a single
// component, opened with O_NOFOLLOW, so nothing below an open folder is ever
// reached through a link. A path of several names below a folder is opened
// by Linux's openat2 with RESOLVE_BENEATH and RESOLVE_NO_SYMLINKS in one
// call, name by name elsewhere. New files on Linux are made without a name
// (O_TMPFILE) and linked into place once complete.
#include "platform/Folder.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/openat2.h>
#include <sys/syscall.h>
#endif

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

int Fd(intptr_t handle) { return static_cast<int>(handle); }

FileIdentity IdentityOf(const struct stat& st) {
    return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// One component: no separator, not "." or "..", not empty.
bool SingleName(const char* name) {
    if (!name || !*name || strchr(name, '/')) return false;
    return strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

// Takes the lock that tells FolderDeleteIfUnused a temporary file is being
// written, and holds it until the file has its final name or is gone. Between
// the file's creation and this lock a clean-up of another run may have taken
// the lock first and removed the name: then the name is given up (false), as
// if it had been taken. Where the file system has no such locks a clean-up
// cannot take one either, and never deletes.
bool LockTemp(int fd) {
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return false;
        return true;  // ENOLCK, EOPNOTSUPP, EINVAL: no locks here at all
    }
    struct stat st;
    return fstat(fd, &st) == 0 && st.st_nlink > 0;
}

EntryKind KindOf(const struct stat& st) {
    if (S_ISLNK(st.st_mode)) return ENTRY_LINK;
    if (S_ISDIR(st.st_mode)) return ENTRY_FOLDER;
    if (S_ISREG(st.st_mode)) return ENTRY_FILE;
    return ENTRY_OTHER;
}

}  // namespace

bool FileIdentityEqual(const FileIdentity& a, const FileIdentity& b) {
    return a.volume == b.volume && a.index == b.index;
}

int FileIdentityOfReader(const FileReader* reader, FileIdentity* id) {
    if (reader->handle == kInvalidHandle) return 0;
    struct stat st;
    if (fstat(Fd(reader->handle), &st) != 0) return 0;
    *id = IdentityOf(st);
    return 1;
}

int FileIdentityOfWriter(const FileWriter* writer, FileIdentity* id) {
    struct stat st;
    if (writer->handle == kInvalidHandle || fstat(Fd(writer->handle), &st) != 0) return 0;
    *id = IdentityOf(st);
    return 1;
}

int FileIdentityOfPath(const char* path, FileIdentity* id) {
    struct stat st;
    if (lstat(path, &st) != 0) return 0;
    *id = IdentityOf(st);
    return 1;
}

void FolderInit(FolderHandle* folder) {
    folder->handle = kInvalidHandle;
    folder->remote = false;
}

void FolderClose(FolderHandle* folder) {
    if (folder->handle == kInvalidHandle) return;
    close(Fd(folder->handle));
    folder->handle = kInvalidHandle;
}

int FolderOpen(FolderHandle* folder, const char* path) {
    FolderInit(folder);
    if (!path || !*path) return 0;
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    folder->handle = fd;
    return 1;
}

ChildResult FolderOpenChild(const FolderHandle* parent, const char* name, bool create, FolderHandle* child,
                            bool* created) {
    FolderInit(child);
    if (created) *created = false;
    if (!SingleName(name)) {
        errno = EINVAL;
        return CHILD_FAILED;
    }
    int at = Fd(parent->handle);
    if (create) {
        if (mkdirat(at, name, 0755) == 0) {
            if (created) *created = true;
        } else if (errno != EEXIST) {
            return CHILD_FAILED;
        }
    }
    int fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        child->handle = fd;
        return CHILD_OPENED;
    }
    int reason = errno;
    // Why it did not open: what stands there, seen without following it.
    struct stat st;
    ChildResult result = CHILD_FAILED;
    if (fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        result = errno == ENOENT ? CHILD_MISSING : CHILD_FAILED;
    else if (S_ISLNK(st.st_mode))
        result = CHILD_LINK;
    else if (!S_ISDIR(st.st_mode))
        result = CHILD_NOT_FOLDER;
    errno = reason;
    return result;
}

namespace {

// Name by name, each handle closed once the next is open.
ChildResult OpenNameByName(const FolderHandle* base, const char* const* names, size_t count,
                           FolderHandle* out) {
    FolderInit(out);
    FolderHandle at = *base;
    for (size_t i = 0; i < count; ++i) {
        FolderHandle next;
        ChildResult result = FolderOpenChild(&at, names[i], false, &next, nullptr);
        if (at.handle != base->handle) {
            int reason = errno;
            FolderClose(&at);
            errno = reason;
        }
        if (result != CHILD_OPENED) return result;
        at = next;
    }
    if (at.handle == base->handle) {
        int fd = fcntl(Fd(base->handle), F_DUPFD_CLOEXEC, 0);
        if (fd < 0) return CHILD_FAILED;
        at.handle = fd;
    }
    *out = at;
    return CHILD_OPENED;
}

#if defined(__linux__) && defined(SYS_openat2)
// openat2 is there (Linux 5.6 on); an older kernel answers ENOSYS once.
std::atomic<bool> noOpenat2{false};

// The joined path of names[from..to) below `base` in one call: every name
// must lead to a real folder beneath it, never through a link.
int Openat2(int base, const std::string& path) {
    struct open_how how;
    memset(&how, 0, sizeof how);
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    for (;;) {
        long fd = syscall(SYS_openat2, base, path.c_str(), &how, sizeof how);
        if (fd >= 0) return (int)fd;
        // The kernel asks for a retry when a rename raced the walk.
        if (errno == EAGAIN || errno == EINTR) continue;
        if (errno == ENOSYS || errno == EPERM) noOpenat2.store(true, std::memory_order_relaxed);
        return -1;
    }
}
#endif

}  // namespace

ChildResult FolderOpenBelow(const FolderHandle* base, const char* const* names, size_t count,
                            FolderHandle* out) {
    FolderInit(out);
    for (size_t i = 0; i < count; ++i)
        if (!SingleName(names[i])) {
            errno = EINVAL;
            return CHILD_FAILED;
        }
#if defined(__linux__) && defined(SYS_openat2)
    if (count > 1 && !noOpenat2.load(std::memory_order_relaxed)) {
        // In pieces the system takes as one path; each piece is opened from
        // the one before.
        const size_t kPiece = 3072;
        int at = Fd(base->handle);
        bool ok = true;
        std::string path;
        for (size_t i = 0; i < count && ok;) {
            path.clear();
            do {
                if (!path.empty()) path += '/';
                path += names[i++];
            } while (i < count && path.size() + 1 + strlen(names[i]) <= kPiece);
            int fd = Openat2(at, path);
            if (at != Fd(base->handle)) close(at);
            if (fd < 0) {
                ok = false;
                break;
            }
            at = fd;
        }
        if (ok) {
            out->handle = at;
            out->remote = base->remote;
            return CHILD_OPENED;
        }
        // Something on the way is missing or not a folder: the walk name by
        // name tells which and why.
    }
#endif
    return OpenNameByName(base, names, count, out);
}

// O_NOFOLLOW and RESOLVE_NO_SYMLINKS cost nothing: no identities needed.
ChildResult FolderOpenBelowKnown(const FolderHandle* base, const char* const* names,
                                 const FileIdentity*, size_t count, FolderHandle* out) {
    return FolderOpenBelow(base, names, count, out);
}

size_t HandleLimit() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
        limit.rlim_cur > (rlim_t)1 << 20)
        return (size_t)1 << 20;
    return (size_t)limit.rlim_cur;
}

bool FileLastFailureIsHandleLimit() { return errno == EMFILE || errno == ENFILE; }

// No limit counts the whole path here: folders are reached by handle.
size_t FolderPathLength(const FolderHandle*) { return 0; }

int FolderIdentity(const FolderHandle* folder, FileIdentity* id) {
    struct stat st;
    if (folder->handle == kInvalidHandle || fstat(Fd(folder->handle), &st) != 0) return 0;
    *id = IdentityOf(st);
    return 1;
}

int FolderIdentityBelow(const FolderHandle* folder, const FileIdentity*, FileIdentity* id) {
    return FolderIdentity(folder, id);
}

EntryKind FolderEntryKind(const FolderHandle* folder, const char* name, FileIdentity* id) {
    struct stat st;
    if (!SingleName(name) || fstatat(Fd(folder->handle), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return ENTRY_NONE;
    if (id) *id = IdentityOf(st);
    return KindOf(st);
}

int FolderCreateFile(const FolderHandle* folder, const char* name, FileWriter* out) {
    FileWriterInit(out);
    if (!SingleName(name)) {
        errno = EINVAL;
        return 0;
    }
    // O_EXCL also refuses to follow a link planted at the name.
    int fd = openat(Fd(folder->handle), name,
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return 0;
    if (!LockTemp(fd)) {
        close(fd);
        errno = EEXIST;
        return 0;
    }
    out->handle = fd;
    return 1;
}

namespace {

int RenameInto(int at, const char* tempName, const char* name, bool replace) {
    if (replace) return renameat(at, tempName, at, name) == 0;
#if defined(RENAME_NOREPLACE)
    if (renameat2(at, tempName, at, name, RENAME_NOREPLACE) == 0) return 1;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return 0;
#endif
    // The file system cannot refuse to replace by itself: look first.
    struct stat st;
    if (fstatat(at, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return 0;
    }
    return renameat(at, tempName, at, name) == 0;
}

}  // namespace

// The file is closed before it is renamed: a close that reports lost data
// (a network file system flushes at every close) must leave the file it
// would have replaced as it was. A second descriptor of the same open file
// keeps the lock until the rename is done; a failed publish keeps the file
// open, locked, for a second try or FolderDiscard.
int FolderPublish(const FolderHandle* folder, FileWriter* out, const char* tempName, const char* name,
                  bool replace) {
    int at = Fd(folder->handle);
    if (!SingleName(name)) {
        errno = EINVAL;
        return 0;
    }
    int fd = Fd(out->handle);
    int keep = fd;
    if (fd >= 0) {
        keep = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (keep < 0) return 0;
        int closed = close(fd);
        out->handle = keep;
        if (closed != 0) return 0;
    }
    int placed = RenameInto(at, tempName, name, replace);
    if (placed) {
        int reason = errno;
        FileWriterClose(out);
        errno = reason;
    }
    return placed;
}

void FolderDiscard(const FolderHandle* folder, FileWriter* out, const char* tempName) {
    int reason = errno;
    // Removed while still locked: no clean-up can take it for a dead run's.
    if (tempName && *tempName) unlinkat(Fd(folder->handle), tempName, 0);
    FileWriterClose(out);
    errno = reason;
}

namespace {

// How a nameless file gets its name: by its descriptor where the process may
// (AT_EMPTY_PATH needs a capability), else through /proc; 0 not known yet.
enum LinkWay { LINK_UNKNOWN = 0, LINK_EMPTY_PATH, LINK_PROC, LINK_NONE };
std::atomic<int> linkWay{LINK_UNKNOWN};

int LinkByWay(int way, int fd, int at, const char* name) {
#if defined(__linux__)
    if (way == LINK_EMPTY_PATH) return linkat(fd, "", at, name, AT_EMPTY_PATH);
    char path[40];
    snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    return linkat(AT_FDCWD, path, at, name, AT_SYMLINK_FOLLOW);
#else
    (void)way, (void)fd, (void)at, (void)name;
    errno = ENOTSUP;
    return -1;
#endif
}

// Links the nameless file `fd` at `name` in `at`; never replaces.
int LinkNameless(int fd, int at, const char* name) {
    int way = linkWay.load(std::memory_order_relaxed);
    if (way == LINK_EMPTY_PATH || way == LINK_PROC) return LinkByWay(way, fd, at, name);
    // The first time: the way that works here.
    if (LinkByWay(LINK_EMPTY_PATH, fd, at, name) == 0) {
        linkWay.store(LINK_EMPTY_PATH, std::memory_order_relaxed);
        return 0;
    }
    if (errno != ENOENT && errno != EPERM) return -1;
    if (LinkByWay(LINK_PROC, fd, at, name) == 0) {
        linkWay.store(LINK_PROC, std::memory_order_relaxed);
        return 0;
    }
    if (errno == ENOENT || errno == EPERM || errno == EACCES) {
        linkWay.store(LINK_NONE, std::memory_order_relaxed);
        errno = ENOTSUP;
    }
    return -1;
}

}  // namespace

int FolderCreateInPlace(const FolderHandle* folder, const char* name, FileWriter* out) {
    FileWriterInit(out);
#if defined(__linux__) && defined(O_TMPFILE)
    if (!SingleName(name)) {
        errno = EINVAL;
        return 0;
    }
    int way = linkWay.load(std::memory_order_relaxed);
    if (way == LINK_NONE) return -1;
    // A file that could never get a name would be lost: without /proc only
    // a process with the capability (root, as a rule) links by descriptor.
    if (way == LINK_UNKNOWN && geteuid() != 0 && access("/proc/self/fd", X_OK) != 0) {
        linkWay.store(LINK_NONE, std::memory_order_relaxed);
        return -1;
    }
    int fd = openat(Fd(folder->handle), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) {
        // A file system (or kernel) without nameless files.
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL || errno == ENOENT) return -1;
        return 0;
    }
    out->handle = fd;
    return 1;
#else
    (void)folder, (void)name;
    return -1;
#endif
}

int FolderPlaceNew(const FolderHandle* folder, FileWriter* out, const char* name) {
    if (!SingleName(name)) {
        errno = EINVAL;
        return 0;
    }
    if (LinkNameless(Fd(out->handle), Fd(folder->handle), name) != 0) return 0;
    FileWriterClose(out);
    return 1;
}

int FolderNameTemp(const FolderHandle* folder, FileWriter* out, const char* tempName) {
    if (!SingleName(tempName)) {
        errno = EINVAL;
        return 0;
    }
    // Locked before it has a name: a clean-up never sees it unlocked.
    int fd = Fd(out->handle);
    while (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EINTR) {
    }
    return LinkNameless(fd, Fd(folder->handle), tempName) == 0;
}

int FolderListNames(const FolderHandle* folder, std::vector<std::string>* names) {
    names->clear();
    // A descriptor of its own: reading moves a position that the folder's
    // other users need not share.
    int fd = openat(Fd(folder->handle), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        close(fd);
        return 0;
    }
    while (struct dirent* entry = readdir(dir)) {
        if (!strcmp(entry->d_name, ".") || !strcmp(entry->d_name, "..")) continue;
        names->push_back(entry->d_name);
    }
    closedir(dir);
    return 1;
}

// A temporary file carries an exclusive lock while it is being written (see
// FolderCreateFile), so a lock that can be had means nobody writes it. The
// name must still lead to the file that was locked when it is removed.
int FolderDeleteIfUnused(const FolderHandle* folder, const char* name) {
    if (!SingleName(name)) return 0;
    int at = Fd(folder->handle);
    int fd = openat(at, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat opened, now;
    int deleted = 0;
    if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        fstatat(at, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == opened.st_dev &&
        now.st_ino == opened.st_ino)
        deleted = unlinkat(at, name, 0) == 0;
    close(fd);
    return deleted;
}

FileFailure FileLastFailure() {
    switch (errno) {
        case ENAMETOOLONG:
            return FILE_FAILURE_NAME_TOO_LONG;
        case EINVAL:
        case EILSEQ:
            return FILE_FAILURE_BAD_NAME;
        case EEXIST:
            return FILE_FAILURE_EXISTS;
        case EXDEV:
            return FILE_FAILURE_OTHER_DEVICE;
        case ENOENT:
            return FILE_FAILURE_MISSING;
        default:
            return FILE_FAILURE_OTHER;
    }
}
