// SPDX-License-Identifier: GPL-2.0-or-later
// The frame's icons, sort marks and toolbar pictures.
#include "browser/frame/FrameImages.h"

#include <shellapi.h>

#include "browser/base/Dpi.h"

namespace {

// Image index order: Open, Extract, Info, Exit, matching kMainButtons.
const int kMainBitmaps[] = {IDB_OPEN, IDB_EXTRACT, IDB_INFO, IDB_EXIT};

// The 150 % and 200 % art lies at fixed offsets from the 100 % resource id. Any other percent uses
// the id itself.
int ArtId(int id, int percent) {
    return id + (percent == 200 ? IDB_OFFSET_200 : percent == 150 ? IDB_OFFSET_150 : 0);
}

// Integer scaling: 48 at 150 gives 72.
int ScaleByPercent(int size, int percent) { return size * percent / 100; }

}  // namespace

int ArtPercentForDpi(UINT dpi) {
    // Example: 144 DPI is at least 120 and under 168, so it takes the 150 % art.
    if (dpi >= 168) return 200;  // from 175 %
    if (dpi >= 120) return 150;  // from 125 %
    return 100;
}

int SmallIconSizeForDpi(UINT dpi) { return MetricForDpi(SM_CXSMICON, dpi); }

void LoadFrameImages(BrowserFrame* frame) {
    // If either icon is already present, the call does nothing, so the images load once.
    if (frame->programSmallIcon || frame->closedFolderIcon) return;
    // These metrics are at the system DPI, which CreateListView and CreateAddressBox rely on at
    // that DPI.
    frame->smallIconWidth = GetSystemMetrics(SM_CXSMICON);
    frame->smallIconHeight = GetSystemMetrics(SM_CYSMICON);
    frame->programSmallIcon =
        static_cast<HICON>(LoadImageW(g_instance, MAKEINTRESOURCEW(IDI_VARKEL4), IMAGE_ICON,
                                      frame->smallIconWidth, frame->smallIconHeight, 0));
    // The negative indexes name icon resource ids 4 and 5 in shell32. Only the small icons are
    // extracted.
    ExtractIconExW(L"shell32.dll", -4, nullptr, &frame->closedFolderIcon, 1);
    ExtractIconExW(L"shell32.dll", -5, nullptr, &frame->openFolderIcon, 1);
    LoadSortMarks(frame, SystemDpi());
}

void LoadSortMarks(BrowserFrame* frame, UINT dpi) {
    int percent = ArtPercentForDpi(dpi);
    HBITMAP up =
        static_cast<HBITMAP>(LoadImageW(g_instance, MAKEINTRESOURCEW(ArtId(IDB_SORT_UP, percent)),
                                        IMAGE_BITMAP, 0, 0, LR_LOADMAP3DCOLORS));
    HBITMAP down =
        static_cast<HBITMAP>(LoadImageW(g_instance, MAKEINTRESOURCEW(ArtId(IDB_SORT_DOWN, percent)),
                                        IMAGE_BITMAP, 0, 0, LR_LOADMAP3DCOLORS));
    // An old mark is freed only once its replacement has loaded, so a failed load keeps the
    // previous bitmap.
    if (up) {
        if (frame->sortUpBitmap) DeleteObject(frame->sortUpBitmap);
        frame->sortUpBitmap = up;
    }
    if (down) {
        if (frame->sortDownBitmap) DeleteObject(frame->sortDownBitmap);
        frame->sortDownBitmap = down;
    }
}

void SetToolbarImages(BrowserFrame* frame) {
    int percent = ArtPercentForDpi(frame->dpi);
    // The art is 48 by 36 pixels at 100 %, 72 by 54 at 150 % and 96 by 72 at 200 %. Black in each
    // bitmap becomes transparent.
    HIMAGELIST mainImages = ImageList_Create(
        ScaleByPercent(48, percent), ScaleByPercent(36, percent), ILC_COLORDDB | ILC_MASK, 4, 0);
    for (int id : kMainBitmaps) {
        HBITMAP bitmap = LoadBitmapW(g_instance, MAKEINTRESOURCEW(ArtId(id, percent)));
        ImageList_AddMasked(mainImages, bitmap, RGB(0, 0, 0));
        DeleteObject(bitmap);
    }
    HIMAGELIST previous = reinterpret_cast<HIMAGELIST>(
        SendMessageW(frame->mainToolbar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(mainImages)));
    // TB_SETIMAGELIST returns the replaced list, which the toolbar does not free.
    if (previous && previous != mainImages) ImageList_Destroy(previous);

    int upSize = ScaleByPercent(16, percent);
    // The up arrow is drawn without a mask.
    HIMAGELIST upImages = ImageList_Create(upSize, upSize, ILC_COLORDDB, 1, 0);
    HBITMAP up = LoadBitmapW(g_instance, MAKEINTRESOURCEW(ArtId(IDB_UP, percent)));
    ImageList_Add(upImages, up, nullptr);
    DeleteObject(up);
    previous = reinterpret_cast<HIMAGELIST>(
        SendMessageW(frame->upToolbar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(upImages)));
    if (previous && previous != upImages) ImageList_Destroy(previous);
}

void SetAddressImages(BrowserFrame* frame) {
    int size = SmallIconSizeForDpi(frame->dpi);
    HIMAGELIST images = ImageList_Create(size, size, ILC_COLORDDB | ILC_MASK, 3, 0);
    ImageList_SetBkColor(images, GetSysColor(COLOR_WINDOW));
    // The program's icon at this size from its own resource, so it is drawn
    // for the size rather than stretched; the shell's folder icons are scaled.
    HICON program = static_cast<HICON>(
        LoadImageW(g_instance, MAKEINTRESOURCEW(IDI_VARKEL4), IMAGE_ICON, size, size, 0));
    // When this load fails, the system-DPI program icon takes its place, so the indexes stay at 0
    // to 2.
    ImageList_ReplaceIcon(images, -1, program ? program : frame->programSmallIcon);
    if (program) DestroyIcon(program);
    ImageList_ReplaceIcon(images, -1, frame->closedFolderIcon);
    ImageList_ReplaceIcon(images, -1, frame->openFolderIcon);
    HIMAGELIST previous = reinterpret_cast<HIMAGELIST>(
        SendMessageW(frame->addressBox, CBEM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images)));
    if (previous && previous != images) ImageList_Destroy(previous);
}
