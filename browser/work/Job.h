// SPDX-License-Identifier: GPL-2.0-or-later
// Long work of the browser, off the window's thread: a job runs on a thread
// of its own while the window's thread shows its progress window and keeps
// every window answering. The main window is disabled meanwhile, as under a
// modal dialog, so no command starts in the middle of a run; every message
// is handled as it comes, none waits for the run's end.
//
// A kind of work is a Job: its Run function does the work on the job's
// thread, keeps the counts of its JobProgress up to date, gives up soon once
// the stop flag is raised, and leaves its result in the job object, which
// the caller reads once RunJob has returned.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <atomic>
#include <vector>

#include "browser/work/JobProgress.h"

class Job {
public:
    virtual ~Job() = default;
    // The work, on the job's thread. `stop` is raised by Cancel, Esc or the
    // closing of the main window; the job then ends as soon as it can,
    // leaving nothing half-done behind.
    virtual void Run(const std::atomic<bool>& stop, JobProgress* progress) = 0;
};

// Work that is often quick (a drag, a file to open) shows its progress
// window only once it has taken this long.
constexpr DWORD kSlowRunMilliseconds = 400;

// How the progress window appears.
struct JobWindow {
    int titleId;      // language-table string of the window's title
    DWORD showAfter;  // milliseconds before it shows; 0: at once
    // The counts' line ("$n" done of "$t"); 0: kStrProgressFiles.
    int itemsId = 0;
};

enum JobEnd {
    JOB_DONE,         // Run returned without a stop
    JOB_CANCELLED,    // the user cancelled; Run returned after the stop
    JOB_CLOSING,      // the main window was closed meanwhile: Run stopped,
                      // the window closes now, and nothing more is shown
    JOB_NOT_STARTED,  // no thread could be had, or another job runs: Run never ran
};

// Runs the job to its end with the progress window owned by `owner` (which
// is disabled meanwhile) and returns how it ended. Messages of the thread
// are handled all the while; a WM_QUIT met meanwhile stops the job and is
// posted again at the end.
JobEnd RunJob(HWND owner, Job* job, const JobWindow& window);

// True while a job runs (its caller is inside RunJob).
bool JobRunning();
// Raises the running job's stop flag; false when none runs.
bool CancelRunningJob();
// The main window is asked to close during a run: the run is cancelled, and
// its owner closes once it has ended. False when no job runs.
bool CloseAfterRunningJob();
// Holds a message that must not run in the middle of a job (an archive to
// open, handed over by a second instance) and posts it to `window` once the
// job has ended. False when no job runs.
bool PostAfterRunningJob(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The progress window of the running job, none while it is hidden or no job
// runs. For tests.
HWND RunningJobWindow();
