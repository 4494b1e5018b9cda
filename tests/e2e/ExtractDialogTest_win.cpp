// SPDX-License-Identifier: GPL-2.0-or-later
// The extraction dialog, the directory chain, the selection marks and the
// progress strip, run in-process against the real dialog templates.
#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <commctrl.h>

#include <cstring>
#include <string>
#include <vector>

#include "RemoveTree_win.h"
#include "browser/app/BrowserApp.h"
#include "browser/base/Texts.h"
#include "browser/ExtractDialog_win.h"
#include "browser/base/MessageBox.h"

namespace {

std::string CurrentDir() {
    char dir[MAX_PATH] = "";
    GetCurrentDirectoryA(sizeof dir, dir);
    return dir;
}

bool IsDir(const std::string& path) {
    DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

void MakeEmptyFile(const std::string& path) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
}

// A fresh, empty folder under the test's scratch folder (what an earlier run
// left there is removed first).
std::string Scratch(const char* name) {
    std::string dir = CurrentDir() + "\\" + name;
    RemoveTree(dir);
    CreateDirectoryA(dir.c_str(), nullptr);
    return dir;
}

std::string WindowText(HWND window) {
    char text[512] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

class DialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        g_instance = GetModuleHandleA(nullptr);
        ASSERT_TRUE(LoadLanguageTable());
        INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&controls);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = g_instance;
        wc.lpszClassName = "DialogTestOwner";
        RegisterClassA(&wc);
    }

    void SetUp() override {
        owner = CreateWindowExA(0, "DialogTestOwner", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                100, 100, 600, 400, nullptr, nullptr, g_instance, nullptr);
        ASSERT_TRUE(owner);
        strcpy(destination, "remembered");
        skip = 0;
        state = {owner, destination, &skip, nullptr, 0};
        boxes.clear();
        g_messageBoxHook = RecordBox;
    }

    void TearDown() override {
        g_messageBoxHook = nullptr;
        if (dialog) DestroyWindow(dialog);
        DestroyWindow(owner);
    }

    // The message boxes the dialog would have shown: their texts.
    static int RecordBox(HWND, const char* text, const char*, UINT) {
        boxes.push_back(text);
        return IDOK;
    }
    static std::vector<std::string> boxes;

    // Dialog 120 modeless, so the test can work its controls between steps.
    HWND OpenDialog() {
        dialog = CreateDialogParamA(g_instance, MAKEINTRESOURCEA(IDD_EXTRACT), owner,
                                    ExtractDialogProc, reinterpret_cast<LPARAM>(&state));
        EXPECT_TRUE(dialog);
        return dialog;
    }

    int Accept(const std::string& typed, bool tick = false) {
        SetDlgItemTextA(dialog, IDC_DEST_EDIT, typed.c_str());
        CheckDlgButton(dialog, IDC_SKIP_EXISTING, tick ? BST_CHECKED : BST_UNCHECKED);
        return AcceptDestination(dialog, &state);
    }

    HWND owner = nullptr;
    HWND dialog = nullptr;
    char destination[kPathBuffer];
    int32_t skip = 0;
    ExtractDialogState state;
};

std::vector<std::string> DialogTest::boxes;

// An absolute path of exactly `length` characters below `base`: folders of
// at most 200 characters each, the last one filled up to the length.
std::string PathOfLength(const std::string& base, size_t length) {
    std::string path = base;
    while (path.size() + 1 < length) {
        size_t room = length - path.size() - 1;
        // Leave no single character for the last folder: it would need a
        // separator of its own.
        size_t part = room > 200 ? (room - 200 < 2 ? 190 : 200) : room;
        path += "\\" + std::string(part, static_cast<char>('a' + path.size() % 26));
    }
    return path;
}

TEST_F(DialogTest, OpensFilledWithTheRememberedValuesAndTexts) {
    skip = 1;
    OpenDialog();
    EXPECT_EQ(WindowText(dialog), UiString(27));
    EXPECT_EQ(WindowText(GetDlgItem(dialog, IDC_DEST_GROUP)), UiString(28));
    EXPECT_EQ(WindowText(GetDlgItem(dialog, IDC_SKIP_EXISTING)), UiString(29));
    EXPECT_EQ(WindowText(GetDlgItem(dialog, IDC_OPEN_FOLDER_DONE)),
              UiString(kStrExtractOpenFolder));
    EXPECT_EQ(WindowText(GetDlgItem(dialog, IDC_CONVERT_PNG)), UiString(kStrConvertPng));
    EXPECT_EQ(WindowText(GetDlgItem(dialog, IDC_DEST_EDIT)), "remembered");
    EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_SKIP_EXISTING), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(SendDlgItemMessageA(dialog, IDC_DEST_EDIT, EM_GETLIMITTEXT, 0, 0), 259);

    // Centred over the owner, by window rectangles.
    RECT o, d;
    GetWindowRect(owner, &o);
    GetWindowRect(dialog, &d);
    EXPECT_EQ(d.left, o.left + ((o.right - o.left) - (d.right - d.left)) / 2);
    EXPECT_EQ(d.top, o.top + ((o.bottom - o.top) - (d.bottom - d.top)) / 2);
}

