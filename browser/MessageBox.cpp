// SPDX-License-Identifier: GPL-2.0-or-later
// Message boxes, with the hook tests record them through.
#include "browser/MessageBox.h"

MessageBoxHook g_messageBoxHook;

int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    FocusKeeper focus;
    if (g_messageBoxHook) return g_messageBoxHook(owner, text, caption, type);
    return MessageBoxA(owner, text, caption, type);
}
