// The main window's commands: menu items, toolbar buttons, keys, the private
// command message, opening archives, the info report and extraction.
#pragma once

#include "browser/BrowserApp.h"

#include <shellapi.h>

// Every message box of the browser goes through here, so that tests can
// record what would have been shown instead of waiting for a click.
typedef int (*MessageBoxHook)(HWND owner, const char* text, const char* caption, UINT type);
extern MessageBoxHook g_messageBoxHook;
int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type);

// Keeps the keyboard focus across a message box or dialog: the control that
// had it gets it back when the box closes, so the list view's selection stays
// highlighted and its keys work at once, as in Explorer.
class FocusKeeper {
public:
    FocusKeeper() : focus_(GetFocus()) {}
    ~FocusKeeper() {
        if (focus_ && IsWindow(focus_) && GetFocus() != focus_) SetFocus(focus_);
    }
    FocusKeeper(const FocusKeeper&) = delete;
    FocusKeeper& operator=(const FocusKeeper&) = delete;

private:
    HWND focus_;
};

// WM_COMMAND by command id (menu, toolbar, accelerators, address box).
void RunCommand(BrowserApp* app, UINT id, UINT code);
// The private command message with a matching signature.
void RunPrivateCommand(BrowserApp* app, LPARAM command);

bool ChooseArchive(BrowserApp* app);
void TakeDroppedFile(BrowserApp* app, HDROP drop);

// Opens the archive named by app->archivePath through the shared opening
// core and shows it; 1 on success. On 0 nothing on screen or in app changes.
int OpenArchive(BrowserApp* app);
// The info report of the archive on display, in a message box owned by owner.
void ShowArchiveInfo(ListingObject* object, HWND owner);
// Writes the marked entries (private command 40011) with the progress strip,
// then reports the files that failed, if any.
void RunExtraction(BrowserApp* app);
// The failure report of an extraction that wrote entries elsewhere (a drag).
struct ExtractReport;
void ShowExtractFailures(BrowserApp* app, const ExtractReport& report);
