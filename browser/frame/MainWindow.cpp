// SPDX-License-Identifier: GPL-2.0-or-later
// The main window of Varkel4: frame, menu bar, rebar, folder view and status bar.
#include "browser/frame/MainWindow.h"
#include "browser/base/WideText.h"
#include "browser/frame/MenuBar.h"

#include <shellapi.h>

#include <cstring>

#include "browser/PreviewPane_win.h"
#include "browser/base/Dpi.h"
#include "browser/base/Texts.h"
#include "browser/commands/Commands.h"
#include "browser/commands/ContextMenu.h"
#include "browser/commands/DragSource.h"
#include "browser/commands/OpenFile.h"
#include "browser/commands/RecentArchives.h"
#include "browser/frame/FrameControls.h"
#include "browser/frame/FrameDpi.h"
#include "browser/list/Filter.h"
#include "browser/list/FolderView.h"
#include "browser/work/Job.h"

namespace {

BrowserApp* AppOf(HWND window) {
    return reinterpret_cast<BrowserApp*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT OnNcCreate(HWND window, WPARAM wParam, LPARAM lParam) {
    const CREATESTRUCTW* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    return DefWindowProcW(window, WM_NCCREATE, wParam, lParam);
}

LRESULT OnCreate(HWND window, WPARAM wParam, LPARAM lParam) {
    BrowserApp* app = AppOf(window);
    if (!app || !CreateFrameControls(app, window)) return -1;
    // A window that starts on a monitor of another DPI than the system's
    // needs its fonts and sizes for that DPI.
    if (app->dpi != SystemDpi()) OnFrameDpiChanged(app, app->dpi, nullptr);
    // The small icon is the window's own (the class is shared by every
    // window a test makes).
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(app->programSmallIcon));
    BindView(app->listing, app->listView, app->addressBox, app->statusBar, &app->rows);
    BindFilterBox(app->listing, app->filterBox);
    LoadRecentArchives(app);
    if (TakeCommandLinePath(app))
        PostMessageW(window, kPrivateMessage, kPrivateSignature, kPrivateOpen);
    return DefWindowProcW(window, WM_CREATE, wParam, lParam);
}

LRESULT OnDestroy(HWND window, WPARAM wParam, LPARAM lParam) {
    PostQuitMessage(0);
    return DefWindowProcW(window, WM_DESTROY, wParam, lParam);
}

LRESULT OnSize(HWND window, WPARAM wParam, LPARAM lParam) {
    BrowserApp* app = AppOf(window);
    if (app && wParam != SIZE_MINIMIZED) LayoutFrame(app, LOWORD(lParam), HIWORD(lParam));
    return DefWindowProcW(window, WM_SIZE, wParam, lParam);
}

LRESULT OnClose(HWND window, WPARAM wParam, LPARAM lParam) {
    // During a run the run is cancelled first; the window closes once it
    // has ended, with every file it wrote whole.
    if (CloseAfterRunningJob()) return 0;
    if (BrowserApp* app = AppOf(window)) SaveWindowPlacement(app, window);
    return DefWindowProcW(window, WM_CLOSE, wParam, lParam);
}

LRESULT OnNotify(HWND window, WPARAM wParam, LPARAM lParam) {
    BrowserApp* app = AppOf(window);
    NMHDR* header = reinterpret_cast<NMHDR*>(lParam);
    if (app && header) {
        switch (header->code) {
            case RBN_HEIGHTCHANGE:
                OnRebarHeightChange(app);
                break;
            case TTN_GETDISPINFOW:
                OnToolTipText(app, header);
                break;
            case LVN_KEYDOWN: {
                WORD key = reinterpret_cast<NMLVKEYDOWN*>(header)->wVKey;
                // Esc empties the filter; Ctrl+Enter on a file opens it;
                // every other key is the view's.
                if (key == VK_ESCAPE)
                    ClearFilter(app->listing);
                else if (!OnListOpenKey(app, key))
                    OnListKeyDown(app->listing, key);
                break;
            }
            case LVN_GETDISPINFOW:
                if (header->hwndFrom == app->listView)
                    OnListDisplayInfo(app->listing, reinterpret_cast<NMLVDISPINFOW*>(header));
                return 0;
            case LVN_ODFINDITEMW:
                if (header->hwndFrom == app->listView)
                    return OnListFindItem(app->listing, reinterpret_cast<NMLVFINDITEMW*>(header));
                break;
            case LVN_BEGINDRAG:
                if (header->hwndFrom == app->listView) StartDragOut(app);
                break;
            case LVN_COLUMNCLICK:
                OnColumnClick(app, reinterpret_cast<NMLISTVIEW*>(header)->iSubItem);
                break;
            case LVN_ITEMCHANGED:
            case LVN_ODSTATECHANGED:  // a range of rows changed at once (Shift+click)
                OnSelectionChanged(app->listing);
                if (header->hwndFrom == app->listView) PreviewSelectionChanged(app);
                break;
            case NM_DBLCLK:
                if (header->hwndFrom == app->listView)
                    OnListDoubleClick(app->listing,
                                      reinterpret_cast<NMITEMACTIVATE*>(header)->iItem);
                break;
        }
    }
    return DefWindowProcW(window, WM_NOTIFY, wParam, lParam);
}

// Windows gives an activated top-level window the focus itself; the browser
// hands it back to the control that had it (the list view when none did), as
// Explorer does, so the selection stays highlighted and its keys work.
LRESULT OnActivate(HWND window, WPARAM wParam, LPARAM lParam) {
    BrowserApp* app = AppOf(window);
    if (!app || HIWORD(wParam)) return DefWindowProcW(window, WM_ACTIVATE, wParam, lParam);
    if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus && IsChild(window, focus)) app->focusWhenInactive = focus;
        return 0;
    }
    HWND target = app->focusWhenInactive;
    if (!target || !IsWindow(target) || !IsChild(window, target)) target = app->listView;
    if (target) {
        SetFocus(target);
        return 0;
    }
    return DefWindowProcW(window, WM_ACTIVATE, wParam, lParam);
}

