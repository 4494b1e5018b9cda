// SPDX-License-Identifier: GPL-2.0-or-later
// The extraction dialog: asks for the destination folder and the
// skip-existing option, creates a missing destination and, when confirmed,
// marks the folder view's selection for the extraction. The dialog's own
// Win32 pieces are declared in ExtractDialog_win.h.
#pragma once

struct BrowserApp;
struct ListingObject;

// With an archive open: shows dialog 120 over the main window, filled with the
// app's remembered destination and option. On OK the accepted destination and
// option are stored in the app and the selection is marked (MarkSelection).
// 1 when confirmed and marked; 0 otherwise (no archive, cancelled, the
// dialog could not be created, or nothing to take), with nothing marked.
int RunExtractDialog(BrowserApp* app);

// Turns the folder view's selected rows into extraction marks: each selected
// entry with its subtree and ancestors, as the row model names them (the up
// row never counts). With no selection the folder being shown is marked when
// it is shown whole, else every row shown. False when nothing was marked.
bool MarkSelection(ListingObject* object);
