// SPDX-License-Identifier: GPL-2.0-or-later
// Find in files (Command menu, Ctrl+Shift+F): a text looked for in the
// contents of the files at and below the folder on display, each file read
// in its own code page, on the job worker with the progress window and
// Cancel. Every line found is a match row of the find view; Enter or a
// double-click on one selects its file in its folder and shows the line in
// the preview pane.
#pragma once

#include <string>

#include "browser/app/BrowserApp.h"

struct FindRequest {
    std::string text;  // UTF-8
    bool matchCase;    // A-Z and a-z differ
    bool regex;        // a POSIX extended regular expression, else the text as it is
};

// The command: asks for the text (the last one offered again), then searches.
void RunFindInFiles(BrowserApp* app);
// Searches for the request's text and shows what was found (or says why
// nothing is shown). Nothing happens without an archive or a text.
void FindInFiles(BrowserApp* app, const FindRequest& request);

// Enter or a double-click on a row: with match rows, the row's file is
// selected in its folder and the preview shows its line; true then. False
// for any other row, which the folder view handles.
bool OpenMatchRow(BrowserApp* app, int row);
// Enter in the list: the focused and selected row as above.
bool OpenFocusedMatchRow(BrowserApp* app);
