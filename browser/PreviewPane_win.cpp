// SPDX-License-Identifier: GPL-2.0-or-later
// The preview pane "Varkel4Preview": caption, image, text, sound buttons, splitter.
#include "browser/PreviewPane_win.h"

#include <mmsystem.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "browser/base/Dpi.h"
#include "browser/list/FolderView.h"
#include "browser/app/FrameLayout.h"
#include "browser/PreviewWorker.h"
#include "browser/work/TempFiles.h"
#include "browser/base/Texts.h"
#include "platform/CodePage.h"
#include "platform/WideNames_win.h"

namespace {

// CreatePreviewPane registers this class and accepts an already registered one, so a second pane
// can be made.
constexpr wchar_t kPaneClass[] = L"Varkel4Preview";
// Handed to the worker together with the pane's window; when it arrives, PaneProc calls
// TakeResult.
constexpr UINT kResultMessage = WM_APP + 1;
// Restarted by each PreviewSelectionChanged with the same id, so only the last change within
// kPreviewDelayMs leads to a Request.
constexpr UINT_PTR kDelayTimer = 1;
constexpr int kSplitterWidth = 5;  // at 96 DPI
// Both minimums are at 96 DPI and go through ScaleForDpi wherever they are used.
constexpr int kMinimumWidth = 120;
constexpr int kMinimumList = 120;
// The caption keeps room for three lines: the name, the outcome and one more, such as a play
// failure.
constexpr int kCaptionLines = 3;
constexpr int kButtonWidth = 72;
constexpr int kButtonHeight = 24;
constexpr int kMaxEnlargement = 4;
// Names the MP3 device for the open, play and close strings, so at most one MP3 is open at a time.
constexpr wchar_t kMciAlias[] = L"varkel4preview";

// Per-window state, stored in GWLP_USERDATA from WM_CREATE until WM_NCDESTROY deletes it along
// with the worker, the result on show and the hex font.
struct PreviewPane {
    BrowserApp* app = nullptr;
    HWND window = nullptr;
    HWND caption = nullptr;
    HWND text = nullptr;
    HWND play = nullptr;
    HWND stop = nullptr;
    std::unique_ptr<PreviewWorker> worker;
    // Raised on each selection change, on hiding and on archive closing; a result carrying any
    // other value is dropped.
    uint64_t generation = 0;  // of the newest request
    // Cleared by PreviewSelectionChanged; set again when Request finds nothing to ask for or
    // TakeResult shows a current result.
    bool settled = true;      // what is shown belongs to the newest selection
    // Holds the pixels PaintImage draws and the sound bytes played from memory, so it must outlive
    // playback.
    std::unique_ptr<PreviewResult> shown;
    HFONT hexFont = nullptr;   // owned: fixed pitch, so the dump's columns line up
    bool dragging = false;
    int grabX = 0;          // where in the splitter the drag took hold
    bool playing = false;   // a sound was started and not yet stopped
    // The MCI alias is open and StopSound must close it.
    bool mciOpen = false;
};

// Null for a null window or before OnCreate stores the pane.
PreviewPane* PaneOf(HWND window) {
    return window ? reinterpret_cast<PreviewPane*>(GetWindowLongPtrW(window, GWLP_USERDATA))
                  : nullptr;
}

std::wstring UiWide(int id) { return UiText(id); }

// The list's font, which follows the window's DPI; asked for each time,
// as a DPI change replaces it.
HFONT FrameFont(PreviewPane* pane) {
    // WM_GETFONT gives null for a control using the system font, hence the DEFAULT_GUI_FONT
    // fallback.
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(pane->app->listView, WM_GETFONT, 0, 0));
    return font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

int Scaled(PreviewPane* pane, int size) { return ScaleForDpi(size, pane->app->dpi); }

// Three caption lines plus 8 pixels at 96 DPI; a 16-pixel font gives 3 * 16 + 8 = 56.
int CaptionHeight(PreviewPane* pane) {
    HDC dc = GetDC(pane->caption);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(pane->caption, WM_GETFONT, 0, 0)));
    TEXTMETRICW metrics = {};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(pane->caption, dc);
    return kCaptionLines * metrics.tmHeight + Scaled(pane, 8);
}

