// SPDX-License-Identifier: GPL-2.0-or-later
// The display as the launcher uses it: colour depth, refresh rate, mode
// changes and the game's window.
#pragma once

#include <windows.h>

#include <string>

class Screen {
public:
    virtual ~Screen() = default;
    // Bits per pixel of the screen, read through the form's device context.
    virtual int ColourDepth() = 0;
    // Vertical refresh rate in hertz, as the device context reports it.
    virtual int RefreshRate() = 0;
    // Asks the system for a display mode; its answer, DISP_CHANGE_SUCCESSFUL
    // or one of the other DISP_CHANGE_ codes.
    virtual long ChangeMode(const DEVMODEW& mode, DWORD flags) = 0;
    // Whether a top-level window with exactly this class and title exists.
    virtual bool TopLevelWindowExists(const std::wstring& className, const std::wstring& title) = 0;
};

// The real display, seen through the device context of one window.
class Win32Screen : public Screen {
public:
    void SetWindow(HWND window) { window_ = window; }
    int ColourDepth() override;
    int RefreshRate() override;
    long ChangeMode(const DEVMODEW& mode, DWORD flags) override;
    bool TopLevelWindowExists(const std::wstring& className, const std::wstring& title) override;

private:
    int DeviceCaps(int index);
    HWND window_ = nullptr;
};
