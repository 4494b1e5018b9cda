// SPDX-License-Identifier: GPL-2.0-or-later
// The extraction dialog's window procedure and steps, for the code that runs
// the dialog and for tests that drive it.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "browser/ExtractDialog.h"

// What the dialog works on while it is open.
struct ExtractDialogState {
    HWND centreOver;    // the window the dialog is centred over
    char* destination;  // 260 bytes: the remembered destination
    int32_t* skipExisting;
    int32_t* convertPng;  // "Convert images to PNG"; none: the box is left alone
    // The longest path the extraction writes below the destination, its
    // leading separator included, counted as the engine counts against the
    // path limit (bytes of the names); 0 when nothing is written below it.
    size_t longestBelow;
};

struct ArchiveNode;

// The most characters edit 1008 takes and AcceptDestination reads: a folder
// path as the system's path limit allows it (MAX_PATH less the terminator).
constexpr int kDestinationChars = 259;

// The longest path below the destination that extracting these nodes (each
// with its subtree, as MarkNodes marks them) writes, with its leading
// separator: a node's path from the archive's root, then the deepest name
// chain below it. Entries with unreadable names are passed over, as the
// marks pass over them.
size_t LongestPathBelow(const std::vector<ArchiveNode*>& nodes);

// Runs dialog 120 modally; IDOK when a destination was accepted, IDCANCEL
// when cancelled, 0 or -1 when the dialog could not be created.
INT_PTR ShowExtractDialog(HWND owner, ExtractDialogState* state);
// Dialog procedure of dialog 120; the state comes as the init parameter.
INT_PTR CALLBACK ExtractDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// OK: reads edit 1008 into state->destination (the typed text is remembered
// even when refused), accepts an existing directory or creates a missing
// absolute one. On acceptance the destination becomes the canonical path and
// the option follows check box 1010. 1 accepted, 0 refused. A destination
// under which a file's path would pass the system's limit (the folder's full
// path and state->longestBelow together over 259 characters) is refused
// before anything is created, with a message that names it; the typed text
// is never shortened.
int AcceptDestination(HWND dialog, ExtractDialogState* state);
// "...": the shell's folder browser; a chosen file-system folder goes into
// edit 1008.
void BrowseForDestination(HWND dialog);
