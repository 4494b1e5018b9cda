// SPDX-License-Identifier: GPL-2.0-or-later
// The folder view's rows without a window: which nodes a folder, a filter or
// a find shows, in which order, with which totals, and which nodes each
// command takes from a selection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "archive/ArchiveNode.h"
#include "archive/TypeTable.h"
#include "extract/ArchiveExtractor.h"
#include "platform/CodePage.h"
#include "view/RowModel.h"

namespace {

// root
//  +- docs/   sub/ deep.txt (7);  guide.txt (3,000);  Notes.TXT (no size, packed 40)
//  +- alpha/
//  +- Beta.bik (stored, 5,000)   c.txt (1,500, packed 700)
//  +- *bad.dat (10)              e.dat (no size, packed 50)
struct Tree {
    // The one listing each test builds and frees; every case in the table tests makes its own
    // Tree, so changes such as the broken sibling links made further down never reach another
    // case.
    ArchiveListing listing;
    // Adds go under listing.current, and adding a folder leaves current where it was: alpha lands
    // beside docs at the top, and current is moved by hand to reach docs and sub.
    Tree() {
        ListingInit(&listing);
        EXPECT_TRUE(ListingCreateRoot(&listing, "tree.cpk", 16));
        ArchiveNode* root = listing.current;
        ArchiveNode* docs = ListingAddFolder(&listing, "docs", 1);
        ListingAddFolder(&listing, "alpha", 2);
        // Only Beta.bik is added with the last argument true, the one the drawing calls stored;
        // its packed cell then reads "--" instead of a number.
        ListingAddFile(&listing, "Beta.bik", 100, 5000, 5000, true);
        ListingAddFile(&listing, "c.txt", 200, 1500, 700, false);
        // The one name the cell test expects ghosted; '*' is byte 0x2A, below every letter, so by
        // name it comes first among the files.
        ListingAddFile(&listing, "*bad.dat", 300, 10, 10, false);
        // kNoSize marks a file with no recorded size: its size cell shows "?", it sorts before
        // sized files when ascending, and its bytes are left out of totals, so the top level
        // counts 5,000 + 1,500 + 10 = 6,510.
        ListingAddFile(&listing, "e.dat", 400, kNoSize, 50, false);
        // Moving current here puts sub, guide.txt and Notes.TXT under docs.
        listing.current = docs;
        ArchiveNode* sub = ListingAddFolder(&listing, "sub", 3);
        ListingAddFile(&listing, "guide.txt", 500, 3000, 900, false);
        ListingAddFile(&listing, "Notes.TXT", 600, kNoSize, 40, false);
        listing.current = sub;
        ListingAddFile(&listing, "deep.txt", 700, 7, 7, false);
        // current is put back on the root before finishing, where the tree keeps it.
        listing.current = root;
        // Checked with EXPECT, so a failed build is reported and the test goes on.
        EXPECT_TRUE(ListingFinish(&listing));
    }
    // Frees everything the constructor built, at the end of each case's loop iteration.
    ~Tree() { ListingFree(&listing); }
    // Finds a node by a slash path: "/" is always nodes[0], the root; every other path is searched
    // from index 1 through PathOf. A path with no node records a failure and returns nullptr, so
    // the test goes on.
    ArchiveNode* Node(const std::string& path) {
        if (path == "/") return &listing.nodes[0];
        for (uint32_t i = 1; i < listing.nodeCount; ++i) {
            if (PathOf(&listing.nodes[i]) == path) return &listing.nodes[i];
        }
        ADD_FAILURE() << "no node " << path;
        return nullptr;
    }
    // Turns the node's archive path, which uses backslashes as the folder column shows, into the
    // slash form the tables use: docs\sub\deep.txt becomes /docs/sub/deep.txt.
    std::string PathOf(const ArchiveNode* node) {
        if (node == &listing.nodes[0]) return "/";
        std::string p = "/" + NodeArchivePath(node);
        for (char& c : p)
            if (c == '\\') c = '/';
        return p;
    }
};

// The name cell of each row in row order, the up row included as "..".
std::vector<std::string> Names(const RowModel& model) {
    std::vector<std::string> names;
    for (size_t row = 0; row < RowModelCount(&model); ++row)
        names.push_back(RowModelCellText(&model, static_cast<int>(row), ROW_COLUMN_NAME));
    return names;
}

typedef std::vector<std::string> Strings;

TEST(RowModel, RowsOrderTotalsAndTheNodesEachCommandTakes) {
    struct Case {
        const char* what;
        const char* folder;
        const char* filter;
        bool find;
        std::vector<int> sortClicks;  // header clicks from the initial state (name, ascending)
        Strings rows;
        // The shown totals as folders, files, bytes; the up row is no folder here, so /docs counts
        // {1, 2, 3000}: sub, two files, and only guide.txt's bytes, since Notes.TXT has no size.
        RowTotals shown;
        // Row numbers may be -1 or past the last row; such rows are dropped.
        std::vector<int> selected;
        Strings selection;  // RowModelNodesOf: what open, drag, copy path and the menu act on
        Strings extracted;  // RowModelExtractNodes
    } cases[] = {
        {"top level by name",
         "/",
         "",
         false,
         {},
         {"alpha", "docs", "*bad.dat", "Beta.bik", "c.txt", "e.dat"},
         {2, 4, 6510},
         {},
         {},
         {"/"}},
        {"subfolder: up row first, stays on top",
         "/docs",
         "",
         false,
         {},
         {"..", "sub", "guide.txt", "Notes.TXT"},
         {1, 2, 3000},
         {2, 3},
         {"/docs/guide.txt", "/docs/Notes.TXT"},
         {"/docs/guide.txt", "/docs/Notes.TXT"}},
        {"up row selected alone: the folder shown",
         "/docs",
         "",
         false,
         {},
         {"..", "sub", "guide.txt", "Notes.TXT"},
         {1, 2, 3000},
         {0},
         {},
         {"/docs"}},
        {"up row and a file: only the file",
         "/docs",
         "",
         false,
         {},
         {"..", "sub", "guide.txt", "Notes.TXT"},
         {1, 2, 3000},
         {0, 2},
         {"/docs/guide.txt"},
         {"/docs/guide.txt"}},
        {"size ascending: no size first, folders on top",
         "/",
         "",
         false,
         {1},
         {"alpha", "docs", "e.dat", "*bad.dat", "c.txt", "Beta.bik"},
         {2, 4, 6510},
         {3},
         {"/*bad.dat"},
         {"/*bad.dat"}},
        {"size descending: no size last, up row on top",
         "/docs",
         "",
         false,
         {1, 1},
         {"..", "sub", "guide.txt", "Notes.TXT"},
         {1, 2, 3000},
         {},
         {},
         {"/docs"}},
        {"packed descending",
         "/",
         "",
         false,
         {2, 2},
         {"docs", "alpha", "Beta.bik", "c.txt", "e.dat", "*bad.dat"},
         {2, 4, 6510},
         {},
         {},
         {"/"}},
        {"type: by extension, ties as listed",
         "/",
         "",
         false,
         {3},
         {"alpha", "docs", "Beta.bik", "e.dat", "*bad.dat", "c.txt"},
         {2, 4, 6510},
         {},
         {},
         {"/"}},
        {"filter narrows, nothing selected takes what is shown",
         "/",
         "T",
         false,
         {},
         {"*bad.dat", "Beta.bik", "c.txt", "e.dat"},
         {0, 4, 6510},
         {},
         {},
         {"/*bad.dat", "/Beta.bik", "/c.txt", "/e.dat"}},
        {"filter keeps the up row",
         "/docs",
         "guide",
         false,
         {},
         {"..", "guide.txt"},
         {0, 1, 3000},
         {0},
         {},
         {"/docs/guide.txt"}},
        {"filter matching nothing takes nothing",
         "/docs",
         "zzz",
         false,
         {},
         {".."},
         {0, 0, 0},
         {0},
         {},
         {}},
        {"first find result selected from a subfolder",
         "/docs",
         "txt",
         true,
         {},
         {"c.txt", "deep.txt", "guide.txt", "Notes.TXT"},
         {0, 4, 4507},
         {0},
         {"/c.txt"},
         {"/c.txt"}},
        {"find results, nothing selected: every result",
         "/docs/sub",
         "d",
         true,
         {},
         {"docs", "*bad.dat", "deep.txt", "e.dat", "guide.txt"},
         {1, 4, 3017},
         {},
         {},
         {"/docs", "/*bad.dat", "/docs/sub/deep.txt", "/e.dat", "/docs/guide.txt"}},
        {"rows that do not exist are left out",
         "/",
         "",
         false,
         {},
         {"alpha", "docs", "*bad.dat", "Beta.bik", "c.txt", "e.dat"},
         {2, 4, 6510},
         {-1, 6, 1},
         {"/docs"},
         {"/docs"}},
    };
    // Each case gets a fresh tree and model; sort clicks go in before the rows are shown, so the
    // rows come already sorted. The cases show that filters match without regard to case ("T"
    // keeps Beta.bik and e.dat but neither folder) and that a find searches the whole listing from
    // any folder: from /docs, "txt" finds c.txt at the top, and 1,500 + 7 + 3,000 = 4,507 bytes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tree tree;
        RowModel model;
        RowModelInit(&model);
        for (int column : c.sortClicks) SortStateToggle(&model.sort, column);
        if (c.find)
            RowModelShowFound(&model, &tree.listing, tree.Node(c.folder), c.filter);
        else
            RowModelShowFolder(&model, &tree.listing, tree.Node(c.folder), c.filter);
        EXPECT_EQ(Names(model), c.rows);
        EXPECT_EQ(model.totals.folders, c.shown.folders);
        EXPECT_EQ(model.totals.files, c.shown.files);
        EXPECT_EQ(model.totals.bytes, c.shown.bytes);
        // With nothing selected the commands' nodes are empty, but extraction takes what is shown:
        // the folder itself, or the filtered or found rows.
        Strings selection, extracted;
        for (ArchiveNode* node : RowModelNodesOf(&model, c.selected))
            selection.push_back(tree.PathOf(node));
        for (ArchiveNode* node : RowModelExtractNodes(&model, c.selected))
            extracted.push_back(tree.PathOf(node));
        EXPECT_EQ(selection, c.selection);
        EXPECT_EQ(extracted, c.extracted);
        RowTotals selected = RowModelTotalsOf(&model, c.selected);
        // The selection's totals count exactly the nodes RowModelNodesOf gives: selecting the up
        // row and guide.txt counts one file.
        EXPECT_EQ(selected.folders + selected.files, c.selection.size());
    }
}

