// SPDX-License-Identifier: GPL-2.0-or-later
// POSIX side of the folder handles: openat, mkdirat, renameat, unlinkat and
// fstatat on descriptors of open folders. Every name handed in is a single
// component, opened with O_NOFOLLOW, so nothing below an open folder is ever
// reached through a link (which is all openat2's RESOLVE_BENEATH and
// RESOLVE_NO_SYMLINKS would add for one component).
#include "platform/Folder.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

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

void FolderInit(FolderHandle* folder) { folder->handle = kInvalidHandle; }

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

// No limit counts the whole path here: folders are reached by handle.
size_t FolderPathLength(const FolderHandle*) { return 0; }

int FolderIdentity(const FolderHandle* folder, FileIdentity* id) {
    struct stat st;
    if (folder->handle == kInvalidHandle || fstat(Fd(folder->handle), &st) != 0) return 0;
    *id = IdentityOf(st);
    return 1;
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
    // Held until the file is closed: tells FolderDeleteIfUnused that the
    // file is being written.
    flock(fd, LOCK_EX | LOCK_NB);
    out->handle = fd;
    return 1;
}

// The file is closed before it is renamed: a close that reports lost data
// must leave the file it would have replaced as it was.
int FolderPublish(const FolderHandle* folder, FileWriter* out, const char* tempName, const char* name,
                  bool replace) {
    int at = Fd(folder->handle);
    if (!FileWriterClose(out)) return 0;
    if (!SingleName(name)) {
        errno = EINVAL;
        return 0;
    }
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

void FolderDiscard(const FolderHandle* folder, FileWriter* out, const char* tempName) {
    int reason = errno;
    FileWriterClose(out);
    unlinkat(Fd(folder->handle), tempName, 0);
    errno = reason;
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
        default:
            return FILE_FAILURE_OTHER;
    }
}
