// SPDX-License-Identifier: GPL-2.0-or-later
// Frame controls of the main window: rebar with toolbars and address box, list view, status bar.
#include "browser/PreviewPane_win.h"
#include "browser/base/WideText.h"
#include "browser/frame/FrameControls.h"

#include <shellapi.h>

#include "browser/base/Dpi.h"
#include "browser/base/Texts.h"
#include "browser/frame/FrameImages.h"
#include "browser/list/Filter.h"
#include "browser/list/FolderView.h"
#include "platform/Shell.h"

namespace {

struct ColumnEntry {
    int stringId;
    int format;
};

// Column i here is column i of the list view and takes its width from app->columnWidths[i]. Both
// sizes are right-aligned.
const ColumnEntry kColumns[4] = {
    {kStrName, LVCFMT_LEFT},
    {kStrSize, LVCFMT_RIGHT},
    {kStrPacked, LVCFMT_RIGHT},
    {kStrType, LVCFMT_LEFT},
};

// image is an index into the toolbar's image list; command is the WM_COMMAND id the button sends.
struct ButtonEntry {
    int image;
    INT_PTR label;  // index into the toolbar's label list; -1 for none
    int command;
};

// The image and label indexes follow the order of kMainBitmaps and of the labels added in
// CreateToolbars.
const ButtonEntry kMainButtons[] = {
    {0, 0, IDM_OPEN},
    {1, 1, IDM_EXTRACT},
    {2, 2, IDM_INFO},
    {3, 3, IDM_EXIT},
};

// The up button has no label; its text comes through the tooltip that OnToolTipText answers.
const ButtonEntry kUpButtons[] = {
    {0, -1, IDM_UP},
};

// CCS_NORESIZE and CCS_NODIVIDER keep the toolbars from sizing and placing themselves at the top
// of the parent, because the rebar bands place them.
const DWORD kToolbarStyle = WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | CCS_NODIVIDER | CCS_NORESIZE;

// The position and size are placeholders that the layout replaces. The child's control id travels
// in the HMENU parameter, as Windows takes it for child windows.
HWND CreateChild(DWORD exStyle, const wchar_t* className, DWORD style, HWND parent, int id) {
    return CreateWindowExW(exStyle, className, nullptr, style, CW_USEDEFAULT, CW_USEDEFAULT,
                           CW_USEDEFAULT, CW_USEDEFAULT, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), g_instance, nullptr);
}

template <size_t N>
void InsertButtons(HWND toolbar, const ButtonEntry (&buttons)[N]) {
    // Button i is inserted at position i, so the toolbar shows the entries in array order.
    for (size_t i = 0; i < N; ++i) {
        TBBUTTON button = {};
        button.iBitmap = buttons[i].image;
        button.idCommand = buttons[i].command;
        button.fsState = TBSTATE_ENABLED;
        button.fsStyle = BTNS_AUTOSIZE;
        button.iString = buttons[i].label;
        SendMessageW(toolbar, TB_INSERTBUTTONW, i, reinterpret_cast<LPARAM>(&button));
    }
}

