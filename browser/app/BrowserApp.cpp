// SPDX-License-Identifier: GPL-2.0-or-later
// The application object, single instance, command line and window record.
#include "browser/app/BrowserApp.h"

#include <shlwapi.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "browser/base/Dpi.h"
#include "browser/base/WideText.h"
#include "platform/CodePage.h"
#include "platform/File.h"
#include "text/NameEncoding.h"

namespace {

const int32_t kBuiltInWidths[kListColumns] = {240, 100, 100, 128};

}  // namespace

HINSTANCE g_instance;

BrowserFrame::BrowserFrame()
    : mainWindow(),
      layout(),
      addressBox(),
      listView(),
      statusBar(),
      listImages(),
      addressCombo(),
      listHeader(),
      rebar(),
      mainToolbar(),
      upToolbar(),
      upTooltip(),
      focusWhenInactive(),
      filterBox(),
      previewPane(),
      previewShown(),
      previewWidth(),
      dpi(96),
      uiFont(),
      mainToolbarWidth(),
      mainToolbarHeight(),
      upToolbarWidth(),
      upToolbarHeight(),
      rows(),
      columnWidths(),
      placement(),
      smallIconWidth(16),
      smallIconHeight(16),
      programSmallIcon(),
      closedFolderIcon(),
      openFolderIcon(),
      sortUpBitmap(),
      sortDownBitmap() {
    RowModelInit(&rows);
    // The names are shown decoded, as UTF-8, and the filter's text (typed
    // in any script) is matched against them.
    rows.codePage = kCodePageUtf8;
    ResetViewSettings(this);
}

BrowserFrame::~BrowserFrame() {
    if (listImages) ImageList_Destroy(listImages);
    listImages = nullptr;
    if (uiFont) DeleteObject(uiFont);
    uiFont = nullptr;
    // The program's small icon came from its resources without LR_SHARED,
    // the folder icons from the shell: all of them are the frame's.
    for (HICON* icon : {&programSmallIcon, &closedFolderIcon, &openFolderIcon}) {
        if (*icon) DestroyIcon(*icon);
        *icon = nullptr;
    }
    for (HBITMAP* bitmap : {&sortUpBitmap, &sortDownBitmap}) {
        if (*bitmap) DeleteObject(*bitmap);
        *bitmap = nullptr;
    }
}

BrowserApp::BrowserApp()
    : listing(),
      archivePath(),
      destinationPath(),
      skipExisting(),
      convertPng(),
      commandLine(),
      recentArchives(),
      recentCount() {
    listing = ListingObjectCreate();
}

BrowserApp::~BrowserApp() {
    ListingObjectDestroy(listing);
    listing = nullptr;
}

bool HaveArchive(const BrowserApp* app) {
    return app->listing && app->listing->listing.nodeCount > 1;
}

const char* ShownArchivePath(const BrowserApp* app) {
    return app->listing ? app->listing->source.path : "";
}

void ResetViewSettings(BrowserFrame* frame) {
    frame->rows.sort = SortStateInitial();
    std::memcpy(frame->columnWidths, kBuiltInWidths, sizeof frame->columnWidths);
    std::memset(&frame->placement, 0, sizeof frame->placement);
    // Off until asked for, so the window looks as it always has.
    frame->previewShown = false;
    frame->previewWidth = kPreviewWidth;
}

HANDLE EnsureSingleInstance(BrowserApp* app) {
    HANDLE mutex = CreateMutexW(nullptr, TRUE, Utf8ToWide(kMutexName).c_str());
    if (!mutex) return nullptr;
    if (GetLastError() != ERROR_ALREADY_EXISTS) return mutex;
    // Another instance holds the mutex. One that is starting shows its window
    // soon; one that is ending may have closed its window already and lets
    // the mutex go a moment later (the system closes its handles only after
    // the process is gone). Whichever happens first decides: the window
    // takes our path, a mutex let go makes us the instance.
    const std::wstring className = Utf8ToWide(kMainClassName);
    for (int waited = 0; waited < 10000; waited += 50) {
        if (HWND other = FindWindowW(className.c_str(), nullptr)) {
            SetForegroundWindow(other);
            if (StoreHandOffPath(app))
                PostMessageW(other, kPrivateMessage, kPrivateSignature, kPrivateHandOff);
            CloseHandle(mutex);
            return nullptr;
        }
        DWORD got = WaitForSingleObject(mutex, 50);
        if (got == WAIT_OBJECT_0 || got == WAIT_ABANDONED) return mutex;
    }
    CloseHandle(mutex);
    return nullptr;
}

