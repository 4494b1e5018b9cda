// SPDX-License-Identifier: GPL-2.0-or-later
// The progress window of a running job.
#include "browser/work/ProgressWindow.h"

#include <commctrl.h>
#include <shobjidl.h>

#include <chrono>
#include <new>
#include <string>

#include "browser/base/Module.h"
#include "browser/base/Texts.h"
#include "browser/base/WideText.h"
#include "browser/base/WindowHelpers.h"
#include "browser/res/resource.h"
#include "browser/work/Job.h"
#include "view/ProgressMeter.h"

namespace {

// The timer that makes the window read the job's counts again; every 150 milliseconds gives six or
// seven refreshes a second.
constexpr UINT_PTR kRefreshTimer = 1;
constexpr UINT kRefreshMilliseconds = 150;

// The window's state, owned by the window (DWLP_USER) and freed with it.
struct ProgressState {
    // The window whose taskbar button shows the bar; it may be none, and then every taskbar call
    // is skipped.
    HWND owner;
    int titleId;
    // Already resolved at opening: 0 became kStrProgressFiles.
    int itemsId;
    JobProgress* progress;
    // The running job's flag; the window only ever raises it, and the job's thread reads it.
    std::atomic<bool>* stop;
    ProgressMeter meter;
    // False until the first Refresh; after that the meter is started again whenever the totals
    // change.
    bool meterStarted;
    ITaskbarList3* taskbar;  // none where the system has no taskbar progress
};

// Only differences between two readings matter, since the steady clock's epoch is arbitrary.
double Seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A control holding 511 characters or more is read back cut short, so its text never compares
// equal and is set every time; an empty control reads back 0 and is set again too.
void SetText(HWND window, int id, const std::string& text) {
    std::wstring wide = Utf8ToWide(text.c_str());
    wchar_t old[512];
    // Unchanged texts are not set again: no flicker several times a second.
    if (GetDlgItemTextW(window, id, old, 512) && wide == old) return;
    SetDlgItemTextW(window, id, wide.c_str());
}

// The caller owns the returned reference, which WM_NCDESTROY or a failed creation releases; a
// failed HrInit releases it here and gives none.
ITaskbarList3* OpenTaskbar() {
    ITaskbarList3* taskbar = nullptr;
    if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                reinterpret_cast<void**>(&taskbar))))
        return nullptr;
    if (FAILED(taskbar->HrInit())) {
        taskbar->Release();
        return nullptr;
    }
    return taskbar;
}

// A first refresh that runs before the job has set its totals sees 0 and 0; once the totals arrive
// the meter starts over, so speed and time left are measured from then.
void Refresh(HWND window, ProgressState* state) {
    JobProgress* progress = state->progress;
    uint64_t totalItems = progress->totalItems.load(), totalBytes = progress->totalBytes.load();
    double now = Seconds();
    // The totals are known once the job has looked at its work; the clock
    // starts then.
    if (!state->meterStarted || state->meter.totalItems != totalItems ||
        state->meter.totalBytes != totalBytes) {
        ProgressMeterInit(&state->meter, totalItems, totalBytes, now);
        state->meterStarted = true;
    }
    ProgressMeterUpdate(&state->meter, progress->doneItems.load(), progress->doneBytes.load(), now);
    ProgressFigures figures = ProgressMeterFigures(&state->meter);
    bool stopping = state->stop->load();
    SetText(window, IDC_PROGRESS_FILE,
            stopping ? std::string(UiString(kStrProgressCancelling)) : progress->Current());
    // The bar's range is 0 to 1000, as set in WM_INITDIALOG, so the permille goes in unchanged.
    SendDlgItemMessageW(window, IDC_PROGRESS_BAR, PBM_SETPOS, figures.permille, 0);
    SetText(window, IDC_PROGRESS_FILES, ProgressItemsText(UiString(state->itemsId), &state->meter));
    SetText(window, IDC_PROGRESS_BYTES,
            ProgressBytesText(UiString(kStrProgressBytes), &state->meter));
    const char* unknown = UiString(kStrProgressEstimating);
    SetText(window, IDC_PROGRESS_SPEED,
            ProgressSpeedText(UiString(kStrProgressSpeed), unknown, figures));
    SetText(window, IDC_PROGRESS_LEFT,
            ProgressTimeLeftText(UiString(kStrProgressTimeLeft), unknown, figures));
    if (state->taskbar && state->owner) {
        state->taskbar->SetProgressState(state->owner, stopping ? TBPF_PAUSED : TBPF_NORMAL);
        state->taskbar->SetProgressValue(state->owner, figures.permille, 1000);
    }
}

