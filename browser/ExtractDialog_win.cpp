// SPDX-License-Identifier: GPL-2.0-or-later
// The extraction dialog (destination folder and skip-existing option).
#include "browser/ExtractDialog_win.h"
#include "browser/base/WideText.h"

#include <commctrl.h>
#include <objbase.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <cstring>
#include <vector>

#include "browser/app/BrowserApp.h"
#include "browser/list/FolderView.h"
#include "browser/base/MessageBox.h"
#include "browser/base/WindowHelpers.h"
#include "browser/commands/OpenFolderOption.h"
#include "browser/base/Texts.h"
#include "extract/Marks.h"
#include "platform/Folder.h"
#include "platform/Path.h"

namespace {


// Returns the pointer that OnInitDialog stored in the dialog's DWLP_USER slot, so commands work on
// the same state the dialog was opened with.
ExtractDialogState* StateOf(HWND dialog) {
    return reinterpret_cast<ExtractDialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
}

bool IsExistingDirectory(const char* path) {
    // A failed attribute query counts as no directory, and so does a file of that name.
    DWORD attributes = GetFileAttributesW(Utf8ToWide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Whether the files below `folder` keep within the system's path limit: its
// full path (a relative one resolved against the current folder), without
// trailing separators, and the longest path below it, counted as the engine
// counts them (narrow characters), stay below kMaxPath.
bool FitsPathLimit(const wchar_t* folder, size_t longestBelow) {
    // Asked with a zero buffer, GetFullPathNameW returns the size it needs, terminator included;
    // zero means the path cannot be resolved, and the folder is refused.
    DWORD needed = GetFullPathNameW(folder, 0, nullptr, nullptr);
    if (needed == 0) return false;
    std::wstring full(needed, L'\0');
    DWORD length = GetFullPathNameW(folder, needed, &full[0], nullptr);
    // The second call returns the length without the terminator. A length that no longer fits
    // means the result grew between the two calls, and the folder is refused rather than measured
    // from a shortened path.
    if (length == 0 || length >= needed) return false;
    full.resize(length);
    while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
    size_t narrow = WideToNarrow(full.data(), full.size()).size();
    // Example: "C:\out\" resolves and trims to "C:\out", which is 6 narrow characters; with
    // longestBelow 11 for "\docs\a.txt" the sum is 17, and that sum is compared with kMaxPath. The
    // trimming loop stops at three characters, so a drive root such as "C:\" keeps its separator.
    return narrow + longestBelow < kMaxPath;
}

// Says which destination is refused for its length; the dialog stays open.
int RefuseTooLong(HWND dialog, const std::wstring& typed) {
    std::string text = UiString(kStrDestinationTooLong);
    text += "\r\n\r\n" + WideToUtf8(typed.c_str(), typed.size());
    ShowMessageBox(dialog, text.c_str(), UiString(kStrExtractTitle), MB_OK | MB_ICONWARNING);
    // Focus goes back to the edit so the refused path can be corrected; the 0 lets callers refuse
    // with return RefuseTooLong(...).
    SetFocus(GetDlgItem(dialog, IDC_DEST_EDIT));
    return 0;
}

INT_PTR OnInitDialog(HWND dialog, ExtractDialogState* state) {
    // Stored first, so every later message handler can reach the state through StateOf.
    SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(state));
    if (state->centreOver) CentreOver(state->centreOver, dialog);
    SetDlgItemTextW(dialog, IDC_DEST_EDIT, Utf8ToWide(state->destination).c_str());
    // Caps typed text at kDestinationChars characters.
    SendDlgItemMessageW(dialog, IDC_DEST_EDIT, EM_LIMITTEXT, kDestinationChars, 0);
    CheckDlgButton(dialog, IDC_SKIP_EXISTING, *state->skipExisting ? BST_CHECKED : BST_UNCHECKED);
    SetWindowTextW(dialog, UiText(kStrExtractTitle));
    SetDlgItemTextW(dialog, IDC_DEST_GROUP, UiText(kStrExtractDestination));
    SetDlgItemTextW(dialog, IDC_SKIP_EXISTING, UiText(kStrExtractSkipExisting));
    CheckDlgButton(dialog, IDC_OPEN_FOLDER_DONE, OpenFolderOption() ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemTextW(dialog, IDC_OPEN_FOLDER_DONE, UiText(kStrExtractOpenFolder));
    // Without a convertPng target the box is shown unchecked, and AcceptDestination leaves it
    // unread.
    CheckDlgButton(dialog, IDC_CONVERT_PNG,
                   state->convertPng && *state->convertPng ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemTextW(dialog, IDC_CONVERT_PNG, UiText(kStrConvertPng));
    // Returning TRUE lets the system set the default keyboard focus.
    return TRUE;
}

INT_PTR OnCommand(HWND dialog, WORD id) {
    switch (id) {
        case IDOK:
            // The dialog closes only on acceptance; on refusal it stays open and the typed text is
            // kept.
            if (AcceptDestination(dialog, StateOf(dialog))) EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        case IDC_DEST_BROWSE:
            BrowseForDestination(dialog);
            return TRUE;
    }
    // FALSE reports every other command as not handled here.
    return FALSE;
}

}  // namespace

INT_PTR CALLBACK ExtractDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            // The lParam that ShowExtractDialog passed to DialogBoxParamW arrives here as the
            // state pointer.
            return OnInitDialog(dialog, reinterpret_cast<ExtractDialogState*>(lParam));
        case WM_COMMAND:
            return OnCommand(dialog, LOWORD(wParam));
    }
    return FALSE;
}

INT_PTR ShowExtractDialog(HWND owner, ExtractDialogState* state) {
    // The call is modal: it returns only after EndDialog, with the IDOK or IDCANCEL passed to it.
    return DialogBoxParamW(g_instance, MAKEINTRESOURCEW(IDD_EXTRACT), owner, ExtractDialogProc,
                           reinterpret_cast<LPARAM>(state));
}

int RunExtractDialog(BrowserApp* app) {
    // Returns 0 without an open archive, on cancel, and when nothing gets marked; it returns 1
    // only after the selection has been marked.
    if (!HaveArchive(app)) return 0;
    // The dialog writes into the app's destination buffer and option flags through these pointers;
    // longestBelow starts at 0 and stays 0 when the view has no rows.
    ExtractDialogState state = {app->mainWindow, app->destinationPath, &app->skipExisting,
                                &app->convertPng, 0};
    // Measured before the dialog opens, so AcceptDestination can refuse an over-long destination
    // before it creates any folder.
    if (app->listing->view.rows)
        state.longestBelow = LongestPathBelow(
            RowModelExtractNodes(app->listing->view.rows, SelectedRows(app->listing)));
    if (ShowExtractDialog(app->mainWindow, &state) != IDOK) return 0;
    // A filter that hides every row leaves nothing to extract.
    return MarkSelection(app->listing) ? 1 : 0;
}

int AcceptDestination(HWND dialog, ExtractDialogState* state) {
    // Read whole, whatever its length: text put in by other means than typing
    // may pass the box's limit, and is then refused, never shortened.
    HWND edit = GetDlgItem(dialog, IDC_DEST_EDIT);
    // One extra character for the terminator that GetWindowTextW writes; a failed read (0 or less)
    // leaves an empty string.
    std::wstring typed(static_cast<size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
    int read = GetWindowTextW(edit, &typed[0], static_cast<int>(typed.size()));
    typed.resize(static_cast<size_t>(read > 0 ? read : 0));
    // The typed text is remembered from here on, also when it is refused
    // (unless it does not fit the buffer: a shortened path would name
    // another folder).
    std::string typedUtf8 = WideToUtf8(typed.c_str(), typed.size());
    if (typedUtf8.size() < kPathBuffer) CopyUtf8(state->destination, kPathBuffer, typedUtf8);
    // An empty box names no folder; canonicalizing it would give the root of
    // the current drive.
    if (typed.empty()) return 0;
    // Text over the limit is refused with a message, before any folder is touched.
    if (typed.size() > static_cast<size_t>(kDestinationChars)) return RefuseTooLong(dialog, typed);
    wchar_t canonical[kPathChars] = L"";
    // Canonicalizing folds "." and ".." segments, so "C:\out\..\dest" becomes "C:\dest"; a failure
    // or an empty result is refused without a message.
    if (!PathCanonicalizeW(canonical, typed.c_str()) || !canonical[0]) return 0;
    std::string folder = WideToUtf8(canonical, wcslen(canonical));
    // The limit is checked on the canonical form, because that is the path stored and created
    // below.
    if (!FitsPathLimit(canonical, state->longestBelow)) return RefuseTooLong(dialog, typed);

    bool accepted = PathIsDirectoryW(canonical) != FALSE;
    // Only a missing absolute folder is created; a relative path that does not already name a
    // folder is refused.
    if (!accepted && !PathIsRelativeW(canonical)) {
        FolderHandle created;
        // Success of FolderOpenCreating alone is not taken as proof; the attribute check must also
        // find a directory. The handle is closed on both outcomes.
        accepted = FolderOpenCreating(&created, folder.c_str()) && IsExistingDirectory(folder.c_str());
        FolderClose(&created);
    }
    if (!accepted) return 0;

    // Only after acceptance does the canonical path replace the typed text, together with the
    // three options.
    CopyUtf8(state->destination, kPathBuffer, folder);
    *state->skipExisting = IsDlgButtonChecked(dialog, IDC_SKIP_EXISTING) == BST_CHECKED ? 1 : 0;
    if (state->convertPng)
        *state->convertPng = IsDlgButtonChecked(dialog, IDC_CONVERT_PNG) == BST_CHECKED ? 1 : 0;
    StoreOpenFolderOption(IsDlgButtonChecked(dialog, IDC_OPEN_FOLDER_DONE) == BST_CHECKED);
    return 1;
}

void BrowseForDestination(HWND dialog) {
    // The folder browser is a shell object: it wants COM on this thread.
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);

    wchar_t displayName[MAX_PATH] = L"";
    BROWSEINFOW info = {};
    info.hwndOwner = dialog;
    info.pszDisplayName = displayName;
    info.lpszTitle = UiText(kStrExtractDestination);
    LPITEMIDLIST item = SHBrowseForFolderW(&info);
    if (item) {
        wchar_t path[MAX_PATH] = L"";
        // SHGetPathFromIDListW fails for folders outside the file system, and the edit then keeps
        // its text.
        if (SHGetPathFromIDListW(item, path) && path[0])
            SetDlgItemTextW(dialog, IDC_DEST_EDIT, path);
        // The item list belongs to the caller and is freed with the COM task allocator.
        CoTaskMemFree(item);
    }

    if (SUCCEEDED(com)) CoUninitialize();
}

size_t LongestPathBelow(const std::vector<ArchiveNode*>& nodes) {
    // Walks depth first with an explicit stack; each entry carries the byte length of its path
    // from the archive root.
    size_t longest = 0;
    std::vector<std::pair<const ArchiveNode*, size_t>> stack;
    for (const ArchiveNode* node : nodes) {
        if (!node) continue;
        size_t above = 0;
        bool readable = true;
        // Adds a separator plus the name for the node and each ancestor, stopping below the root,
        // which contributes no name. A bad name anywhere on that chain drops the node and its
        // subtree.
        for (const ArchiveNode* up = node; up->parent; up = up->parent) {
            above += 1 + strlen(up->name ? up->name : "");
            if (up->flags & NODE_BAD_NAME) readable = false;
        }
        if (readable) stack.push_back({node, above});
    }
    while (!stack.empty()) {
        // Example: "docs" directly under the root starts at 5 ("\docs"); its file "a.txt" is
        // pushed with 5 + 1 + 5 = 11, the length of "\docs\a.txt".
        auto [node, length] = stack.back();
        stack.pop_back();
        if (length > longest) longest = length;
        // Files end their branch; folders push both their folder children and their file children.
        if (!(node->flags & NODE_FOLDER)) continue;
        for (const ArchiveNode* list : {node->firstFolder, node->firstFile})
            for (const ArchiveNode* child = list; child; child = child->nextSibling)
                if (!(child->flags & NODE_BAD_NAME))
                    stack.push_back({child, length + 1 + strlen(child->name ? child->name : "")});
    }
    return longest;
}

bool MarkSelection(ListingObject* object) {
    // Also false when the view has no rows or the listing has no current folder.
    if (!object->view.rows || !object->listing.current) return false;
    std::vector<ArchiveNode*> nodes = RowModelExtractNodes(object->view.rows, SelectedRows(object));
    if (nodes.empty()) return false;
    MarkNodes(&object->listing, nodes.data(), static_cast<uint32_t>(nodes.size()));
    return true;
}
