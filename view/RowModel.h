// SPDX-License-Identifier: GPL-2.0-or-later
// What the folder view's list shows, apart from any window: the rows of one
// folder (the up row first below the top level), the archive-wide find
// results narrowed by the filter text, or the lines a search in the files'
// text found (a match row per line), in the order of the column sort state,
// with the totals of what is shown. Rows stand for nodes of the
// listing; every command that acts on rows asks the model which nodes they
// are, so no caller ever guesses what row 0 is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/ArchiveNode.h"

// The list's columns, numbered as the sort state's bytes are.
enum RowColumn : int {
    ROW_COLUMN_NAME = 0,
    ROW_COLUMN_SIZE = 1,
    ROW_COLUMN_PACKED = 2,
    ROW_COLUMN_TYPE = 3,
    ROW_COLUMN_FOLDER = 4,  // only in the find results: where the entry lies
    ROW_COLUMN_LINE = 5,    // only in match rows: the line's number
    ROW_COLUMN_TEXT = 6,    // only in match rows: the line's text
    ROW_COLUMN_COUNT = 7,
};
constexpr int kSortColumns = 4;

// Column sort state: one byte per sortable column. Bit 7 marks the sort
// column, bit 0 asks for descending order; a column keeps its bit 0 while it
// is not the sort column, so it comes back in the direction it had.
constexpr uint8_t kSortColumnBit = 0x80;
constexpr uint8_t kSortDescendingBit = 0x01;
struct SortState {
    uint8_t bytes[kSortColumns];
};
// By name, ascending.
SortState SortStateInitial();
// The column that sorts (the first whose byte has bit 7), -1 for none.
int SortStateColumn(const SortState& state);
bool SortStateDescending(const SortState& state, int column);
// A click on a column's header: that column becomes the sort column, or
// turns round when it is one already.
void SortStateToggle(SortState* state, int column);

// Folders, files and the bytes of the files that have a recorded size
// (32-bit, wrapping, as the status bar has always counted them).
struct RowTotals {
    uint32_t folders;
    uint32_t files;
    uint32_t bytes;
};

// One line that a search in the files' text found: what a match row shows
// beside its file's name.
struct RowMatch {
    uint64_t line;      // counted from 1
    std::string text;   // UTF-8, one line's worth for a cell (RowMatchMake)
    unsigned codePage;  // the file's own, as the search read it
};
// A match row holds no more of its line than this many bytes.
constexpr size_t kRowMatchTextLimit = 512;
// The line's text as a cell shows it: the leading blanks dropped, control
// characters as spaces, at most kRowMatchTextLimit bytes, never cut inside
// a UTF-8 character.
RowMatch RowMatchMake(uint64_t line, const std::string& text, unsigned codePage);

struct RowModel {
    const ArchiveListing* listing;   // not owned; none until something is shown
    const ArchiveNode* folder;       // the folder shown, or the one the find started from
    std::vector<ArchiveNode*> rows;  // the node of every row; the up row's is folder->parent
    bool upRow;                      // row 0 is the up row
    bool found;                      // the rows are archive-wide find results
    bool matchRows;                  // ... and each is a line a search in the files' text found
    std::vector<RowMatch> matches;   // with matchRows: the line of every row
    std::string filter;              // "" shows everything
    unsigned codePage;               // decides where the filter's characters begin
    // The names the sort compares, one per node of the listing (the names as
    // the archive stores them, where the nodes show them decoded: the order
    // then stays the one of the archive's code page); none: the nodes' names.
    const char* const* sortNames;
    SortState sort;
    RowTotals totals;  // of the rows shown, never the up row
};

void RowModelInit(RowModel* model);
// Forgets the rows (a listing is about to go).
void RowModelClear(RowModel* model);

// The rows of folder: the up row when it has a parent, its subfolders, then
// its files, those whose name contains the filter text, sorted.
void RowModelShowFolder(RowModel* model, const ArchiveListing* listing, const ArchiveNode* folder,
                        const std::string& filter);
// Every entry of the archive but the root whose name contains the filter
// text, in the listing's order, then sorted. folder is where the user was.
void RowModelShowFound(RowModel* model, const ArchiveListing* listing, const ArchiveNode* folder,
                       const std::string& filter);
// Match rows: one per line found (nodes[i] holds matches[i]; the vectors
// are taken), a file's lines in their order, the files in the listing's
// order, then sorted (rows that tie keep that order). folder is where the
// user was.
void RowModelShowMatches(RowModel* model, const ArchiveListing* listing, const ArchiveNode* folder,
                         std::vector<ArchiveNode*>* nodes, std::vector<RowMatch>* matches);
// Sorts the rows by model->sort; the up row stays on top.
void RowModelSort(RowModel* model);
// Toggles the column and sorts again.
void RowModelToggleSort(RowModel* model, int column);

size_t RowModelCount(const RowModel* model);
bool RowModelIsUpRow(const RowModel* model, int row);
// The node a row stands for (the up row's is the parent folder); none for a
// row that does not exist.
ArchiveNode* RowModelNode(const RowModel* model, int row);
// The row that shows node as an entry (never the up row), -1 when none does.
int RowModelRowOf(const RowModel* model, const ArchiveNode* node);
// The line of a match row; none for any other row.
const RowMatch* RowModelMatch(const RowModel* model, int row);
// The entries of these rows, in the order given: the up row and rows that
// do not exist are left out, and a file of several match rows comes once.
std::vector<ArchiveNode*> RowModelNodesOf(const RowModel* model, const std::vector<int>& rows);
// What Enter or a double-click on a row opens: the folder it goes to (the
// up row goes up), the entry itself for any other row; none when the row
// does not exist.
ArchiveNode* RowModelTarget(const RowModel* model, int row);
// What an extraction of these selected rows takes: their entries; with none
// selected (or only the up row), the folder itself when the whole folder is
// shown, otherwise every row shown (what the user sees is what is taken).
// Empty when nothing is shown.
std::vector<ArchiveNode*> RowModelExtractNodes(const RowModel* model,
                                               const std::vector<int>& selected);
// The totals of these rows, the up row left out, each entry counted once.
RowTotals RowModelTotalsOf(const RowModel* model, const std::vector<int>& rows);

// Incremental search by typing: the first row from start on (wrapping to
// the top when wrap is set) whose shown name begins with text, letters of
// ASCII compared in either case; -1 when none does.
int RowModelFindPrefix(const RowModel* model, const char* text, int start, bool wrap);

// The text of a cell of the row in the list's own form: sizes grouped with
// commas, "?" for a size not recorded, "--" as the packed size of a stored
// entry, folders' and the up row's size cells empty, the Type column the
// type's name, the Folder column the entry's folder inside the archive
// ("\" for the top level), and for a match row the Line and Text columns
// its line's number and text. The Name column gives ".." for the up row and
// the entry's name as stored; a window that shows names decoded makes that
// cell itself.
std::string RowModelCellText(const RowModel* model, int row, int column);
// Whether the row is drawn ghosted: its name block was unreadable ("*...").
bool RowModelIsGhosted(const RowModel* model, int row);

// True when name contains text. ASCII letters match in either case; the
// double-byte characters of codePage match byte for byte, and a match starts
// and ends on character boundaries, so that no half of a double-byte
// character ever matches (a trail byte may look like an ASCII letter or a
// backslash). An empty text matches every name.
bool NameContainsText(const char* name, const char* text, unsigned codePage);
// The node whose type and icon the row shows: the folder itself for the up
// row (its node, the parent, may be the root, which has no type).
const ArchiveNode* RowModelShownNode(const RowModel* model, int row);
