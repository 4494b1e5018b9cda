// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's menu bar in the language table's texts.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

HMENU BuildMenuBar();
