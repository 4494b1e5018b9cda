// SPDX-License-Identifier: GPL-2.0-or-later
// The preview pane's layout: its controls below the caption, its width in
// the frame, and the splitter at its left edge that the user drags.
#include "browser/preview/PaneState_win.h"

#include <algorithm>

#include "browser/base/Dpi.h"
#include "browser/app/FrameLayout.h"

namespace {

constexpr int kMinimumWidth = 120;
constexpr int kMinimumList = 120;
constexpr int kCaptionLines = 3;
constexpr int kButtonWidth = 72;
constexpr int kButtonHeight = 24;

int CaptionHeight(PreviewPane* pane) {
    HDC dc = GetDC(pane->caption);
    HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(pane->caption, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics = {};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(pane->caption, dc);
    return kCaptionLines * metrics.tmHeight + PaneScaled(pane, 8);
}

}  // namespace

// The list's font, which follows the window's DPI; asked for each time,
// as a DPI change replaces it.
HFONT PaneFrameFont(PreviewPane* pane) {
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(pane->app->listView, WM_GETFONT, 0, 0));
    return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

int PaneScaled(PreviewPane* pane, int size) { return ScaleForDpi(size, pane->app->dpi); }

// Where the content goes: below the caption (and the sound's buttons).
RECT PaneContentRect(PreviewPane* pane) {
    RECT r = {};
    GetClientRect(pane->window, &r);
    r.left += PaneScaled(pane, kSplitterWidth);
    r.top += CaptionHeight(pane);
    if (r.top > r.bottom) r.top = r.bottom;
    return r;
}

void PaneLayoutChildren(PreviewPane* pane) {
    RECT client = {};
    GetClientRect(pane->window, &client);
    int left = PaneScaled(pane, kSplitterWidth);
    int gap = PaneScaled(pane, 4);
    int captionHeight = CaptionHeight(pane);
    int width = std::max<int>(0, client.right - left - gap);
    MoveWindow(pane->caption, left + gap, gap, std::max(0, width - gap), captionHeight - gap, TRUE);
    RECT content = PaneContentRect(pane);
    MoveWindow(pane->text, content.left, content.top,
               std::max<int>(0, content.right - content.left),
               std::max<int>(0, content.bottom - content.top), TRUE);
    int buttonWidth = PaneScaled(pane, kButtonWidth),
        buttonHeight = PaneScaled(pane, kButtonHeight);
    MoveWindow(pane->play, content.left + gap, content.top + gap, buttonWidth, buttonHeight, TRUE);
    MoveWindow(pane->stop, content.left + 2 * gap + buttonWidth, content.top + gap, buttonWidth,
               buttonHeight, TRUE);
    InvalidateRect(pane->window, nullptr, TRUE);
}

bool PaneOnSplitter(PreviewPane* pane, int x) { return x < PaneScaled(pane, kSplitterWidth); }

// The splitter moved: the pane's width follows the mouse, within limits
// that leave both sides usable.
void PaneDrag(PreviewPane* pane, LPARAM position) {
    BrowserApp* app = pane->app;
    POINT cursor = {static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position))};
    MapWindowPoints(pane->window, app->mainWindow, &cursor, 1);
    RECT client = {};
    GetClientRect(app->mainWindow, &client);
    int width = client.right - (cursor.x - pane->grabX);
    int most = client.right - PaneScaled(pane, kMinimumList);
    width = std::min(width, most);
    width = std::max(width, PaneScaled(pane, kMinimumWidth));
    app->previewWidth = UnscaleForDpi(width, app->dpi);
    SendMessageW(app->mainWindow, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
}

void PaneUpdateMenuCheck(BrowserApp* app) {
    HMENU menu = GetMenu(app->mainWindow);
    if (menu)
        CheckMenuItem(menu, IDM_PREVIEW_PANE,
                      MF_BYCOMMAND | (app->previewShown ? MF_CHECKED : MF_UNCHECKED));
}

void PaneRelayout(BrowserApp* app) {
    RECT client = {};
    GetClientRect(app->mainWindow, &client);
    LayoutFrame(app, client.right, client.bottom);
}

int LayoutPreviewPane(BrowserApp* app, int width, int top, int height) {
    if (!app->previewPane || !app->previewShown) return width;
    int paneWidth = ScaleForDpi(app->previewWidth, app->dpi);
    // A narrow window keeps some of the list; the pane gives way first.
    paneWidth = std::min(paneWidth, width - ScaleForDpi(kMinimumList, app->dpi));
    paneWidth = std::max(paneWidth, 0);
    SetWindowPos(app->previewPane, nullptr, width - paneWidth, top, paneWidth, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    return width - paneWidth;
}
