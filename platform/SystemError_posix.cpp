// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/SystemError.h"

#include <errno.h>
#include <string.h>

int LastSystemError() { return errno; }
void SetLastSystemError(int code) { errno = code; }

std::string SystemErrorText(int code) {
    if (code == 0) return std::string();
    char buffer[256];
    buffer[0] = 0;
    // GNU and XSI strerror_r differ in their result; both are handled.
    auto result = strerror_r(code, buffer, sizeof buffer);
    if constexpr (sizeof(result) == sizeof(int)) {
        if (!buffer[0]) return "error " + std::to_string(code);
        return buffer;
    } else {
        return result ? std::string(result) : "error " + std::to_string(code);
    }
}
