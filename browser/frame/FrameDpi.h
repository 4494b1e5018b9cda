// SPDX-License-Identifier: GPL-2.0-or-later
// The frame at its monitor's DPI: fonts, toolbar pictures, icon sizes,
// column widths and band sizes, set when the frame is made and again when
// the window moves to a monitor of another DPI (WM_DPICHANGED).
#pragma once

#include "browser/app/BrowserApp.h"

// Gives the controls a font made for app->dpi when it differs from the
// system DPI (at the system DPI the controls' own fonts are already right).
void ApplyFrameFont(BrowserApp* app);
// WM_DPICHANGED: everything above for the new DPI, the columns scaled, and
// the window moved to the suggested rectangle.
void OnFrameDpiChanged(BrowserApp* app, UINT dpi, const RECT* suggested);
