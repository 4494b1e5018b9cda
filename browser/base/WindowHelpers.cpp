// SPDX-License-Identifier: GPL-2.0-or-later
#include "browser/base/WindowHelpers.h"

#include <string>

#include "browser/base/WideText.h"

namespace {

constexpr char kProgramTitle[] = "Varkel4";

}  // namespace

// Both rectangles are in screen coordinates; the dialog is offset by half the size difference. An
// owner from 0 to 800 and a dialog 300 wide give x = 250; a wider dialog overhangs both sides
// equally.
void CentreOver(HWND reference, HWND dialog) {
    RECT outer = {}, inner = {};
    GetWindowRect(reference, &outer);
    GetWindowRect(dialog, &inner);
    int x = outer.left + ((outer.right - outer.left) - (inner.right - inner.left)) / 2;
    int y = outer.top + ((outer.bottom - outer.top) - (inner.bottom - inner.top)) / 2;
    SetWindowPos(dialog, nullptr, x, y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOCOPYBITS);
}

// A null name counts as empty.
void SetMainTitle(HWND window, const char* displayName) {
    std::wstring title = Utf8ToWide(kProgramTitle);
    if (displayName && displayName[0]) title = Utf8ToWide(displayName) + L" - " + title;
    SetWindowTextW(window, title.c_str());
}