// Each column keeps its own direction: clicking the current column flips it, clicking another
// selects it with the direction it last had. After clicks 1, 1, 0, 1 column 1 is back, still
// descending; after 1, 0, 1 it is back ascending.
TEST(RowModel, SortStateClicks) {
    struct Case {
        std::vector<int> clicks;
        int column;
        bool descending;
    } cases[] = {
        {{}, 0, false},        {{0}, 0, true},          {{1}, 1, false},     {{1, 1}, 1, true},
        {{1, 0, 1}, 1, false}, {{1, 1, 0, 1}, 1, true}, {{7, -1}, 0, false},  // columns that do not
                                                                              // exist change
                                                                              // nothing
    };
    for (const Case& c : cases) {
        // Starts on the name column, ascending.
        SortState state = SortStateInitial();
        for (int column : c.clicks) SortStateToggle(&state, column);
        EXPECT_EQ(SortStateColumn(state), c.column);
        EXPECT_EQ(SortStateDescending(state, c.column), c.descending);
    }
    // A state without a sort column (from an old window record) keeps the
    // rows as listed.
    Tree tree;
    RowModel model;
    RowModelInit(&model);
    // All bytes zero is the state with no sort column. As listed means the folder's own child
    // order, which here is the reverse of the order the constructor added the files; the type-sort
    // case above relies on the same order for its tie between e.dat and *bad.dat.
    model.sort = SortState{{0, 0, 0, 0}};
    RowModelShowFolder(&model, &tree.listing, tree.Node("/"), "");
    EXPECT_EQ(Names(model), (Strings{"alpha", "docs", "e.dat", "*bad.dat", "c.txt", "Beta.bik"}));
}