TEST_F(DialogTest, TemplateLaysOutTheControlsInTabOrder) {
    OpenDialog();
    const int order[] = {
        IDOK,          IDC_DEST_EDIT, IDC_DEST_BROWSE, IDC_SKIP_EXISTING, IDC_OPEN_FOLDER_DONE,
        IDC_CONVERT_PNG, IDC_DEST_GROUP};
    HWND child = GetWindow(dialog, GW_CHILD);
    for (int id : order) {
        ASSERT_TRUE(child);
        EXPECT_EQ(GetDlgCtrlID(child), id);
        child = GetWindow(child, GW_HWNDNEXT);
    }
    EXPECT_FALSE(child);
    EXPECT_TRUE(GetWindowLongA(GetDlgItem(dialog, IDC_DEST_EDIT), GWL_STYLE) & ES_AUTOHSCROLL);
}

TEST_F(DialogTest, AcceptsAnExistingFolderInItsCanonicalForm) {
    std::string base = Scratch("canon");
    CreateDirectoryA((base + "\\data").c_str(), nullptr);
    CreateDirectoryA((base + "\\out").c_str(), nullptr);
    OpenDialog();
    EXPECT_EQ(Accept(base + "\\out\\..\\data", true), 1);
    EXPECT_EQ(std::string(destination), base + "\\data");
    EXPECT_EQ(skip, 1);
}

TEST_F(DialogTest, CreatesAMissingAbsoluteFolderWithItsAncestors) {
    std::string base = Scratch("chain");
    std::string path = base + "\\x\\y\\z";
    OpenDialog();
    EXPECT_EQ(Accept(path), 1);
    EXPECT_TRUE(IsDir(base + "\\x"));
    EXPECT_TRUE(IsDir(base + "\\x\\y"));
    EXPECT_TRUE(IsDir(path));
    EXPECT_EQ(std::string(destination), path);
    EXPECT_EQ(skip, 0);
}

// Refused destinations: the dialog stays, the typed text is remembered, the
// option is left alone.
TEST_F(DialogTest, RefusesWhatIsNoFolderAndRemembersTheText) {
    std::string base = Scratch("refuse");
    MakeEmptyFile(base + "\\afile");
    const std::string cases[] = {
        "no_such_relative_folder",  // relative and missing
        base + "\\afile",           // an existing file
        base + "\\afile\\below",    // a file in the way of the chain
        "",                         // nothing typed
    };
    OpenDialog();
    for (const std::string& typed : cases) {
        SCOPED_TRACE(typed);
        skip = 0;
        EXPECT_EQ(Accept(typed, true), 0);
        EXPECT_EQ(std::string(destination), typed);
        EXPECT_EQ(skip, 0);
    }
    EXPECT_FALSE(IsDir("no_such_relative_folder"));
}

TEST_F(DialogTest, AcceptsAnExistingRelativeFolderAsTyped) {
    CreateDirectoryA("relative_out", nullptr);
    OpenDialog();
    EXPECT_EQ(Accept("relative_out"), 1);
    EXPECT_STREQ(destination, "relative_out");
}

// What the box takes is what is read: the 260th character typed is refused
// by the box itself, and the 259 before it are the destination as typed.
TEST_F(DialogTest, TheLongestDestinationTheBoxTakesIsUsedAsTyped) {
    std::string base = Scratch("longest");
    std::string path = PathOfLength(base, 259);
    ASSERT_EQ(path.size(), 259u);
    OpenDialog();
    HWND edit = GetDlgItem(dialog, IDC_DEST_EDIT);
    SetWindowTextA(edit, "");
    for (char c : path + "x") SendMessageA(edit, WM_CHAR, static_cast<unsigned char>(c), 0);
    EXPECT_EQ(WindowText(edit), path);
    EXPECT_EQ(AcceptDestination(dialog, &state), 1);
    EXPECT_EQ(std::string(destination), path);
    EXPECT_TRUE(IsDir(path));
    EXPECT_TRUE(boxes.empty());
}

