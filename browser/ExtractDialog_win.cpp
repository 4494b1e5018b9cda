// SPDX-License-Identifier: GPL-2.0-or-later
// The extraction dialog (destination folder and skip-existing option).
#include "browser/ExtractDialog_win.h"

#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <cstring>
#include <vector>

#include "browser/BrowserApp.h"
#include "browser/FolderView.h"
#include "browser/FrameControls.h"
#include "browser/OpenFolderOption.h"
#include "browser/Texts.h"
#include "extract/Marks.h"
#include "platform/Folder.h"
#include "platform/Path.h"

namespace {


ExtractDialogState* StateOf(HWND dialog) {
    return reinterpret_cast<ExtractDialogState*>(GetWindowLongPtrA(dialog, DWLP_USER));
}

bool IsExistingDirectory(const char* path) {
    DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

INT_PTR OnInitDialog(HWND dialog, ExtractDialogState* state) {
    SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(state));
    if (state->centreOver) CentreOver(state->centreOver, dialog);
    SetDlgItemTextA(dialog, IDC_DEST_EDIT, state->destination);
    SendDlgItemMessageA(dialog, IDC_DEST_EDIT, EM_LIMITTEXT, kPathBuffer, 0);
    CheckDlgButton(dialog, IDC_SKIP_EXISTING, *state->skipExisting ? BST_CHECKED : BST_UNCHECKED);
    SetWindowTextA(dialog, UiString(kStrExtractTitle));
    SetDlgItemTextA(dialog, IDC_DEST_GROUP, UiString(kStrExtractDestination));
    SetDlgItemTextA(dialog, IDC_SKIP_EXISTING, UiString(kStrExtractSkipExisting));
    CheckDlgButton(dialog, IDC_OPEN_FOLDER_DONE, OpenFolderOption() ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemTextA(dialog, IDC_OPEN_FOLDER_DONE, UiString(kStrExtractOpenFolder));
    CheckDlgButton(dialog, IDC_CONVERT_PNG,
                   state->convertPng && *state->convertPng ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemTextA(dialog, IDC_CONVERT_PNG, UiString(kStrConvertPng));
    return TRUE;
}

INT_PTR OnCommand(HWND dialog, WORD id) {
    switch (id) {
        case IDOK:
            if (AcceptDestination(dialog, StateOf(dialog))) EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        case IDC_DEST_BROWSE:
            BrowseForDestination(dialog);
            return TRUE;
    }
    return FALSE;
}

}  // namespace

INT_PTR CALLBACK ExtractDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            return OnInitDialog(dialog, reinterpret_cast<ExtractDialogState*>(lParam));
        case WM_COMMAND:
            return OnCommand(dialog, LOWORD(wParam));
    }
    return FALSE;
}

INT_PTR ShowExtractDialog(HWND owner, ExtractDialogState* state) {
    return DialogBoxParamA(g_instance, MAKEINTRESOURCEA(IDD_EXTRACT), owner, ExtractDialogProc,
                           reinterpret_cast<LPARAM>(state));
}

int RunExtractDialog(BrowserApp* app) {
    if (!HaveArchive(app)) return 0;
    ExtractDialogState state = {app->mainWindow, app->destinationPath, &app->skipExisting,
                                &app->convertPng};
    if (ShowExtractDialog(app->mainWindow, &state) != IDOK) return 0;
    // A filter that hides every row leaves nothing to extract.
    return MarkSelection(app->listing) ? 1 : 0;
}

int AcceptDestination(HWND dialog, ExtractDialogState* state) {
    // The typed text is remembered from here on, also when it is refused.
    GetDlgItemTextA(dialog, IDC_DEST_EDIT, state->destination, kPathBuffer);
    // An empty box names no folder; canonicalizing it would give the root of
    // the current drive.
    if (!state->destination[0]) return 0;
    char canonical[kPathBuffer] = "";
    if (!PathCanonicalizeA(canonical, state->destination) || !canonical[0]) return 0;

    bool accepted = PathIsDirectoryA(canonical) != FALSE;
    if (!accepted && !PathIsRelativeA(canonical)) {
        FolderHandle created;
        accepted = FolderOpenCreating(&created, canonical) && IsExistingDirectory(canonical);
        FolderClose(&created);
    }
    if (!accepted) return 0;

    lstrcpynA(state->destination, canonical, kPathBuffer);
    *state->skipExisting = IsDlgButtonChecked(dialog, IDC_SKIP_EXISTING) == BST_CHECKED ? 1 : 0;
    if (state->convertPng)
        *state->convertPng = IsDlgButtonChecked(dialog, IDC_CONVERT_PNG) == BST_CHECKED ? 1 : 0;
    StoreOpenFolderOption(IsDlgButtonChecked(dialog, IDC_OPEN_FOLDER_DONE) == BST_CHECKED);
    return 1;
}

void BrowseForDestination(HWND dialog) {
    // The folder browser is a shell object: it wants COM on this thread.
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);

    char displayName[MAX_PATH] = "";
    BROWSEINFOA info = {};
    info.hwndOwner = dialog;
    info.pszDisplayName = displayName;
    info.lpszTitle = UiString(kStrExtractDestination);
    LPITEMIDLIST item = SHBrowseForFolderA(&info);
    if (item) {
        char path[MAX_PATH] = "";
        if (SHGetPathFromIDListA(item, path) && path[0])
            SetDlgItemTextA(dialog, IDC_DEST_EDIT, path);
        CoTaskMemFree(item);
    }

    if (SUCCEEDED(com)) CoUninitialize();
}

bool MarkSelection(ListingObject* object) {
    if (!object->view.rows || !object->listing.current) return false;
    std::vector<ArchiveNode*> nodes = RowModelExtractNodes(object->view.rows, SelectedRows(object));
    if (nodes.empty()) return false;
    MarkNodes(&object->listing, nodes.data(), static_cast<uint32_t>(nodes.size()));
    return true;
}