// Descending by name puts Notes.TXT before guide.txt, as "n" > "g" once case is folded, while the
// up row stays row 0.
TEST(RowModel, ResortingKeepsTheRowsAndTheUpRow) {
    Tree tree;
    RowModel model;
    RowModelInit(&model);
    RowModelShowFolder(&model, &tree.listing, tree.Node("/docs"), "");
    RowModelToggleSort(&model, ROW_COLUMN_NAME);  // name, descending
    EXPECT_EQ(Names(model), (Strings{"..", "sub", "Notes.TXT", "guide.txt"}));
    EXPECT_TRUE(RowModelIsUpRow(&model, 0));
    // The up row's node is the parent, here the root, so Enter on it goes up; RowModelShownNode
    // gives the folder being shown.
    EXPECT_EQ(RowModelNode(&model, 0), tree.Node("/"));
    EXPECT_EQ(RowModelTarget(&model, 0), tree.Node("/"));  // Enter on the up row goes up
    EXPECT_EQ(RowModelRowOf(&model, tree.Node("/docs/guide.txt")), 3);
    // RowOf never answers with the up row, even for the node it holds.
    EXPECT_EQ(RowModelRowOf(&model, tree.Node("/")), -1);  // never the up row
    // Row 4 is past the four rows.
    EXPECT_EQ(RowModelNode(&model, 4), nullptr);
}

