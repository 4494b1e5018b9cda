// SPDX-License-Identifier: GPL-2.0-or-later
// The browser's message boxes and the focus they hand back: every part of the
// window that tells the user something goes through here.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

// Every message box of the browser goes through here, so that tests can
// record what would have been shown instead of waiting for a click. The
// texts are UTF-8.
typedef int (*MessageBoxHook)(HWND owner, const char* text, const char* caption, UINT type);
extern MessageBoxHook g_messageBoxHook;
int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type);

// Keeps the keyboard focus across a message box or dialog: the control that
// had it gets it back when the box closes, so the list view's selection stays
// highlighted and its keys work at once, as in Explorer.
class FocusKeeper {
public:
    FocusKeeper() : focus_(GetFocus()) {}
    ~FocusKeeper() {
        if (focus_ && IsWindow(focus_) && GetFocus() != focus_) SetFocus(focus_);
    }
    FocusKeeper(const FocusKeeper&) = delete;
    FocusKeeper& operator=(const FocusKeeper&) = delete;

private:
    HWND focus_;
};
