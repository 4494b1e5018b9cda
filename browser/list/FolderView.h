// SPDX-License-Identifier: GPL-2.0-or-later
// The folder view: the virtual list over the window's row model, the address
// box tree, the status counts, sorting and navigation. Every operation takes
// the listing object whose controls it fills; which rows stand for which
// nodes is the row model's to say.
#pragma once

#include <string>
#include <vector>

#include "browser/app/BrowserApp.h"

// The longest filter text taken from the filter box.
constexpr int kFilterTextSize = 128;

void BindView(ListingObject* object, HWND listView, HWND addressBox, HWND statusBar,
              RowModel* rows);
// Moves the listing's type icons into the list's image list; folders get
// folderIcon, which stays the caller's.
void LoadTypeIcons(ListingObject* object, HICON folderIcon);
void FillAddressBox(ListingObject* object);
// The rows of the listing's current folder under the filter box's text; the
// first row focused, and selected when it is the up row.
void ShowCurrentFolder(ListingObject* object);
// Goes to target, or up one level without one; true when the folder changed.
bool ChangeFolder(ListingObject* object, ArchiveNode* target, bool fromAddressBox);
void SelectCurrentInAddressBox(ListingObject* object);
void ShowTotals(ListingObject* object);
void ShowSelection(ListingObject* object);
// Sorts the rows again by the model's sort state; the selected and the
// focused entries stay selected and focused wherever they land.
void SortRows(ListingObject* object);
// Shows the sort state's mark in the list view's header.
void ShowSortMark(BrowserFrame* frame);

// Fills one status-bar part (0 selection, 1 totals) of the bound status bar.
void SetStatusPart(HWND statusBar, int part, uint32_t folders, uint32_t files, uint32_t bytes);

// The list after the model's rows changed: the new count, every old
// selection gone, focusRow (if any) focused and, with select, selected and
// scrolled into view.
void ShowRows(ListingObject* object, int focusRow, bool select);
// The text of the bound filter box; "" without one.
std::string FilterText(const ListingObject* object);
// Removes the Folder column of the find results, if the list view has it.
void RemoveFolderColumn(HWND listView);
// Double-click or Enter on a find result: its folder, with the row selected.
void OpenFoundRow(ListingObject* object, int row);

// Handlers of the main window.
void OnListKeyDown(ListingObject* object, WORD key);
void OnListDoubleClick(ListingObject* object, int row);
void OnAddressPick(ListingObject* object);
void GoUp(ListingObject* object);
void SelectAllRows(HWND listView);
void OnColumnClick(BrowserApp* app, int column);
void OnSelectionChanged(ListingObject* object);
// LVN_GETDISPINFO: the texts, icon and cut state of the row being drawn.
void OnListDisplayInfo(ListingObject* object, NMLVDISPINFOW* info);
// LVN_ODFINDITEM: typing a name's first letters; the row, or -1.
int OnListFindItem(ListingObject* object, const NMLVFINDITEMW* find);

// The selected rows in row order, the up row included when selected.
std::vector<int> SelectedRows(const ListingObject* object);
// The entries of the selected rows in row order (never the up row).
std::vector<ArchiveNode*> SelectedRowNodes(ListingObject* object);
// The entry of the row that is focused and selected (as Enter takes it),
// never the up row; none otherwise.
ArchiveNode* FocusedRowNode(ListingObject* object);