// Where the content goes: below the caption (and the sound's buttons).
RECT ContentRect(PreviewPane* pane) {
    RECT r = {};
    GetClientRect(pane->window, &r);
    // The content starts right of the splitter strip and below the caption.
    r.left += Scaled(pane, kSplitterWidth);
    r.top += CaptionHeight(pane);
    // On a window shorter than the caption the rectangle is left empty instead of inverted.
    if (r.top > r.bottom) r.top = r.bottom;
    return r;
}

void StopSound(PreviewPane* pane) {
    // Every selection change comes here; the system's sound is asked only
    // when one of ours may be playing.
    if (!pane->playing) return;
    pane->playing = false;
    // A null sound stops any wave sound this process is playing.
    PlaySoundW(nullptr, nullptr, 0);
    if (pane->mciOpen) {
        // Closing the alias lets the next MP3 reuse both the alias and the temporary file.
        mciSendStringW((std::wstring(L"close ") + kMciAlias).c_str(), nullptr, 0, nullptr);
        pane->mciOpen = false;
    }
}

// The play and stop buttons sit over the top of the text control's area; ShowControls never shows
// the text and the buttons together.
void LayoutChildren(PreviewPane* pane) {
    RECT client = {};
    GetClientRect(pane->window, &client);
    int left = Scaled(pane, kSplitterWidth);
    int gap = Scaled(pane, 4);
    int captionHeight = CaptionHeight(pane);
    int width = std::max<int>(0, client.right - left - gap);
    // The caption starts one gap down, so its height loses that gap to end where the content
    // begins.
    MoveWindow(pane->caption, left + gap, gap, std::max(0, width - gap), captionHeight - gap, TRUE);
    RECT content = ContentRect(pane);
    MoveWindow(pane->text, content.left, content.top, std::max<int>(0, content.right - content.left),
               std::max<int>(0, content.bottom - content.top), TRUE);
    int buttonWidth = Scaled(pane, kButtonWidth), buttonHeight = Scaled(pane, kButtonHeight);
    MoveWindow(pane->play, content.left + gap, content.top + gap, buttonWidth, buttonHeight, TRUE);
    MoveWindow(pane->stop, content.left + 2 * gap + buttonWidth, content.top + gap, buttonWidth,
               buttonHeight, TRUE);
    // The whole pane is repainted so the image is centred again in its new area and the splitter
    // is redrawn.
    InvalidateRect(pane->window, nullptr, TRUE);
}

// Which controls the kind of content on show needs.
void ShowControls(PreviewPane* pane, bool text, bool sound) {
    // SW_SHOWNA shows the controls without taking activation from the list.
    ShowWindow(pane->text, text ? SW_SHOWNA : SW_HIDE);
    ShowWindow(pane->play, sound ? SW_SHOWNA : SW_HIDE);
    ShowWindow(pane->stop, sound ? SW_SHOWNA : SW_HIDE);
}

void ShowMessage(PreviewPane* pane, const std::wstring& line) {
    StopSound(pane);  // a sound playing from memory must stop before its bytes go
    // Without a result, PaintImage draws nothing and play has no bytes.
    pane->shown.reset();
    SetWindowTextW(pane->text, L"");
    SetWindowTextW(pane->caption, line.c_str());
    ShowControls(pane, false, false);
    InvalidateRect(pane->window, nullptr, TRUE);
}

std::wstring NameLine(const ArchiveNode* node) { return NarrowToWide(node->name) + L"\r\n"; }

// A folder, or several rows: how many folders and files, and their bytes.
void ShowCounts(PreviewPane* pane, const std::vector<ArchiveNode*>& nodes) {
    uint64_t folders = 0, files = 0, bytes = 0;
    // An explicit stack walks whole subtrees; each selected folder counts itself as well, and a
    // file with NODE_NO_SIZE counts as a file but adds no bytes.
    std::vector<const ArchiveNode*> stack(nodes.begin(), nodes.end());
    while (!stack.empty()) {
        const ArchiveNode* node = stack.back();
        stack.pop_back();
        if (node->flags & NODE_FOLDER) {
            ++folders;
            // One folder holding files of 10 and 20 bytes gives 1 folder, 2 files and 30 bytes.
            for (const ArchiveNode* c = node->firstFolder; c; c = c->nextSibling) stack.push_back(c);
            for (const ArchiveNode* c = node->firstFile; c; c = c->nextSibling) stack.push_back(c);
        } else {
            ++files;
            if (!(node->flags & NODE_NO_SIZE)) bytes += node->size;
        }
    }
    // The name heads the line only when a single folder is selected.
    std::wstring line = nodes.size() == 1 ? NameLine(nodes[0]) : L"";
    line += Utf8ToWide(ExpandStatusText(0, folders, files, bytes).c_str());
    ShowMessage(pane, line);
}

