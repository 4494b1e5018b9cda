// SPDX-License-Identifier: GPL-2.0-or-later
// The filter box: narrowing the current folder's rows by part of a name, and
// the archive-wide find that lists every matching entry with its folder.
#pragma once

#include <string>

#include "browser/app/BrowserApp.h"
#include "browser/list/FolderView.h"

// Creates the filter box and its tooltip (children of parent) and appends
// its band to the rebar; false when the box cannot be made.
bool CreateFilterBox(BrowserApp* app, HWND parent);
void BindFilterBox(ListingObject* object, HWND filterBox);

// True while the rows are the archive-wide find results.
bool ShowingFound(const ListingObject* object);

// EN_CHANGE of the box: the folder, or the find results, for the new text.
void OnFilterChange(ListingObject* object);
// Esc in the list view or the box: empties the box and shows the folder whole.
void ClearFilter(ListingObject* object);
// Enter in the box or F3: every entry of the archive whose name contains the
// text, with a Folder column, until the filter is cleared.
void FindInArchive(ListingObject* object);
// Ctrl+F.
void FocusFilterBox(BrowserApp* app);
