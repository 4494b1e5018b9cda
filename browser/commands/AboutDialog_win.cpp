// SPDX-License-Identifier: GPL-2.0-or-later
// The about dialog: the program icon, its version line and an OK button.
#include "browser/commands/AboutDialog.h"

#include "browser/app/BrowserApp.h"
#include "browser/base/Texts.h"
#include "browser/base/WindowHelpers.h"

namespace {

// The owner comes from GW_OWNER, the window given to DialogBoxParamW; returning TRUE lets the
// dialog manager set the default focus.
INT_PTR OnAboutInitDialog(HWND dialog) {
    CentreOver(GetWindow(dialog, GW_OWNER), dialog);
    SetWindowTextW(dialog, UiText(kStrAboutTitle));
    SetDlgItemTextW(dialog, IDC_ABOUT_VERSION, UiText(kStrAboutVersion));
    return TRUE;
}

// Only OK and Cancel (which Esc and the close box also send) end the dialog; other ids go back to
// the dialog manager as FALSE.
INT_PTR OnAboutCommand(HWND dialog, WORD id) {
    if (id != IDOK && id != IDCANCEL) return FALSE;
    EndDialog(dialog, id);
    return TRUE;
}

}  // namespace

INT_PTR CALLBACK AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            return OnAboutInitDialog(dialog);
        case WM_COMMAND:
            return OnAboutCommand(dialog, LOWORD(wParam));
    }
    return FALSE;
}

// Blocks until EndDialog; the returned id is not used.
void ShowAboutDialog(HWND owner) {
    DialogBoxParamW(g_instance, MAKEINTRESOURCEW(IDD_ABOUT), owner, AboutDialogProc, 0);
}
