// SPDX-License-Identifier: GPL-2.0-or-later
// The preview pane at the right of the folder view: what the one selected
// file is (an image, a text, a sound with Play and Stop, a video's facts, a
// hex view), or the counts and sizes of a folder or of several rows. Its
// left edge is the splitter the user drags. The entry is read and decoded
// by the preview's worker thread; the pane only shows the newest result.
#pragma once

#include <string>

#include "browser/app/BrowserApp.h"

// Ids of the pane and its controls.
constexpr int kPreviewCaptionId = 1;
constexpr int kPreviewTextId = 2;
constexpr int kPreviewPlayId = 3;
constexpr int kPreviewStopId = 4;
// Selection changes closer together than this make one request: moving
// through a folder with the arrow keys reads only where the user stops.
constexpr UINT kPreviewDelayMs = 50;

// Creates the pane (hidden unless the frame's record says it is on).
bool CreatePreviewPane(BrowserApp* app, HWND mainWindow);
// Moves the pane into the right part of the list's area and gives back
// the width left for the list.
int LayoutPreviewPane(BrowserApp* app, int width, int top, int height);
// View > Preview pane: shows or hides the pane, lays out the frame again.
void ShowPreviewPane(BrowserApp* app, bool shown);
// The folder view's selection changed: playback stops and, a moment
// later, the pane shows the new selection.
void PreviewSelectionChanged(BrowserApp* app);
// The listing on display is being replaced: nothing of the old one stays
// playing or waiting.
void PreviewArchiveClosing(BrowserApp* app);

// For tests: the line that says what is shown, and whether a result for
// the newest selection is on show (false while it is still being read).
std::wstring PreviewCaption(BrowserApp* app);
bool PreviewSettled(BrowserApp* app);
