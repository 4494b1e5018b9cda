// SPDX-License-Identifier: GPL-2.0-or-later
// POSIX file layer: descriptors stand in for Win32 handles.
#include "platform/File.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace {

int Fd(intptr_t handle) { return static_cast<int>(handle); }

// 100-ns units between 1601-01-01 and 1970-01-01.
constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ull;

}  // namespace

void FileReaderInit(FileReader* reader) { reader->handle = kInvalidHandle; }

int FileOpenRead(FileReader* reader, const char* path) {
    // Without O_NONBLOCK a FIFO (or a device) would hold the open until a
    // writer comes, perhaps forever; the flag is dropped again once the file
    // is known to be an ordinary one.
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return 0;
    // Only ordinary files are archives; a directory or device would only
    // confuse the size checks that follow.
    struct stat st;
    int reason = 0;
    if (fstat(fd, &st) != 0) {
        reason = errno;
    } else if (S_ISDIR(st.st_mode)) {
        reason = EISDIR;
    } else if (!S_ISREG(st.st_mode)) {
        reason = EINVAL;  // a FIFO, a socket or a device
    } else {
        int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) reason = errno;
    }
    if (reason) {
        close(fd);
        errno = reason;
        return 0;
    }
    reader->handle = fd;
    return 1;
}

void FileClose(FileReader* reader) {
    if (reader->handle != kInvalidHandle) {
        close(Fd(reader->handle));
        reader->handle = kInvalidHandle;
    }
}

int FileSeek(FileReader* reader, uint64_t offset) {
    return lseek(Fd(reader->handle), static_cast<off_t>(offset), SEEK_SET) != (off_t)-1;
}

int FileReadSome(FileReader* reader, void* buffer, uint32_t count, uint32_t* got) {
    char* out = static_cast<char*>(buffer);
    uint32_t total = 0;
    while (total < count) {
        ssize_t n = read(Fd(reader->handle), out + total, count - total);
        if (n < 0) {
            if (errno == EINTR) continue;
            *got = total;
            return 0;
        }
        if (n == 0) break;
        total += static_cast<uint32_t>(n);
    }
    *got = total;
    return 1;
}

int FileReadExact(FileReader* reader, void* buffer, uint32_t count) {
    uint32_t got = 0;
    return FileReadSome(reader, buffer, count, &got) && got == count;
}

int FileReadAt(FileReader* reader, void* buffer, uint64_t offset, uint32_t count) {
    char* out = static_cast<char*>(buffer);
    uint32_t total = 0;
    while (total < count) {
        ssize_t n = pread(Fd(reader->handle), out + total, count - total,
                          static_cast<off_t>(offset + total));
        if (n < 0) {
            if (errno == EINTR) continue;
            return 0;
        }
        if (n == 0) {
            errno = 0;  // the file ends early: no system error to report
            return 0;
        }
        total += static_cast<uint32_t>(n);
    }
    return 1;
}

int FileGetSize(FileReader* reader, uint64_t* size) {
    struct stat st;
    if (fstat(Fd(reader->handle), &st) != 0) return 0;
    *size = static_cast<uint64_t>(st.st_size);
    return 1;
}

int FileGetWriteTime(FileReader* reader, uint64_t* fileTime) {
    struct stat st;
    if (fstat(Fd(reader->handle), &st) != 0) return 0;
    int64_t secs = st.st_mtim.tv_sec;
    int64_t units = secs * 10000000ll + st.st_mtim.tv_nsec / 100;
    *fileTime = static_cast<uint64_t>(units + static_cast<int64_t>(kUnixEpochAsFileTime));
    return 1;
}

void FileWriterInit(FileWriter* writer) { writer->handle = kInvalidHandle; }

static int CreateWith(FileWriter* writer, const char* path, int extraFlags) {
    int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC | extraFlags, 0644);
    if (fd < 0) return 0;
    writer->handle = fd;
    return 1;
}

int FileCreateAlways(FileWriter* writer, const char* path) {
    return CreateWith(writer, path, O_TRUNC);
}

int FileCreateNew(FileWriter* writer, const char* path) {
    // O_EXCL also refuses to follow a symbolic link planted at the name.
    if (!CreateWith(writer, path, O_EXCL | O_NOFOLLOW)) return 0;
    // Held until the file is closed: tells a clean-up that the file
    // is being written (on Windows the missing share mode does that).
    flock(Fd(writer->handle), LOCK_EX | LOCK_NB);
    return 1;
}

int FileWriteAll(FileWriter* writer, const void* data, size_t count) {
    const char* in = static_cast<const char*>(data);
    while (count > 0) {
        ssize_t n = write(Fd(writer->handle), in, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return 0;
        }
        in += n;
        count -= static_cast<size_t>(n);
    }
    return 1;
}

int FileCopyRange(FileReader* from, uint64_t offset, FileWriter* to, uint32_t count,
                  uint32_t* copied) {
    *copied = 0;
#if defined(__linux__)
    off_t at = static_cast<off_t>(offset);
    while (*copied < count) {
        ssize_t n = copy_file_range(Fd(from->handle), &at, Fd(to->handle), nullptr,
                                    count - *copied, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            bool unsupported = errno == ENOSYS || errno == EXDEV || errno == EINVAL ||
                               errno == EOPNOTSUPP || errno == EBADF;
            if (unsupported && *copied == 0) return -1;
            return 0;
        }
        if (n == 0) {
            errno = 0;  // `from` ends early
            return 0;
        }
        *copied += static_cast<uint32_t>(n);
    }
    return 1;
#else
    (void)from, (void)offset, (void)to, (void)count;
    return -1;
#endif
}

int FileWriterClose(FileWriter* writer) {
    if (writer->handle == kInvalidHandle) return 1;
    int ok = close(Fd(writer->handle)) == 0;
    writer->handle = kInvalidHandle;
    return ok;
}

int FileReplace(const char* from, const char* to) { return rename(from, to) == 0; }

int FileDelete(const char* path) { return unlink(path) == 0; }

uint32_t ProcessNumber() { return static_cast<uint32_t>(getpid()); }

int DirectoryExists(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

int FileExists(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && !S_ISDIR(st.st_mode);
}

int DirectoryCreate(const char* path) {
    if (mkdir(path, 0755) == 0) return 1;
    return errno == EEXIST && DirectoryExists(path);
}
