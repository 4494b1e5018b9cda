// SPDX-License-Identifier: GPL-2.0-or-later
// The filter box: name matching by code page, narrowing the folder's rows,
// the archive-wide find and the jump from a found row to its folder.
#include "gui/GuiHarness.h"

#include "browser/list/Filter.h"
#include "platform/WideNames_win.h"

#include <algorithm>

TEST(NameContainsText, MatchesWholeCharactersOnly) {
    struct Case {
        const char* name;
        const char* text;
        UINT codePage;
        bool match;
    };
    const Case cases[] = {
        // ASCII letters in either case; other bytes as they are.
        {"Beta.bik", "BIK", 1252, true},
        {"Beta.bik", "eTa", 1252, true},
        {"Beta.bik", "", 1252, true},
        {"Beta.bik", "beta.bikx", 1252, false},
        {"\xC4pfel", "\xE4", 1252, false},  // no folding beyond ASCII
        {"", "a", 1252, false},
        // Shift-JIS: "ア" is 83 41, whose trail byte is the letter A.
        {"\x83\x41.txt", "a", 932, false},
        {"\x83\x41.txt", "A", 932, false},
        {"\x83\x41.txt", "\x83\x41", 932, true},
        {"\x83\x41.txt", "\x83\x61", 932, false},  // trail bytes are never folded
        {"\x83\x41.txt", "\x83", 932, false},      // a lone lead byte is no character
        // "表" is 95 5C: its trail byte is a backslash.
        {"\x95\x5C\\x", "\\x", 932, true},
        {"\x95\x5Cx", "\\x", 932, false},
        {"ab\x95\x5C", "B\x95\x5C", 932, true},
        // GBK: "中文" is D6 D0 CE C4; D0 CE straddles the two characters.
        {"\xD6\xD0\xCE\xC4", "\xD0\xCE", 936, false},
        {"\xD6\xD0\xCE\xC4", "\xCE\xC4", 936, true},
        // The same bytes in a single-byte code page are plain bytes.
        {"\xD6\xD0\xCE\xC4", "\xD0\xCE", 1252, true},
        // Big5: "檔" is C0 C9; "A" never matches inside a character.
        {"\xC0\xC9"
         "A",
         "a", 950, true},
        {"\xA4\x41", "a", 950, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " / " + c.text + " / " + std::to_string(c.codePage));
        EXPECT_EQ(c.match, NameContainsText(c.name, c.text, c.codePage));
    }
}

class FilterTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        OpenByCommand(SampleArchive());
        ASSERT_TRUE(MessageBoxes().empty());
    }
    void TypeFilter(const std::string& text) {
        SetWindowTextW(g_app.filterBox, Utf8ToWide(text.c_str()).c_str());
        // A one-line edit reports its change to the rebar, which hands it on.
        SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDC_FILTER_BOX, EN_CHANGE),
                     reinterpret_cast<LPARAM>(g_app.filterBox));
        Pump();
    }
    void PressInBox(WORD key) {
        SendMessageA(g_app.filterBox, WM_KEYDOWN, key, 0);
        SendMessageA(g_app.filterBox, WM_KEYUP, key, 0);
        Pump();
    }
    std::string BoxText() {
        char text[256] = "";
        GetWindowTextA(g_app.filterBox, text, sizeof text);
        return text;
    }
    int ColumnCount() {
        return static_cast<int>(SendMessageA(g_app.listHeader, HDM_GETITEMCOUNT, 0, 0));
    }
};