std::wstring CannotShow(const std::wstring& reason) {
    return UiWide(kStrPreviewCannotShow) + L" " + reason;
}

void ShowResult(PreviewPane* pane, std::unique_ptr<PreviewResult> result, const ArchiveNode* node) {
    StopSound(pane);
    std::wstring line = NameLine(node);
    const MediaPreview& preview = result->preview;
    bool text = false, sound = false;
    // The caption is the name line followed by the outcome; text and sound pick the controls to
    // show.
    switch (result->outcome) {
        case PREVIEW_ARCHIVE_CHANGED:
            line += UiWide(kStrArchiveChanged);
            break;
        case PREVIEW_READ_FAILED:
            line += CannotShow(UiWide(ExtractErrorStringId(result->readError)));
            break;
        case PREVIEW_TOO_LARGE:
            line += UiWide(kStrPreviewTooLarge);
            break;
        case PREVIEW_SHOWN:
            if (preview.error != MEDIA_OK) {
                if (!preview.description.empty())
                    line += Utf8ToWide(preview.description.c_str()) + L"\r\n";
                line += CannotShow(Utf8ToWide(MediaPreviewErrorText(preview).c_str()));
                // A failed preview still shows its text when it brought some.
                text = !result->text.empty();
            } else if (preview.kind == MEDIA_KIND_TEXT) {
                line += UiWide(kStrPreviewText) + L" \u00b7 " + Utf8ToWide(result->encoding.c_str());
                if (preview.text.cut) line += L" " + UiWide(kStrPreviewTextCut);
                text = true;
            } else if (preview.kind == MEDIA_KIND_HEX) {
                line += UiWide(kStrPreviewBinary);
                text = true;
            } else {
                line += Utf8ToWide(preview.description.c_str());
                sound = preview.kind == MEDIA_KIND_SOUND;
            }
            break;
    }
    // Hex dumps, and any text a failed preview carries, use the fixed-pitch font when it exists.
    bool hex = preview.error != MEDIA_OK || preview.kind == MEDIA_KIND_HEX;
    SendMessageW(pane->text, WM_SETFONT,
                 reinterpret_cast<WPARAM>(hex && pane->hexFont ? pane->hexFont : FrameFont(pane)),
                 FALSE);
    SetWindowTextW(pane->text, text ? result->text.c_str() : L"");
    // Both fonts are set again each time, as a DPI change may have replaced the list's font.
    SendMessageW(pane->caption, WM_SETFONT, reinterpret_cast<WPARAM>(FrameFont(pane)), FALSE);
    SetWindowTextW(pane->caption, line.c_str());
    // The result is kept only after the controls are filled; it then feeds PaintImage and
    // PlaySoundShown.
    pane->shown = std::move(result);
    ShowControls(pane, text, sound);
    InvalidateRect(pane->window, nullptr, TRUE);
}

// The one file selected, or none.
ArchiveNode* SelectedFile(BrowserApp* app, std::vector<ArchiveNode*>* nodes) {
    *nodes = SelectedRowNodes(app->listing);
    // None for zero rows, several rows or a single folder.
    if (nodes->size() != 1 || ((*nodes)[0]->flags & NODE_FOLDER)) return nullptr;
    return (*nodes)[0];
}

// The delay after the last selection change is over: ask for what is selected now.
void Request(PreviewPane* pane) {
    BrowserApp* app = pane->app;
    std::vector<ArchiveNode*> nodes;
    // With no archive, nodes stays empty and the pane is blanked.
    ArchiveNode* file = HaveArchive(app) ? SelectedFile(app, &nodes) : nullptr;
    if (!file) {
        // Any job in flight is dropped; with nothing to wait for, the pane counts as settled.
        pane->worker->Cancel();
        pane->settled = true;
        if (nodes.empty())
            ShowMessage(pane, L"");
        else
            ShowCounts(pane, nodes);
        return;
    }
    PreviewJob job;
    job.generation = pane->generation;
    job.source = app->listing->source;
    // The node is copied by value with its links and type cleared, so the job carries no pointers
    // into the listing's tree.
    job.node = *file;
    job.node.parent = job.node.nextSibling = job.node.firstFolder = job.node.firstFile = nullptr;
    job.node.type = nullptr;
    // A node without a name is sent with an empty one.
    job.name = file->name ? file->name : "";
    // Texts are read as the archive's names are, unless those are ASCII.
    const NameCodePageChoice& names = app->listing->names;
    // ASCII names tell nothing of the archive's code page, so the system's is used.
    job.codePage = names.ascii ? SystemCodePage() : names.codePage;
    pane->worker->Submit(job);
}

