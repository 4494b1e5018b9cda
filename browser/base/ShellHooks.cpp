// SPDX-License-Identifier: GPL-2.0-or-later
// Shell requests, popup menus and drags, each behind a hook for the tests.
#include "browser/base/ShellHooks.h"
#include "browser/base/WideText.h"

#include <shellapi.h>

ShellOpenHook g_shellOpenHook;
PopupMenuHook g_popupMenuHook;
DragDropHook g_dragDropHook;

INT_PTR ShellOpen(HWND owner, const char* file, const char* parameters) {
    if (g_shellOpenHook) return g_shellOpenHook(owner, file, parameters);
    std::wstring wideFile = Utf8ToWide(file);
    std::wstring wideParameters = Utf8ToWide(parameters ? parameters : "");
    HINSTANCE result = ShellExecuteW(owner, L"open", wideFile.c_str(),
                                     parameters ? wideParameters.c_str() : nullptr, nullptr,
                                     SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(result);
}

UINT ShowPopupMenu(HMENU menu, HWND owner, int x, int y) {
    if (g_popupMenuHook) return g_popupMenuHook(menu, owner, x, y);
    // The owner must be the foreground window, or the menu stays open when the
    // user clicks elsewhere.
    SetForegroundWindow(owner);
    UINT chosen = static_cast<UINT>(TrackPopupMenu(
        menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, x, y, 0, owner, nullptr));
    PostMessageW(owner, WM_NULL, 0, 0);
    return chosen;
}

HRESULT RunDragDrop(IDataObject* data, IDropSource* source, DWORD allowed, DWORD* effect) {
    *effect = DROPEFFECT_NONE;
    if (g_dragDropHook) return g_dragDropHook(data, source, allowed, effect);
    return DoDragDrop(data, source, allowed, effect);
}
