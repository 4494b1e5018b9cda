// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/SystemError.h"

#include "platform/Win32_win.h"

int LastSystemError() { return static_cast<int>(GetLastError()); }
void SetLastSystemError(int code) { SetLastError(static_cast<DWORD>(code)); }

// Gives an empty string for code 0; otherwise the system's message text with its trailing line
// breaks, spaces and periods removed.
std::string SystemErrorText(int code) {
    if (code == 0) return std::string();
    char buffer[512];
    // Language 0 lets the system choose its own; the length comes back as 0 when the system has no
    // text or the text does not fit in the buffer.
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                  nullptr, static_cast<DWORD>(code), 0, buffer, sizeof buffer,
                                  nullptr);
    // The system's texts end in ".\r\n"; the caller puts them in parentheses.
    while (length > 0 && (buffer[length - 1] == '\n' || buffer[length - 1] == '\r' ||
                          buffer[length - 1] == ' ' || buffer[length - 1] == '.'))
        --length;
    // Any code with no usable text reads as "error " followed by its number.
    if (length == 0) return "error " + std::to_string(code);
    return std::string(buffer, length);
}
