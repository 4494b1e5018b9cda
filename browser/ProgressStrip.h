// SPDX-License-Identifier: GPL-2.0-or-later
// The progress strip: a thin captionless window over the main window in which
// a running extraction draws a growing bar with its percentage.
#pragma once

#include <cstdint>

struct BrowserFrame;

// Creates the strip (dialog 122) centred over frame->mainWindow and records its
// client size; the last fill starts at 0. When it cannot be created the strip
// field stays empty and updates draw nothing.
void ProgressStripOpen(BrowserFrame* frame);
// Draws the bar for `position` (the file just handled, counted from 0) of
// `total` files, straight into the strip: the extraction processes no
// messages meanwhile. Draws only when the bar has grown by a whole pixel.
void ProgressStripUpdate(BrowserFrame* frame, int32_t position, int32_t total);
void ProgressStripClose(BrowserFrame* frame);

// The ExtractProgress callback of the extraction engine; context is the
// BrowserFrame.
void ProgressStripReport(uint32_t position, uint32_t total, void* context);
// The engine's wait callback while its workers run: dispatches paint
// messages only, so that the windows (the strip too) keep their pictures
// while no command can start in the middle of the extraction.
void ProgressStripPump(void* context);
