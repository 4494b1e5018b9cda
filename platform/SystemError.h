// SPDX-License-Identifier: GPL-2.0-or-later
// The operating system's own reason for a failed call: errno on POSIX,
// GetLastError on Windows. Both are per thread, so a worker reads its own.
#pragma once

#include <string>

// The reason of the last failed system call on this thread; 0 when none is
// known. Read it right after the call: later calls may overwrite it.
int LastSystemError();
// Puts a reason read before back, across calls that may change it.
void SetLastSystemError(int code);
// The system's text for a reason ("Permission denied"), without a trailing
// newline or full stop; "" for 0.
std::string SystemErrorText(int code);
