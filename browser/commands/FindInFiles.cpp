// SPDX-License-Identifier: GPL-2.0-or-later
// Find in files: the dialog, the search as a job, its report and the jump
// from a line found to its file and the preview.
#include "browser/commands/FindInFiles.h"

#include "browser/PreviewPane_win.h"
#include "browser/base/MessageBox.h"
#include "browser/base/Texts.h"
#include "browser/base/WideText.h"
#include "browser/base/WindowHelpers.h"
#include "browser/commands/Commands.h"
#include "browser/list/Filter.h"
#include "browser/list/FolderView.h"
#include "browser/work/SearchJob.h"
#include "extract/ExtractReport.h"

namespace {

// The longest text the box takes, in characters.
constexpr int kFindTextChars = 255;
// The files that could not be read are named up to this many.
constexpr size_t kNamedFailures = 10;

// What the dialog offered last, for the next time (the run's life only).
FindRequest s_last = {std::string(), false, false};

// The dialog's context: it is passed through DialogBoxParamW's lParam and kept in DWLP_USER.
// request points at the caller's copy, which the dialog writes to only on OK.
struct FindDialogState {
    BrowserApp* app;
    FindRequest* request;
};

// Fills a string-table template. 'n' becomes n with its digits grouped, and 'N' becomes an "s"
// unless n is 1; 'f' and 'F' do the same for f. Other keys add nothing. With n = 1 and f = 3, the
// n part has no "s" and the f part gets "3" and an "s".
std::string Expand(int id, uint64_t n, uint64_t f = 0) {
    return ExpandTemplate(UiString(id), [&](char key, std::string* out) {
        switch (key) {
            case 'n':
                *out += GroupedNumber(n);
                break;
            case 'N':
                if (n != 1) *out += 's';
                break;
            case 'f':
                *out += GroupedNumber(f);
                break;
            case 'F':
                if (f != 1) *out += 's';
                break;
            default:
                break;
        }
    });
}

// Where the search looks: the folder on display and those below it.
std::string WhereText(const ListingObject* object) {
    // With no folder, or at the root (a folder with no parent), the text for the whole archive is
    // used. Otherwise the folder's archive path, with a leading backslash, fills key 'v'.
    const ArchiveNode* folder = object->listing.current;
    if (!folder || !folder->parent) return UiString(kStrFindWhereAll);
    std::string path = "\\" + NodeArchivePath(folder);
    return ExpandTemplate(UiString(kStrFindWhere), [&](char key, std::string* out) {
        if (key == 'v') *out += path;
    });
}

// The state is stored before anything else so OnCommand can find it. The edit box and check boxes
// are filled from the request, which starts as the last request offered.
INT_PTR OnInitDialog(HWND dialog, FindDialogState* state) {
    SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(state));
    CentreOver(GetWindow(dialog, GW_OWNER), dialog);
    SetWindowTextW(dialog, UiText(kStrFindTitle));
    SetDlgItemTextW(dialog, IDC_FIND_LABEL, UiText(kStrFindTextLabel));
    SetDlgItemTextW(dialog, IDC_FIND_MATCH_CASE, UiText(kStrFindMatchCase));
    SetDlgItemTextW(dialog, IDC_FIND_REGEX, UiText(kStrFindRegex));
    SetDlgItemTextW(dialog, IDC_FIND_WHERE,
                    Utf8ToWide(WhereText(state->app->listing).c_str()).c_str());
    SetDlgItemTextW(dialog, IDCANCEL, UiText(kStrProgressCancel));
    // Keeps the typed text within kFindTextChars characters.
    SendDlgItemMessageW(dialog, IDC_FIND_TEXT, EM_LIMITTEXT, kFindTextChars, 0);
    SetDlgItemTextW(dialog, IDC_FIND_TEXT, Utf8ToWide(state->request->text.c_str()).c_str());
    CheckDlgButton(dialog, IDC_FIND_MATCH_CASE,
                   state->request->matchCase ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, IDC_FIND_REGEX, state->request->regex ? BST_CHECKED : BST_UNCHECKED);
    HWND edit = GetDlgItem(dialog, IDC_FIND_TEXT);
    SetFocus(edit);
    // Selecting all of the text lets typing replace the previous search. Returning FALSE tells the
    // dialog manager not to move the focus, so it stays in the edit box.
    SendMessageW(edit, EM_SETSEL, 0, -1);
    return FALSE;  // the focus is set
}

