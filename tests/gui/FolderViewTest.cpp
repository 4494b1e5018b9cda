// SPDX-License-Identifier: GPL-2.0-or-later
// The folder view of the real main window: rows, icons, address box, status
// line, navigation by mouse, keys and address box, and sorting by header clicks.
#include "gui/GuiHarness.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "archive/TypeTable.h"
#include "browser/frame/FrameControls.h"
#include "browser/list/FolderView.h"

namespace {

// Only the state and stateMask fields count for LVM_SETITEMSTATE, and both are LVIS_FOCUSED, so
// sending this moves the focus to a row without changing which rows are selected.
const LVITEMA kFocusState = {0, 0, 0, LVIS_FOCUSED, LVIS_FOCUSED};

// Drops the thousands commas and reads the rest as a decimal number, so "1,500" becomes 1500. Text
// with no leading digits, such as "--" or "", reads as 0, which fails any check that expects a
// positive number.
uint32_t Number(const std::string& text) {
    std::string digits;
    for (char c : text)
        if (c != ',') digits += c;
    return static_cast<uint32_t>(std::strtoul(digits.c_str(), nullptr, 10));
}

}  // namespace

class FolderViewTest : public MainWindowTest {
protected:
    // Each test starts with the sample archive open at its top level, showing six rows, and with
    // no message box raised while it opened.
    void SetUp() override {
        MainWindowTest::SetUp();
        OpenByCommand(SampleArchive());
        ASSERT_TRUE(MessageBoxes().empty());
    }
};

TEST_F(FolderViewTest, TopLevelRowsShowNamesSizesAndTypes) {
    // In the default order the two folders come before the four files.
    EXPECT_EQ(NameList({"alpha", "docs", "Beta.bik", "c.txt", "d.mp3", "e.dat"}), Names());
    struct Expected {
        const char* name;
        const char* size;
        const char* packed;  // nullptr: a grouped number
    };
    const Expected rows[] = {
        {"alpha", "", ""},           {"docs", "", ""},      {"Beta.bik", "5,000", "--"},
        {"c.txt", "1,500", nullptr}, {"d.mp3", "10", "--"}, {"e.dat", "?", nullptr},
    };
    // Column 1 is the size, column 2 the packed size and column 3 the type; every row must show
    // some type text.
    for (int row = 0; row < 6; ++row) {
        SCOPED_TRACE(rows[row].name);
        EXPECT_EQ(rows[row].size, Cell(row, 1));
        // Where the table gives no packed text, only a positive grouped number is required, so the
        // exact compressed size is not pinned.
        if (rows[row].packed)
            EXPECT_EQ(rows[row].packed, Cell(row, 2));
        else
            EXPECT_GT(Number(Cell(row, 2)), 0u);
        EXPECT_FALSE(Cell(row, 3).empty());
    }
    // Folders share their type; files of different extensions do not.
    EXPECT_EQ(Cell(0, 3), Cell(1, 3));
    EXPECT_NE(Cell(0, 3), Cell(3, 3));
    // Every folder row has the folder icon from the shared image list.
    EXPECT_GT(ImageList_GetImageCount(g_app.listImages), 0);
    // A non-negative index means a real image was set, not I_IMAGENONE.
    EXPECT_GE(RowImage(0), 0);
    EXPECT_EQ(RowImage(0), RowImage(1));
}

