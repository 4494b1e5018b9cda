// SPDX-License-Identifier: GPL-2.0-or-later
// What a run tells the user when it has ended: everything the engine
// reported that is not plain success (files that failed with their reasons,
// folders that could not be made, files replaced or not converted, a
// cancelled run with what it wrote, a selection of folders only, a run that
// could not start), in one message box.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

#include "browser/work/ExtractJob.h"

struct RunReportText {
    std::string text;     // empty: nothing to tell
    std::string caption;  // empty: the system's
    UINT icon;            // MB_ICON*
};

// The report of a finished extraction; empty text when it fully succeeded
// (or the main window is closing).
RunReportText ExtractRunReport(const ExtractRun& run);
// Shows it in a message box owned by `owner`, if there is anything to say.
// 1 when a box was shown.
int ShowRunReport(HWND owner, const ExtractRun& run);
