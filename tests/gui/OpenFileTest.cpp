// SPDX-License-Identifier: GPL-2.0-or-later
// Opening a file straight from the archive (Ctrl+Enter and the context menu),
// the context menu's items and commands, the copied paths, the temporary
// files, and "Open the folder when done" of the extraction dialog.
#include <cstring>

#include "archive/ArchiveNode.h"
#include "browser/ExtractDialog.h"
#include "browser/base/Texts.h"
#include "browser/commands/ContextMenu.h"
#include "browser/work/TempFiles.h"
#include "gui/ShellRecorder.h"

#include <shellapi.h>

namespace {

// True for files and folders alike; any failed attribute lookup, whether the path is missing or
// the name is invalid, counts as absent.
bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The size check comes first so the offset passed to compare cannot wrap below zero; an empty
// `end` matches any text.
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The stored choice as the registry holds it: -1 when there is none.
int StoredOpenFolder() {
    HKEY key;
    // SetUp deletes the browser's key, so this returns -1 until the program itself stores
    // something there.
    if (RegOpenKeyA(HKEY_CURRENT_USER, RegistryKey(), &key) != ERROR_SUCCESS) return -1;
    DWORD value = 0, type = 0, size = sizeof value;
    LONG result =
        RegQueryValueExA(key, "openfolder", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    // A missing value or one of another type reads as -1, like a missing key, so a test can tell
    // "never stored" from a stored 0.
    if (result != ERROR_SUCCESS || type != REG_DWORD) return -1;
    // The stored DWORD is returned as is, so the tests compare it against 1 for ticked and 0 for
    // cleared.
    return static_cast<int>(value);
}

}  // namespace

// Every test here starts with the sample archive already open at its top level. SetUp fails the
// test if opening it produced any message box.
class OpenFileTest : public RecordedShellTest {
protected:
    void SetUp() override {
        RecordedShellTest::SetUp();
        OpenByCommand(SampleArchive());
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a
        // half-opened archive.
        ASSERT_TRUE(MessageBoxes().empty());
    }

    // Folders are entered with the Enter key on the focused row. If the name is missing, FindRow's
    // -1 goes to FocusRow unchanged.
    void EnterFolder(const std::string& name) {
        FocusRow(FindRow(name));
        PressKey(VK_RETURN);
    }

