// SPDX-License-Identifier: GPL-2.0-or-later
// The real display through GDI and the window manager.
#include "launcher/Screen.h"

int Win32Screen::DeviceCaps(int index) {
    HDC dc = GetDC(window_);
    if (!dc) return 0;
    int value = GetDeviceCaps(dc, index);
    ReleaseDC(window_, dc);
    return value;
}

int Win32Screen::ColourDepth() { return DeviceCaps(BITSPIXEL); }

int Win32Screen::RefreshRate() { return DeviceCaps(VREFRESH); }

long Win32Screen::ChangeMode(const DEVMODEW& mode, DWORD flags) {
    DEVMODEW copy = mode;  // the call takes a non-const record
    return ChangeDisplaySettingsW(&copy, flags);
}

bool Win32Screen::TopLevelWindowExists(const std::wstring& className, const std::wstring& title) {
    return FindWindowW(className.c_str(), title.c_str()) != nullptr;
}