std::string CommandLineArguments() {
    // What follows the program's name, as WinMain's narrow argument has it,
    // but read wide: a path in any script survives.
    const wchar_t* text = GetCommandLineW();
    if (!text) return std::string();
    if (*text == L'"') {
        ++text;
        while (*text && *text != L'"') ++text;
        if (*text) ++text;
    } else {
        while (*text && *text != L' ' && *text != L'\t') ++text;
    }
    while (*text == L' ' || *text == L'\t') ++text;
    return WideToUtf8(text, wcslen(text));
}

bool TakeCommandLinePath(BrowserApp* app) {
    const char* text = app->commandLine;
    if (!text) return false;
    std::wstring path = Utf8ToWide(text);
    path.push_back(L'\0');
    PathUnquoteSpacesW(&path[0]);
    if (!CopyUtf8(app->archivePath, sizeof app->archivePath, WideToUtf8(path.c_str(), wcslen(path.c_str()))))
        return false;
    return FileExists(app->archivePath);
}

bool StoreHandOffPath(BrowserApp* app) {
    if (!TakeCommandLinePath(app)) return false;
    HKEY key;
    if (!OpenBrowserKey(&key, true)) return false;
    bool stored = WriteRegistryText(key, "newfile", app->archivePath, REG_SZ);
    RegCloseKey(key);
    return stored;
}

bool ReadHandOffPath(BrowserApp* app) {
    HKEY key;
    if (!OpenBrowserKey(&key, false)) return false;
    // Read into a scratch string first: the value may be anything another
    // program wrote, and only a terminated path that fits may replace the
    // path of the archive on display.
    std::string text;
    bool read = ReadRegistryText(key, "newfile", REG_SZ, kPathChars, &text);
    RegCloseKey(key);
    if (!read || text.find('\0') != std::string::npos) return false;
    char path[kPathBuffer];
    if (!CopyUtf8(path, sizeof path, text)) return false;
    std::strcpy(app->archivePath, path);
    return true;
}

