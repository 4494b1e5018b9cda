// SPDX-License-Identifier: GPL-2.0-or-later
// One opened archive as the browser holds it: the listing, the file it came
// from, the controls it is shown in, its figures and its names' code page.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>
#include <vector>

#include "archive/ArchiveNode.h"
#include "extract/ArchiveStats.h"
#include "text/CodePageDetect.h"
#include "view/RowModel.h"

// Paths are kept as UTF-8: a path of the system's 260 UTF-16 units takes up
// to three bytes a unit.
constexpr int kPathChars = 260;
constexpr int kPathBuffer = 3 * kPathChars;

// The folder view's controls as a listing knows them.
struct ViewBinding {
    HWND listView;
    HWND addressBox;
    HWND statusBar;
    HWND filterBox;  // the filter box whose text narrows the rows; none in tests without one
    RowModel* rows;  // the window's row model, which the list view draws; not owned
    // While the view itself moves the selection (restoring it after a sort),
    // the list's change notifications do not recount it row by row.
    bool holdSelection;
};

// The file a listing was read from, as it was then: every later read of
// entry data goes to this path, and only while the file is still the same.
struct ArchiveSource {
    char path[kPathBuffer];  // "" for the empty listing
    bool known;              // the identity below was taken
    DWORD volume;
    uint64_t fileIndex;
    uint64_t size;
    uint64_t writeTime;
};

// One opened archive: its listing, the file it came from, the controls it is
// shown in and its figures, allocated and freed together.
struct ListingObject {
    ArchiveListing listing;
    ArchiveSource source;
    ViewBinding view;
    ArchiveStats stats;
    // The names as the archive stores them, by node (in the listing's name
    // pool, which only grows): the nodes' names are their decoded UTF-8, and
    // another choice of code page decodes these again.
    std::vector<const char*> storedNames;
    unsigned namesRequested;   // kCodePageAuto or the code page the user chose
    NameCodePageChoice names;  // the code page the names are shown in
};

// Decodes the listing's names (as stored) in the requested code page, or in
// the one chosen for them (kCodePageAuto), into UTF-8.
void DecodeNames(ListingObject* object, unsigned requested);
// The names the rows sort by: the stored ones, so that the order is the one
// of the archive's code page whatever the names are shown in; none before
// the names were decoded.
const char* const* SortNamesOf(const ListingObject* object);

ListingObject* ListingObjectCreate();
void ListingObjectDestroy(ListingObject* object);