TEST_F(FolderViewTest, OpeningShowsTitleAddressBoxAndTotals) {
    EXPECT_EQ("sample.cpk - Varkel4", Title());
    // The address box holds the archive root and the three folders beneath it, each indented by
    // its depth. Judging by the table, image 1 marks a folder and its selected image is 2.
    ASSERT_EQ(4, AddressCount());
    struct Item {
        const char* text;
        int indent, image, selected;
    };
    const Item items[] = {
        {"sample.cpk", 0, 0, 0}, {"alpha", 1, 1, 2}, {"docs", 1, 1, 2}, {"sub", 2, 1, 2}};
    for (int i = 0; i < 4; ++i) {
        int indent = -1, image = -1, selected = -1;
        EXPECT_EQ(items[i].text, AddressText(i, &indent, &image, &selected));
        EXPECT_EQ(items[i].indent, indent) << items[i].text;
        EXPECT_EQ(items[i].image, image) << items[i].text;
        EXPECT_EQ(items[i].selected, selected) << items[i].text;
    }
    EXPECT_EQ(0, AddressSelection());
    // Status part 1 holds the totals of the folder on display: 5,000 + 1,500 + 10 + 0 for e.dat
    // gives 6,510 bytes. Part 0 stays empty while nothing is selected.
    EXPECT_EQ("Total 2 folders and 6,510 bytes in 4 files", StatusText(1));
    EXPECT_EQ("", StatusText(0));
    // At the top level row 0 is focused but not selected.
    EXPECT_EQ(static_cast<UINT>(LVIS_FOCUSED), RowState(0, LVIS_FOCUSED | LVIS_SELECTED));
}

TEST_F(FolderViewTest, DoubleClickEnterBackspaceAndUpButtonNavigate) {
    DoubleClickRow(FindRow("docs"));
    // Below the top level, row 0 is the ".." up row, and it gets both focus and selection on
    // entry.
    EXPECT_EQ(NameList({"..", "sub", "guide.txt"}), Names());
    EXPECT_EQ(static_cast<UINT>(LVIS_FOCUSED | LVIS_SELECTED),
              RowState(0, LVIS_FOCUSED | LVIS_SELECTED));
    // Index 2 is docs in the address box.
    EXPECT_EQ(2, AddressSelection());
    // Inside docs the totals count sub as the one folder and guide.txt as the one file.
    EXPECT_EQ("Total 1 folder and 3,000 bytes in 1 file", StatusText(1));
    EXPECT_EQ("", Cell(0, 1));
    EXPECT_EQ(Cell(1, 3), Cell(0, 3));  // the up row shows the folder's type

    // Enter on the up row, which is focused and selected, goes back up.
    PressKey(VK_RETURN);
    EXPECT_EQ("alpha", Cell(0, 0));
    EXPECT_EQ(0, AddressSelection());

    DoubleClickRow(FindRow("docs"));
    DoubleClickRow(FindRow("sub"));
    EXPECT_EQ(NameList({"..", "deep.txt"}), Names());
    EXPECT_EQ(3, AddressSelection());
    // Backspace from sub goes up to docs.
    PressKey(VK_BACK);
    EXPECT_EQ(NameList({"..", "sub", "guide.txt"}), Names());
    // Going up lands on the folder just left, as in Explorer.
    EXPECT_EQ(static_cast<UINT>(LVIS_FOCUSED | LVIS_SELECTED),
              RowState(FindRow("sub"), LVIS_FOCUSED | LVIS_SELECTED));
    // The up row is left unselected, so part 0 reports only the folder just left.
    EXPECT_EQ(0u, RowState(0, LVIS_SELECTED));
    EXPECT_EQ("Selected 1 folder", StatusText(0));
    Command(IDM_UP);
    EXPECT_EQ("alpha", Cell(0, 0));
    EXPECT_NE(0u, RowState(FindRow("docs"), LVIS_SELECTED));
    // From the address box to the top, two levels up: the folder on the way.
    DoubleClickRow(FindRow("docs"));
    DoubleClickRow(FindRow("sub"));
    // Item 0 is the archive root, reached from sub in one step across two levels.
    PickAddressItem(0);
    EXPECT_NE(0u, RowState(FindRow("docs"), LVIS_FOCUSED));
    // Up at the top level changes nothing.
    Command(IDM_UP);
    PressKey(VK_BACK);
    EXPECT_EQ(6, RowCount());
}

