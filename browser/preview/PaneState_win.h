// SPDX-License-Identifier: GPL-2.0-or-later
// The preview pane's state and the pieces its files share: the window and
// its requests (PaneWindow_win.cpp), the layout and the splitter
// (PaneLayout_win.cpp), what it shows (PaneContent_win.cpp), the sound
// (PaneSound_win.cpp) and the painting (PanePaint_win.cpp).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "browser/PreviewPane_win.h"
#include "browser/base/Texts.h"
#include "browser/preview/PreviewWorker.h"

constexpr int kSplitterWidth = 5;  // at 96 DPI

struct PreviewPane {
    BrowserApp* app = nullptr;
    HWND window = nullptr;
    HWND caption = nullptr;
    HWND text = nullptr;
    HWND play = nullptr;
    HWND stop = nullptr;
    std::unique_ptr<PreviewWorker> worker;
    uint64_t generation = 0;  // of the newest request
    bool settled = true;      // what is shown belongs to the newest selection
    std::unique_ptr<PreviewResult> shown;
    HFONT hexFont = nullptr;  // owned: fixed pitch, so the dump's columns line up
    bool dragging = false;
    int grabX = 0;         // where in the splitter the drag took hold
    bool playing = false;  // a sound was started and not yet stopped
    bool mciOpen = false;
};

// The pane of a pane window; none before its creation and after its end.
PreviewPane* PaneOf(HWND window);
inline std::wstring UiWide(int id) { return UiText(id); }

// Layout (PaneLayout_win.cpp).
HFONT PaneFrameFont(PreviewPane* pane);
int PaneScaled(PreviewPane* pane, int size);
RECT PaneContentRect(PreviewPane* pane);
void PaneLayoutChildren(PreviewPane* pane);
bool PaneOnSplitter(PreviewPane* pane, int x);
void PaneDrag(PreviewPane* pane, LPARAM position);
void PaneUpdateMenuCheck(BrowserApp* app);
void PaneRelayout(BrowserApp* app);

// What is shown (PaneContent_win.cpp).
void PaneShowMessage(PreviewPane* pane, const std::wstring& line);
void PaneShowCounts(PreviewPane* pane, const std::vector<ArchiveNode*>& nodes);
void PaneShowResult(PreviewPane* pane, std::unique_ptr<PreviewResult> result,
                    const ArchiveNode* node);

// Sound (PaneSound_win.cpp).
void PaneStopSound(PreviewPane* pane);
void PanePlaySound(PreviewPane* pane);

// Painting (PanePaint_win.cpp).
void PanePaint(HWND window, HDC dc);