    // Where the sample archive's opened files go.
    std::string SampleFolderPrefix() { return CacheDir() + "Files\\sample-"; }
};

TEST_F(OpenFileTest, CtrlEnterExtractsTheFileAndAsksTheShellToOpenIt) {
    struct Case {
        const char* folder;  // "" for the top level
        const char* name;
        const char* path;  // inside the archive
    };
    // The cases cover a compressed file, a stored one, one whose unpacked size is not recorded,
    // and one in a subfolder.
    const Case cases[] = {
        {"", "c.txt", "c.txt"},        // compressed
        {"", "Beta.bik", "Beta.bik"},  // stored
        {"", "e.dat", "e.dat"},        // compressed, no size recorded
        {"docs", "guide.txt", "docs\\guide.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ShellRequests().clear();
        if (c.folder[0]) EnterFolder(c.folder);
        FocusRow(FindRow(c.name));
        PressCtrlEnter();
        ASSERT_EQ(1u, ShellRequests().size());
        const ShellRequest& request = ShellRequests()[0];
        EXPECT_EQ(window, request.owner);
        EXPECT_EQ("(none)", request.parameters);
        // A find result of 0 means the opened copy's path begins with the sample archive's folder
        // prefix.
        EXPECT_EQ(0u, request.file.find(SampleFolderPrefix())) << request.file;
        // The archive's inner path is kept below that folder, e.g. docs\guide.txt must end the
        // file name as "\docs\guide.txt".
        EXPECT_TRUE(EndsWith(request.file, std::string("\\") + c.path)) << request.file;
        bool ok = false;
        // Passing `ok` separates a file that was never written from one written empty.
        EXPECT_EQ(SampleData(c.path), ReadWholeFile(request.file, &ok));
        EXPECT_TRUE(ok);
        EXPECT_TRUE(MessageBoxes().empty());
        if (c.folder[0]) PressKey(VK_BACK);
    }

    // Opening it again writes it afresh: a copy changed in between is replaced.
    FocusRow(FindRow("c.txt"));
    PressCtrlEnter();
    ASSERT_FALSE(ShellRequests().empty());
    std::string path = ShellRequests().back().file;
    // This overwrite stands in for an edit by the opening program; the next Ctrl+Enter must bring
    // back the archive's bytes.
    WriteWholeFile(path, "changed by the program that opened it");
    PressCtrlEnter();
    EXPECT_EQ(SampleData("c.txt"), ReadWholeFile(path));
}

TEST_F(OpenFileTest, EnterAndDoubleClickOnAFileStillDoNothing) {
    int row = FindRow("c.txt");
    FocusRow(row);
    PressKey(VK_RETURN);
    DoubleClickRow(row);
    EXPECT_TRUE(ShellRequests().empty());
    // Plain Enter and a double click on a file must not even create the Files folder under the
    // cache.
    EXPECT_FALSE(Exists(CacheDir() + "Files"));
    EXPECT_EQ(FindRow("c.txt"), row);  // still at the top level

    // Ctrl+Enter on a folder goes into it, as Enter does, and opens nothing.
    FocusRow(FindRow("docs"));
    PressCtrlEnter();
    // ".." as the first row shows the view went into docs.
    EXPECT_EQ("..", Cell(0, 0));
    EXPECT_TRUE(ShellRequests().empty());
}

TEST_F(OpenFileTest, FailuresAreShownAndNothingIsStarted) {
    // An archive with one damaged and one unsafe entry beside a good one.
    CpkTestBuilder builder;
    CpkBuilderInit(&builder, CPK_VERSION3);
    CpkAddFile(&builder, "good.txt", 0, "all is well here, nothing to see", CPK_COMPRESS);
    uint32_t bad =
        CpkAddFile(&builder, "bad.txt", 0, std::string(4000, 'q') + "tail", CPK_COMPRESS);
    // The entry's compressed bytes are damaged; the expected message below is "corrupt compressed
    // data".
    CpkOverrides(&builder, bad)->corruptData = true;
    // CON is a reserved device name on Windows; the expected message calls it an unsafe name.
    CpkAddFile(&builder, "CON.txt", 0, "a device name", CPK_STORE);
    std::string path = WriteArchive("open-failures.cpk", builder);
    CpkBuilderFree(&builder);
    OpenByCommand(path);
    ASSERT_TRUE(MessageBoxes().empty());

    struct Case {
        const char* name;
        // The value the recorded shell hands back; 42 is above 32, which ShellExecute treats as
        // success, while SE_ERR_NOASSOC and SE_ERR_ACCESSDENIED are failures.
        INT_PTR shellAnswer;
        const char* text;  // the message, "" for none
        // Whether the shell was asked at all: a failing shell still counts one request, while a
        // failed extraction makes none.
        bool started;
    };
    const Case cases[] = {
        {"good.txt", 42, "", true},
        {"good.txt", SE_ERR_NOASSOC,
         "The file could not be opened:\ngood.txt: no program is set up to open files of this kind",
         true},
        {"good.txt", SE_ERR_ACCESSDENIED,
         "The file could not be opened:\ngood.txt: the program could not be started", true},
        {"bad.txt", 42, "The file could not be opened:\nbad.txt: corrupt compressed data", false},
        {"CON.txt", 42, "The file could not be opened:\nCON.txt: unsafe name", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.shellAnswer));
        // Both records are cleared per case so each case's counts start at zero.
        ClearMessageBoxes();
        ShellRequests().clear();
        SetShellAnswer(c.shellAnswer);
        FocusRow(FindRow(c.name));
        PressCtrlEnter();
        EXPECT_EQ(c.started ? 1u : 0u, ShellRequests().size());
        // No expected message means success: no box may appear at all.
        if (!c.text[0]) {
            EXPECT_TRUE(MessageBoxes().empty());
            continue;
        }
        ASSERT_EQ(1u, MessageBoxes().size());
        EXPECT_EQ(c.text, MessageBoxes()[0].text);
        // Each failure is an error box with only an OK button, owned by the main window.
        EXPECT_EQ(static_cast<UINT>(MB_ICONERROR | MB_OK), MessageBoxes()[0].type);
        EXPECT_EQ(window, MessageBoxes()[0].owner);
    }
    // The damaged entry left nothing behind in the temporary folder.
    EXPECT_FALSE(Exists(ArchiveTempFolder(path.c_str()) + "\\bad.txt"));
}

TEST_F(OpenFileTest, OpenedFileHeldByItsProgramIsReportedNotReplaced) {
    FocusRow(FindRow("c.txt"));
    PressCtrlEnter();
    ASSERT_EQ(1u, ShellRequests().size());
    std::string path = ShellRequests()[0].file;
    // The program holds the file open and shares it with nobody.
    HANDLE held = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    PressCtrlEnter();
    // The handle is closed before any ASSERT can return early, so a failing check does not leave
    // the file locked for later tests.
    CloseHandle(held);
    EXPECT_EQ(1u, ShellRequests().size());
    ASSERT_EQ(1u, MessageBoxes().size());
    // Only the message's fixed beginning is checked; the reason after "c.txt: " is not pinned
    // down.
    EXPECT_EQ(0u, MessageBoxes()[0].text.find("The file could not be opened:\nc.txt: "));
    // The held copy keeps its earlier contents.
    EXPECT_EQ(SampleData("c.txt"), ReadWholeFile(path));
}

TEST_F(OpenFileTest, MovedArchiveSaysSoAndStartsNothing) {
    std::string copy = ScratchPath("moved-away.cpk");
    ASSERT_TRUE(CopyFileA(SampleArchive().c_str(), copy.c_str(), FALSE));
    OpenByCommand(copy);
    // The archive is gone after it was listed, so the next extraction has to reopen a missing
    // file.
    ASSERT_TRUE(DeleteFileA(copy.c_str()));
    FocusRow(FindRow("c.txt"));
    PressCtrlEnter();
    EXPECT_TRUE(ShellRequests().empty());
    ASSERT_EQ(1u, MessageBoxes().size());
    EXPECT_EQ(
        "The file could not be opened:\nc.txt: The archive could not be opened again; nothing "
        "was extracted.",
        MessageBoxes()[0].text);
}

TEST(TempFolders, EachArchiveGetsItsOwnValidFolder) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // Same file name in another folder gives another folder; paths differing only in case give the
    // same one.
    const Case cases[] = {
        {"C:\\one\\x.cpk", "C:\\two\\x.cpk", false},  // same name, other folder
        {"C:\\One\\X.cpk", "c:\\one\\x.CPK", true},   // Windows paths ignore case
        {"C:\\one\\x.cpk", "C:\\one\\x.cpk", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.same, ArchiveTempFolder(c.a) == ArchiveTempFolder(c.b)) << c.a << " " << c.b;

    // Whatever the archive is called, its folder's name is one short, plain
    // component below the root.
    const char* names[] = {"C:\\d\\we ird.na:me?.cpk", "C:\\d\\.cpk",
                           "C:\\d\\a-very-long-archive-name-that-goes-on-and-on-and-on.cpk"};
    for (const char* name : names) {
        std::string folder = ArchiveTempFolder(name);
        std::string root = TempFilesRoot() + "\\";
        ASSERT_EQ(0u, folder.find(root)) << folder;
        std::string last = folder.substr(root.size());
        // The last component may be at most 41 characters, however long the archive's name is.
        EXPECT_LE(last.size(), 41u) << last;
        // None of these characters may appear, not even a space or a dot.
        EXPECT_EQ(std::string::npos, last.find_first_of("\\/:*?\"<>| .")) << last;
    }
}

TEST(TempFolders, RemovingDeletesEverythingButNeverFollowsALink) {
    std::string root = TempFilesRoot();
    ASSERT_FALSE(root.empty());
    ASSERT_TRUE(CreateFolderPath(root + "\\a\\b\\c"));
    ASSERT_TRUE(WriteWholeFile(root + "\\a\\b\\c\\file.txt", "x"));
    ASSERT_TRUE(WriteWholeFile(root + "\\top.txt", "y"));
    // A read-only file must be removed too.
    SetFileAttributesA((root + "\\top.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    // A folder outside, reached through a link inside.
    std::string outside = ScratchPath("not-ours");
    CreateDirectoryA(outside.c_str(), nullptr);
    ASSERT_TRUE(WriteWholeFile(outside + "\\keep.txt", "keep"));
    // Creating the link may fail without the needed privilege; the test goes on either way, and
    // the message says whether a link was there.
    bool linked = CreateSymbolicLinkA((root + "\\link").c_str(), outside.c_str(),
                                      SYMBOLIC_LINK_FLAG_DIRECTORY) != 0;

    RemoveTempFiles();
    EXPECT_FALSE(Exists(root));
    // The file reached through the link survives the removal.
    EXPECT_EQ("keep", ReadWholeFile(outside + "\\keep.txt")) << (linked ? "linked" : "no link");
}

// ------------------------------------------------------------- context menu

TEST_F(OpenFileTest, ContextMenuItemsFollowTheRow) {
    // Order, texts and ids on a file row.
    FocusRow(FindRow("c.txt"));
    ContextMenuAt(300, 200);
    ASSERT_EQ(1u, MenusSeen().size());
    const MenuSeen& menu = MenusSeen()[0];
    // Entries with id 0 and empty text are separators.
    const std::pair<UINT, const char*> expected[] = {
        {IDM_CONTEXT_OPEN, "&Open\tCtrl+Enter"},
        {0, ""},
        {IDM_EXTRACT, "&Extract to...\tAlt+E"},
        {IDM_CONTEXT_OPEN_FOLDER, "Open containing &folder"},
        {IDM_CONTEXT_COPY_PATH, "&Copy path"},
        {0, ""},
        {IDM_INFO, "&Info\tAlt+I"},
    };
    ASSERT_EQ(sizeof expected / sizeof expected[0], menu.items.size());
    for (size_t i = 0; i < menu.items.size(); ++i) {
        EXPECT_EQ(expected[i].first, menu.items[i].id) << i;
        EXPECT_EQ(expected[i].second, menu.items[i].text) << i;
    }
    EXPECT_EQ(300, menu.at.x);
    EXPECT_EQ(200, menu.at.y);

    // Which items are enabled, by what the menu was asked for on.
    enum Target { kFile, kFolder, kNothing, kOpenedFile };
    struct Case {
        const char* what;
        Target target;
        bool open, openFolder, copyPath;
    };
    // Open is enabled only on a file; "Open containing folder" also needs a copy opened before;
    // Copy path needs any selected entry.
    const Case cases[] = {
        {"file", kFile, true, false, true},
        {"folder", kFolder, false, false, true},
        {"nothing selected", kNothing, false, false, false},
        {"file opened before", kOpenedFile, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.target == kFile) FocusRow(FindRow("c.txt"));
        if (c.target == kFolder) FocusRow(FindRow("docs"));
        if (c.target == kNothing) SelectRows({});
        // The file is opened with Ctrl+Enter first, so a copy exists for "Open containing folder"
        // to show.
        if (c.target == kOpenedFile) {
            FocusRow(FindRow("d.mp3"));
            PressCtrlEnter();
        }
        // The record is cleared after the Ctrl+Enter so only the menu below is counted.
        MenusSeen().clear();
        ContextMenuFromKeyboard();
        ASSERT_EQ(1u, MenusSeen().size());
        const MenuSeen& seen = MenusSeen()[0];
        EXPECT_EQ(c.open, Item(seen, IDM_CONTEXT_OPEN).enabled);
        // Open is the default item exactly when it is enabled.
        EXPECT_EQ(c.open, Item(seen, IDM_CONTEXT_OPEN).isDefault);
        EXPECT_EQ(c.openFolder, Item(seen, IDM_CONTEXT_OPEN_FOLDER).enabled);
        EXPECT_EQ(c.copyPath, Item(seen, IDM_CONTEXT_COPY_PATH).enabled);
        EXPECT_TRUE(Item(seen, IDM_EXTRACT).enabled);
        EXPECT_TRUE(Item(seen, IDM_INFO).enabled);
    }
}

TEST_F(OpenFileTest, KeyboardMenuOpensAtTheFocusedRow) {
    int row = FindRow("d.mp3");
    FocusRow(row);
    ContextMenuFromKeyboard();
    ASSERT_EQ(1u, MenusSeen().size());
    RECT r = {};
    // LVM_GETITEMRECT reads which part of the row to measure from `left`; LVIR_BOUNDS asks for the
    // whole row.
    r.left = LVIR_BOUNDS;
    SendMessageA(g_app.listView, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&r));
    // The rectangle's two corners are mapped from list view client coordinates to the screen,
    // where the menu position is given.
    MapWindowPoints(g_app.listView, nullptr, reinterpret_cast<POINT*>(&r), 2);
    POINT at = MenusSeen()[0].at;
    EXPECT_GE(at.x, r.left);
    EXPECT_LT(at.x, r.right);
    // The keyboard menu appears at the row's bottom edge, somewhere within its width.
    EXPECT_EQ(r.bottom, at.y);
}

TEST_F(MainWindowTest, ContextMenuNeedsAnArchiveAndTheListView) {
    // Any menu shown during this test fails it.
    g_popupMenuHook = [](HMENU, HWND, int, int) -> UINT {
        ADD_FAILURE() << "a menu was shown";
        return 0;
    };
    // No archive.
    SendMessageA(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(g_app.listView), -1);
    // An archive, but the request comes from another control.
    OpenByCommand(SampleArchive());
    // The second request is sent only once an archive is open, so it tests the wrong control and
    // not the missing archive.
    bool opened = HaveArchive(&g_app);
    if (opened) SendMessageA(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(g_app.statusBar), -1);
    Pump();
    // The hook is removed before the expectation so later tests can show menus again.
    g_popupMenuHook = nullptr;
    // Without the archive the second request would show nothing either.
    EXPECT_TRUE(opened);
}

TEST_F(OpenFileTest, ContextMenuCommandsRun) {
    // Open.
    FocusRow(FindRow("c.txt"));
    // Each step sets the item the next menu yields, then raises the menu from the keyboard.
    SetMenuChoice(IDM_CONTEXT_OPEN);
    ContextMenuFromKeyboard();
    ASSERT_EQ(1u, ShellRequests().size());
    std::string opened = ShellRequests()[0].file;
    EXPECT_TRUE(EndsWith(opened, "\\c.txt"));
    EXPECT_EQ(SampleData("c.txt"), ReadWholeFile(opened));

    // Open containing folder: Explorer with the opened copy selected.
    SetMenuChoice(IDM_CONTEXT_OPEN_FOLDER);
    ContextMenuFromKeyboard();
    ASSERT_EQ(2u, ShellRequests().size());
    EXPECT_EQ("explorer.exe", ShellRequests()[1].file);
    // The opened copy's path is quoted after /select, so Explorer selects that file.
    EXPECT_EQ("/select,\"" + opened + "\"", ShellRequests()[1].parameters);

    // Info: the archive's report.
    SetMenuChoice(IDM_INFO);
    ContextMenuFromKeyboard();
    ASSERT_EQ(1u, MessageBoxes().size());
    // Info reports through a message box captioned "Info".
    EXPECT_EQ("Info", MessageBoxes()[0].caption);

    // Extract to: the extraction dialog, then the selection is written.
    std::string out = ScratchPath("out-context");
    RemoveTree(out);
    std::strcpy(g_app.destinationPath, out.c_str());
    SelectRows({FindRow("d.mp3"), FindRow("docs")});
    // The answer is armed before the command because the modal dialog blocks until its timer
    // presses OK.
    AnswerNextDialog(IDOK);
    SetMenuChoice(IDM_EXTRACT);
    ContextMenuFromKeyboard();
    EXPECT_TRUE(LastDialogAnswer().seen);
    EXPECT_EQ(SampleData("d.mp3"), ReadWholeFile(out + "\\d.mp3"));
    // A selected folder is written with everything under it, down to docs\sub\deep.txt.
    EXPECT_EQ(SampleData("docs\\sub\\deep.txt"), ReadWholeFile(out + "\\docs\\sub\\deep.txt"));
    EXPECT_FALSE(Exists(out + "\\c.txt"));
}

TEST_F(OpenFileTest, CopyPathPutsTheSelectedPathsOnTheClipboard) {
    EnterFolder("docs");
    // The up row is selected too: it never counts.
    SelectRows({0, FindRow("sub"), FindRow("guide.txt")});
    SetMenuChoice(IDM_CONTEXT_COPY_PATH);
    ContextMenuFromKeyboard();
    bool present = false;
    // Paths are relative to the archive's root and joined by CRLF, with no line break after the
    // last.
    EXPECT_EQ("docs\\sub\r\ndocs\\guide.txt", ClipboardText(&present));
    EXPECT_TRUE(present);

    // With guide.txt focused, Copy path puts just that one path on the clipboard.
    FocusRow(FindRow("guide.txt"));
    SetMenuChoice(IDM_CONTEXT_COPY_PATH);
    ContextMenuFromKeyboard();
    EXPECT_EQ("docs\\guide.txt", ClipboardText());
}

TEST_F(OpenFileTest, ContextMenuSpeaksTheBrowsersLanguage) {
    ASSERT_TRUE(UseBuiltInLanguageTable(kLanguageSimplifiedChinese));
    FocusRow(FindRow("c.txt"));
    ContextMenuFromKeyboard();
    // English is restored before any ASSERT can end the test, so a failure here cannot leave later
    // tests reading Chinese texts.
    ASSERT_TRUE(UseBuiltInLanguageTable(kLanguageEnglish));
    ASSERT_EQ(1u, MenusSeen().size());
    // "打开(&O)" and "复制路径(&C)", whatever the system's code page.
    EXPECT_EQ(u8"打开(&O)\tCtrl+Enter", Item(MenusSeen()[0], IDM_CONTEXT_OPEN).text);
    EXPECT_EQ(u8"复制路径(&C)",
              Item(MenusSeen()[0], IDM_CONTEXT_COPY_PATH).text);
}

// ------------------------------------------------- open the folder when done

TEST_F(OpenFileTest, OpenFolderWhenDoneIsRememberedAndShowsTheDestination) {
    std::string out = ScratchPath("out-open-folder");
    RemoveTree(out);
    std::strcpy(g_app.destinationPath, out.c_str());
    SelectRows({FindRow("c.txt")});

    // Off at first; ticked and confirmed, the destination is shown once the
    // files are written.
    EXPECT_EQ(-1, StoredOpenFolder());
    // The timer ticks the box and presses OK.
    AnswerNextDialog(IDOK, 1);
    Command(IDM_EXTRACT);
    ASSERT_TRUE(LastDialogAnswer().seen);
    // The box starts cleared when nothing is stored.
    EXPECT_FALSE(LastDialogAnswer().wasTicked);
    EXPECT_EQ(1, StoredOpenFolder());
    EXPECT_EQ(SampleData("c.txt"), ReadWholeFile(out + "\\c.txt"));
    ASSERT_EQ(1u, ShellRequests().size());
    // The shell is asked to open the destination folder itself, with no parameters.
    EXPECT_EQ(out, ShellRequests()[0].file);
    EXPECT_EQ("(none)", ShellRequests()[0].parameters);

    // The next dialog comes up ticked; Cancel changes nothing.
    AnswerNextDialog(IDCANCEL, 0);
    Command(IDM_EXTRACT);
    EXPECT_TRUE(LastDialogAnswer().wasTicked);
    EXPECT_EQ(1, StoredOpenFolder());

    // Nothing written (every file skipped): no folder is shown.
    g_app.skipExisting = 1;
    ShellRequests().clear();
    // The selection is marked for extraction before the private command is posted.
    MarkSelection(g_app.listing);
    PostPrivate(kPrivateExtract);
    EXPECT_TRUE(ShellRequests().empty());

    // Cleared and confirmed: remembered off, nothing shown.
    AnswerNextDialog(IDOK, 0);
    Command(IDM_EXTRACT);
    // The dialog comes up ticked again, from the stored 1.
    EXPECT_TRUE(LastDialogAnswer().wasTicked);
    // Clearing and confirming stores 0, not the -1 of nothing stored.
    EXPECT_EQ(0, StoredOpenFolder());
    EXPECT_TRUE(ShellRequests().empty());
}
