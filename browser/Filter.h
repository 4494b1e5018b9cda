// The filter box: narrowing the current folder's rows by part of a name, and
// the archive-wide find that lists every matching entry with its folder.
#pragma once

#include <string>

#include "browser/BrowserApp.h"

// The longest filter text taken from the box.
constexpr int kFilterTextSize = 128;

// True when name contains text. ASCII letters match in either case; the
// double-byte characters of codePage match byte for byte, and a match starts
// and ends on character boundaries, so that no half of a double-byte
// character ever matches (a trail byte may look like an ASCII letter or a
// backslash). An empty text matches every name.
bool NameContainsText(const char* name, const char* text, UINT codePage);

// Creates the filter box and its tooltip (children of parent) and appends
// its band to the rebar; false when the box cannot be made.
bool CreateFilterBox(BrowserApp* app, HWND parent);
void BindFilterBox(ListingObject* object, HWND filterBox);

// The text of the bound filter box; "" without one.
std::string FilterText(const ListingObject* object);
// Whether a row of this name is shown under the given filter text (the ANSI
// code page decides the character boundaries).
bool RowPassesFilter(const std::string& filter, const char* name);

// EN_CHANGE of the box: the folder, or the find results, for the new text.
void OnFilterChange(ListingObject* object);
// Esc in the list view or the box: empties the box and shows the folder whole.
void ClearFilter(ListingObject* object);
// Enter in the box or F3: every entry of the archive whose name contains the
// text, with a Folder column, until the filter is cleared.
void FindInArchive(ListingObject* object);
// Removes the Folder column of the find results, if the list view has it.
void RemoveFolderColumn(HWND listView);
// Double-click or Enter on a find result: its folder, with the row selected.
void OpenFoundRow(ListingObject* object, int row);
// Ctrl+F.
void FocusFilterBox(BrowserApp* app);
