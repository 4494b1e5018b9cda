// SPDX-License-Identifier: GPL-2.0-or-later
// The main window's child controls, their layout, the up button's tooltip,
// dialog centring and the images several parts of the window share.
#pragma once

#include "browser/BrowserApp.h"

// The controls of the main window at the system DPI; a window on a monitor
// of another DPI then needs OnFrameDpiChanged.
bool CreateFrameControls(BrowserApp* app, HWND mainWindow);
// Sizes both toolbars to their buttons and records their sizes in app.
void MeasureToolbars(BrowserApp* app);
int WindowHeight(HWND window);
void LayoutFrame(BrowserApp* app, int width, int height);
void OnRebarHeightChange(BrowserApp* app);
// Answers the up button's tooltip request; false for any other request.
bool OnToolTipText(BrowserApp* app, NMHDR* header);
// Moves dialog so that it is centred over reference, size unchanged.
void CentreOver(HWND reference, HWND dialog);