INT_PTR OnCommand(HWND dialog, WORD id) {
    // Before WM_INITDIALOG has stored the state this is null, and OK then does nothing here.
    auto* state = reinterpret_cast<FindDialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (id == IDOK && state) {
        std::string text = WindowTextUtf8(GetDlgItem(dialog, IDC_FIND_TEXT));
        // No text finds every line: nothing to ask for.
        if (text.empty()) {
            // Returning TRUE marks the command as handled, and the dialog stays open for a text.
            MessageBeep(MB_OK);
            return TRUE;
        }
        // The request is written only on OK, so Cancel leaves the caller's copy, and so s_last,
        // unchanged.
        state->request->text = text;
        state->request->matchCase = IsDlgButtonChecked(dialog, IDC_FIND_MATCH_CASE) == BST_CHECKED;
        state->request->regex = IsDlgButtonChecked(dialog, IDC_FIND_REGEX) == BST_CHECKED;
        EndDialog(dialog, IDOK);
        return TRUE;
    }
    if (id == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    // Other commands, such as clicks on the check boxes, are left to the dialog manager.
    return FALSE;
}

// Any message other than init and command returns FALSE, so the default dialog handling applies.
INT_PTR CALLBACK FindDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            return OnInitDialog(dialog, reinterpret_cast<FindDialogState*>(lParam));
        case WM_COMMAND:
            return OnCommand(dialog, LOWORD(wParam));
    }
    return FALSE;
}

// What the run has to tell beyond the rows: a stop, a limit, files that
// could not be read. Empty when there is nothing.
std::string RunNotes(const SearchRun& run) {
    // Each note after the first is separated from the one before by a blank line.
    std::string notes;
    auto add = [&notes](const std::string& text) {
        if (!notes.empty()) notes += "\r\n\r\n";
        notes += text;
    };
    if (run.end == JOB_CANCELLED) add(UiString(kStrFindCancelled));
    // The count given is the number of rows that were kept.
    if (run.tooMany) add(Expand(kStrFindTooMany, run.nodes.size()));
    if (!run.failed.empty()) {
        // Only f is given, for the count of unreadable files. At most kNamedFailures paths follow,
        // and "..." marks that more were left out. With 12 failures, 10 paths are listed and then
        // "...".
        std::string text = Expand(kStrFindUnreadable, 0, run.failed.size());
        for (size_t i = 0; i < run.failed.size() && i < kNamedFailures; ++i)
            text += "\r\n" + NodeArchivePath(run.failed[i]);
        if (run.failed.size() > kNamedFailures) text += "\r\n...";
        add(text);
    }
    return notes;
}

}  // namespace

// Works on a copy of s_last, so a cancelled dialog leaves the remembered request as it was.
void RunFindInFiles(BrowserApp* app) {
    if (!HaveArchive(app)) return;
    FocusKeeper focus;
    FindRequest request = s_last;
    FindDialogState state = {app, &request};
    if (DialogBoxParamW(g_instance, MAKEINTRESOURCEW(IDD_FIND_IN_FILES), app->mainWindow,
                        FindDialogProc, reinterpret_cast<LPARAM>(&state)) != IDOK)
        return;
    s_last = request;
    FindInFiles(app, request);
}

