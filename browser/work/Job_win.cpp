// SPDX-License-Identifier: GPL-2.0-or-later
// The job runner: the job's thread, and the window thread's message loop
// while it runs.
#include "browser/work/Job.h"

#include "browser/work/ProgressWindow.h"

namespace {

// The one job that runs, if any (jobs do not nest: the main window is
// disabled while one runs).
struct RunningJob {
    Job* job;
    JobProgress progress;
    std::atomic<bool> stop{false};
    HWND owner;
    HWND window;  // the progress window once shown
    bool closeOwner;
    std::vector<MSG> held;  // posted again at the end
};

RunningJob* s_running = nullptr;

DWORD WINAPI JobThread(void* parameter) {
    RunningJob* running = static_cast<RunningJob*>(parameter);
    running->job->Run(running->stop, &running->progress);
    return 0;
}

// Hands one message on as the main loop would, the progress window's keys
// (Tab, Esc) through its dialog manager.
void Dispatch(RunningJob* running, MSG* message) {
    if (running->window && IsDialogMessageW(running->window, message)) return;
    TranslateMessage(message);
    DispatchMessageW(message);
}

}  // namespace

JobEnd RunJob(HWND owner, Job* job, const JobWindow& window) {
    if (s_running) return JOB_NOT_STARTED;
    RunningJob running;
    running.job = job;
    running.owner = owner;
    running.window = nullptr;
    running.closeOwner = false;
    HANDLE thread = CreateThread(nullptr, 0, JobThread, &running, 0, nullptr);
    if (!thread) return JOB_NOT_STARTED;
    s_running = &running;

    // As under a modal dialog: the owner answers and repaints, but takes no
    // input, so no command starts in the middle of the run.
    bool ownerWasEnabled = owner && !EnableWindow(owner, FALSE);
    DWORD started = GetTickCount();
    bool windowTried = false;
    bool quit = false;
    int quitCode = 0;
    for (;;) {
        DWORD wait = INFINITE;
        if (!windowTried) {
            DWORD elapsed = GetTickCount() - started;
            wait = elapsed >= window.showAfter ? 0 : window.showAfter - elapsed;
        }
        DWORD woke = MsgWaitForMultipleObjects(1, &thread, FALSE, wait, QS_ALLINPUT);
        if (woke == WAIT_OBJECT_0) break;
        if (!windowTried && GetTickCount() - started >= window.showAfter) {
            // A window that cannot be made leaves the job running unseen.
            windowTried = true;
            running.window = ProgressWindowOpen(owner, window, &running.progress, &running.stop);
        }
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                quit = true;
                quitCode = static_cast<int>(message.wParam);
                running.stop = true;
                continue;
            }
            Dispatch(&running, &message);
        }
    }
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);

    if (ownerWasEnabled) EnableWindow(owner, TRUE);
    // The owner becomes active again before the progress window goes, so the
    // activation does not pass to another program.
    if (running.window) {
        if (GetActiveWindow() == running.window && owner) SetActiveWindow(owner);
        ProgressWindowClose(running.window);
    }
    s_running = nullptr;
    for (const MSG& message : running.held)
        PostMessageW(message.hwnd, message.message, message.wParam, message.lParam);
    if (quit) PostQuitMessage(quitCode);
    if (running.closeOwner && owner) {
        PostMessageW(owner, WM_CLOSE, 0, 0);
        return JOB_CLOSING;
    }
    return running.stop ? JOB_CANCELLED : JOB_DONE;
}

bool JobRunning() { return s_running != nullptr; }

bool CancelRunningJob() {
    if (!s_running) return false;
    s_running->stop = true;
    if (s_running->window) ProgressWindowRefresh(s_running->window);
    return true;
}

bool CloseAfterRunningJob() {
    if (!s_running) return false;
    s_running->closeOwner = true;
    return CancelRunningJob();
}

bool PostAfterRunningJob(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!s_running) return false;
    MSG held = {};
    held.hwnd = window;
    held.message = message;
    held.wParam = wParam;
    held.lParam = lParam;
    s_running->held.push_back(held);
    return true;
}

HWND RunningJobWindow() { return s_running ? s_running->window : nullptr; }