TEST(RowModel, SortNamesOrderTheRowsWhileTheNodesShowOthers) {
    // The browser shows names decoded but sorts by the stored bytes, so that
    // the order stays the archive code page's. Here the stored names order
    // the top folder's files the other way round from the shown ones.
    Tree tree;
    // Stored names are indexed by node number, the pointer's distance from listing.nodes; nodes
    // left null, such as the folders, keep their own names for sorting.
    std::vector<const char*> stored(tree.listing.nodeCount, nullptr);
    stored[tree.Node("/Beta.bik") - tree.listing.nodes] = "z4";
    stored[tree.Node("/c.txt") - tree.listing.nodes] = "z3";
    stored[tree.Node("/e.dat") - tree.listing.nodes] = "z1";
    stored[tree.Node("/*bad.dat") - tree.listing.nodes] = "z2";
    RowModel model;
    RowModelInit(&model);
    model.sortNames = stored.data();
    RowModelShowFolder(&model, &tree.listing, tree.Node("/"), "");
    // Ascending by stored names z1 to z4 gives e.dat, *bad.dat, c.txt, Beta.bik, the reverse of
    // ascending by shown names.
    EXPECT_EQ(Names(model), (Strings{"alpha", "docs", "e.dat", "*bad.dat", "c.txt", "Beta.bik"}));
    RowModelToggleSort(&model, ROW_COLUMN_NAME);
    EXPECT_EQ(Names(model), (Strings{"docs", "alpha", "Beta.bik", "c.txt", "*bad.dat", "e.dat"}));
    // Clearing drops the pointer to the caller's name table.
    RowModelClear(&model);
    EXPECT_EQ(model.sortNames, nullptr);  // never kept past its listing
}

// Folders have blank size and packed cells; a stored file shows "--" as packed and a file with no
// size shows "?".
TEST(RowModel, CellsIconsAndGhosting) {
    Tree tree;
    RowModel model;
    RowModelInit(&model);
    RowModelShowFolder(&model, &tree.listing, tree.Node("/"), "");
    struct Case {
        const char* name;
        Strings cells;  // name, size, packed, folder
        bool ghosted;
    } cases[] = {
        {"alpha", {"alpha", "", "", ""}, false},
        {"Beta.bik", {"Beta.bik", "5,000", "--", ""}, false},
        {"c.txt", {"c.txt", "1,500", "700", ""}, false},
        {"e.dat", {"e.dat", "?", "50", ""}, false},
        {"*bad.dat", {"*bad.dat", "10", "10", ""}, true},
    };
    for (const Case& c : cases) {
        int row = RowModelRowOf(&model, tree.Node(std::string("/") + c.name));
        ASSERT_GE(row, 0) << c.name;
        Strings cells = {RowModelCellText(&model, row, ROW_COLUMN_NAME),
                         RowModelCellText(&model, row, ROW_COLUMN_SIZE),
                         RowModelCellText(&model, row, ROW_COLUMN_PACKED),
                         RowModelCellText(&model, row, ROW_COLUMN_FOLDER)};
        EXPECT_EQ(cells, c.cells) << c.name;
        EXPECT_EQ(RowModelIsGhosted(&model, row), c.ghosted) << c.name;
    }
    // The up row shows the folder's own type, though its node is the root,
    // which has none.
    RowModelShowFolder(&model, &tree.listing, tree.Node("/docs"), "");
    // Row 0 shows /docs, though RowModelNode gives the root for it.
    EXPECT_EQ(RowModelShownNode(&model, 0), tree.Node("/docs"));
    EXPECT_EQ(RowModelCellText(&model, 0, ROW_COLUMN_TYPE),
              RowModelCellText(&model, 1, ROW_COLUMN_TYPE));
    // The up row shows no size.
    EXPECT_EQ(RowModelCellText(&model, 0, ROW_COLUMN_SIZE), "");
    // Find results say where each entry lies.
    RowModelShowFound(&model, &tree.listing, tree.Node("/docs"), "e");
    // The folder cell of a found row is its folder's archive path with backslashes; an entry at
    // the top shows a single backslash.
    EXPECT_EQ(RowModelCellText(&model, RowModelRowOf(&model, tree.Node("/docs/sub/deep.txt")),
                               ROW_COLUMN_FOLDER),
              "\\docs\\sub");
    EXPECT_EQ(
        RowModelCellText(&model, RowModelRowOf(&model, tree.Node("/e.dat")), ROW_COLUMN_FOLDER),
        "\\");
}

// Prefix matches fold case ("NOTES" finds Notes.TXT), the start row itself counts ("n" from row 3
// is row 3), a search may wrap past the end ("s" from row 2 wraps to row 1, without wrap -1), the
// up row's ".." can match, and empty text matches nothing.
TEST(RowModel, IncrementalSearchByTyping) {
    Tree tree;
    RowModel model;
    RowModelInit(&model);
    RowModelShowFolder(&model, &tree.listing, tree.Node("/docs"), "");
    // "..", sub, guide.txt, Notes.TXT
    struct Case {
        const char* text;
        int start;
        bool wrap;
        int row;
    } cases[] = {
        {"g", 0, true, 2},   {"NOTES", 0, true, 3}, {"n", 3, true, 3},  {"s", 2, true, 1},
        {"s", 2, false, -1}, {"..", 1, true, 0},    {"x", 0, true, -1}, {"", 0, true, -1},
        {"g", 99, false, 2},  // a start past the end begins at the top
    };
    for (const Case& c : cases)
        EXPECT_EQ(RowModelFindPrefix(&model, c.text, c.start, c.wrap), c.row) << c.text;
}

