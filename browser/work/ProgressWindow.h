// SPDX-License-Identifier: GPL-2.0-or-later
// The progress window of a running job (dialog IDD_JOB_PROGRESS): the file in
// hand, a bar by bytes, files and bytes done of their totals, speed, time
// left and Cancel; the owner's taskbar button shows the bar too where the
// system has it.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <atomic>

class JobProgress;
struct JobWindow;

// Creates the window, centred over `owner`, with the texts `window` names;
// it reads `progress` several times a second and raises `stop` on Cancel,
// Esc or its close box. None when it cannot be created (the job runs
// without).
HWND ProgressWindowOpen(HWND owner, const JobWindow& window, JobProgress* progress,
                        std::atomic<bool>* stop);
// Reads the figures now (the timer does it otherwise).
void ProgressWindowRefresh(HWND window);
void ProgressWindowClose(HWND window);
