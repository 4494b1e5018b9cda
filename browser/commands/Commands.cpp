// SPDX-License-Identifier: GPL-2.0-or-later
// Commands of the main window, the private command message, opening, info and extraction.
#include "browser/commands/Commands.h"

#include <commdlg.h>
#include <shlwapi.h>

#include <cstring>
#include <memory>
#include <string>

#include "archive/OpenArchive.h"
#include "browser/ExtractDialog.h"
#include "browser/PreviewPane_win.h"
#include "browser/app/ArchiveSource.h"
#include "browser/base/Texts.h"
#include "browser/base/WideText.h"
#include "browser/base/WindowHelpers.h"
#include "browser/commands/AboutDialog.h"
#include "browser/commands/NamesMenu.h"
#include "browser/commands/OpenFolderOption.h"
#include "browser/commands/RecentArchives.h"
#include "browser/list/Filter.h"
#include "browser/list/FolderView.h"
#include "browser/work/ExtractJob.h"
#include "browser/work/RunReport.h"
#include "extract/ArchiveExtractor.h"
#include "extract/Marks.h"
#include "media/PngExport.h"

namespace {

// Copies at most kPathBuffer - 1 bytes and always terminates; memmove allows source and target to
// overlap.
void CopyPath(char* to, const char* from) {
    size_t length = strnlen(from, kPathBuffer - 1);
    std::memmove(to, from, length);
    to[length] = '\0';
}

// Posted, not sent, so the command runs only after the current handler (a dialog or a menu) has
// returned; the signature in wParam marks the message as the browser's own.
void PostPrivate(HWND window, LPARAM command) {
    PostMessageW(window, kPrivateMessage, kPrivateSignature, command);
}

// Only chooses the file; the open itself comes later through the private message.
void CommandOpen(BrowserApp* app) {
    if (ChooseArchive(app)) PostPrivate(app->mainWindow, kPrivateOpen);
}

// Ctrl+A is an accelerator, so it comes here even while the user types in
// the filter box; there it selects the box's text, as in any edit field.
void CommandSelectAll(BrowserApp* app) {
    if (app->filterBox && GetFocus() == app->filterBox)
        SendMessageW(app->filterBox, EM_SETSEL, 0, -1);
    else
        SelectAllRows(app->listView);
}

// Goes through the window's own WM_CLOSE handling, as the close box would.
void CommandExit(BrowserApp* app) { PostMessageW(app->mainWindow, WM_CLOSE, 0, 0); }

// The dialog only gathers the settings; the extraction runs later from the posted private command.
void CommandExtract(BrowserApp* app) {
    FocusKeeper focus;
    if (RunExtractDialog(app)) PostPrivate(app->mainWindow, kPrivateExtract);
}

void CommandUp(BrowserApp* app) { GoUp(app->listing); }

// Without an archive the command does nothing.
void CommandInfo(BrowserApp* app) {
    if (HaveArchive(app)) ShowArchiveInfo(app->listing, app->mainWindow);
}

void CommandFilterFocus(BrowserApp* app) { FocusFilterBox(app); }

void CommandFindAll(BrowserApp* app) { FindInArchive(app->listing); }

// Toggles the pane from its current state.
void CommandPreviewPane(BrowserApp* app) { ShowPreviewPane(app, !app->previewShown); }

void CommandAbout(BrowserApp* app) {
    FocusKeeper focus;
    ShowAboutDialog(app->mainWindow);
}

// Maps a command id to its handler for the table below.
struct CommandEntry {
    UINT id;
    void (*run)(BrowserApp* app);
};

// Searched in order by RunCommand; an id found neither here nor earlier is ignored.
const CommandEntry kCommands[] = {
    {IDM_OPEN, CommandOpen},   {IDM_SELECT_ALL, CommandSelectAll},
    {IDM_EXIT, CommandExit},   {IDM_EXTRACT, CommandExtract},
    {IDM_UP, CommandUp},       {IDM_INFO, CommandInfo},
    {IDM_ABOUT, CommandAbout},
    {IDM_FILTER_FOCUS, CommandFilterFocus},
    {IDM_FIND_ALL, CommandFindAll},
    {IDM_PREVIEW_PANE, CommandPreviewPane},
};

// OpenArchive leaves screen and app unchanged on failure, so the old archive stays shown; only
// archivePath, which named the failed file, is set back before the error box.
void OpenFromArchivePath(BrowserApp* app) {
    if (OpenArchive(app)) return;
    // The next open starts from the archive on display again.
    CopyPath(app->archivePath, ShownArchivePath(app));
    ShowMessageBox(app->mainWindow, UiString(kStrLoadFailed), nullptr, MB_ICONERROR);
}

// Queues an open only when a hand-off path was read.
void TakeHandOff(BrowserApp* app) {
    if (ReadHandOffPath(app)) PostPrivate(app->mainWindow, kPrivateOpen);
}

}  // namespace