// Disabling the button makes a second Cancel do nothing; the window stays up until RunJob closes
// it, after the job's thread has ended.
void Cancel(HWND window, ProgressState* state) {
    state->stop->store(true);
    EnableWindow(GetDlgItem(window, IDCANCEL), FALSE);
    Refresh(window, state);
}

INT_PTR CALLBACK ProgressProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // No state is attached before WM_INITDIALOG or after WM_NCDESTROY, so every handler below
    // checks it.
    ProgressState* state = reinterpret_cast<ProgressState*>(GetWindowLongPtrW(window, DWLP_USER));
    switch (message) {
        case WM_INITDIALOG: {
            state = reinterpret_cast<ProgressState*>(lParam);
            SetWindowLongPtrW(window, DWLP_USER, lParam);
            SetWindowTextW(window, UiText(state->titleId));
            SetDlgItemTextW(window, IDCANCEL, UiText(kStrProgressCancel));
            SendDlgItemMessageW(window, IDC_PROGRESS_BAR, PBM_SETRANGE32, 0, 1000);
            if (state->owner) CentreOver(state->owner, window);
            Refresh(window, state);
            SetTimer(window, kRefreshTimer, kRefreshMilliseconds, nullptr);
            return TRUE;
        }
        case WM_TIMER:
            if (state && wParam == kRefreshTimer) Refresh(window, state);
            return TRUE;
        case WM_COMMAND:
            // Cancel, Esc (IsDialogMessage makes it IDCANCEL) and the close box.
            if (state && LOWORD(wParam) == IDCANCEL) Cancel(window, state);
            return TRUE;
        // The close box only cancels; the window goes when RunJob calls ProgressWindowClose.
        case WM_CLOSE:
            if (state) Cancel(window, state);
            return TRUE;
        // This is the window's last message: the taskbar button loses its bar, and the state is
        // freed and detached, so no later message reaches freed memory.
        case WM_NCDESTROY:
            if (state) {
                KillTimer(window, kRefreshTimer);
                if (state->taskbar) {
                    if (state->owner)
                        state->taskbar->SetProgressState(state->owner, TBPF_NOPROGRESS);
                    state->taskbar->Release();
                }
                delete state;
                SetWindowLongPtrW(window, DWLP_USER, 0);
            }
            return FALSE;
    }
    return FALSE;
}

}  // namespace

HWND ProgressWindowOpen(HWND owner, const JobWindow& window, JobProgress* progress,
                        std::atomic<bool>* stop) {
    // Value-initialised, so meterStarted starts out false.
    ProgressState* state = new (std::nothrow) ProgressState{};
    if (!state) return nullptr;
    state->owner = owner;
    state->titleId = window.titleId;
    state->itemsId = window.itemsId ? window.itemsId : kStrProgressFiles;
    state->progress = progress;
    state->stop = stop;
    state->taskbar = OpenTaskbar();
    // A modeless dialog: its messages pass through RunJob's loop, where IsDialogMessageW handles
    // Tab and Esc.
    HWND dialog = CreateDialogParamW(g_instance, MAKEINTRESOURCEW(IDD_JOB_PROGRESS), owner,
                                     ProgressProc, reinterpret_cast<LPARAM>(state));
    // With no window, the state and the taskbar reference are released here.
    if (!dialog) {
        if (state->taskbar) state->taskbar->Release();
        delete state;
        return nullptr;
    }
    ShowWindow(dialog, SW_SHOW);
    return dialog;
}

// Does nothing once the state has been detached.
void ProgressWindowRefresh(HWND window) {
    ProgressState* state = reinterpret_cast<ProgressState*>(GetWindowLongPtrW(window, DWLP_USER));
    if (state) Refresh(window, state);
}

// Destroying the window sends WM_NCDESTROY, which frees the state; a missing window is allowed.
void ProgressWindowClose(HWND window) {
    if (window) DestroyWindow(window);
}
