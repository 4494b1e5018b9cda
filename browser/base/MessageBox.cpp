// SPDX-License-Identifier: GPL-2.0-or-later
// Message boxes, with the hook tests record them through.
#include "browser/base/MessageBox.h"

#include <string>

#include "browser/base/WideText.h"

MessageBoxHook g_messageBoxHook;

int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    FocusKeeper focus;
    if (g_messageBoxHook) return g_messageBoxHook(owner, text, caption, type);
    // The texts are UTF-8; the box shows them in any script.
    std::wstring wideText = Utf8ToWide(text ? text : "");
    std::wstring wideCaption = Utf8ToWide(caption ? caption : "");
    return MessageBoxW(owner, wideText.c_str(), caption ? wideCaption.c_str() : nullptr, type);
}
