// SPDX-License-Identifier: GPL-2.0-or-later
// The preview pane "Varkel4Preview": its window procedure, its creation and
// end, and the requests to its worker thread as the selection changes.
#include "browser/list/FolderView.h"
#include "browser/preview/PaneState_win.h"
#include "platform/CodePage.h"

namespace {

// Registered once; CreatePreviewPane accepts a class that already exists.
constexpr wchar_t kPaneClass[] = L"Varkel4Preview";
// The worker is built with this window and this message, and the pane collects the finished result
// when the message arrives.
constexpr UINT kResultMessage = WM_APP + 1;
// This is the one delay timer. Calling SetTimer again with the same id restarts it, so a quick run
// of selection changes ends in a single request.
constexpr UINT_PTR kDelayTimer = 1;

// The one file selected, or none.
ArchiveNode* SelectedFile(BrowserApp* app, std::vector<ArchiveNode*>* nodes) {
    *nodes = SelectedRowNodes(app->listing);
    // `nodes` is filled even when no single file is selected, so the caller can show counts. For
    // example, one selected folder returns null with one node.
    if (nodes->size() != 1 || ((*nodes)[0]->flags & NODE_FOLDER)) return nullptr;
    return (*nodes)[0];
}

// The delay after the last selection change is over: ask for what is selected now.
void Request(PreviewPane* pane) {
    BrowserApp* app = pane->app;
    std::vector<ArchiveNode*> nodes;
    // Without an archive, `nodes` stays empty and the pane is cleared.
    ArchiveNode* file = HaveArchive(app) ? SelectedFile(app, &nodes) : nullptr;
    if (!file) {
        // Cancelling stops an older job from being shown. The pane counts as settled because the
        // message or counts already match the selection.
        pane->worker->Cancel();
        pane->settled = true;
        if (nodes.empty())
            PaneShowMessage(pane, L"");
        else
            PaneShowCounts(pane, nodes);
        return;
    }
    PreviewJob job;
    // The generation tags the result; TakeResult drops any result whose generation a later change
    // has already moved past.
    job.generation = pane->generation;
    job.source = app->listing->source;
    job.node = *file;
    // The job holds a copy of the node with its tree links and type cleared, so the copy reaches
    // no other node.
    job.node.parent = job.node.nextSibling = job.node.firstFolder = job.node.firstFile = nullptr;
    job.node.type = nullptr;
    // A null name becomes an empty string.
    job.name = file->name ? file->name : "";
    // Texts are read as the archive's names are, unless those are ASCII.
    const NameCodePageChoice& names = app->listing->names;
    job.codePage = names.ascii ? SystemCodePage() : names.codePage;
    pane->worker->Submit(job);
}

void TakeResult(PreviewPane* pane) {
    std::unique_ptr<PreviewResult> result = pane->worker->Take();
    // A stale or missing result is dropped, and the pane stays unsettled until the newer request
    // is answered.
    if (!result || result->generation != pane->generation) return;
    std::vector<ArchiveNode*> nodes;
    // If the selection is no longer a single file, the pane is left unsettled; otherwise the
    // result is labelled with the file selected now.
    ArchiveNode* file = SelectedFile(pane->app, &nodes);
    if (!file) return;
    pane->settled = true;
    PaneShowResult(pane, std::move(result), file);
}

LRESULT OnCreate(HWND window, LPARAM lParam) {
    const CREATESTRUCTW* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    // The window owns the pane through GWLP_USERDATA, and OnNcDestroy frees it. It is stored
    // before the children are made, so messages that arrive meanwhile already find it.
    PreviewPane* pane = new PreviewPane;
    pane->app = static_cast<BrowserApp*>(create->lpCreateParams);
    pane->window = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(pane));
    HINSTANCE instance = create->hInstance;
    // A 9-point fixed-pitch font sized for the app's DPI when the pane is made.
    pane->hexFont =
        CreateFontW(-MulDiv(9, static_cast<int>(pane->app->dpi), 72), 0, 0, 0, FW_NORMAL, FALSE,
                    FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                    DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, L"Courier New");
    // Children start at zero size and are placed by PaneLayoutChildren on WM_SIZE. Only those
    // created with WS_VISIBLE show at first.
    auto child = [&](const wchar_t* cls, DWORD style, int id, const wchar_t* text) {
        HWND control =
            CreateWindowExW(0, cls, text, WS_CHILD | style, 0, 0, 0, 0, window,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(PaneFrameFont(pane)), FALSE);
        return control;
    };
    // The caption is the only child shown at first; ShowControls shows the text box and the
    // buttons when content needs them.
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
    // Returning -1 makes the window's creation fail; the window is destroyed, so OnNcDestroy frees
    // the pane and the font.
    if (!pane->caption || !pane->text || !pane->play || !pane->stop) return -1;
    // An exception from the worker's constructor is caught here so it never leaves the window
    // procedure.
    try {
        pane->worker.reset(new PreviewWorker(window, kResultMessage));
    } catch (...) {
        return -1;
    }
    return 0;
}