LRESULT OnCommand(HWND window, WPARAM wParam, LPARAM lParam) {
    BrowserApp* app = AppOf(window);
    // No command starts in the middle of a run (the window takes no input
    // then; this holds for posted commands too).
    if (app && !JobRunning()) RunCommand(app, LOWORD(wParam), HIWORD(wParam));
    return DefWindowProcW(window, WM_COMMAND, wParam, lParam);
}

LRESULT OnDropFiles(HWND window, WPARAM wParam, LPARAM lParam) {
    BrowserApp* app = AppOf(window);
    if (app) {
        TakeDroppedFile(app, reinterpret_cast<HDROP>(wParam));
        PostMessageW(window, kPrivateMessage, kPrivateSignature, kPrivateOpen);
    }
    return DefWindowProcW(window, WM_DROPFILES, wParam, lParam);
}

LRESULT OnContextMenu(HWND window, WPARAM wParam, LPARAM lParam) {
    BrowserApp* app = AppOf(window);
    if (app && reinterpret_cast<HWND>(wParam) == app->listView) {
        ShowListContextMenu(app, lParam);
        return 0;
    }
    return DefWindowProcW(window, WM_CONTEXTMENU, wParam, lParam);
}

// The window moved to a monitor of another DPI, or that monitor's scale
// changed: the frame follows, in the rectangle Windows suggests.
LRESULT OnDpiChanged(HWND window, WPARAM wParam, LPARAM lParam) {
    BrowserApp* app = AppOf(window);
    if (app) OnFrameDpiChanged(app, LOWORD(wParam), reinterpret_cast<const RECT*>(lParam));
    return 0;
}

LRESULT OnPrivateMessage(HWND window, WPARAM wParam, LPARAM lParam) {
    BrowserApp* app = AppOf(window);
    if (app && wParam == kPrivateSignature) {
        // What comes during a run (a second instance's archive) waits for its end.
        if (!PostAfterRunningJob(window, kPrivateMessage, wParam, lParam))
            RunPrivateCommand(app, lParam);
        return 0;
    }
    return DefWindowProcW(window, kPrivateMessage, wParam, lParam);
}

}  // namespace

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // One line per message; the handlers above hold the logic.
    // clang-format off
    switch (message) {
    case WM_NCCREATE: return OnNcCreate(window, wParam, lParam);
    case WM_CREATE: return OnCreate(window, wParam, lParam);
    case WM_DESTROY: return OnDestroy(window, wParam, lParam);
    case WM_SIZE: return OnSize(window, wParam, lParam);
    case WM_CLOSE: return OnClose(window, wParam, lParam);
    case WM_ERASEBKGND: return 1; // the child windows cover the client area
    case WM_ACTIVATE: return OnActivate(window, wParam, lParam);
    case WM_NOTIFY: return OnNotify(window, wParam, lParam);
    case WM_COMMAND: return OnCommand(window, wParam, lParam);
    case WM_DROPFILES: return OnDropFiles(window, wParam, lParam);
    case WM_CONTEXTMENU: return OnContextMenu(window, wParam, lParam);
    case WM_DPICHANGED: return OnDpiChanged(window, wParam, lParam);
    case kPrivateMessage: return OnPrivateMessage(window, wParam, lParam);
    }
    // clang-format on
    return DefWindowProcW(window, message, wParam, lParam);
}

bool RegisterControlClasses() {
    static int registered = -1;
    if (registered < 0) {
        INITCOMMONCONTROLSEX controls = {};
        controls.dwSize = sizeof controls;
        controls.dwICC =
            ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_USEREX_CLASSES | ICC_COOL_CLASSES;
        registered = InitCommonControlsEx(&controls) ? 1 : 0;
    }
    return registered == 1;
}

HWND CreateMainWindow(BrowserApp* app) {
    HMENU menu = BuildMenuBar();
    if (!menu) return nullptr;

    // A test may create the window more than once in one process; the class
    // then already exists and is the same class.
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.hInstance = g_instance;
    windowClass.hIcon = LoadIconW(g_instance, MAKEINTRESOURCEW(IDI_VARKEL4));
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    std::wstring className = Utf8ToWide(kMainClassName);
    windowClass.lpszClassName = className.c_str();
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        DestroyMenu(menu);
        return nullptr;
    }
    if (!RegisterControlClasses()) {
        DestroyMenu(menu);
        return nullptr;
    }

    InitialRect rect = LoadWindowPlacement(app);
    HWND window = CreateWindowExW(WS_EX_ACCEPTFILES | WS_EX_WINDOWEDGE, className.c_str(),
                                  Utf8ToWide(kProgramName).c_str(), WS_OVERLAPPEDWINDOW, rect.x, rect.y, rect.width,
                                  rect.height - 1, nullptr, menu, g_instance, app);
    if (!window) return nullptr;
    ShowMainWindow(app, window, rect);
    return window;
}