void TakeResult(PreviewPane* pane) {
    std::unique_ptr<PreviewResult> result = pane->worker->Take();
    // A result from an older request is dropped and settled stays false.
    if (!result || result->generation != pane->generation) return;
    std::vector<ArchiveNode*> nodes;
    // The selection is read again; if it is no longer a single file, nothing is shown.
    ArchiveNode* file = SelectedFile(pane->app, &nodes);
    if (!file) return;
    pane->settled = true;
    ShowResult(pane, std::move(result), file);
}

void PlaySoundShown(PreviewPane* pane) {
    StopSound(pane);
    if (!pane->shown || pane->shown->sound.empty()) return;
    const MediaSound& sound = pane->shown->preview.sound;
    bool played = false;
    // Set before starting, so the failure path's StopSound cleans up the wave and the MCI side
    // alike.
    pane->playing = true;
    if (sound.kind == SOUND_WAV) {
        // SND_MEMORY plays the bytes in shown, which must stay alive; SND_ASYNC returns at once;
        // SND_NODEFAULT keeps failure silent here.
        played = PlaySoundW(reinterpret_cast<LPCWSTR>(pane->shown->sound.data()), nullptr,
                            SND_MEMORY | SND_ASYNC | SND_NODEFAULT) != FALSE;
    } else {
        // The media interface plays MP3 from a file only: one in the
        // browser's private temp folder, removed with it.
        std::string folder = TempFilesRoot();
        if (!folder.empty() && CreateFolderPath(folder + "\\Preview")) {
            // A fixed name, overwritten by CREATE_ALWAYS each time; StopSound above has already
            // closed the alias that held the previous file.
            std::wstring path = NarrowToWide((folder + "\\Preview\\sound.mp3").c_str());
            HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_TEMPORARY, nullptr);
            DWORD written = 0;
            // Success needs the handle, the write and every byte written.
            bool ok = file != INVALID_HANDLE_VALUE &&
                      WriteFile(file, pane->shown->sound.data(),
                                static_cast<DWORD>(pane->shown->sound.size()), &written, nullptr) &&
                      written == pane->shown->sound.size();
            if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
            // mpegvideo is the MCI device type that plays MP3 files.
            std::wstring open = L"open \"" + path + L"\" type mpegvideo alias " + kMciAlias;
            if (ok && mciSendStringW(open.c_str(), nullptr, 0, nullptr) == 0) {
                pane->mciOpen = true;
                // Playing counts only when both open and play succeed; if open fails, mciOpen
                // stays false.
                played = mciSendStringW((std::wstring(L"play ") + kMciAlias).c_str(), nullptr, 0,
                                        nullptr) == 0;
            }
        }
    }
    if (!played) {
        // Failure undoes playing and any open alias, beeps, and adds a line under the caption's
        // existing text.
        StopSound(pane);
        MessageBeep(MB_ICONWARNING);
        std::wstring line;
        int length = GetWindowTextLengthW(pane->caption);
        // One extra character for GetWindowTextW's terminator, trimmed after the copy.
        line.resize(length + 1);
        GetWindowTextW(pane->caption, &line[0], length + 1);
        line.resize(length);
        SetWindowTextW(pane->caption, (line + L"\r\n" + UiWide(kStrPreviewPlayFailed)).c_str());
    }
}