namespace {

// The DPI the window record was saved at ("windowdpi"); 96 for a record
// without one, which a program unaware of DPI saved in 96-DPI units.
UINT ReadSavedDpi(HKEY key) {
    DWORD dpi = 0, type = 0, size = sizeof dpi;
    if (RegQueryValueExW(key, L"windowdpi", nullptr, &type, reinterpret_cast<BYTE*>(&dpi), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || dpi < 48 || dpi > 960)
        return kBaseDpi;
    return dpi;
}

// A window saved on a monitor of another DPI than the one its rectangle now
// lies on keeps its top left corner and its size as the user sees it.
void FitPlacementToDpi(WINDOWPLACEMENT* placement, UINT savedDpi) {
    RECT& r = placement->rcNormalPosition;
    UINT dpi = MonitorDpiAt(r);
    if (dpi == savedDpi) return;
    int dpiNow = static_cast<int>(dpi), dpiThen = static_cast<int>(savedDpi);
    r.right = r.left + MulDiv(r.right - r.left, dpiNow, dpiThen);
    r.bottom = r.top + MulDiv(r.bottom - r.top, dpiNow, dpiThen);
}

// "preview": the pane on (1) or off (0) and its width as at 96 DPI. A
// width no window could hold is not believed.
void ReadPreviewRecord(HKEY key, BrowserFrame* frame) {
    uint32_t preview[2] = {};
    DWORD type = 0;
    DWORD size = sizeof preview;
    if (RegQueryValueExW(key, L"preview", nullptr, &type, reinterpret_cast<BYTE*>(preview), &size) !=
            ERROR_SUCCESS ||
        type != REG_BINARY || size != sizeof preview)
        return;
    frame->previewShown = preview[0] == 1;
    if (preview[1] >= 60 && preview[1] <= 8192) frame->previewWidth = static_cast<int32_t>(preview[1]);
}

}  // namespace

InitialRect LoadWindowPlacement(BrowserFrame* frame) {
    frame->placement.length = 0;
    int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    int screenHeight = GetSystemMetrics(SM_CYSCREEN);

    HKEY key;
    if (OpenBrowserKey(&key, false)) {
        unsigned char record[kWindowRecordSize];
        DWORD type = 0;
        DWORD size = sizeof record;
        LONG result = RegQueryValueExW(key, L"window", nullptr, &type, record, &size);
        UINT savedDpi = ReadSavedDpi(key);
        // Only a whole record of our own kind is trusted; a shorter or foreign
        // value would leave part of the record undefined.
        if (result == ERROR_SUCCESS && type == REG_BINARY && size == kWindowRecordSize) {
            WINDOWPLACEMENT stored;
            static_assert(sizeof stored == 44, "WINDOWPLACEMENT is the 44-byte record");
            std::memcpy(&stored, record, sizeof stored);
            const RECT& r = stored.rcNormalPosition;
            if (r.left >= 0 && r.top >= 0 && r.right < screenWidth && r.bottom < screenHeight) {
                frame->placement = stored;
                FitPlacementToDpi(&frame->placement, savedDpi);
            }
            std::memcpy(frame->rows.sort.bytes, record + 44, 4);
            for (int i = 0; i < kListColumns; ++i) {
                int32_t width;
                std::memcpy(&width, record + 48 + 4 * i, 4);
                // The record holds pixels at the saved DPI; the widths are kept for 96.
                if (width != 0) frame->columnWidths[i] = UnscaleForDpi(width, savedDpi);
            }
        }
        ReadPreviewRecord(key, frame);
        RegCloseKey(key);
    }

    InitialRect rect;
    if (frame->placement.length == sizeof(WINDOWPLACEMENT)) {
        const RECT& r = frame->placement.rcNormalPosition;
        rect.x = r.left;
        rect.y = r.top;
        rect.width = r.right - r.left;
        rect.height = r.bottom - r.top;
    } else {
        // 600 x 480 as the user sees it at 100 %, in pixels of the screen's DPI.
        UINT dpi = SystemDpi();
        rect.width = ScaleForDpi(600, dpi);
        rect.height = ScaleForDpi(480, dpi);
        rect.x = (screenWidth - rect.width) >> 1;
        rect.y = (screenHeight - rect.height) >> 1;
    }
    return rect;
}

void ShowMainWindow(BrowserFrame* frame, HWND window, const InitialRect& rect) {
    if (frame->placement.length == sizeof(WINDOWPLACEMENT)) {
        frame->placement.showCmd = SW_SHOWNORMAL;
        SetWindowPlacement(window, &frame->placement);
    } else {
        ShowWindow(window, SW_SHOW);
        SetWindowPos(window, nullptr, rect.x, rect.y, rect.width, rect.height,
                     SWP_NOZORDER | SWP_SHOWWINDOW);
    }
}

void SaveWindowPlacement(const BrowserFrame* frame, HWND window) {
    unsigned char record[kWindowRecordSize] = {};
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof placement;
    if (!GetWindowPlacement(window, &placement)) placement.length = 0;
    std::memcpy(record, &placement, sizeof placement);
    std::memcpy(record + 44, frame->rows.sort.bytes, 4);
    HWND list = GetDlgItem(window, IDC_LIST_VIEW);
    for (int i = 0; i < kListColumns; ++i) {
        int32_t width = static_cast<int32_t>(SendMessageW(list, LVM_GETCOLUMNWIDTH, i, 0));
        std::memcpy(record + 48 + 4 * i, &width, 4);
    }
    HKEY key;
    if (!OpenBrowserKey(&key, true)) return;
    RegSetValueExW(key, L"window", 0, REG_BINARY, record, sizeof record);
    DWORD dpi = WindowDpi(window);
    RegSetValueExW(key, L"windowdpi", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi);
    // The 64-byte record is full: the preview pane's state is a value beside it.
    uint32_t preview[2] = {frame->previewShown ? 1u : 0u, static_cast<uint32_t>(frame->previewWidth)};
    RegSetValueExW(key, L"preview", 0, REG_BINARY, reinterpret_cast<const BYTE*>(preview),
                   sizeof preview);
    RegCloseKey(key);
}
