// SPDX-License-Identifier: GPL-2.0-or-later
// Scaling the frame for its monitor's DPI.
#include "browser/frame/FrameDpi.h"

#include "browser/base/Dpi.h"
#include "browser/frame/FrameControls.h"
#include "browser/frame/FrameImages.h"
#include "browser/list/FolderView.h"

namespace {

typedef BOOL(WINAPI* SystemParametersForDpiFunction)(UINT, UINT, void*, UINT, UINT);

HFONT CreateUiFont(UINT dpi) {
    NONCLIENTMETRICSW metrics = {};
    metrics.cbSize = sizeof metrics;
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    SystemParametersForDpiFunction forDpi =
        user32 ? reinterpret_cast<SystemParametersForDpiFunction>(
                     reinterpret_cast<void*>(GetProcAddress(user32, "SystemParametersInfoForDpi")))
               : nullptr;
    if (forDpi && forDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi))
        return CreateFontIndirectW(&metrics.lfMessageFont);
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        return nullptr;
    // The metrics are those of the system DPI.
    metrics.lfMessageFont.lfHeight = MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi),
                                            static_cast<int>(SystemDpi()));
    return CreateFontIndirectW(&metrics.lfMessageFont);
}

void SetBandChildSize(HWND rebar, int band, int width, int height) {
    REBARBANDINFOW info = {};
    info.cbSize = REBARBANDINFOA_V6_SIZE;
    info.fMask = RBBIM_CHILDSIZE;
    info.cxMinChild = static_cast<UINT>(width);
    info.cyMinChild = static_cast<UINT>(height);
    SendMessageW(rebar, RB_SETBANDINFOW, band, reinterpret_cast<LPARAM>(&info));
}

// The rebar's bands after their children changed size: the order of
// CreateFrameControls (main toolbar, up toolbar, address box, filter box).
void ResizeBands(BrowserApp* app) {
    SetBandChildSize(app->rebar, 0, app->mainToolbarWidth, app->mainToolbarHeight);
    SetBandChildSize(app->rebar, 1, app->upToolbarWidth, app->upToolbarHeight);
    int boxHeight = WindowHeight(app->addressBox);
    SetBandChildSize(app->rebar, 2, ScaleForDpi(kAddressBandWidth, app->dpi), boxHeight);
    SetBandChildSize(app->rebar, 3, ScaleForDpi(kFilterBandWidth, app->dpi), boxHeight);
}

// The list view's icons at the new size: every icon of the old list drawn
// again at the new size, at the same index, so the rows keep their icons.
void ResizeListImages(BrowserApp* app) {
    if (!app->listImages || !app->listView) return;
    int size = SmallIconSizeForDpi(app->dpi);
    int cx = 0, cy = 0;
    if (ImageList_GetIconSize(app->listImages, &cx, &cy) && cx == size && cy == size) return;
    HIMAGELIST images = ImageList_Create(size, size, ILC_COLORDDB | ILC_MASK, 8, 8);
    if (!images) return;
    ImageList_SetBkColor(images, ImageList_GetBkColor(app->listImages));
    int count = ImageList_GetImageCount(app->listImages);
    for (int i = 0; i < count; ++i) {
        HICON icon = ImageList_GetIcon(app->listImages, i, ILD_NORMAL);
        ImageList_ReplaceIcon(images, -1, icon);
        if (icon) DestroyIcon(icon);
    }
    // The list view shares the list (LVS_SHAREIMAGELISTS); the frame owns it.
    SendMessageW(app->listView, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images));
    ImageList_Destroy(app->listImages);
    app->listImages = images;
}

}  // namespace

void ApplyFrameFont(BrowserApp* app) {
    if (!app->uiFont && app->dpi == SystemDpi()) return;
    HFONT font = CreateUiFont(app->dpi);
    if (!font) return;
    const HWND controls[] = {app->listView,    app->statusBar,  app->rebar,
                             app->mainToolbar, app->addressBox, app->filterBox};
    for (HWND control : controls)
        if (control) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (app->uiFont) DeleteObject(app->uiFont);
    app->uiFont = font;
    // The status bar takes the height of its new font when it is sized.
    if (app->statusBar) SendMessageW(app->statusBar, WM_SIZE, 0, 0);
}

void OnFrameDpiChanged(BrowserApp* app, UINT dpi, const RECT* suggested) {
    if (dpi == 0) return;
    UINT old = app->dpi ? app->dpi : kBaseDpi;
    app->dpi = dpi;
    if (dpi != old && app->listView) {
        HWND header = reinterpret_cast<HWND>(SendMessageW(app->listView, LVM_GETHEADER, 0, 0));
        int columns = header ? static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
        for (int i = 0; i < columns; ++i) {
            int width = static_cast<int>(SendMessageW(app->listView, LVM_GETCOLUMNWIDTH, i, 0));
            SendMessageW(app->listView, LVM_SETCOLUMNWIDTH, i,
                         MulDiv(width, static_cast<int>(dpi), static_cast<int>(old)));
        }
    }
    ApplyFrameFont(app);
    if (app->mainToolbar && app->upToolbar) {
        SetToolbarImages(app);
        MeasureToolbars(app);
    }
    if (app->addressBox) SetAddressImages(app);
    ResizeListImages(app);
    LoadSortMarks(app, dpi);
    if (app->listHeader) ShowSortMark(app);
    if (app->rebar) ResizeBands(app);
    if (suggested) {
        SetWindowPos(app->mainWindow, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // A move to a monitor of another DPI may keep the size; lay out anyway.
    RECT client = {};
    GetClientRect(app->mainWindow, &client);
    LayoutFrame(app, client.right, client.bottom);
}