// The bound the test sets is loose: up row plus twice the node count; it only needs the rows to
// stop.
TEST(RowModel, DamagedTreesCostOrderNeverMemory) {
    Tree tree;
    // A file list that runs in a circle and a folder that is its own
    // grandparent: the rows stay bounded and sorting stays within them.
    ArchiveNode* docs = tree.Node("/docs");
    ArchiveNode* guide = tree.Node("/docs/guide.txt");
    ArchiveNode* notes = tree.Node("/docs/Notes.TXT");
    notes->nextSibling = guide;
    ArchiveNode* sub = tree.Node("/docs/sub");
    // A folder that is its own next sibling, so a walk of the sibling chain that never checks
    // would not end.
    sub->nextSibling = sub;
    RowModel model;
    RowModelInit(&model);
    // Each pass toggles another column, so every sort runs over the damaged chains.
    for (int column = 0; column < kSortColumns; ++column) {
        RowModelToggleSort(&model, column);
        RowModelShowFolder(&model, &tree.listing, docs, "");
        EXPECT_LE(RowModelCount(&model), 1 + 2 * tree.listing.nodeCount);
    }
    // An empty listing and a null folder give no rows, and extraction with nothing selected then
    // takes nothing, unlike a real folder, where it takes the folder.
    ArchiveListing empty;
    ListingInit(&empty);
    RowModelShowFolder(&model, &empty, nullptr, "");
    EXPECT_EQ(RowModelCount(&model), 0u);
    EXPECT_TRUE(RowModelExtractNodes(&model, {}).empty());
    RowModelShowFound(&model, &empty, nullptr, "a");
    EXPECT_EQ(RowModelCount(&model), 0u);
}

// With kCodePageBytes each byte stands alone and ASCII letters fold, so "A" matches the 0x61
// inside "\x81\x61"; under GBK that byte is the second half of one character and never matches
// alone, while the whole character does.
TEST(NameContainsTextNative, DoubleByteCharactersMatchWhole) {
    struct Case {
        const char* name;
        const char* text;
        unsigned codePage;
        bool contains;
    } cases[] = {
        {"Guide.TXT", "guide", kCodePageBytes, true},
        {"abc", "", kCodePageBytes, true},
        {"abc", "abcd", kCodePageBytes, false},
        // GBK: 0x81 0x61 is one character whose second byte is an "a".
        {"\x81\x61.txt", "a", kCodePageGbk, false},
        {"\x81\x61.txt", "A", kCodePageBytes, true},
        {"x\x81\x61", "\x81\x61", kCodePageGbk, true},
        // Shift-JIS: 0x95 0x5C is one character whose second byte is "\".
        {"\x95\x5c", "\\", kCodePageShiftJis, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NameContainsText(c.name, c.text, c.codePage), c.contains)
            << c.name << " / " << c.text << " / " << c.codePage;
}

}  // namespace