// The image, fitted into the content area with its aspect, at most 4 x its size.
void PaintImage(PreviewPane* pane, HDC dc) {
    const PreviewResult* result = pane->shown.get();
    if (!result || result->pixels.empty()) return;
    const MediaPreview& preview = result->preview;
    if (preview.kind != MEDIA_KIND_IMAGE || preview.error != MEDIA_OK) return;
    RECT area = ContentRect(pane);
    int gap = Scaled(pane, 4);
    InflateRect(&area, -gap, -gap);
    int areaWidth = area.right - area.left, areaHeight = area.bottom - area.top;
    if (areaWidth <= 0 || areaHeight <= 0) return;
    double w = preview.image.width, h = preview.image.height;
    // A 100 x 50 image in an 800 x 300 area gives min(8, 6, 4) = 4, so it is drawn at 400 x 200,
    // offset 200 across and 50 down.
    double scale = std::min({areaWidth / w, areaHeight / h, double(kMaxEnlargement)});
    // Each side is at least one pixel, so a very thin image still shows.
    int drawWidth = std::max(1, static_cast<int>(w * scale));
    int drawHeight = std::max(1, static_cast<int>(h * scale));
    int x = area.left + (areaWidth - drawWidth) / 2;
    int y = area.top + (areaHeight - drawHeight) / 2;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = static_cast<LONG>(preview.image.width);
    // A negative height makes the rows top-down, with the first row of pixels at the top.
    info.bmiHeader.biHeight = -static_cast<LONG>(preview.image.height);
    info.bmiHeader.biPlanes = 1;
    // 32-bit BI_RGB: the pixels must hold width * height * 4 bytes.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // Shrinking averages the pixels; enlarging keeps them sharp.
    SetStretchBltMode(dc, scale < 1 ? HALFTONE : COLORONCOLOR);
    // HALFTONE stretching needs the brush origin set after the mode changes.
    SetBrushOrgEx(dc, 0, 0, nullptr);
    StretchDIBits(dc, x, y, drawWidth, drawHeight, 0, 0, preview.image.width,
                  preview.image.height, result->pixels.data(), &info, DIB_RGB_COLORS, SRCCOPY);
}

LRESULT OnCreate(HWND window, LPARAM lParam) {
    const CREATESTRUCTW* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    // Stored before anything else so later messages find the pane; a -1 return destroys the window
    // and OnNcDestroy frees it.
    PreviewPane* pane = new PreviewPane;
    pane->app = static_cast<BrowserApp*>(create->lpCreateParams);
    pane->window = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pane));
    HINSTANCE instance = create->hInstance;
    // 9 points at the pane's DPI; at 96 DPI, -MulDiv(9, 96, 72) = -12, a character height of 12
    // pixels.
    pane->hexFont = CreateFontW(-MulDiv(9, static_cast<int>(pane->app->dpi), 72), 0, 0, 0,
                                FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN,
                                L"Courier New");
    // Children start at zero size until WM_SIZE lays them out; only the caption is visible from
    // the start.
    auto child = [&](const wchar_t* cls, DWORD style, int id, const wchar_t* text) {
        HWND control = CreateWindowExW(0, cls, text, WS_CHILD | style, 0, 0, 0, 0, window,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance,
                                       nullptr);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(FrameFont(pane)), FALSE);
        return control;
    };
    pane->caption = child(L"STATIC", WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_EDITCONTROL,
                          kPreviewCaptionId, L"");
    pane->text = child(L"EDIT",
                       WS_BORDER | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY |
                           ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_NOHIDESEL,
                       kPreviewTextId, L"");
    // The text is at most 1 MiB of characters; the edit control's own limit
    // is far lower.
    SendMessageW(pane->text, EM_SETLIMITTEXT, 0x7FFFFFFE, 0);
    pane->play = child(L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, kPreviewPlayId,
                       UiWide(kStrPreviewPlay).c_str());
    pane->stop = child(L"BUTTON", WS_TABSTOP | BS_PUSHBUTTON, kPreviewStopId,
                       UiWide(kStrPreviewStop).c_str());
    // Creation fails if any child is missing.
    if (!pane->caption || !pane->text || !pane->play || !pane->stop) return -1;
    try {
        // A worker that throws while starting turns into a failed creation instead of an escaping
        // exception.
        pane->worker.reset(new PreviewWorker(window, kResultMessage));
    } catch (...) {
        return -1;
    }
    return 0;
}