// A destination is refused, with a message that names it, when a file below
// it would pass the system's path limit (or it passes it itself, put into
// the box by other means than typing); nothing is created, nothing is cut.
TEST_F(DialogTest, ADestinationWhoseFilesWouldPassThePathLimitIsRefusedByName) {
    std::string base = Scratch("limit");
    const size_t below = 20;  // "\folder\file" of the selection, say
    struct Case {
        const char* what;
        size_t length, longestBelow;
        int accepted;
    } cases[] = {
        {"the files' paths end at 259", 259 - below, below, 1},
        {"one character more", 260 - below, below, 0},
        {"the folder itself past the limit", 260, 0, 0},
    };
    OpenDialog();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        boxes.clear();
        state.longestBelow = c.longestBelow;
        std::string path = PathOfLength(base + (c.accepted ? "\\ok" : "\\no"), c.length);
        ASSERT_EQ(path.size(), c.length);
        EXPECT_EQ(Accept(path), c.accepted);
        EXPECT_EQ(std::string(destination), path);
        EXPECT_EQ(IsDir(path), c.accepted == 1);
        if (c.accepted) {
            EXPECT_TRUE(boxes.empty());
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], std::string(UiString(kStrDestinationTooLong)) + "\r\n\r\n" + path);
            EXPECT_FALSE(IsDir(base + "\\no"));
        }
    }
    // A relative name counts with the folder it is resolved against.
    boxes.clear();
    state.longestBelow = 260 - CurrentDir().size() - 3;
    EXPECT_EQ(Accept("rel"), 0);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_FALSE(IsDir("rel"));
}

// The modal run, ended from a timer the way a user would end it.
HWND g_pendingOwner;
int g_pendingCommand;
std::string g_pendingText;

BOOL CALLBACK FindDialog(HWND window, LPARAM result) {
    char name[32] = "";
    GetClassNameA(window, name, sizeof name);
    if (strcmp(name, "#32770") == 0 && GetWindow(window, GW_OWNER) == g_pendingOwner) {
        *reinterpret_cast<HWND*>(result) = window;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK PressButton(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&found));
    if (!found) return;
    KillTimer(nullptr, timer);
    if (!g_pendingText.empty()) {
        SetDlgItemTextA(found, IDC_DEST_EDIT, g_pendingText.c_str());
        CheckDlgButton(found, IDC_SKIP_EXISTING, BST_CHECKED);
    }
    PostMessageA(found, WM_COMMAND, g_pendingCommand, 0);
}

INT_PTR RunModal(HWND owner, ExtractDialogState* state, int command, const std::string& text) {
    g_pendingOwner = owner;
    g_pendingCommand = command;
    g_pendingText = text;
    SetTimer(nullptr, 0, 50, PressButton);
    return ShowExtractDialog(owner, state);
}

TEST_F(DialogTest, CancelKeepsTheOption) {
    EXPECT_EQ(RunModal(owner, &state, IDCANCEL, "ignored_text"), IDCANCEL);
    EXPECT_EQ(skip, 0);
}

TEST_F(DialogTest, OkEndsTheModalRunWithTheAcceptedValues) {
    std::string base = Scratch("modal");
    EXPECT_EQ(RunModal(owner, &state, IDOK, base + "\\.\\made"), IDOK);
    EXPECT_EQ(std::string(destination), base + "\\made");
    EXPECT_EQ(skip, 1);
    EXPECT_TRUE(IsDir(base + "\\made"));
}

TEST_F(DialogTest, ExtractCommandWithoutAnArchiveShowsNothing) {
    BrowserApp app;
    app.mainWindow = owner;
    ASSERT_FALSE(HaveArchive(&app));
    EXPECT_EQ(RunExtractDialog(&app), 0);
}

// ------------------------------------------------------------- selection

class MarkSelectionTest : public DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        list =
            CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA,
                            0, 0, 300, 200, owner, nullptr, g_instance, nullptr);
        ASSERT_TRUE(list);
        memset(nodes, 0, sizeof nodes);
        // root { a { f1 (offset 900), f2 (offset 100) }, top }
        root().flags = NODE_FOLDER | NODE_ROOT;
        root().firstFolder = &a();
        root().firstFile = &top();
        a().flags = NODE_FOLDER;
        a().parent = &root();
        a().firstFile = &f1();
        f1().parent = &a();
        f1().nextSibling = &f2();
        f1().dataOffset = 900;
        f2().parent = &a();
        f2().dataOffset = 100;
        top().parent = &root();
        for (ArchiveNode& n : nodes) n.name = "n";
        object = {};
        object.listing.nodes = nodes;
        object.listing.nodeCount = 5;
        object.listing.current = &root();
        object.view.listView = list;
        object.view.rows = &model;
    }

    ArchiveNode& root() { return nodes[0]; }
    ArchiveNode& a() { return nodes[1]; }
    ArchiveNode& f1() { return nodes[2]; }
    ArchiveNode& f2() { return nodes[3]; }
    ArchiveNode& top() { return nodes[4]; }

    // The rows as the folder view's model holds them (the up row first when
    // the folder shown has a parent), in a virtual list like the browser's.
    void ShowRows(std::vector<ArchiveNode*> rows, std::vector<int> selected, bool found = false) {
        RowModelInit(&model);
        model.listing = &object.listing;
        model.folder = object.listing.current;
        model.found = found;
        model.upRow = !found && object.listing.current->parent != nullptr;
        model.rows = rows;
        SendMessageA(list, LVM_SETITEMCOUNT, rows.size(), 0);
        LVITEMA clear = {};
        clear.stateMask = LVIS_SELECTED;
        SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1),
                     reinterpret_cast<LPARAM>(&clear));
        for (int row : selected) {
            LVITEMA state = {};
            state.stateMask = state.state = LVIS_SELECTED;
            SendMessageA(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&state));
        }
    }

    uint32_t Marks(ArchiveNode& n) { return n.flags & (NODE_MARK_FILE | NODE_MARK_FOLDER); }

    HWND list = nullptr;
    ArchiveNode nodes[5];
    ListingObject object;
    RowModel model;
};

