// SPDX-License-Identifier: GPL-2.0-or-later
// The console on Windows: UTF-16 to a console when names are UTF-8, bytes
// everywhere else.
#include "platform/Console.h"

#include <fcntl.h>
#include <io.h>

#include <cstdarg>

#include "platform/CodePage.h"
#include "platform/WideNames_win.h"
#include "platform/Win32_win.h"

namespace {

HANDLE StreamHandle(FILE* stream) { return (HANDLE)_get_osfhandle(_fileno(stream)); }

// GetConsoleMode succeeds only on a console handle, so a pipe or a redirected file takes the byte
// path.
bool IsConsole(HANDLE handle) {
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

int CommandLineUtf8(std::vector<std::string>* args) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide) return 0;
    args->clear();
    for (int i = 1; i < count; ++i) args->push_back(WideToUtf8(wide[i], wcslen(wide[i])));
    LocalFree(wide);
    return 1;
}

int ConsoleWrite(FILE* stream, const char* text, size_t length) {
    HANDLE handle = StreamHandle(stream);
    if (NarrowNamesUtf8() && IsConsole(handle)) {
        // Flushes bytes the stream still buffers, so they reach the console before the UTF-16 text
        // written around the buffer.
        fflush(stream);
        std::wstring wide = Utf8ToWide(std::string(text, length).c_str());
        const wchar_t* p = wide.c_str();
        size_t left = wide.size();
        // Writes in pieces of at most 8192 UTF-16 units, moving on by what the console took; a
        // failed call, or one that takes nothing, ends with 0 rather than looping.
        while (left > 0) {
            DWORD chunk = left > 8192 ? 8192 : (DWORD)left;
            DWORD written = 0;
            if (!WriteConsoleW(handle, p, chunk, &written, nullptr) || written == 0) return 0;
            p += written;
            left -= written;
        }
        return 1;
    }
    return fwrite(text, 1, length, stream) == length;
}

int ConsolePrintf(FILE* stream, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    // vsnprintf consumes args on the measuring pass, so the copy drives the second one.
    va_copy(again, args);
    int n = vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (n < 0) {
        va_end(again);
        return 0;
    }
    // n leaves out the terminator vsnprintf writes: for "%d" with 42, n is 2, the buffer 3, and
    // the resize trims it back to 2.
    std::string text((size_t)n + 1, '\0');
    vsnprintf(&text[0], text.size(), format, again);
    va_end(again);
    text.resize((size_t)n);
    return ConsoleWrite(stream, text.data(), text.size());
}

void ConsoleStdoutWriter(FileWriter* writer) {
    fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
    // The writer takes the system handle behind stdout's descriptor, the same kind of handle
    // FileWriter holds on Windows.
    writer->handle = (intptr_t)_get_osfhandle(_fileno(stdout));
}

std::string FileOpenReadReason(const char* path) {
    std::wstring wide = NarrowToWide(path);
    DWORD attributes = GetFileAttributesW(wide.c_str());
    // A folder is answered before opening, so it gets the same wording as on POSIX.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return "Is a directory";
    HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return std::string();
    }
    DWORD error = GetLastError();
    // The common failures take the wording strerror gives on POSIX, so messages read the same on
    // both platforms.
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
            return "No such file or directory";
        case ERROR_ACCESS_DENIED:
            return "Permission denied";
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return "In use by another program";
    }
    wchar_t* message = nullptr;
    DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, (wchar_t*)&message, 0, nullptr);
    std::string text;
    if (n && message) {
        // Trims the line end and the closing period of the system's message, e.g. "The system
        // cannot find the file specified.\r\n" loses its last three characters, to read like the
        // other reasons.
        while (n > 0 && (message[n - 1] == L'\r' || message[n - 1] == L'\n' ||
                         message[n - 1] == L' ' || message[n - 1] == L'.'))
            --n;
        text = WideToNarrow(message, n);
    }
    if (message) LocalFree(message);
    // When no message text could be had, the error number is given instead.
    if (text.empty()) text = "system error " + std::to_string(error);
    return text;
}