bool CreateListView(BrowserApp* app, HWND parent) {
    // LVS_SHAREIMAGELISTS leaves the image list to the frame, so destroying the list view does not
    // free app->listImages.
    app->listView = CreateChild(WS_EX_CLIENTEDGE, WC_LISTVIEWW,
                                WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS |
                                    LVS_SHAREIMAGELISTS | LVS_OWNERDATA,
                                parent, IDC_LIST_VIEW);
    if (!app->listView) return false;
    // A virtual list: it holds only the number of rows and their selection,
    // and asks the window for everything it draws, the cut look of rows
    // whose name was unreadable included.
    SendMessageW(app->listView, LVM_SETCALLBACKMASK, LVIS_CUT, 0);
    // At the system DPI this uses the small-icon width that LoadFrameImages measured, which is why
    // CreateFrameControls loads the images before making the list view.
    int iconSize = app->dpi == SystemDpi() ? app->smallIconWidth : SmallIconSizeForDpi(app->dpi);
    if (!app->listImages)
        app->listImages = ImageList_Create(iconSize, iconSize, ILC_COLORDDB | ILC_MASK, 8, 8);
    if (!app->listImages) return false;
    SendMessageW(app->listView, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT);
    // The image list takes the list view's background colour, so masked icons are drawn over the
    // same colour as the rows.
    ImageList_SetBkColor(app->listImages,
                         static_cast<COLORREF>(SendMessageW(app->listView, LVM_GETBKCOLOR, 0, 0)));
    SendMessageW(app->listView, LVM_SETIMAGELIST, LVSIL_SMALL,
                 reinterpret_cast<LPARAM>(app->listImages));
    for (int i = 0; i < kListColumns; ++i) {
        LVCOLUMNW column = {};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
        column.fmt = kColumns[i].format;
        // The widths are kept for 96 DPI.
        column.cx = ScaleForDpi(app->columnWidths[i], app->dpi);
        column.pszText = const_cast<wchar_t*>(UiText(kColumns[i].stringId));
        SendMessageW(app->listView, LVM_INSERTCOLUMNW, i, reinterpret_cast<LPARAM>(&column));
    }
    app->listHeader = reinterpret_cast<HWND>(SendMessageW(app->listView, LVM_GETHEADER, 0, 0));
    ShowSortMark(app);
    return true;
}