TEST_F(MarkSelectionTest, NothingSelectedAtTheTopMarksEverything) {
    ShowRows({&a(), &top()}, {});
    MarkSelection(&object);
    EXPECT_EQ(Marks(root()), NODE_MARK_FOLDER);
    EXPECT_EQ(Marks(a()), NODE_MARK_FOLDER);
    EXPECT_EQ(Marks(f1()), NODE_MARK_FILE);
    EXPECT_EQ(Marks(f2()), NODE_MARK_FILE);
    EXPECT_EQ(Marks(top()), NODE_MARK_FILE);
}

TEST_F(MarkSelectionTest, TheUpRowNeverCounts) {
    object.listing.current = &a();
    // Rows below the top: the up row (the parent), f1, f2. Up row and f2
    // selected: only f2 and its folders.
    ShowRows({&root(), &f1(), &f2()}, {0, 2});
    MarkSelection(&object);
    EXPECT_EQ(Marks(f2()), NODE_MARK_FILE);
    EXPECT_EQ(Marks(f1()), 0u);
    EXPECT_EQ(Marks(top()), 0u);
    EXPECT_EQ(Marks(a()), NODE_MARK_FOLDER);
    EXPECT_EQ(Marks(root()), NODE_MARK_FOLDER);
}

TEST_F(MarkSelectionTest, TheUpRowAloneMarksTheFolderShown) {
    object.listing.current = &a();
    ShowRows({&root(), &f1(), &f2()}, {0});
    MarkSelection(&object);
    EXPECT_EQ(Marks(f1()), NODE_MARK_FILE);
    EXPECT_EQ(Marks(f2()), NODE_MARK_FILE);
    EXPECT_EQ(Marks(top()), 0u);
}

TEST_F(MarkSelectionTest, TheFirstFindResultAloneMarksOnlyItself) {
    // Found from a subfolder: row 0 is the first match, not an up row.
    object.listing.current = &a();
    ShowRows({&f2(), &f1(), &top()}, {0}, true);
    EXPECT_TRUE(MarkSelection(&object));
    EXPECT_EQ(Marks(f2()), NODE_MARK_FILE);
    EXPECT_EQ(Marks(f1()), 0u);
    EXPECT_EQ(Marks(top()), 0u);
}

TEST_F(MarkSelectionTest, ARowFilterThatShowsNothingMarksNothing) {
    object.listing.current = &a();
    ShowRows({&root()}, {});
    model.filter = "zzz";
    EXPECT_FALSE(MarkSelection(&object));
    for (ArchiveNode& n : nodes) EXPECT_EQ(Marks(n), 0u);
}

// The longest path below the destination: the chosen node's path from the
// root, then its deepest chain; unreadable names are passed over.
TEST_F(MarkSelectionTest, LongestPathBelowCountsFromTheRootDown) {
    a().name = "folder";      // \folder
    f1().name = "f1.bin";     // \folder\f1.bin: 14
    f2().name = "longer.bin"; // \folder\longer.bin: 18
    top().name = "top";       // \top: 4
    struct Case {
        const char* what;
        std::vector<ArchiveNode*> nodes;
        size_t longest;
    } cases[] = {
        {"the root", {&root()}, 18},
        {"a folder", {&a()}, 18},
        {"one file below it", {&f1()}, 14},
        {"a file at the top", {&top()}, 4},
        {"nothing", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(LongestPathBelow(c.nodes), c.longest);
    }
    f2().flags |= NODE_BAD_NAME;
    EXPECT_EQ(LongestPathBelow({&root()}), 14u);
}

}  // namespace
