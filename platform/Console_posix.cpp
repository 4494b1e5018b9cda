// SPDX-License-Identifier: GPL-2.0-or-later
// The console on POSIX: bytes as they stand.
#include "platform/Console.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstring>

// 0 tells the caller to take argv as it stands.
int CommandLineUtf8(std::vector<std::string>*) { return 0; }

int ConsoleWrite(FILE* stream, const char* text, size_t length) {
    return fwrite(text, 1, length, stream) == length;
}

int ConsolePrintf(FILE* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = vfprintf(stream, format, args);
    va_end(args);
    return n >= 0;
}

void ConsoleStdoutWriter(FileWriter* writer) {
    // Flushes what stdio holds, so it comes out before bytes written straight to the descriptor.
    fflush(stdout);
    writer->handle = STDOUT_FILENO;
}

std::string FileOpenReadReason(const char* path) {
    // As FileOpenRead: a FIFO must not hold the open.
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return strerror(errno);
    struct stat st;
    std::string reason;
    // A file that opens is still refused when it is a folder, a FIFO, a device or anything but a
    // regular file; "" comes back only for a regular file.
    if (fstat(fd, &st) != 0)
        reason = strerror(errno);
    else if (S_ISDIR(st.st_mode))
        reason = strerror(EISDIR);
    else if (!S_ISREG(st.st_mode))
        reason = "not a regular file";
    close(fd);
    return reason;
}
