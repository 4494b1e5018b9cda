// The frame at its monitor's DPI: fonts, toolbar pictures, icon sizes,
// column widths and band sizes, set when the frame is made and again when
// the window moves to a monitor of another DPI (WM_DPICHANGED).
#pragma once

#include "browser/BrowserApp.h"

// The scale of the art to use at dpi: 100, 150 or 200 (per cent).
int ArtPercentForDpi(UINT dpi);
// Makes and attaches both toolbars' image lists for app->dpi, destroying the
// lists they replace.
void SetToolbarImages(BrowserApp* app);
// The address box's image list for app->dpi.
void SetAddressImages(BrowserApp* app);
// The header's sort marks for dpi (process-wide bitmaps).
void LoadSortMarks(UINT dpi);
// The small-icon size at dpi.
int SmallIconSizeForDpi(UINT dpi);
// Gives the controls a font made for app->dpi when it differs from the
// system DPI (at the system DPI the controls' own fonts are already right).
void ApplyFrameFont(BrowserApp* app);
// WM_DPICHANGED: everything above for the new DPI, the columns scaled, and
// the window moved to the suggested rectangle.
void OnFrameDpiChanged(BrowserApp* app, UINT dpi, const RECT* suggested);