void FindInFiles(BrowserApp* app, const FindRequest& request) {
    // s_last is updated here as well, so a search started without the dialog is also offered the
    // next time.
    if (!HaveArchive(app) || request.text.empty()) return;
    s_last = request;
    ListingObject* object = app->listing;
    SearchPattern pattern;
    std::string reason;
    // The compile takes the inverse flags: literal text when regex is off, and ignored case when
    // matchCase is off. On failure the message shows the text that was typed.
    if (!SearchPatternCompile(&pattern, request.text.c_str(), !request.regex, !request.matchCase,
                              &reason)) {
        std::string text = std::string(UiString(kStrFindBadExpression)) + "\r\n\r\n" + request.text;
        ShowMessageBox(app->mainWindow, text.c_str(), UiString(kStrFindTitle),
                       MB_ICONWARNING | MB_OK);
        return;
    }
    SearchRun run;
    // The search starts at the folder on display and takes in those below it.
    SearchRunInit(&run, object, object->listing.current, &pattern);
    RunContentSearch(app->mainWindow, &run, JobWindow{kStrFindSearching, kSlowRunMilliseconds});
    // When the main window is closing, nothing more is shown.
    if (run.end == JOB_CLOSING) return;
    if (run.archiveChanged) {
        ShowArchiveChanged(app);
        return;
    }
    // An archive that can no longer be read, or a job that never started, gives a warning instead
    // of results.
    if (run.archiveUnreadable || run.end == JOB_NOT_STARTED) {
        ShowMessageBox(
            app->mainWindow,
            UiString(run.archiveUnreadable ? kStrFindArchiveGone : kStrFindCouldNotStart),
            UiString(kStrFindTitle), MB_ICONWARNING | MB_OK);
        return;
    }
    std::string notes = RunNotes(run);
    // With no rows after a cancel, only the notes are shown, and they begin with the cancel
    // message. Otherwise the not-found message and the searched text come first, then any notes.
    if (run.nodes.empty()) {
        // Nothing to list: the view stays as it was.
        std::string text = run.end == JOB_CANCELLED
                               ? notes
                               : std::string(UiString(kStrFindNothing)) + "\r\n\r\n" +
                                     request.text + (notes.empty() ? "" : "\r\n\r\n" + notes);
        ShowMessageBox(app->mainWindow, text.c_str(), UiString(kStrFindTitle),
                       MB_ICONINFORMATION | MB_OK);
        return;
    }
    // The count is taken before run.nodes is handed to ShowMatchRows, so the status line shows the
    // number of lines found.
    size_t lines = run.nodes.size();
    ShowMatchRows(object, &run.nodes, &run.matches);
    SetFocus(app->listView);
    // The status line says what was found: lines, and files (the totals' part).
    std::string found = Expand(kStrFindFound, lines, object->view.rows->totals.files);
    // Part 0 of the status bar gets the text.
    SendMessageW(app->statusBar, SB_SETTEXTW, 0,
                 reinterpret_cast<LPARAM>(Utf8ToWide(found.c_str()).c_str()));
    // The notes come after the rows and the status are in place.
    if (!notes.empty())
        ShowMessageBox(app->mainWindow, notes.c_str(), UiString(kStrFindTitle),
                       MB_ICONINFORMATION | MB_OK);
}

bool OpenMatchRow(BrowserApp* app, int row) {
    ListingObject* object = app->listing;
    // With no archive, or no match rows on display, the result is false, and the folder view
    // handles the row itself.
    if (!ShowingMatches(object) || !HaveArchive(app)) return false;
    const RowMatch* match = RowModelMatch(object->view.rows, row);
    ArchiveNode* node = RowModelNode(object->view.rows, row);
    // A row with no match or no node still belongs to the find view, so true consumes the key and
    // nothing is done.
    if (!match || !node) return true;
    // The line and the code page are copied out first, because OpenFoundRow replaces the rows and
    // match must not be read after it.
    uint64_t line = match->line;
    unsigned codePage = match->codePage;
    // The rows are the folder's from here on.
    OpenFoundRow(object, row);
    PreviewShowLine(app, node, line, codePage);
    return true;
}

bool OpenFocusedMatchRow(BrowserApp* app) {
    if (!ShowingMatches(app->listing)) return false;
    // LVM_GETNEXTITEM with -1 searches from the first row for one that is both focused and
    // selected.
    int row = static_cast<int>(SendMessageW(app->listView, LVM_GETNEXTITEM, static_cast<WPARAM>(-1),
                                            LVNI_FOCUSED | LVNI_SELECTED));
    // No such row: true anyway, because the find view owns the key.
    if (row < 0) return true;
    return OpenMatchRow(app, row);
}
