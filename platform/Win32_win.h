// SPDX-License-Identifier: GPL-2.0-or-later
// The Win32 headers as the Windows side of the platform layer includes them:
// narrow characters, plus shell path functions and common controls.
#pragma once

// windows.h first: the others build on its types.
#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>
#include <shlwapi.h>
