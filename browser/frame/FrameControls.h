// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's child controls, their layout and the up button's tooltip.
#pragma once

#include "browser/app/BrowserApp.h"
#include "browser/app/FrameLayout.h"

// The controls of the main window at the system DPI; a window on a monitor
// of another DPI then needs OnFrameDpiChanged. Installs LayoutFrameControls
// as the frame's layout (app/FrameLayout.h).
bool CreateFrameControls(BrowserApp* app, HWND mainWindow);
// Sizes both toolbars to their buttons and records their sizes in app.
void MeasureToolbars(BrowserApp* app);
int WindowHeight(HWND window);
void LayoutFrameControls(BrowserApp* app, int width, int height);
void OnRebarHeightChange(BrowserApp* app);
// Answers the up button's tooltip request; false for any other request.
bool OnToolTipText(BrowserApp* app, NMHDR* header);
