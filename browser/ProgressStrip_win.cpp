// SPDX-License-Identifier: GPL-2.0-or-later
// The progress strip window of a running extraction.
#include "browser/ProgressStrip.h"
#include "browser/WideText.h"

#include <climits>
#include <cstring>

#include "browser/BrowserApp.h"
#include "browser/FrameControls.h"
#include "browser/Texts.h"

namespace {

// The label of the bar as last drawn, for repainting it.
char s_label[20];

// Paint messages bound one pump; a window that never validates itself must
// not hold the extraction.
constexpr int kPaintsPerPump = 64;

INT_PTR OnStripInitDialog(HWND strip, LPARAM frame) {
    SetWindowLongPtrW(strip, DWLP_USER, frame);
    CentreOver(GetParent(strip), strip);
    return TRUE;
}

void DrawBar(BrowserFrame* frame, HDC dc) {
    if (frame->stripFill <= 0) return;
    RECT bar = {0, 0, frame->stripFill, frame->stripHeight};
    FillRect(dc, &bar, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    SetBkMode(dc, TRANSPARENT);
    // The strip's own dialog font, so the label matches the template's font.
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(frame->progressStrip, WM_GETFONT, 0, 0));
    HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
    DrawTextW(dc, Utf8ToWide(s_label).c_str(), -1, &bar, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    if (oldFont) SelectObject(dc, oldFont);
}

// The bar is drawn by ProgressStripUpdate as the files are done; a paint
// message (the strip uncovered while the workers run) draws it again.
INT_PTR CALLBACK ProgressStripProc(HWND strip, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            return OnStripInitDialog(strip, lParam);
        case WM_PAINT: {
            BrowserFrame* frame =
                reinterpret_cast<BrowserFrame*>(GetWindowLongPtrW(strip, DWLP_USER));
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(strip, &paint);
            if (dc && frame && frame->progressStrip == strip) DrawBar(frame, dc);
            EndPaint(strip, &paint);
            return TRUE;
        }
    }
    return FALSE;
}

}  // namespace

void ProgressStripOpen(BrowserFrame* frame) {
    frame->stripFill = 0;
    frame->stripWidth = 0;
    frame->stripHeight = 0;
    s_label[0] = 0;
    frame->progressStrip =
        CreateDialogParamW(g_instance, MAKEINTRESOURCEW(IDD_PROGRESS), frame->mainWindow,
                           ProgressStripProc, reinterpret_cast<LPARAM>(frame));
    if (!frame->progressStrip) return;
    // The extraction processes no messages until it ends, so the strip gets
    // its background now, not from a paint message that would come too late.
    UpdateWindow(frame->progressStrip);
    RECT client;
    if (GetClientRect(frame->progressStrip, &client)) {
        frame->stripWidth = client.right - client.left;
        frame->stripHeight = client.bottom - client.top;
    }
}

void ProgressStripUpdate(BrowserFrame* frame, int32_t position, int32_t total) {
    if (total == 0 || total < position || !frame->progressStrip) return;
    // Products in 64 bits: a strip width or position times 100 may not fit 32.
    int32_t fill = static_cast<int32_t>(static_cast<int64_t>(frame->stripWidth) * position / total);
    if (fill == frame->stripFill) return;
    frame->stripFill = fill;

    uint32_t percent = static_cast<uint32_t>(static_cast<int64_t>(position) * 100 / total);
    FormatGroupedNumber(percent, s_label);
    strcat(s_label, "%");

    HDC dc = GetDC(frame->progressStrip);
    if (!dc) return;
    DrawBar(frame, dc);
    ReleaseDC(frame->progressStrip, dc);
}

void ProgressStripClose(BrowserFrame* frame) {
    if (frame->progressStrip) DestroyWindow(frame->progressStrip);
    frame->progressStrip = nullptr;
}

void ProgressStripPump(void* context) {
    MSG message;
    for (int i = 0; i < kPaintsPerPump; ++i) {
        if (!PeekMessageW(&message, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) break;
        DispatchMessageW(&message);
    }
}

void ProgressStripReport(uint32_t position, uint32_t total, void* context) {
    if (position > INT32_MAX || total > INT32_MAX) return;
    ProgressStripUpdate(static_cast<BrowserFrame*>(context), static_cast<int32_t>(position),
                        static_cast<int32_t>(total));
}
