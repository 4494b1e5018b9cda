// SPDX-License-Identifier: GPL-2.0-or-later
// The browser's one application object, its process-wide values, the
// single-instance rule and the window record kept in the registry.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// commctrl.h needs the types of windows.h.
#include <commctrl.h>

#include <cstdint>
#include <string>
#include <vector>

#include "archive/ArchiveNode.h"
#include "browser/app/Listing.h"
#include "browser/app/Registry.h"
#include "browser/base/Module.h"
#include "browser/res/resource.h"
#include "view/RowModel.h"

constexpr int kRecentArchiveCount = 8;
constexpr int kListColumns = 4;
// Minimum widths of the address box's and the filter box's bands at 96 DPI.
constexpr int kAddressBandWidth = 100;
constexpr int kFilterBandWidth = 160;
// The preview pane's width at 96 DPI until the user drags its splitter.
constexpr int kPreviewWidth = 320;

// The private command message: WM_USER with this value in wParam and a
// command id in lParam. Anything else under WM_USER is not ours.
constexpr WPARAM kPrivateSignature = 0x56344B4C;
constexpr UINT kPrivateMessage = WM_USER;
// Commands carried by the private message.
constexpr LPARAM kPrivateOpen = 40001;     // open the archive path
constexpr LPARAM kPrivateHandOff = 40003;  // take a second instance's path
constexpr LPARAM kPrivateExtract = 40011;  // write the marked entries

constexpr uint32_t kWindowRecordSize = 64;

constexpr char kMutexName[] = "QYR::Udwdvq6.oro";
constexpr char kMainClassName[] = "Varkel4Class";
constexpr char kProgramName[] = "Varkel4";


struct BrowserApp;

// Window handles of the frame and the sizes its layout needs.
struct BrowserFrame {
    HWND mainWindow;
    // The frame's layout, installed with its controls (see FrameLayout.h).
    void (*layout)(BrowserApp* app, int width, int height);
    HWND addressBox;
    HWND listView;
    HWND statusBar;
    HIMAGELIST listImages;  // owned: destroyed with the frame
    HWND addressCombo;      // the plain combo box inside the address box
    HWND listHeader;
    HWND rebar;
    HWND mainToolbar;
    HWND upToolbar;
    HWND upTooltip;
    HWND focusWhenInactive;  // the child that had the focus when the window was deactivated
    HWND filterBox;          // the edit field of the filter band
    HWND previewPane;        // at the right of the list while previewShown
    bool previewShown;       // View > Preview pane; kept beside the window record
    int32_t previewWidth;    // the pane's width as at 96 DPI
    UINT dpi;                // the DPI the frame is laid out for (its monitor's)
    HFONT uiFont;            // owned: the controls' font when dpi is not the system's
    int32_t mainToolbarWidth;
    int32_t mainToolbarHeight;
    int32_t upToolbarWidth;
    int32_t upToolbarHeight;

    // What the list shows; its sort state is the window's and is kept in the
    // window record.
    RowModel rows;
    int32_t columnWidths[kListColumns];  // as at 96 DPI; the list view scales them to its own
    WINDOWPLACEMENT placement;           // from the window record; length 0 when none

    // The frame's images, loaded with its controls and freed with it.
    int smallIconWidth;
    int smallIconHeight;
    HICON programSmallIcon;
    HICON closedFolderIcon;  // also the folder rows' icon
    HICON openFolderIcon;
    HBITMAP sortUpBitmap;
    HBITMAP sortDownBitmap;

    BrowserFrame();
    ~BrowserFrame();
    BrowserFrame(const BrowserFrame&) = delete;
    BrowserFrame& operator=(const BrowserFrame&) = delete;
};

struct BrowserApp : BrowserFrame {
    ListingObject* listing;  // owned; an empty listing until an archive is opened
    // The path the next open command takes (chosen, dropped, handed over);
    // what is on display reads from its listing's own source.
    char archivePath[kPathBuffer];
    char destinationPath[kPathBuffer];
    int32_t skipExisting;
    int32_t convertPng;  // images also written as PNG (extraction dialog)
    const char* commandLine;
    // The archives opened last, the newest first (File menu, registry "recent").
    char recentArchives[kRecentArchiveCount][kPathBuffer];
    int32_t recentCount;

    BrowserApp();
    ~BrowserApp();
};


// True when the listing on display holds more than its root.
bool HaveArchive(const BrowserApp* app);
// The path of the archive on display, "" when none.
const char* ShownArchivePath(const BrowserApp* app);

struct InitialRect {
    int x, y, width, height;
};

// The named mutex of the first instance; a second one hands its command-line
// path to the first and gets none. Started while the first one ends, it waits
// for the mutex and becomes the instance.
HANDLE EnsureSingleInstance(BrowserApp* app);
// The program's arguments (the command line after its name) as UTF-8.
std::string CommandLineArguments();
// The command line as app->archivePath; true when it names an existing file.
bool TakeCommandLinePath(BrowserApp* app);
bool StoreHandOffPath(BrowserApp* app);
// A second instance's path from the registry into app->archivePath.
bool ReadHandOffPath(BrowserApp* app);
// Reads the window record into the frame's placement, sort state and
// column widths; the rectangle the window starts in.
InitialRect LoadWindowPlacement(BrowserFrame* frame);
void ShowMainWindow(BrowserFrame* frame, HWND window, const InitialRect& rect);
void SaveWindowPlacement(const BrowserFrame* frame, HWND window);

// Resets the frame's view settings to their built-in values (start-up
// state); used before a window record is read and by tests.
void ResetViewSettings(BrowserFrame* frame);