namespace {

// The order the rows are to be in, stated plainly: folders first and by name
// (in the chosen direction), then files by the column; names and extensions
// with A-Z as a-z, then as unsigned bytes; a file without a recorded size
// before every other. Ties keep the order in which the rows were listed.
int ReferenceOrder(const ArchiveNode* a, const ArchiveNode* b, int column, bool descending) {
    // Folds only A-Z; bytes from 0x80 up stay as they are, and null is read as empty.
    auto folded = [](const char* text) {
        std::string out(text ? text : "");
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    };
    // memcmp compares unsigned bytes, so "\xB3\xC7" sorts after "zeta"; on a shared prefix the
    // shorter sorts first, "abc" before "abcdefgh"; "ABC" and "abc" tie, and the stable sort keeps
    // their listed order.
    auto compareText = [&](const char* x, const char* y) {
        std::string fx = folded(x), fy = folded(y);
        int order = std::memcmp(fx.data(), fy.data(), std::min(fx.size(), fy.size()));
        if (order != 0) return order < 0 ? -1 : 1;
        return fx.size() < fy.size() ? -1 : (fx.size() > fy.size() ? 1 : 0);
    };
    // Folders come before files in both directions, since this test comes before the swap.
    bool folderA = (a->flags & NODE_FOLDER) != 0, folderB = (b->flags & NODE_FOLDER) != 0;
    if (folderA != folderB) return folderA ? -1 : 1;
    // Folders order by name whatever the column.
    if (folderA) column = ROW_COLUMN_NAME;
    // Descending swaps the operands, so ties stay 0 and keep their listed order.
    if (descending) std::swap(a, b);
    switch (column) {
        case ROW_COLUMN_NAME:
            return compareText(a->name, b->name);
        case ROW_COLUMN_TYPE:
            return compareText(a->type ? a->type->extension : "",
                               b->type ? b->type->extension : "");
        case ROW_COLUMN_SIZE: {
            // A file with no size sorts first ascending and, after the swap, last descending; two
            // with no size tie.
            bool noA = (a->flags & NODE_NO_SIZE) != 0, noB = (b->flags & NODE_NO_SIZE) != 0;
            if (noA || noB) return noA == noB ? 0 : (noA ? -1 : 1);
            return a->size < b->size ? -1 : (a->size > b->size ? 1 : 0);
        }
        // Every other column is the packed size.
        default:
            return a->packedSize < b->packedSize ? -1 : (a->packedSize > b->packedSize ? 1 : 0);
    }
}

// The sort compares copies of the rows' first bytes and numbers; across
// names that share long prefixes, differ in case or in bytes from 0x80 up,
// it must give the plain order above.
TEST(RowModel, SortGivesThePlainOrderOfTheRows) {
    ArchiveListing listing;
    ListingInit(&listing);
    ASSERT_TRUE(ListingCreateRoot(&listing, "sort.cpk", 400));
    ArchiveNode* root = listing.current;
    ArchiveNode* folder = ListingAddFolder(&listing, "folder", 1);
    listing.current = folder;
    // Stems share long prefixes, differ only in case, include two bytes from 0x80 up and the empty
    // name.
    const char* stems[] = {"abcdefgh", "ABCDEFGHI", "abcdefghij", "abc", "ABC", "abcdefgh-1",
                           "Zeta",     "zeta",      "\xB3\xC7",   "_x",  "a",   ""};
    const char* extensions[] = {".txt", ".TXT", ".dds", ".bik", "", ".longextension"};
    uint32_t seed = 12345;
    // A fixed linear congruential generator, so every run builds the same 300 names; the comma
    // expression steps the seed, then gives bits 16 to 30, a value from 0 to 32,767.
    auto next = [&seed]() { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int i = 0; i < 300; ++i) {
        std::string text = std::string(stems[next() % 12]) + extensions[next() % 6];
        // Every fifth name gets a digit, making more names that differ only at the end.
        if (i % 5 == 0) text += std::to_string(next() % 4);
        // The listing keeps the name where it is given: in its pool.
        const char* name = NamePoolAdd(listing.namePool, text.c_str());
        // Every seventeenth item, 18 of the 300, is a folder, so folders mix with files among the
        // rows.
        if (i % 17 == 0) {
            ListingAddFolder(&listing, name, 100 + i);
            listing.current = folder;
            continue;
        }
        // About one file in eight has no recorded size.
        uint32_t size = next() % 8 == 0 ? kNoSize : next() % 50;
        ListingAddFile(&listing, name, i, size, next() % 50, next() % 2 == 0);
    }
    listing.current = root;
    ASSERT_TRUE(ListingFinish(&listing));
    for (int column = 0; column < kSortColumns; ++column) {
        for (int direction = 0; direction < 2; ++direction) {
            RowModel model;
            RowModelInit(&model);
            model.sort = SortState{{0, 0, 0, 0}};
            RowModelShowFolder(&model, &listing, folder, "");
            // Row 0 is the up row, since the folder shown is not the root; the reference is the
            // rows as listed, stable-sorted by the plain order.
            std::vector<ArchiveNode*> expected(model.rows.begin() + 1, model.rows.end());
            std::stable_sort(expected.begin(), expected.end(),
                             [column, direction](const ArchiveNode* a, const ArchiveNode* b) {
                                 return ReferenceOrder(a, b, column, direction != 0) < 0;
                             });
            // A byte with bit 0x80 set picks the column, and its low bit gives the direction.
            model.sort.bytes[column] = static_cast<uint8_t>(0x80 | direction);
            RowModelSort(&model);
            std::vector<ArchiveNode*> sorted(model.rows.begin() + 1, model.rows.end());
            // Compares node pointers, so equal-looking names must also be in the same order.
            EXPECT_TRUE(sorted == expected) << "column " << column << " direction " << direction;
        }
    }
    ListingFree(&listing);
}

// Among find results a folder and the folder two levels above it are rows
// like any other: they sort by name both ways.
TEST(RowModel, FoundFoldersSortByNameWhateverTheirKinship) {
    ArchiveListing listing;
    ListingInit(&listing);
    ASSERT_TRUE(ListingCreateRoot(&listing, "kin.cpk", 8));
    ArchiveNode* root = listing.current;
    ArchiveNode* a = ListingAddFolder(&listing, "a", 1);
    listing.current = a;
    ArchiveNode* m = ListingAddFolder(&listing, "m", 2);
    listing.current = m;
    ListingAddFolder(&listing, "z", 3);
    listing.current = root;
    ASSERT_TRUE(ListingFinish(&listing));
    RowModel model;
    RowModelInit(&model);
    // Empty text finds every folder under the root, but not the root itself.
    RowModelShowFound(&model, &listing, root, "");
    EXPECT_EQ(Names(model), (Strings{"a", "m", "z"}));
    RowModelToggleSort(&model, ROW_COLUMN_NAME);
    // Descending puts z before its own grandparent a: no parent-first rule among found rows.
    EXPECT_EQ(Names(model), (Strings{"z", "m", "a"}));
    ListingFree(&listing);
}

// ------------------------------------------------------------ match rows

// What each match row shows: its file, the file's folder, the line's number
// and text.
Strings MatchRows(const RowModel& model) {
    // Each row as folder|name|line|text.
    Strings rows;
    for (size_t row = 0; row < RowModelCount(&model); ++row) {
        int r = static_cast<int>(row);
        rows.push_back(RowModelCellText(&model, r, ROW_COLUMN_FOLDER) + "|" +
                       RowModelCellText(&model, r, ROW_COLUMN_NAME) + "|" +
                       RowModelCellText(&model, r, ROW_COLUMN_LINE) + "|" +
                       RowModelCellText(&model, r, ROW_COLUMN_TEXT));
    }
    return rows;
}

struct Found {
    const char* path;
    uint64_t line;
    const char* text;
};

// Shows these lines as a search hands them over (files in the order of
// their data, each file's lines in order).
void ShowMatches(RowModel* model, Tree* tree, const std::vector<Found>& found) {
    // Builds the nodes and their matches as two vectors in step, one entry per line.
    std::vector<ArchiveNode*> nodes;
    std::vector<RowMatch> matches;
    for (const Found& f : found) {
        nodes.push_back(tree->Node(f.path));
        // Each match keeps the code page it was made with; the test below reads it back.
        matches.push_back(RowMatchMake(f.line, f.text, kCodePageGbk));
    }
    // Shown relative to /docs, yet the folder cells give paths from the top.
    RowModelShowMatches(model, &tree->listing, tree->Node("/docs"), &nodes, &matches);
    // RowModelShowMatches empties both vectors it is handed.
    EXPECT_TRUE(nodes.empty() && matches.empty());  // taken
}

const std::vector<Found> kFound = {
    {"/docs/sub/deep.txt", 2, "deep two"}, {"/c.txt", 1, "c one"},     {"/c.txt", 9, "c nine"},
    {"/docs/guide.txt", 4, "guide four"},  {"/c.txt", 12, "c twelve"}, {"/e.dat", 3, "e three"},
};

TEST(RowModelMatches, OneRowPerLineEachFileCountedOnce) {
    Tree tree;
    RowModel model;
    RowModelInit(&model);
    ShowMatches(&model, &tree, kFound);
    // Match rows are find results with no up row.
    EXPECT_TRUE(model.found && model.matchRows && !model.upRow);
    // By name: the files' lines stay in their order.
    EXPECT_EQ(MatchRows(model), (Strings{"\\|c.txt|1|c one", "\\|c.txt|9|c nine",
                                         "\\|c.txt|12|c twelve", "\\docs\\sub|deep.txt|2|deep two",
                                         "\\|e.dat|3|e three", "\\docs|guide.txt|4|guide four"}));
    // Row 2 is c.txt's third line, 12.
    EXPECT_EQ(RowModelMatch(&model, 2)->line, 12u);
    EXPECT_EQ(RowModelMatch(&model, 2)->codePage, kCodePageGbk);
    // Past the six rows.
    EXPECT_EQ(RowModelMatch(&model, 6), nullptr);
    // Four files, 1,500 + 7 + 3,000 bytes (e.dat has no size).
    EXPECT_EQ(model.totals.folders, 0u);
    EXPECT_EQ(model.totals.files, 4u);
    // Each file counts once however many lines it has; e.dat adds to files but not to bytes.
    EXPECT_EQ(model.totals.bytes, 4507u);
    // What the commands take: each file once, in row order.
    struct Case {
        std::vector<int> selected;
        Strings nodes;
        uint32_t files;
    } cases[] = {
        {{0, 1, 2}, {"/c.txt"}, 1},
        {{2, 0, 3, 1}, {"/c.txt", "/docs/sub/deep.txt"}, 2},
        {{5, -1, 7}, {"/docs/guide.txt"}, 1},
    };
    for (const Case& c : cases) {
        Strings nodes;
        for (ArchiveNode* node : RowModelNodesOf(&model, c.selected))
            nodes.push_back(tree.PathOf(node));
        EXPECT_EQ(nodes, c.nodes);
        EXPECT_EQ(RowModelTotalsOf(&model, c.selected).files, c.files);
    }
    Strings extracted;
    // With nothing selected every file is taken once, in row order.
    for (ArchiveNode* node : RowModelExtractNodes(&model, {}))
        extracted.push_back(tree.PathOf(node));
    EXPECT_EQ(extracted, (Strings{"/c.txt", "/docs/sub/deep.txt", "/e.dat", "/docs/guide.txt"}));
    EXPECT_EQ(RowModelRowOf(&model, tree.Node("/docs/guide.txt")), 5);
    // A folder shown afterwards has no lines.
    RowModelShowFolder(&model, &tree.listing, tree.Node("/"), "");
    EXPECT_FALSE(model.matchRows);
    EXPECT_TRUE(model.matches.empty());
    EXPECT_EQ(RowModelCellText(&model, 0, ROW_COLUMN_LINE), "");
    EXPECT_EQ(RowModelMatch(&model, 0), nullptr);
}

TEST(RowModelMatches, EverySortTakesTheLinesAlong) {
    Tree tree;
    RowModel model;
    RowModelInit(&model);
    struct Case {
        std::vector<int> clicks;
        Strings rows;  // name:line
    } cases[] = {
        // Size descending: no size last; the lines of a file stay in order.
        {{1, 1}, {"guide.txt:4", "c.txt:1", "c.txt:9", "c.txt:12", "deep.txt:2", "e.dat:3"}},
        // Packed ascending.
        {{2}, {"deep.txt:2", "e.dat:3", "c.txt:1", "c.txt:9", "c.txt:12", "guide.txt:4"}},
        // Name descending.
        {{0}, {"guide.txt:4", "e.dat:3", "deep.txt:2", "c.txt:1", "c.txt:9", "c.txt:12"}},
    };
    for (const Case& c : cases) {
        // The model is reused, so each case starts it again before its clicks.
        RowModelInit(&model);
        for (int column : c.clicks) SortStateToggle(&model.sort, column);
        ShowMatches(&model, &tree, kFound);
        Strings rows;
        for (size_t row = 0; row < RowModelCount(&model); ++row)
            rows.push_back(RowModelCellText(&model, static_cast<int>(row), ROW_COLUMN_NAME) + ":" +
                           RowModelCellText(&model, static_cast<int>(row), ROW_COLUMN_LINE));
        EXPECT_EQ(rows, c.rows);
        // Sorted again from the rows in hand, the rows stay the same.
        RowModelSort(&model);
        EXPECT_EQ(RowModelCount(&model), model.matches.size());
        for (size_t row = 0; row < RowModelCount(&model); ++row)
            EXPECT_EQ(rows[row],
                      RowModelCellText(&model, static_cast<int>(row), ROW_COLUMN_NAME) + ":" +
                          RowModelCellText(&model, static_cast<int>(row), ROW_COLUMN_LINE));
    }
}

// Leading blanks go, control bytes, NUL and 0x7F among them, become spaces, and text is cut to
// kRowMatchTextLimit bytes; a character that would cross the limit is dropped whole, with all that
// follows.
TEST(RowModelMatches, TheLineIsMadeFitForACell) {
    struct Case {
        const char* what;
        std::string text;
        std::string shown;
    } cases[] = {
        {"leading blanks go", " \t  local x = 1", "local x = 1"},
        {"control characters are spaces", std::string("a\tb\rc\0d", 7) + "\x7F", "a b c d "},
        {"UTF-8 stays", "\xE4\xBD\xA0\xE5\xA5\xBD", "\xE4\xBD\xA0\xE5\xA5\xBD"},
        {"cut to the limit", std::string(kRowMatchTextLimit + 10, 'x'),
         std::string(kRowMatchTextLimit, 'x')},
        // 511 bytes, then a three-byte character that would pass the limit.
        {"never inside a character",
         std::string(kRowMatchTextLimit - 1, 'x') + "\xE4\xBD\xA0" + "tail",
         std::string(kRowMatchTextLimit - 1, 'x')},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        // The line number passes through unchanged; with UTF-8 as the code page, multibyte
        // characters are kept.
        RowMatch match = RowMatchMake(7, c.text, kCodePageUtf8);
        EXPECT_EQ(match.text, c.shown) << c.what;
        EXPECT_EQ(match.line, 7u);
    }
}

}  // namespace