LRESULT OnNcDestroy(HWND window) {
    PreviewPane* pane = PaneOf(window);
    if (pane) {
        StopSound(pane);
        // The app's handle is cleared only while it still names this window.
        if (pane->app && pane->app->previewPane == window) pane->app->previewPane = nullptr;
        if (pane->hexFont) DeleteObject(pane->hexFont);
        delete pane;  // joins the worker
        // Cleared so messages after this one find no pane.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    }
    return 0;
}

// The background, the splitter and the image; the controls paint themselves.
void Paint(HWND window, HDC dc) {
    RECT client = {};
    GetClientRect(window, &client);
    // The whole client area is filled here, as WM_ERASEBKGND erases nothing.
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    PreviewPane* pane = PaneOf(window);
    if (pane) {
        RECT splitter = client;
        // The splitter is the leftmost strip, in the button face colour.
        splitter.right = splitter.left + Scaled(pane, kSplitterWidth);
        FillRect(dc, &splitter, GetSysColorBrush(COLOR_BTNFACE));
        PaintImage(pane, dc);
    }
}

LRESULT OnPaint(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    Paint(window, dc);
    EndPaint(window, &paint);
    return 0;
}

bool OnSplitter(PreviewPane* pane, int x) { return x < Scaled(pane, kSplitterWidth); }

// The splitter moved: the pane's width follows the mouse, within limits
// that leave both sides usable.
void Drag(PreviewPane* pane, LPARAM position) {
    BrowserApp* app = pane->app;
    // Signed shorts, as a captured mouse can report positions left of or above the window.
    POINT cursor = {static_cast<short>(LOWORD(position)), static_cast<short>(HIWORD(position))};
    MapWindowPoints(pane->window, app->mainWindow, &cursor, 1);
    RECT client = {};
    GetClientRect(app->mainWindow, &client);
    // The pane's left edge goes to the cursor less the grab offset: a client 1000 wide, cursor at
    // 600 and grabX 2 give width 402.
    int width = client.right - (cursor.x - pane->grabX);
    int most = client.right - Scaled(pane, kMinimumList);
    width = std::min(width, most);
    // The pane's minimum is applied last, so on a very narrow window it wins over the list's
    // minimum.
    width = std::max(width, Scaled(pane, kMinimumWidth));
    // Stored at 96 DPI so the width survives DPI changes; LayoutPreviewPane scales it back.
    app->previewWidth = UnscaleForDpi(width, app->dpi);
    // A WM_SIZE at the main window's current size makes it lay out again with the new width.
    SendMessageW(app->mainWindow, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
}

LRESULT CALLBACK PaneProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    PreviewPane* pane = PaneOf(window);
    switch (message) {
        case WM_CREATE:
            return OnCreate(window, lParam);
        case WM_NCDESTROY:
            return OnNcDestroy(window);
        case WM_SIZE:
            if (pane) LayoutChildren(pane);
            return 0;
        case WM_ERASEBKGND:
            return 1;  // painted whole in WM_PAINT
        case WM_PAINT:
            return OnPaint(window);
        case WM_PRINTCLIENT:
            Paint(window, reinterpret_cast<HDC>(wParam));
            return 0;
        case WM_TIMER:
            if (pane && wParam == kDelayTimer) {
                // The timer is one-shot: it is killed at its first tick, before the request.
                KillTimer(window, kDelayTimer);
                Request(pane);
            }
            return 0;
        case kResultMessage:
            if (pane) TakeResult(pane);
            return 0;
        case WM_COMMAND:
            if (pane && LOWORD(wParam) == kPreviewPlayId) PlaySoundShown(pane);
            if (pane && LOWORD(wParam) == kPreviewStopId) StopSound(pane);
            return 0;
        case WM_CTLCOLORSTATIC:
            // The caption and the read-only text on the window's colour.
            SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOW));
            SetTextColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOWTEXT));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
        case WM_SETCURSOR:
            // Only in the client area; elsewhere the default handling picks the cursor.
            if (pane && LOWORD(lParam) == HTCLIENT) {
                POINT p = {};
                GetCursorPos(&p);
                ScreenToClient(window, &p);
                if (OnSplitter(pane, p.x)) {
                    SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_SIZEWE)));
                    return TRUE;
                }
            }
            break;
        case WM_LBUTTONDOWN:
            // A press on the splitter starts a drag; the capture keeps moves arriving while the
            // mouse is outside the pane.
            if (pane && OnSplitter(pane, static_cast<short>(LOWORD(lParam)))) {
                pane->dragging = true;
                pane->grabX = static_cast<short>(LOWORD(lParam));
                SetCapture(window);
            }
            return 0;
        case WM_MOUSEMOVE:
            if (pane && pane->dragging) Drag(pane, lParam);
            return 0;
        case WM_LBUTTONUP:
            // Releasing capture sends WM_CAPTURECHANGED, the one place dragging ends, also when
            // capture is lost in other ways.
            if (pane && pane->dragging) ReleaseCapture();
            return 0;
        case WM_CAPTURECHANGED:
            if (pane) pane->dragging = false;
            return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void UpdateMenuCheck(BrowserApp* app) {
    HMENU menu = GetMenu(app->mainWindow);
    if (menu)
        CheckMenuItem(menu, IDM_PREVIEW_PANE,
                      MF_BYCOMMAND | (app->previewShown ? MF_CHECKED : MF_UNCHECKED));
}

