// SPDX-License-Identifier: GPL-2.0-or-later
// The module whose resources the program loads (dialogs, bitmaps, the
// language tables): the program's own, or a test program's.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

extern HINSTANCE g_instance;