LRESULT OnNcDestroy(HWND window) {
    PreviewPane* pane = PaneOf(window);
    if (pane) {
        PaneStopSound(pane);
        // The app's handle is cleared only while it still names this window, so later
        // PaneOf(app->previewPane) calls find no pane.
        if (pane->app && pane->app->previewPane == window) pane->app->previewPane = nullptr;
        if (pane->hexFont) DeleteObject(pane->hexFont);
        delete pane;  // joins the worker
        // Zeroing the slot after the delete makes any later message see a null pane.
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    }
    return 0;
}

LRESULT OnPaint(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    PanePaint(window, dc);
    EndPaint(window, &paint);
    return 0;
}

LRESULT CALLBACK PaneProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // `pane` is null during WM_CREATE until OnCreate stores it, and after WM_NCDESTROY; that is
    // why every handler checks it.
    PreviewPane* pane = PaneOf(window);
    switch (message) {
        case WM_CREATE:
            return OnCreate(window, lParam);
        case WM_NCDESTROY:
            return OnNcDestroy(window);
        case WM_SIZE:
            if (pane) PaneLayoutChildren(pane);
            return 0;
        case WM_ERASEBKGND:
            // Reporting the background as erased avoids a second fill before PanePaint, which
            // covers the whole client area.
            return 1;  // painted whole in WM_PAINT
        case WM_PAINT:
            return OnPaint(window);
        case WM_PRINTCLIENT:
            // Draws the same content into the DC supplied with the message.
            PanePaint(window, reinterpret_cast<HDC>(wParam));
            return 0;
        case WM_TIMER:
            // The timer fires once: it is killed before the request.
            if (pane && wParam == kDelayTimer) {
                KillTimer(window, kDelayTimer);
                Request(pane);
            }
            return 0;
        case kResultMessage:
            if (pane) TakeResult(pane);
            return 0;
        case WM_COMMAND:
            // These ids are the ones the buttons were given in OnCreate.
            if (pane && LOWORD(wParam) == kPreviewPlayId) PanePlaySound(pane);
            if (pane && LOWORD(wParam) == kPreviewStopId) PaneStopSound(pane);
            return 0;
        // Both the static caption and the read-only edit box ask for their colours through this
        // message.
        case WM_CTLCOLORSTATIC:
            // The caption and the read-only text on the window's colour.
            SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOW));
            SetTextColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_WINDOWTEXT));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
        case WM_SETCURSOR:
            if (pane && LOWORD(lParam) == HTCLIENT) {
                POINT p = {};
                GetCursorPos(&p);
                ScreenToClient(window, &p);
                // Over the splitter the cursor becomes the east-west sizing arrow. Elsewhere
                // DefWindowProc uses the class's arrow.
                if (PaneOnSplitter(pane, p.x)) {
                    SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_SIZEWE)));
                    return TRUE;
                }
            }
            break;
        case WM_LBUTTONDOWN:
            // Casting to short keeps negative coordinates negative.
            if (pane && PaneOnSplitter(pane, static_cast<short>(LOWORD(lParam)))) {
                pane->dragging = true;
                // PaneDrag subtracts grabX, so the pane's edge keeps the same distance from the
                // cursor as at the press.
                pane->grabX = static_cast<short>(LOWORD(lParam));
                SetCapture(window);
            }
            return 0;
        case WM_MOUSEMOVE:
            if (pane && pane->dragging) PaneDrag(pane, lParam);
            return 0;
        case WM_LBUTTONUP:
            // Releasing capture sends WM_CAPTURECHANGED, which ends the drag. The same happens
            // when something else takes capture.
            if (pane && pane->dragging) ReleaseCapture();
            return 0;
        case WM_CAPTURECHANGED:
            if (pane) pane->dragging = false;
            return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