TEST_F(FolderViewTest, EnterOnFolderGoesInAndOnFileDoesNothing) {
    // The selection, the selection mark and the focus are all put on docs, so that Enter acts on
    // that row as it would for a keyboard user.
    SelectRows({FindRow("docs")});
    SendMessageA(g_app.listView, LVM_SETSELECTIONMARK, 0, FindRow("docs"));
    LVITEMA focus = {};
    focus.state = focus.stateMask = LVIS_FOCUSED;
    SendMessageA(g_app.listView, LVM_SETITEMSTATE, FindRow("docs"),
                 reinterpret_cast<LPARAM>(&focus));
    PressKey(VK_RETURN);
    EXPECT_EQ(NameList({"..", "sub", "guide.txt"}), Names());

    int file = FindRow("guide.txt");
    SelectRows({file});
    // The same focus state moves the focus onto the file before Enter.
    SendMessageA(g_app.listView, LVM_SETITEMSTATE, file, reinterpret_cast<LPARAM>(&focus));
    PressKey(VK_RETURN);
    EXPECT_EQ(NameList({"..", "sub", "guide.txt"}), Names());
}

TEST_F(FolderViewTest, DoubleClickOnFileOrEmptySpaceChangesNothing) {
    // Neither a file row nor empty space opens anything, so the six top-level rows stay in place.
    DoubleClickRow(FindRow("c.txt"));
    DoubleClickEmptySpace();
    EXPECT_EQ(6, RowCount());
    EXPECT_EQ("alpha", Cell(0, 0));
}

