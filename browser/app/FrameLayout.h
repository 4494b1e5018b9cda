// SPDX-License-Identifier: GPL-2.0-or-later
// The frame's layout as the rooms below the frame ask for it (the preview
// pane when it shows, hides or is dragged wider): the frame puts its layout
// in the application's state when it makes its controls, so nothing below it
// includes the frame.
#pragma once

#include "browser/app/BrowserApp.h"

// Lays the main window's controls out for a client area of width × height;
// nothing before the frame's controls exist.
void LayoutFrame(BrowserApp* app, int width, int height);