// Controls and ranges are tried before the table: address box, names commands, the recent range,
// filter box. IDM_RECENT_FIRST + 2 opens recent entry 2. Both control ids return on any
// notification code, so only CBN_SELCHANGE and EN_CHANGE act.
void RunCommand(BrowserApp* app, UINT id, UINT code) {
    if (id == IDC_ADDRESS_BOX) {
        if (code == CBN_SELCHANGE) OnAddressPick(app->listing);
        return;
    }
    if (RunNamesCommand(app, id)) return;
    if (id >= IDM_RECENT_FIRST && id <= IDM_RECENT_LAST) {
        OpenRecentArchive(app, static_cast<int>(id - IDM_RECENT_FIRST));
        return;
    }
    if (id == IDC_FILTER_BOX) {
        if (code == EN_CHANGE) OnFilterChange(app->listing);
        return;
    }
    for (const CommandEntry& command : kCommands) {
        if (command.id == id) {
            command.run(app);
            return;
        }
    }
}

// Unknown command values are ignored.
void RunPrivateCommand(BrowserApp* app, LPARAM command) {
    switch (command) {
        case kPrivateOpen:
            OpenFromArchivePath(app);
            break;
        case kPrivateHandOff:
            TakeHandOff(app);
            break;
        case kPrivateExtract:
            RunExtraction(app);
            break;
    }
}

// Starts in the folder of the current archive when there is one; true only when the user picked a
// file and its UTF-8 path fit archivePath whole.
bool ChooseArchive(BrowserApp* app) {
    // The file name field starts empty; the archive path changes only when
    // the user picks a file.
    wchar_t chosen[kPathChars] = L"";
    wchar_t folder[kPathChars] = L"";
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400W;
    ofn.hwndOwner = app->mainWindow;
    ofn.hInstance = g_instance;
    ofn.lpstrFilter = L"CPK files (*.cpk)\0*.cpk\0";
    ofn.lpstrFile = chosen;
    ofn.nMaxFile = kPathChars;
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    if (app->archivePath[0]) {
        CopyWideText(folder, kPathChars, app->archivePath);
        PathRemoveFileSpecW(folder);
        ofn.lpstrInitialDir = folder;
    }
    FocusKeeper focus;
    if (!GetOpenFileNameW(&ofn)) return false;
    return CopyUtf8(app->archivePath, sizeof app->archivePath, WideToUtf8(chosen, wcslen(chosen)));
}

// Only the first dropped file is taken; DragFinish frees the drop handle whether or not a path was
// read, and the main window is then brought to the foreground.
void TakeDroppedFile(BrowserApp* app, HDROP drop) {
    wchar_t path[kPathChars] = L"";
    if (DragQueryFileW(drop, 0, path, kPathChars))
        CopyUtf8(app->archivePath, sizeof app->archivePath, WideToUtf8(path, wcslen(path)));
    DragFinish(drop);
    SetForegroundWindow(app->mainWindow);
}

