// SPDX-License-Identifier: GPL-2.0-or-later
// The preview pane's painting: the background, the splitter and the image.
#include "browser/preview/PaneState_win.h"

#include <algorithm>

namespace {

constexpr int kMaxEnlargement = 4;

// The image, fitted into the content area with its aspect, at most 4 x its size.
void PaintImage(PreviewPane* pane, HDC dc) {
    const PreviewResult* result = pane->shown.get();
    if (!result || result->pixels.empty()) return;
    const MediaPreview& preview = result->preview;
    if (preview.kind != MEDIA_KIND_IMAGE || preview.error != MEDIA_OK) return;
    RECT area = PaneContentRect(pane);
    int gap = PaneScaled(pane, 4);
    InflateRect(&area, -gap, -gap);
    int areaWidth = area.right - area.left, areaHeight = area.bottom - area.top;
    if (areaWidth <= 0 || areaHeight <= 0) return;
    double w = preview.image.width, h = preview.image.height;
    double scale = std::min({areaWidth / w, areaHeight / h, double(kMaxEnlargement)});
    int drawWidth = std::max(1, static_cast<int>(w * scale));
    int drawHeight = std::max(1, static_cast<int>(h * scale));
    int x = area.left + (areaWidth - drawWidth) / 2;
    int y = area.top + (areaHeight - drawHeight) / 2;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = static_cast<LONG>(preview.image.width);
    info.bmiHeader.biHeight = -static_cast<LONG>(preview.image.height);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // Shrinking averages the pixels; enlarging keeps them sharp.
    SetStretchBltMode(dc, scale < 1 ? HALFTONE : COLORONCOLOR);
    SetBrushOrgEx(dc, 0, 0, nullptr);
    StretchDIBits(dc, x, y, drawWidth, drawHeight, 0, 0, preview.image.width, preview.image.height,
                  result->pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
}

}  // namespace

// The background, the splitter and the image; the controls paint themselves.
void PanePaint(HWND window, HDC dc) {
    RECT client = {};
    GetClientRect(window, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    PreviewPane* pane = PaneOf(window);
    if (pane) {
        RECT splitter = client;
        splitter.right = splitter.left + PaneScaled(pane, kSplitterWidth);
        FillRect(dc, &splitter, GetSysColorBrush(COLOR_BTNFACE));
        PaintImage(pane, dc);
    }
}
