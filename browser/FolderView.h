// The folder view: rows of the current folder, the address box tree, the
// status counts, sorting and navigation. Every operation takes the listing
// object whose controls it fills.
#pragma once

#include "browser/BrowserApp.h"

void BindView(ListingObject* object, HWND listView, HWND addressBox, HWND statusBar);
void LoadTypeIcons(ListingObject* object);
void FillAddressBox(ListingObject* object);
void ShowCurrentFolder(ListingObject* object);
// Goes to target, or up one level without one; true when the folder changed.
bool ChangeFolder(ListingObject* object, ArchiveNode* target, bool fromAddressBox);
void SelectCurrentInAddressBox(ListingObject* object);
void ShowTotals(ListingObject* object);
void ShowSelection(ListingObject* object);
void SortRows(ListingObject* object);
int CALLBACK CompareRows(LPARAM a, LPARAM b, LPARAM key);
void ToggleSortColumn(HWND listHeader, int column);
// Shows the sort state's mark in the list view's header.
void ShowSortMark(HWND listHeader);

// Fills one status-bar part (0 selection, 1 totals) of the bound status bar.
void SetStatusPart(HWND statusBar, int part, uint32_t folders, uint32_t files, uint32_t bytes);

// Handlers of the main window.
void OnListKeyDown(ListingObject* object, WORD key);
void OnListDoubleClick(ListingObject* object, int row);
void OnAddressPick(ListingObject* object);
void GoUp(ListingObject* object);
void SelectAllRows(HWND listView);
void OnColumnClick(ListingObject* object, int column);
void OnSelectionChanged(ListingObject* object);

// Inserts a row for node (a file or folder) at row with its four cells;
// gives the index it got, or -1.
int InsertListRow(HWND listView, int row, ArchiveNode* node);

// The node a row stands for, or none.
ArchiveNode* RowNode(HWND listView, int row);