// Builds the new listing object beside the old one and binds it to the same controls; each failure
// before the swap destroys only the new object, so the old archive stays on screen.
int OpenArchive(BrowserApp* app) {
    ListingObject* fresh = ListingObjectCreate();
    if (!fresh) return 0;
    BindView(fresh, app->listView, app->addressBox, app->statusBar, &app->rows);
    BindFilterBox(fresh, app->filterBox);
    OpenResult result = {};
    // The file's identity is taken before it is read: a file that changes
    // while it is read no longer matches and is never read from again.
    if (!ArchiveSourceTake(&fresh->source, app->archivePath) ||
        !OpenListing(&fresh->listing, app->archivePath, true, &result)) {
        ListingObjectDestroy(fresh);
        return 0;
    }
    // The index cache keeps the names as stored; they are decoded here.
    DecodeNames(fresh, NamesSettingFor(app->archivePath));

    // The rows and address items point into the old listing's nodes, so it
    // is freed only once the new one is on screen.
    ListingObject* previous = app->listing;
    // Called while app->listing still holds the old listing.
    PreviewArchiveClosing(app);
    app->listing = fresh;
    LoadTypeIcons(fresh, app->closedFolderIcon);
    FillAddressBox(fresh);
    ShowCurrentFolder(fresh);
    ComputeArchiveStats(&fresh->stats, &fresh->listing, result.version4);
    ListingObjectDestroy(previous);

    // Node 0's name titles the window; with no nodes or no name the title is the program name
    // alone.
    const char* rootName = fresh->listing.nodeCount > 0 && fresh->listing.nodes[0].name
                               ? fresh->listing.nodes[0].name
                               : "";
    SetMainTitle(app->mainWindow, rootName);
    // The default extraction folder depends on the archive path and on singleSmp as the opening
    // core reported it.
    CopyPath(app->destinationPath, DefaultDestination(app->archivePath, result.singleSmp).c_str());
    AddRecentArchive(app, app->archivePath);
    ShowNamesChoice(app);
    return 1;
}

// A listing of fewer than two nodes shows no report.
void ShowArchiveInfo(ListingObject* object, HWND owner) {
    if (object->listing.nodeCount < 2) return;
    std::string text = ExpandInfoReport(UiString(kStrInfoTemplate), &object->stats);
    ShowMessageBox(owner, text.c_str(), UiString(kStrInfoCaption), MB_ICONINFORMATION | MB_OK);
}

// With fewer than two nodes there is nothing to write, and the marks are only cleared.
void RunExtraction(BrowserApp* app) {
    ListingObject* object = app->listing;
    if (object->listing.nodeCount < 2) {
        ClearMarks(&object->listing);
        return;
    }
    ExtractRun run;
    ExtractRunInit(&run, object, app->destinationPath);
    run.skipExisting = app->skipExisting != 0;
    // Textures also as PNG beside their raw bytes, when the dialog asked.
    std::unique_ptr<PngConverter> converter;
    // The converter must outlive the run, so the unique_ptr keeps it until this function returns.
    if (app->convertPng) {
        converter.reset(new PngConverter(&object->listing));
        run.converter = converter.get();
    }
    // The overload taking the window runs the job.
    RunExtraction(app->mainWindow, &run, JobWindow{kStrProgressExtracting, 0});
    // JOB_CLOSING ends without a report; only a run that reached JOB_DONE may open the destination
    // folder.
    if (run.end == JOB_CLOSING) return;
    ShowRunReport(app->mainWindow, run);
    if (run.end == JOB_DONE) OpenFolderWhenDone(app, run.report);
}

void ShowArchiveChanged(BrowserApp* app) {
    ShowMessageBox(app->mainWindow, UiString(kStrArchiveChanged), nullptr, MB_ICONWARNING | MB_OK);
}