TEST_F(FilterTest, NarrowsTheRowsAndTheTotals) {
    struct Case {
        const char* text;
        NameList names;
        const char* totals;
    };
    const Case cases[] = {
        {"T", {"Beta.bik", "c.txt", "e.dat"}, "Total 6,500 bytes in 3 files"},
        {"d", {"docs", "d.mp3", "e.dat"}, "Total 1 folder and 10 bytes in 2 files"},
        {".TXT", {"c.txt"}, "Total 1,500 bytes in 1 file"},
        {"zzz", {}, ""},  // nothing shown, nothing counted
        {"",
         {"alpha", "docs", "Beta.bik", "c.txt", "d.mp3", "e.dat"},
         "Total 2 folders and 6,510 bytes in 4 files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TypeFilter(c.text);
        EXPECT_EQ(c.names, Names());
        EXPECT_EQ(c.totals, StatusText(1));
    }
}

TEST_F(FilterTest, UpRowStaysAndTheFilterFollowsFolderChanges) {
    TypeFilter("uid");
    EXPECT_EQ(NameList(), Names());
    DoubleClickRow(-1);
    PickAddressItem(2);  // docs
    EXPECT_EQ(NameList({"..", "guide.txt"}), Names());
    EXPECT_EQ("Total 3,000 bytes in 1 file", StatusText(1));
    // Selecting every row counts the files shown, not the up row.
    Command(IDM_SELECT_ALL);
    EXPECT_EQ("Selected 3,000 bytes in 1 file", StatusText(0));
    PressKey(VK_BACK);
    EXPECT_EQ(NameList(), Names());
    EXPECT_EQ("uid", BoxText());
}

TEST_F(FilterTest, EscClearsFromTheListAndFromTheBox) {
    for (bool inBox : {false, true}) {
        SCOPED_TRACE(inBox ? "box" : "list");
        TypeFilter("c.");
        ASSERT_EQ(NameList({"c.txt"}), Names());
        if (inBox)
            PressInBox(VK_ESCAPE);
        else
            PressKey(VK_ESCAPE);
        EXPECT_EQ("", BoxText());
        EXPECT_EQ(6, RowCount());
        EXPECT_EQ("Total 2 folders and 6,510 bytes in 4 files", StatusText(1));
    }
}

TEST_F(FilterTest, CtrlFPutsTheFocusInTheBox) {
    TypeFilter("abc");
    SetFocus(g_app.listView);
    Command(IDM_FILTER_FOCUS);
    EXPECT_EQ(g_app.filterBox, GetFocus());
    DWORD start = 0, end = 0;
    SendMessageA(g_app.filterBox, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(0u, start);
    EXPECT_EQ(3u, end);
}

TEST_F(FilterTest, KeysOfTheFilter) {
    // The accelerator table carries Ctrl+F and F3.
    HACCEL table = LoadAcceleratorsA(g_instance, MAKEINTRESOURCEA(IDR_ACCELERATORS));
    ASSERT_NE(nullptr, table);
    ACCEL entries[32];
    int count = CopyAcceleratorTableA(table, entries, 32);
    int found = 0;
    for (int i = 0; i < count; ++i) {
        BYTE modifiers = entries[i].fVirt & (FCONTROL | FALT | FSHIFT);
        if (entries[i].key == 'F' && modifiers == FCONTROL) {
            EXPECT_EQ(IDM_FILTER_FOCUS, entries[i].cmd);
            ++found;
        }
        if (entries[i].key == VK_F3 && modifiers == 0) {
            EXPECT_EQ(IDM_FIND_ALL, entries[i].cmd);
            ++found;
        }
    }
    EXPECT_EQ(2, found);
    DestroyAcceleratorTable(table);

    // Ctrl+A selects the box's text while the box has the focus, the rows otherwise.
    TypeFilter("t");
    SetFocus(g_app.filterBox);
    SendMessageA(g_app.filterBox, EM_SETSEL, 0, 0);
    Command(IDM_SELECT_ALL);
    DWORD start = 1, end = 0;
    SendMessageA(g_app.filterBox, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(0u, start);
    EXPECT_EQ(1u, end);
    EXPECT_EQ(0u, RowState(0, LVIS_SELECTED));
    SetFocus(g_app.listView);
    Command(IDM_SELECT_ALL);
    EXPECT_EQ(static_cast<UINT>(LVIS_SELECTED), RowState(0, LVIS_SELECTED));
}

TEST_F(FilterTest, FindListsMatchesOfEveryFolderWithTheirFolder) {
    TypeFilter("t");
    PressInBox(VK_RETURN);
    ASSERT_EQ(5, ColumnCount());
    NameList rows;
    for (int row = 0; row < RowCount(); ++row) rows.push_back(Cell(row, 0) + " @ " + Cell(row, 4));
    EXPECT_EQ(NameList({"Beta.bik @ \\", "c.txt @ \\", "deep.txt @ \\docs\\sub", "e.dat @ \\",
                        "guide.txt @ \\docs"}),
              rows);
    EXPECT_EQ("Total 10,130 bytes in 5 files", StatusText(1));
    // Typing on refines the find; F3 runs it again.
    TypeFilter("txt");
    EXPECT_EQ(NameList({"c.txt", "deep.txt", "guide.txt"}), Names());
    Command(IDM_FIND_ALL);
    EXPECT_EQ(3, RowCount());
    // Clearing ends it: the folder again, without the Folder column.
    PressKey(VK_ESCAPE);
    EXPECT_EQ(4, ColumnCount());
    EXPECT_EQ(6, RowCount());
}

TEST_F(FilterTest, FoundRowOpensItsFolderWithTheRowSelected) {
    for (bool byEnter : {false, true}) {
        SCOPED_TRACE(byEnter ? "Enter" : "double-click");
        PickAddressItem(0);
        TypeFilter("deep");
        Command(IDM_FIND_ALL);
        ASSERT_EQ(NameList({"deep.txt"}), Names());
        if (byEnter) {
            SelectRows({0});
            PressKey(VK_RETURN);
        } else {
            DoubleClickRow(0);
        }
        EXPECT_EQ(4, ColumnCount());
        EXPECT_EQ(NameList({"..", "deep.txt"}), Names());
        EXPECT_EQ(3, AddressSelection());  // docs\sub
        EXPECT_EQ(static_cast<UINT>(LVIS_SELECTED | LVIS_FOCUSED),
                  RowState(1, LVIS_SELECTED | LVIS_FOCUSED));
        EXPECT_EQ(0u, RowState(0, LVIS_SELECTED));
        EXPECT_EQ("deep", BoxText());
        TypeFilter("");
    }
}

TEST_F(FilterTest, FindWithoutTextOrArchiveDoesNothing) {
    Command(IDM_FIND_ALL);
    EXPECT_EQ(4, ColumnCount());
    EXPECT_EQ(6, RowCount());
}

// Run where the system's code page is GBK (the program's test run with a
// Chinese locale), which the choice of the names' code page prefers: the
// rows of an archive whose names are double-byte, matched as they read.
TEST_F(FilterTest, DoubleByteNamesMatchWholeCharacters) {
    ASSERT_EQ(936u, GetACP()) << "needs the GBK code page (a zh_CN locale for Wine)";
    CpkTestBuilder builder;
    CpkBuilderInit(&builder, CPK_VERSION3);
    const char* city = "\xB3\xC7\xCA\xD0\xB5\xD8\xCD\xBC.dds";  // 城市地图.dds
    const char* trap = "\x81\x41.txt";  // 丄.txt: its trail byte is the letter A
    for (const char* name : {city, trap, "abc.txt"}) CpkAddFile(&builder, name, 0, "x", CPK_STORE);
    std::string path = WriteArchive("gbk.cpk", builder);
    CpkBuilderFree(&builder);
    OpenByCommand(path);
    ASSERT_TRUE(MessageBoxes().empty());
    struct Case {
        const char* text;
        NameList names;
    };
    const char* cityText = u8"城市地图.dds";
    const char* trapText = u8"丄.txt";
    const Case cases[] = {
        {u8"地", {cityText}},
        {"a", {"abc.txt"}},  // not the trail byte of 丄
        {u8"市地", {cityText}},
        {"TXT", {trapText, "abc.txt"}}, {u8"丄", {trapText}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TypeFilter(c.text);
        NameList names = Names();
        std::sort(names.begin(), names.end());
        NameList expected = c.names;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, names);
    }
}