bool CreateToolbars(BrowserApp* app, HWND parent) {
    app->mainToolbar =
        CreateChild(WS_EX_TOOLWINDOW, TOOLBARCLASSNAMEW, kToolbarStyle, parent, IDC_MAIN_TOOLBAR);
    app->upToolbar = CreateChild(WS_EX_TOOLWINDOW, TOOLBARCLASSNAMEW,
                                 kToolbarStyle | TBSTYLE_TOOLTIPS, parent, IDC_UP_TOOLBAR);
    if (!app->mainToolbar || !app->upToolbar) return false;
    // TB_BUTTONSTRUCTSIZE must be sent before any button is added, so each toolbar knows the
    // TBBUTTON layout.
    SendMessageW(app->mainToolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    SendMessageW(app->upToolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);

    // Both image lists live until the DPI changes or the process ends.
    SetToolbarImages(app);

    // The labels "Open" to "Exit" lie back to back in the language table and
    // the empty string after them ends the list, which is the form
    // TB_ADDSTRING takes.
    std::wstring labels;
    // The loop stops at the first empty text or past kLanguageStringCount. Each label gets its own
    // closing NUL.
    for (int id = kStrToolbarOpen; id <= kLanguageStringCount && UiText(id)[0]; ++id) {
        labels += UiText(id);
        labels += L'\0';
    }
    // This NUL is the list's closing empty string; c_str supplies one more after it.
    labels += L'\0';
    SendMessageW(app->mainToolbar, TB_ADDSTRINGW, 0, reinterpret_cast<LPARAM>(labels.c_str()));
    // TBSTYLE_TOOLTIPS made this tooltip window. Keeping it lets OnToolTipText tell its requests
    // apart from other ones.
    app->upTooltip = reinterpret_cast<HWND>(SendMessageW(app->upToolbar, TB_GETTOOLTIPS, 0, 0));
    InsertButtons(app->mainToolbar, kMainButtons);
    InsertButtons(app->upToolbar, kUpButtons);
    // Measured only once the labels and buttons are in, since their sizes become the bands'
    // minimum sizes.
    MeasureToolbars(app);
    return true;
}

bool CreateAddressBox(BrowserApp* app, HWND parent) {
    app->addressBox =
        CreateChild(0, WC_COMBOBOXEXW,
                    WS_CHILD | WS_VISIBLE | WS_BORDER | CBS_DROPDOWNLIST | CBS_NOINTEGRALHEIGHT,
                    parent, IDC_ADDRESS_BOX);
    if (!app->addressBox) return false;
    // The inner combo box is kept so that the layout can size its drop-down list.
    app->addressCombo =
        reinterpret_cast<HWND>(SendMessageW(app->addressBox, CBEM_GETCOMBOCONTROL, 0, 0));
    // At the system DPI the loaded small icons are used as they are; otherwise SetAddressImages
    // builds the list. In both cases index 0 is the program, 1 the closed folder and 2 the open
    // folder.
    if (app->dpi == SystemDpi()) {
        HIMAGELIST images = ImageList_Create(app->smallIconWidth, app->smallIconHeight,
                                             ILC_COLORDDB | ILC_MASK, 3, 0);
        ImageList_SetBkColor(images, GetSysColor(COLOR_WINDOW));
        ImageList_ReplaceIcon(images, -1, app->programSmallIcon);
        ImageList_ReplaceIcon(images, -1, app->closedFolderIcon);
        ImageList_ReplaceIcon(images, -1, app->openFolderIcon);
        SendMessageW(app->addressBox, CBEM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
    } else {
        SetAddressImages(app);
    }
    return true;
}

void InsertBands(BrowserApp* app) {
    RECT box = {};
    GetWindowRect(app->addressBox, &box);
    struct BandEntry {
        HWND child;
        UINT style;
        int minWidth, minHeight;
    };
    // Bands are appended in this order, so their indexes are 0, 1 and 2. RBBS_BREAK starts a new
    // row at the up button's band.
    const BandEntry bands[3] = {
        {app->mainToolbar, RBBS_GRIPPERALWAYS, app->mainToolbarWidth, app->mainToolbarHeight},
        {app->upToolbar, RBBS_GRIPPERALWAYS | RBBS_BREAK, app->upToolbarWidth,
         app->upToolbarHeight},
        {app->addressBox, RBBS_GRIPPERALWAYS, ScaleForDpi(kAddressBandWidth, app->dpi),
         static_cast<int>(box.bottom - box.top)},
    };
    for (const BandEntry& entry : bands) {
        REBARBANDINFOW band = {};
        band.cbSize = REBARBANDINFOA_V6_SIZE;
        band.fMask = RBBIM_STYLE | RBBIM_CHILD | RBBIM_CHILDSIZE;
        band.fStyle = entry.style;
        band.hwndChild = entry.child;
        band.cxMinChild = entry.minWidth;
        band.cyMinChild = entry.minHeight;
        SendMessageW(app->rebar, RB_INSERTBANDW, static_cast<WPARAM>(-1),
                     reinterpret_cast<LPARAM>(&band));
    }
    // The up button's band shrinks to its minimum so that the address box
    // takes the rest of the second row.
    PostMessageW(app->rebar, RB_MINIMIZEBAND, 1, 0);
}

void MoveChild(HWND window, int x, int y, int width, int height, UINT extra) {
    // SWP_NOCOPYBITS discards the old contents instead of copying them to the new place. extra
    // lets LayoutFrameControls add SWP_NOREDRAW.
    SetWindowPos(window, nullptr, x, y, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS | extra);
}

}  // namespace

int WindowHeight(HWND window) {
    RECT r = {};
    GetWindowRect(window, &r);
    return r.bottom - r.top;
}

// The toolbars are autosized first, so the button rectangles read below are final.
void MeasureToolbars(BrowserApp* app) {
    SendMessageW(app->mainToolbar, TB_AUTOSIZE, 0, 0);
    SendMessageW(app->upToolbar, TB_AUTOSIZE, 0, 0);
    app->mainToolbarWidth = 0;
    int count = static_cast<int>(SendMessageW(app->mainToolbar, TB_BUTTONCOUNT, 0, 0));
    // The main toolbar's width is the sum of its buttons' widths, and its height is the last
    // button's. With no buttons the width is 0 and the height is left unchanged.
    for (int i = 0; i < count; ++i) {
        RECT r = {};
        SendMessageW(app->mainToolbar, TB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r));
        app->mainToolbarWidth += r.right - r.left;
        app->mainToolbarHeight = r.bottom - r.top;
    }
    RECT r = {};
    // The up toolbar has one button, so that button's rectangle gives its size.
    SendMessageW(app->upToolbar, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
    app->upToolbarWidth = r.right - r.left;
    app->upToolbarHeight = r.bottom - r.top;
}

bool CreateFrameControls(BrowserApp* app, HWND mainWindow) {
    // The layout function and the DPI are set before any control exists. The images load first
    // because the list view and the address box use them.
    app->mainWindow = mainWindow;
    app->layout = LayoutFrameControls;
    app->dpi = WindowDpi(mainWindow);
    LoadFrameImages(app);
    if (!CreateListView(app, mainWindow)) return false;
    app->statusBar = CreateStatusWindowW(WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP | CCS_BOTTOM,
                                         nullptr, mainWindow, IDC_STATUS_BAR);
    if (!app->statusBar) return false;
    app->rebar = CreateChild(0, REBARCLASSNAMEW,
                             WS_CHILD | WS_VISIBLE | WS_BORDER | RBS_VARHEIGHT | RBS_BANDBORDERS |
                                 CCS_NODIVIDER | CCS_NOPARENTALIGN,
                             mainWindow, IDC_REBAR);
    if (!app->rebar) return false;
    if (!CreateToolbars(app, mainWindow)) return false;
    if (!CreateAddressBox(app, mainWindow)) return false;
    // The bands need the toolbars measured and the address box made. Any failure above returns
    // false and leaves the controls already made in place.
    InsertBands(app);
    if (!CreateFilterBox(app, mainWindow)) return false;
    return CreatePreviewPane(app, mainWindow);
}

void LayoutFrameControls(BrowserApp* app, int width, int height) {
    // A call that comes before these three controls exist does nothing.
    if (!app->rebar || !app->statusBar || !app->listView) return;
    const UINT quiet = SWP_NOREDRAW;
    int rebarHeight = WindowHeight(app->rebar);
    MoveChild(app->rebar, 0, 0, width, rebarHeight, quiet);
    // A new width may wrap the bands into more or fewer rows; the rebar then
    // takes its new height during the move, and the list view goes below that.
    rebarHeight = WindowHeight(app->rebar);
    int statusHeight = WindowHeight(app->statusBar);
    MoveChild(app->statusBar, 0, height - statusHeight, width, statusHeight, quiet);
    // The first status-bar part ends at half the width, and -1 runs the second part to the right
    // edge. At width 800 the parts are 0 to 400 and 400 to the edge.
    int edges[2] = {width / 2, -1};
    SendMessageW(app->statusBar, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(edges));
    int listHeight = height - statusHeight - rebarHeight;
    // A window shorter than the rebar and status bar together gives the list a height of zero,
    // never a negative one.
    listHeight = listHeight > 0 ? listHeight : 0;
    int listWidth = LayoutPreviewPane(app, width, rebarHeight, listHeight);
    MoveChild(app->listView, 0, rebarHeight, listWidth, listHeight, quiet);
    // The opened address list is ten box heights tall.
    RECT box = {};
    GetWindowRect(app->addressBox, &box);
    // A combo box's height sets how far its list drops down. Example: a 24-pixel box opens to 240.
    MoveChild(app->addressCombo, 0, 0, box.right - box.left, 10 * (box.bottom - box.top), quiet);
    // The moves above draw nothing, so that the frame is not painted once per
    // control; one invalidation afterwards paints it whole, including the
    // strip a moved status bar leaves behind in the list view.
    RedrawWindow(app->mainWindow, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// Only the list side is re-placed, from the rebar's new height and the client rectangle. The
// status bar stays where it is, and the move redraws as usual.
void OnRebarHeightChange(BrowserApp* app) {
    if (!app->rebar || !app->statusBar || !app->listView) return;
    int rebarHeight = WindowHeight(app->rebar);
    int statusHeight = WindowHeight(app->statusBar);
    RECT client = {};
    GetClientRect(app->mainWindow, &client);
    int listHeight = client.bottom - statusHeight - rebarHeight;
    listHeight = listHeight > 0 ? listHeight : 0;
    int listWidth = LayoutPreviewPane(app, client.right, rebarHeight, listHeight);
    MoveChild(app->listView, 0, rebarHeight, listWidth, listHeight, 0);
}

bool OnToolTipText(BrowserApp* app, NMHDR* header) {
    if (header->hwndFrom != app->upTooltip || header->idFrom != IDM_UP) return false;
    NMTTDISPINFOW* info = reinterpret_cast<NMTTDISPINFOW*>(header);
    // With hinst null, lpszText is read as a string pointer, not a resource id.
    info->hinst = nullptr;
    info->lpszText = const_cast<wchar_t*>(UiText(kStrUpOneLevel));
    return true;
}