TEST_F(FolderViewTest, RealDoubleClickOnRowOpensFolder) {
    RECT r = {};
    // LVM_GETITEMRECT reads the wanted part of the row from the left field on input, so here it
    // returns the label's rectangle.
    r.left = LVIR_LABEL;
    SendMessageA(g_app.listView, LVM_GETITEMRECT, FindRow("docs"), reinterpret_cast<LPARAM>(&r));
    // A point 4 pixels inside the label's left edge, at its vertical middle, lies on the docs row.
    LPARAM at = MAKELPARAM(r.left + 4, (r.top + r.bottom) / 2);
    // Raw mouse messages go to the list control itself, so the opening comes through the list's
    // own notification rather than a harness shortcut.
    SendMessageA(g_app.listView, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    SendMessageA(g_app.listView, WM_LBUTTONUP, 0, at);
    Pump();
    EXPECT_EQ(NameList({"..", "sub", "guide.txt"}), Names());
}

TEST_F(FolderViewTest, AddressBoxPickShowsFolderAndKeepsItsSelection) {
    // Item 3 is sub at depth 2, reached directly from the top level.
    PickAddressItem(3);
    EXPECT_EQ(NameList({"..", "deep.txt"}), Names());
    EXPECT_EQ(3, AddressSelection());
    // Picking the folder on display changes nothing.
    PickAddressItem(3);
    EXPECT_EQ(NameList({"..", "deep.txt"}), Names());
    PickAddressItem(0);
    EXPECT_EQ(6, RowCount());
}

// The status wording: folders alone give no byte part, zero bytes reads "0 byte", counts are
// grouped, and an empty selection gives empty text.
TEST_F(FolderViewTest, SelectionCountsInStatusLine) {
    struct Case {
        std::vector<const char*> rows;
        const char* text;
    };
    const Case cases[] = {
        {{"alpha"}, "Selected 1 folder"},
        {{"alpha", "docs"}, "Selected 2 folders"},
        {{"Beta.bik", "c.txt"}, "Selected 6,500 bytes in 2 files"},
        {{"e.dat"}, "Selected 0 byte in 1 file"},
        {{"d.mp3"}, "Selected 10 bytes in 1 file"},
        {{"docs", "d.mp3", "e.dat"}, "Selected 1 folder and 10 bytes in 2 files"},
        {{}, ""},
    };
    for (const Case& c : cases) {
        std::vector<int> rows;
        for (const char* name : c.rows) rows.push_back(FindRow(name));
        SelectRows(rows);
        EXPECT_EQ(c.text, StatusText(0));
    }
    Command(IDM_SELECT_ALL);
    // Select all at the top level counts both folders and all four files, the same figures as the
    // totals.
    EXPECT_EQ("Selected 2 folders and 6,510 bytes in 4 files", StatusText(0));
}

TEST_F(FolderViewTest, SelectAllBelowTopLevelLeavesUpRowUncounted) {
    DoubleClickRow(FindRow("docs"));
    Command(IDM_SELECT_ALL);
    // The up row is selected too, but it is not counted: the text matches the docs totals.
    EXPECT_EQ(static_cast<UINT>(LVIS_SELECTED), RowState(0, LVIS_SELECTED));
    EXPECT_EQ("Selected 1 folder and 3,000 bytes in 1 file", StatusText(0));
}

TEST_F(FolderViewTest, HeaderClicksSortEachColumnBothWays) {
    struct Case {
        std::vector<int> clicks;
        NameList names;
    };
    // Folders stay first and are ordered by name in the chosen direction.
    const Case cases[] = {
        {{}, {"alpha", "docs", "Beta.bik", "c.txt", "d.mp3", "e.dat"}},
        {{0}, {"docs", "alpha", "e.dat", "d.mp3", "c.txt", "Beta.bik"}},
        {{1}, {"alpha", "docs", "e.dat", "d.mp3", "c.txt", "Beta.bik"}},
        {{1, 1}, {"docs", "alpha", "Beta.bik", "c.txt", "d.mp3", "e.dat"}},
        {{3}, {"alpha", "docs", "Beta.bik", "e.dat", "d.mp3", "c.txt"}},
        {{3, 3}, {"docs", "alpha", "c.txt", "d.mp3", "e.dat", "Beta.bik"}},
        {{1, 0, 1}, {"alpha", "docs", "e.dat", "d.mp3", "c.txt", "Beta.bik"}},
    };
    // Every case starts from the default sort, column 0 ascending, so the clicks of one case do
    // not carry into the next.
    for (const Case& c : cases) {
        ResetViewSettings(&g_app);
        ShowSortMark(&g_app);
        SortRows(g_app.listing);
        // One click on a new column sorts it ascending, and a second click reverses it. Column 1
        // ascending gives e.dat, d.mp3, c.txt, Beta.bik, by sizes 0, 10, 1,500 and 5,000, with the
        // folders ordered by name in the same direction.
        for (int column : c.clicks) ClickHeader(column);
        EXPECT_EQ(c.names, Names()) << "after " << c.clicks.size() << " clicks";
    }
}

TEST_F(FolderViewTest, PackedColumnSortsByPackedSize) {
    // Each pass clicks column 2 once more: first ascending, then descending.
    for (int direction = 0; direction < 2; ++direction) {
        ClickHeader(2);
        std::vector<uint32_t> packed;
        // Rows 0 and 1 are the two folders, so only the four files are compared by packed size.
        for (int row = 2; row < RowCount(); ++row)
            packed.push_back(RowModelNode(&g_app.rows, row)->packedSize);
        for (size_t i = 1; i < packed.size(); ++i) {
            if (direction == 0)
                EXPECT_LE(packed[i - 1], packed[i]);
            else
                EXPECT_GE(packed[i - 1], packed[i]);
        }
        // The folders follow the direction too: alpha comes first when ascending and docs when
        // descending.
        EXPECT_EQ(direction == 0 ? "alpha" : "docs", Cell(0, 0));
    }
}

TEST_F(FolderViewTest, UpRowStaysOnTopInEverySort) {
    DoubleClickRow(FindRow("docs"));
    // Every column in both directions leaves the order alone: ".." is pinned on top, and sub, as a
    // folder, stays before guide.txt.
    for (int column = 0; column < 4; ++column) {
        for (int direction = 0; direction < 2; ++direction) {
            ClickHeader(column);
            EXPECT_EQ(NameList({"..", "sub", "guide.txt"}), Names()) << "column " << column;
        }
    }
}

TEST_F(FolderViewTest, HeaderShowsArrowOnSortColumnOnly) {
    HBITMAP bitmap = nullptr;
    // Column 0, the default sort column, shows the arrow bitmap on the right of its text. The size
    // column is right-aligned.
    EXPECT_EQ(HDF_LEFT | HDF_STRING | HDF_BITMAP | HDF_BITMAP_ON_RIGHT, HeaderFormat(0, &bitmap));
    EXPECT_EQ(g_app.sortUpBitmap, bitmap);
    EXPECT_EQ(HDF_RIGHT | HDF_STRING, HeaderFormat(1));

    ClickHeader(1);
    EXPECT_EQ(HDF_LEFT | HDF_STRING, HeaderFormat(0));
    EXPECT_EQ(HDF_RIGHT | HDF_STRING | HDF_BITMAP | HDF_BITMAP_ON_RIGHT, HeaderFormat(1, &bitmap));
    EXPECT_EQ(g_app.sortUpBitmap, bitmap);
    ClickHeader(1);
    HeaderFormat(1, &bitmap);
    EXPECT_EQ(g_app.sortDownBitmap, bitmap);
    // Judging by these values, the sort byte of the active column has its high bit set and its low
    // bit set when descending (0x81). Column 0 loses its mark once another column is chosen.
    EXPECT_EQ(0x81, g_app.rows.sort.bytes[1]);
    EXPECT_EQ(0x00, g_app.rows.sort.bytes[0]);
    EXPECT_EQ(HDF_RIGHT | HDF_STRING, HeaderFormat(2));
    EXPECT_EQ(HDF_LEFT | HDF_STRING, HeaderFormat(3));
}

TEST_F(MainWindowTest, SortStateChangesWithoutArchive) {
    // With no archive open a header click still updates the sort state, column 2 ascending giving
    // 0x80, while the list stays empty.
    ClickHeader(2);
    EXPECT_EQ(0x80, g_app.rows.sort.bytes[2]);
    EXPECT_EQ(0x00, g_app.rows.sort.bytes[0]);
    EXPECT_EQ(0, RowCount());
}

TEST_F(MainWindowTest, CommandsWithoutArchiveDoNothing) {
    // None of these commands raises a message box or changes the list, the title or either status
    // part while no archive is open.
    Command(IDM_SELECT_ALL);
    Command(IDM_INFO);
    Command(IDM_EXTRACT);
    Command(IDM_UP);
    PressKey(VK_BACK);
    EXPECT_TRUE(MessageBoxes().empty());
    EXPECT_EQ(0, RowCount());
    EXPECT_EQ("Varkel4", Title());
    EXPECT_EQ("", StatusText(0));
    EXPECT_EQ("", StatusText(1));
}

TEST_F(FolderViewTest, SortingKeepsTheSelectedAndFocusedEntries) {
    SelectRows({FindRow("c.txt"), FindRow("d.mp3")});
    // c.txt and d.mp3 are selected, and the focus goes on d.mp3 only.
    SendMessageA(g_app.listView, LVM_SETITEMSTATE, FindRow("d.mp3"),
                 reinterpret_cast<LPARAM>(&kFocusState));
    // After each re-sort the same entries stay selected and focused wherever their rows move. The
    // status keeps 1,500 + 10 = 1,510 bytes.
    for (int column : {1, 1, 3, 0}) {
        ClickHeader(column);
        SCOPED_TRACE(column);
        std::vector<std::string> selected;
        for (int row = 0; row < RowCount(); ++row)
            if (RowState(row, LVIS_SELECTED)) selected.push_back(Cell(row, 0));
        std::sort(selected.begin(), selected.end());
        EXPECT_EQ(NameList({"c.txt", "d.mp3"}), selected);
        EXPECT_NE(0u, RowState(FindRow("d.mp3"), LVIS_FOCUSED));
        EXPECT_EQ("Selected 1,510 bytes in 2 files", StatusText(0));
    }
}

TEST_F(FolderViewTest, TypingTheStartOfANameMovesThere) {
    SetFocus(g_app.listView);
    // The lParam of 1 is a repeat count of one. The list's type-ahead search jumps to c.txt, the
    // only name starting with "c".
    SendMessageA(g_app.listView, WM_CHAR, 'c', 1);  // one key press
    Pump();
    int row = FindRow("c.txt");
    EXPECT_NE(0u, RowState(row, LVIS_FOCUSED));
    EXPECT_NE(0u, RowState(row, LVIS_SELECTED));
}

TEST_F(FolderViewTest, AFolderOfThousandsShowsEveryRow) {
    CpkBuilder builder;
    CpkBuilderInit(&builder, CPK_VERSION3);
    // Each of the 3,000 files holds the single byte "x", so the selection totals 3,000 bytes.
    const int kFiles = 3000;
    uint32_t big = CpkAddFolder(&builder, "big");
    for (int i = 0; i < kFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f%05d.txt", i);
        CpkAddFile(&builder, name, big, "x", CPK_STORE);
    }
    std::string path = WriteArchive("thousands.cpk", builder);
    CpkBuilderFree(&builder);
    OpenByCommand(path);
    DoubleClickRow(FindRow("big"));
    // One row for each file plus the up row.
    ASSERT_EQ(kFiles + 1, RowCount());
    EXPECT_EQ("..", Cell(0, 0));
    // Names are zero-padded to five digits, so ascending name order puts f02999.txt last.
    EXPECT_EQ("f02999.txt", Cell(kFiles, 0));
    EXPECT_EQ("1", Cell(kFiles, 1));
    Command(IDM_SELECT_ALL);
    EXPECT_EQ("Selected 3,000 bytes in 3,000 files", StatusText(0));
    ClickHeader(0);  // name, descending
    // After the descending sort the selection stays on all 3,000 files, so the status text does
    // not change.
    EXPECT_EQ("f00000.txt", Cell(kFiles, 0));
    EXPECT_EQ("Selected 3,000 bytes in 3,000 files", StatusText(0));
}

TEST_F(FolderViewTest, TheListShowsWhatTheRowModelHolds) {
    // The list holds no rows of its own: every cell, icon and state it
    // reports comes from the model, in the folder view and the find view.
    auto expectModel = [this](int columns) {
        ASSERT_EQ(static_cast<int>(RowModelCount(&g_app.rows)), RowCount());
        for (int row = 0; row < RowCount(); ++row) {
            for (int column = 0; column < columns; ++column)
                EXPECT_EQ(RowModelCellText(&g_app.rows, row, column), Cell(row, column))
                    << row << "/" << column;
            const ArchiveNode* shown = RowModelShownNode(&g_app.rows, row);
            int image =
                shown->type && shown->type->imageIndex >= 0 ? shown->type->imageIndex : I_IMAGENONE;
            EXPECT_EQ(image, RowImage(row)) << row;
            // A row counts as ghosted in the model exactly when the list shows it with the cut
            // state.
            EXPECT_EQ(RowModelIsGhosted(&g_app.rows, row) ? static_cast<UINT>(LVIS_CUT) : 0u,
                      RowState(row, LVIS_CUT));
        }
    };
    expectModel(4);
    DoubleClickRow(FindRow("docs"));
    ClickHeader(1);
    expectModel(4);
    // Filtering on "t" and running find-all switches to the find view, which has a fifth column.
    SetWindowTextA(g_app.filterBox, "t");
    Command(IDM_FIND_ALL);
    expectModel(5);
}
