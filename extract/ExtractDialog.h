// The extraction dialog: asks for the destination folder and the
// skip-existing option, creates a missing destination and, when confirmed,
// marks the folder view's selection for the extraction.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>

struct BrowserApp;
struct ListingObject;

// With an archive open: shows dialog 120 over the main window, filled with the
// app's remembered destination and option. On OK the accepted destination and
// option are stored in the app and the selection is marked (MarkSelection).
// 1 when confirmed and marked; 0 otherwise (no archive, cancelled, or the
// dialog could not be created), with nothing marked.
int RunExtractDialog(BrowserApp* app);

// What the dialog works on while it is open.
struct ExtractDialogState {
    HWND centreOver;     // the window the dialog is centred over
    char* destination;   // 260 bytes: the remembered destination
    int32_t* skipExisting;
};

// Runs dialog 120 modally; IDOK when a destination was accepted, IDCANCEL
// when cancelled, 0 or -1 when the dialog could not be created.
INT_PTR ShowExtractDialog(HWND owner, ExtractDialogState* state);
// Dialog procedure of dialog 120; the state comes as the init parameter.
INT_PTR CALLBACK ExtractDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// OK: reads edit 1008 into state->destination (the typed text is remembered
// even when refused), accepts an existing directory or creates a missing
// absolute one. On acceptance the destination becomes the canonical path and
// the option follows check box 1010. 1 accepted, 0 refused.
int AcceptDestination(HWND dialog, ExtractDialogState* state);
// "...": the shell's folder browser; a chosen file-system folder goes into
// edit 1008.
void BrowseForDestination(HWND dialog);
// Creates the directory `path` after any missing ancestors, top down. Nonzero
// when the last directory was created (an existing one gives 0); also nonzero,
// creating nothing, for a path without a separator.
int CreateDirectoryChain(const char* path);

// Turns the folder view's selected rows into extraction marks: each selected
// node with its subtree and ancestors; the up-one-level row never counts. With
// no selection the folder being shown is marked.
void MarkSelection(ListingObject* object);
