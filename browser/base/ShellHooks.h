// SPDX-License-Identifier: GPL-2.0-or-later
// The browser's requests to the shell and its modal loops that tests cannot
// sit through: starting a program on a file, showing a folder in Explorer,
// a popup menu and an OLE drag. Each goes through a hook that a test may set
// (as message boxes go through g_messageBoxHook); without one the real call
// is made.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <ole2.h>
#include <windows.h>

// One request to start a program: ShellExecuteW(owner, "open", file,
// parameters, nullptr, SW_SHOWNORMAL). The result follows ShellExecuteW: above
// 32 on success, else an error code (SE_ERR_NOASSOC and others).
typedef INT_PTR (*ShellOpenHook)(HWND owner, const char* file, const char* parameters);
extern ShellOpenHook g_shellOpenHook;
INT_PTR ShellOpen(HWND owner, const char* file, const char* parameters);

// A popup menu at a screen point; the chosen command id, or 0 when the menu
// was dismissed (TrackPopupMenu with TPM_RETURNCMD).
typedef UINT (*PopupMenuHook)(HMENU menu, HWND owner, int x, int y);
extern PopupMenuHook g_popupMenuHook;
UINT ShowPopupMenu(HMENU menu, HWND owner, int x, int y);

// An OLE drag of data out of the window (DoDragDrop); the effect that the
// drop target reports, or DROPEFFECT_NONE.
typedef HRESULT (*DragDropHook)(IDataObject* data, IDropSource* source, DWORD allowed,
                                DWORD* effect);
extern DragDropHook g_dragDropHook;
HRESULT RunDragDrop(IDataObject* data, IDropSource* source, DWORD allowed, DWORD* effect);
