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
// 1 when confirmed and marked; 0 otherwise (no archive, cancelled, or the
// dialog could not be created), with nothing marked.
int RunExtractDialog(BrowserApp* app);

// Turns the folder view's selected rows into extraction marks: each selected
// node with its subtree and ancestors; the up-one-level row never counts. With
// no selection the folder being shown is marked.
void MarkSelection(ListingObject* object);
