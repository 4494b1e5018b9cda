// SPDX-License-Identifier: GPL-2.0-or-later
// The frame's pictures at its monitor's DPI: the program's small icon, the
// folder icons, the header's sort marks and the toolbars' and address box's
// image lists. They belong to the window's object and go with it.
#pragma once

#include "browser/app/BrowserApp.h"

// The scale of the art to use at dpi: 100, 150 or 200 (per cent).
int ArtPercentForDpi(UINT dpi);
// The small-icon size at dpi.
int SmallIconSizeForDpi(UINT dpi);

// The icons and the sort marks at the system DPI; once per frame, which
// frees them when it goes.
void LoadFrameImages(BrowserFrame* frame);
// The header's sort marks for dpi; the ones they replace are freed, so the
// header must be given the new ones (ShowSortMark) before it paints again.
void LoadSortMarks(BrowserFrame* frame, UINT dpi);
// Makes and attaches both toolbars' image lists for frame->dpi, destroying
// the lists they replace.
void SetToolbarImages(BrowserFrame* frame);
// The address box's image list for frame->dpi.
void SetAddressImages(BrowserFrame* frame);