void Relayout(BrowserApp* app) {
    RECT client = {};
    GetClientRect(app->mainWindow, &client);
    LayoutFrame(app, client.right, client.bottom);
}

}  // namespace

// The app is passed as the creation parameter, which OnCreate reads into the pane.
bool CreatePreviewPane(BrowserApp* app, HWND mainWindow) {
    WNDCLASSEXW paneClass = {};
    paneClass.cbSize = sizeof paneClass;
    paneClass.style = CS_HREDRAW | CS_VREDRAW;
    paneClass.lpfnWndProc = PaneProc;
    paneClass.hInstance = g_instance;
    paneClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    paneClass.lpszClassName = kPaneClass;
    if (!RegisterClassExW(&paneClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    // The pane starts visible only when the stored state says it is shown.
    app->previewPane = CreateWindowExW(
        0, kPaneClass, L"", WS_CHILD | WS_CLIPCHILDREN | (app->previewShown ? WS_VISIBLE : 0), 0,
        0, 0, 0, mainWindow, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_PREVIEW_PANE)),
        g_instance, app);
    if (!app->previewPane) return false;
    UpdateMenuCheck(app);
    return true;
}

// Returns the width left for the list: 800 wide with previewWidth 300 at 96 DPI puts the pane at
// 500 and returns 500.
int LayoutPreviewPane(BrowserApp* app, int width, int top, int height) {
    if (!app->previewPane || !app->previewShown) return width;
    int paneWidth = ScaleForDpi(app->previewWidth, app->dpi);
    // A narrow window keeps some of the list; the pane gives way first.
    paneWidth = std::min(paneWidth, width - ScaleForDpi(kMinimumList, app->dpi));
    // At 100 wide the pane would get 100 - 120 = -20, so it gets 0 and the list keeps everything.
    paneWidth = std::max(paneWidth, 0);
    SetWindowPos(app->previewPane, nullptr, width - paneWidth, top, paneWidth, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    return width - paneWidth;
}

void ShowPreviewPane(BrowserApp* app, bool shown) {
    app->previewShown = shown;
    UpdateMenuCheck(app);
    PreviewPane* pane = PaneOf(app->previewPane);
    if (!pane) return;
    // Hiding stops the sound, cancels work, makes any late result stale and drops a pending
    // request.
    if (!shown) {
        StopSound(pane);
        pane->worker->Cancel();
        ++pane->generation;
        KillTimer(app->previewPane, kDelayTimer);
    }
    ShowWindow(app->previewPane, shown ? SW_SHOWNA : SW_HIDE);
    Relayout(app);
    // On showing, the current selection is previewed after the usual delay.
    if (shown) PreviewSelectionChanged(app);
}

void PreviewSelectionChanged(BrowserApp* app) {
    PreviewPane* pane = PaneOf(app->previewPane);
    if (!pane) return;
    // The sound stops on every selection change, even while the pane is hidden.
    StopSound(pane);
    if (!app->previewShown) return;
    ++pane->generation;
    pane->settled = false;
    // The delay restarts, so a quick run of changes yields one request.
    SetTimer(app->previewPane, kDelayTimer, kPreviewDelayMs, nullptr);
}

void PreviewArchiveClosing(BrowserApp* app) {
    PreviewPane* pane = PaneOf(app->previewPane);
    if (!pane) return;
    StopSound(pane);
    pane->worker->Cancel();
    // Results read from the closing archive become stale and the pane is blanked.
    ++pane->generation;
    ShowMessage(pane, L"");
}

std::wstring PreviewCaption(BrowserApp* app) {
    PreviewPane* pane = PaneOf(app->previewPane);
    if (!pane) return std::wstring();
    int length = GetWindowTextLengthW(pane->caption);
    // One extra character for the terminator, trimmed before returning.
    std::wstring text(length + 1, L'\0');
    GetWindowTextW(pane->caption, &text[0], length + 1);
    text.resize(length);
    return text;
}

bool PreviewSettled(BrowserApp* app) {
    PreviewPane* pane = PaneOf(app->previewPane);
    // False when there is no pane.
    return pane && pane->settled;
}