// A null window gives no pane; so does any window whose slot is zero.
PreviewPane* PaneOf(HWND window) {
    return window ? reinterpret_cast<PreviewPane*>(GetWindowLongPtrW(window, GWLP_USERDATA))
                  : nullptr;
}

bool CreatePreviewPane(BrowserApp* app, HWND mainWindow) {
    WNDCLASSEXW paneClass = {};
    paneClass.cbSize = sizeof paneClass;
    paneClass.style = CS_HREDRAW | CS_VREDRAW;
    paneClass.lpfnWndProc = PaneProc;
    paneClass.hInstance = g_instance;
    paneClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    paneClass.lpszClassName = kPaneClass;
    // A second registration fails with ERROR_CLASS_ALREADY_EXISTS, which is accepted so the pane
    // can be created again.
    if (!RegisterClassExW(&paneClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    // The app goes in as the creation parameter, which OnCreate reads back.
    app->previewPane = CreateWindowExW(
        0, kPaneClass, L"", WS_CHILD | WS_CLIPCHILDREN | (app->previewShown ? WS_VISIBLE : 0), 0, 0,
        0, 0, mainWindow, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_PREVIEW_PANE)),
        g_instance, app);
    if (!app->previewPane) return false;
    PaneUpdateMenuCheck(app);
    return true;
}

void ShowPreviewPane(BrowserApp* app, bool shown) {
    app->previewShown = shown;
    PaneUpdateMenuCheck(app);
    PreviewPane* pane = PaneOf(app->previewPane);
    if (!pane) return;
    // When hidden, the pane stops its sound, cancels the job and bumps the generation so a result
    // already on its way is dropped. It also kills any pending delay.
    if (!shown) {
        PaneStopSound(pane);
        pane->worker->Cancel();
        ++pane->generation;
        KillTimer(app->previewPane, kDelayTimer);
    }
    ShowWindow(app->previewPane, shown ? SW_SHOWNA : SW_HIDE);
    PaneRelayout(app);
    // Showing the pane starts a request for the current selection through the usual delay.
    if (shown) PreviewSelectionChanged(app);
}

void PreviewSelectionChanged(BrowserApp* app) {
    PreviewPane* pane = PaneOf(app->previewPane);
    if (!pane) return;
    // A sound stops on any selection change, even while the pane is hidden.
    PaneStopSound(pane);
    if (!app->previewShown) return;
    // Each change bumps the generation and marks the pane unsettled until the delayed request is
    // answered.
    ++pane->generation;
    pane->settled = false;
    SetTimer(app->previewPane, kDelayTimer, kPreviewDelayMs, nullptr);
}

void PreviewArchiveClosing(BrowserApp* app) {
    PreviewPane* pane = PaneOf(app->previewPane);
    if (!pane) return;
    PaneStopSound(pane);
    pane->worker->Cancel();
    // The bump drops any result from the archive being closed that arrives later.
    ++pane->generation;
    PaneShowMessage(pane, L"");
}

std::wstring PreviewCaption(BrowserApp* app) {
    PreviewPane* pane = PaneOf(app->previewPane);
    if (!pane) return std::wstring();
    int length = GetWindowTextLengthW(pane->caption);
    // The buffer has one extra slot for the terminator that GetWindowTextW writes, and is then
    // trimmed to the real length.
    std::wstring text(length + 1, L'\0');
    GetWindowTextW(pane->caption, &text[0], length + 1);
    text.resize(length);
    return text;
}

bool PreviewSettled(BrowserApp* app) {
    PreviewPane* pane = PaneOf(app->previewPane);
    // With no pane, this reports false.
    return pane && pane->settled;
}
