// SPDX-License-Identifier: GPL-2.0-or-later
// Commands of the real main window: opening by the private command, a drop or
// a second instance's hand-off, the open-failure message, the info report and
// extraction with its failure report.
#include "gui/GuiHarness.h"

#include <shlobj.h>

#include <algorithm>
#include <cstring>

#include "archive/ArchiveNode.h"
#include "browser/ExtractDialog.h"
#include "browser/base/Texts.h"
#include "browser/commands/Commands.h"
#include "browser/list/FolderView.h"

namespace {

// A drop of these files, as the shell hands it to the window.
HDROP MakeDrop(const std::vector<std::string>& paths) {
    // Sizes the drop block: the DROPFILES header, then each path with its own NUL, then one more
    // NUL that ends the list. For the two paths "a.cpk" and "b.cpk" that is sizeof(DROPFILES) + 1
    // + 6 + 6 bytes. GHND gives zero-filled movable memory.
    size_t bytes = sizeof(DROPFILES) + 1;
    for (const std::string& path : paths) bytes += path.size() + 1;
    HGLOBAL memory = GlobalAlloc(GHND, bytes);
    DROPFILES* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    // pFiles is counted from the start of the header, so the names begin right after it. fWide
    // FALSE makes them ANSI strings.
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = FALSE;
    char* at = reinterpret_cast<char*>(drop) + sizeof(DROPFILES);
    for (const std::string& path : paths) {
        std::memcpy(at, path.c_str(), path.size() + 1);
        at += path.size() + 1;
    }
    *at = '\0';
    GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

// Bytes that no reader takes as an archive, for the open-failure paths.
std::string TextFile() {
    std::string path = ScratchPath("notes.txt");
    WriteWholeFile(path, "this is not an archive, only some words of text\r\n");
    return path;
}

// An archive with a single compressed file, "only.txt", so a switch from the sample archive shows
// in the names and the address bar.
std::string OtherArchive() {
    CpkBuilder builder;
    CpkBuilderInit(&builder, CPK_VERSION3);
    CpkAddFile(&builder, "only.txt", 0, "the only file", CPK_COMPRESS);
    std::string path = WriteArchive("other.cpk", builder);
    CpkBuilderFree(&builder);
    return path;
}

}  // namespace

// Main-window tests that drive the commands through posted messages, dialog answers and drops.
// They check the title, the rows, the recorded message boxes and the files written to disk.
class CommandsTest : public MainWindowTest {
protected:
    // Marks the selection the way the extraction dialog does on OK, and posts
    // the extraction command the way the Extract command then does.
    void ExtractInto(const std::string& destination, bool skipExisting = false) {
        // Clears the destination first, so files left there by an earlier run cannot pass the
        // checks that follow.
        RemoveTree(destination);
        // At most kPathBuffer - 1 characters are copied into the shared destination buffer.
        std::strncpy(g_app.destinationPath, destination.c_str(), kPathBuffer - 1);
        g_app.skipExisting = skipExisting ? 1 : 0;
        // The extraction command works on marks, so the selection must be marked before the
        // command is posted.
        MarkSelection(g_app.listing);
        PostPrivate(kPrivateExtract);
    }

    void ExpectSampleFile(const std::string& out, const std::string& path) {
        bool ok = false;
        // The archive path uses backslashes, so it joins the destination as it is; the bytes must
        // equal the sample's own data for that path.
        std::string bytes = ReadWholeFile(out + "\\" + path, &ok);
        EXPECT_TRUE(ok) << path;
        EXPECT_EQ(SampleData(path), bytes) << path;
    }

    bool Exists(const std::string& path) {
        // True for a file or a folder alike.
        return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    }
};

TEST_F(CommandsTest, OpenSetsTitleDestinationAndView) {
    std::string path = SampleArchive();
    OpenByCommand(path);
    EXPECT_TRUE(MessageBoxes().empty());
    EXPECT_EQ("sample.cpk - Varkel4", Title());
    // The default destination is the archive path less its last four characters, ".cpk":
    // "C:\x\sample.cpk" gives "C:\x\sample".
    EXPECT_EQ(path.substr(0, path.size() - 4), g_app.destinationPath);
    EXPECT_EQ(6, RowCount());
    // Opening it again reads the index cache and shows the same.
    OpenByCommand(path);
    EXPECT_EQ(6, RowCount());
    EXPECT_EQ(4, AddressCount());
    EXPECT_EQ("Total 2 folders and 6,510 bytes in 4 files", StatusText(1));
}

TEST_F(CommandsTest, NonArchiveShowsFailureAndKeepsPreviousArchive) {
    std::string sample = SampleArchive();
    OpenByCommand(sample);
    DoubleClickRow(FindRow("docs"));
    std::string destination = g_app.destinationPath;

    // The failed open must leave everything as it was: still the docs folder with its three rows,
    // the same destination and the same title.
    OpenByCommand(TextFile());
    ASSERT_EQ(1u, MessageBoxes().size());
    EXPECT_EQ("File load failed!", MessageBoxes()[0].text);
    EXPECT_EQ("(none)", MessageBoxes()[0].caption);
    EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), MessageBoxes()[0].type);
    EXPECT_EQ(window, MessageBoxes()[0].owner);
    EXPECT_EQ("sample.cpk - Varkel4", Title());
    EXPECT_EQ(Cell(0, 0), "..");
    EXPECT_EQ(3, RowCount());
    EXPECT_EQ(destination, g_app.destinationPath);
    // The archive path names the archive on display again, so a following
    // extraction reads the right file.
    EXPECT_EQ(sample, g_app.archivePath);
    // Extracting from the restored view proves the archive path was put back and not left on the
    // text file.
    std::string out = ScratchPath("after-failure");
    SelectRows({FindRow("guide.txt")});
    ExtractInto(out);
    ExpectSampleFile(out, "docs\\guide.txt");
}

// With nothing open before, a failed open leaves the path empty and the title bare.
TEST_F(CommandsTest, FailedOpenWithoutArchiveLeavesEmptyPath) {
    OpenByCommand(TextFile());
    EXPECT_EQ(1u, MessageBoxes().size());
    EXPECT_STREQ("", g_app.archivePath);
    EXPECT_EQ("Varkel4", Title());
}

TEST_F(CommandsTest, ForeignUserMessagesAndUnknownCommandsAreIgnored) {
    // The archive path is set, so an open that wrongly acted would list it. A wrong signature, an
    // unknown command and a zero command must all leave the view empty.
    std::strcpy(g_app.archivePath, SampleArchive().c_str());
    PostPrivate(kPrivateOpen, kPrivateSignature + 1);
    PostPrivate(40002);
    PostPrivate(0);
    EXPECT_EQ(0, RowCount());
    EXPECT_EQ("Varkel4", Title());
    EXPECT_TRUE(MessageBoxes().empty());
}

TEST_F(CommandsTest, AnotherArchiveReplacesTheFirstAndEmptyOneClearsView) {
    OpenByCommand(SampleArchive());
    OpenByCommand(OtherArchive());
    EXPECT_EQ("other.cpk - Varkel4", Title());
    EXPECT_EQ(NameList({"only.txt"}), Names());
    EXPECT_EQ(1, AddressCount());

    // An archive with no entries: only the root node exists, so the address bar holds just its
    // name and the status is empty.
    CpkBuilder builder;
    CpkBuilderInit(&builder, CPK_VERSION3);
    std::string empty = WriteArchive("empty.cpk", builder);
    CpkBuilderFree(&builder);
    OpenByCommand(empty);
    EXPECT_TRUE(MessageBoxes().empty());
    EXPECT_EQ("empty.cpk - Varkel4", Title());
    EXPECT_EQ(0, RowCount());
    EXPECT_EQ(1, AddressCount());
    EXPECT_EQ("empty.cpk", AddressText(0));
    EXPECT_EQ("", StatusText(1));
    // Nothing but the root: Info does nothing.
    Command(IDM_INFO);
    EXPECT_TRUE(MessageBoxes().empty());
}

// Only the first path of a multi-file drop is opened; the other archive and the text file in the
// same drop are passed over.
TEST_F(CommandsTest, DropOpensFirstFileOnly) {
    std::string sample = SampleArchive();
    HDROP drop = MakeDrop({sample, OtherArchive(), TextFile()});
    SendMessageA(window, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
    Pump();
    EXPECT_EQ("sample.cpk - Varkel4", Title());
    EXPECT_TRUE(MessageBoxes().empty());

    // A drop of a non-archive alone fails as an open would, keeping the sample on display and in
    // the path.
    SendMessageA(window, WM_DROPFILES, reinterpret_cast<WPARAM>(MakeDrop({TextFile()})), 0);
    Pump();
    EXPECT_EQ(1u, MessageBoxes().size());
    EXPECT_EQ("sample.cpk - Varkel4", Title());
    EXPECT_EQ(sample, g_app.archivePath);
}

TEST_F(CommandsTest, InfoShowsReportOfArchive) {
    OpenByCommand(SampleArchive());
    const ArchiveListing& listing = g_app.listing->listing;
    // Sums the sizes as the report does. Root node 0, folders and files without a recorded size
    // are left out.
    uint64_t packed = 0, unpacked = 0;
    for (uint32_t i = 1; i < listing.nodeCount; ++i) {
        const ArchiveNode& node = listing.nodes[i];
        if (!(node.flags & NODE_FOLDER) && !(node.flags & NODE_NO_SIZE)) {
            packed += node.packedSize;
            unpacked += node.size;
        }
    }
    // An integer percentage, truncated. With 3,000 bytes packed of 6,510 it gives 300000 / 6510 =
    // 46.
    std::string ratio = std::to_string(packed * 100 / unpacked);

    Command(IDM_INFO);
    ASSERT_EQ(1u, MessageBoxes().size());
    const RecordedMessageBox& box = MessageBoxes()[0];
    EXPECT_EQ(
        "CPK file version:\t3\t\nDirectorys:\t3\t\nFiles:\t6\t\nMulti medias:\t2\t\n"
        "Protected files:\t1\t\nCompressibility:\t" +
            ratio + "%",
        box.text);
    EXPECT_EQ("Info", box.caption);
    EXPECT_EQ(static_cast<UINT>(MB_ICONINFORMATION | MB_OK), box.type);
    EXPECT_EQ(window, box.owner);
}

TEST_F(CommandsTest, ExtractWithoutSelectionWritesWholeFolderShown) {
    OpenByCommand(SampleArchive());
    std::string out = ScratchPath("out-all");
    // With nothing selected, the whole folder on display is written, subfolders included, and so
    // is "alpha", which holds no files.
    ExtractInto(out);
    for (const char* path :
         {"docs\\guide.txt", "docs\\sub\\deep.txt", "Beta.bik", "c.txt", "d.mp3", "e.dat"})
        ExpectSampleFile(out, path);
    EXPECT_TRUE(Exists(out + "\\alpha"));
    EXPECT_TRUE(MessageBoxes().empty());
    // Marks never outlive the command.
    for (uint32_t i = 0; i < g_app.listing->listing.nodeCount; ++i)
        EXPECT_EQ(0u, g_app.listing->listing.nodes[i].flags & NODE_MARK_MASK);
    // The file without a recorded size has learnt it; the row shows it the
    // next time its folder is listed.
    DoubleClickRow(FindRow("docs"));
    // Going into docs and back relists the root, so the e.dat row is built again from its node.
    PressKey(VK_BACK);
    EXPECT_EQ(std::to_string(SampleData("e.dat").size()), Cell(FindRow("e.dat"), 1));
}

TEST_F(CommandsTest, ExtractSelectionBelowTopLevelWritesItWithItsFolders) {
    OpenByCommand(SampleArchive());
    DoubleClickRow(FindRow("docs"));
    // The up row selected together with a file: only the file.
    SelectRows({0, FindRow("guide.txt")});
    std::string out = ScratchPath("out-one");
    ExtractInto(out);
    ExpectSampleFile(out, "docs\\guide.txt");
    // Only the selected file's own folder is created: not its sibling subfolder, and no file from
    // the root.
    EXPECT_FALSE(Exists(out + "\\docs\\sub"));
    EXPECT_FALSE(Exists(out + "\\c.txt"));
    EXPECT_TRUE(MessageBoxes().empty());
}

TEST_F(CommandsTest, ExtractReportsFailedFilesAndWritesTheRest) {
    CpkTestBuilder builder;
    CpkBuilderInit(&builder, CPK_VERSION3);
    CpkAddFile(&builder, "good.txt", 0, std::string(2000, 'g'), CPK_COMPRESS);
    uint32_t bad = CpkAddFile(&builder, "bad.txt", 0, std::string(4000, 'b'), CPK_COMPRESS);
    // Only bad.txt's data is damaged, so good.txt must still be written while the box names the
    // one failure.
    CpkOverrides(&builder, bad)->corruptData = true;
    std::string path = WriteArchive("damaged.cpk", builder);
    CpkBuilderFree(&builder);

    OpenByCommand(path);
    std::string out = ScratchPath("out-damaged");
    ExtractInto(out);
    EXPECT_EQ(std::string(2000, 'g'), ReadWholeFile(out + "\\good.txt"));
    ASSERT_EQ(1u, MessageBoxes().size());
    const RecordedMessageBox& box = MessageBoxes()[0];
    EXPECT_EQ("Extraction errors", box.caption);
    // Only the start of the text is fixed; the reason after "bad.txt: " is left unchecked.
    EXPECT_EQ(0u, box.text.find("1 file could not be extracted:\nbad.txt: ")) << box.text;
    EXPECT_EQ(window, box.owner);
}

TEST_F(CommandsTest, ExtractOfMovedArchiveSaysNothingWasExtracted) {
    CpkBuilder builder;
    CpkBuilderInit(&builder, CPK_VERSION3);
    CpkAddFile(&builder, "x.txt", 0, "x", CPK_STORE);
    std::string path = WriteArchive("moved.cpk", builder);
    CpkBuilderFree(&builder);
    OpenByCommand(path);
    // Removing the archive after it was listed makes the extraction's reopen fail, which yields a
    // single summary message.
    ASSERT_TRUE(DeleteFileA(path.c_str()));
    ExtractInto(ScratchPath("out-moved"));
    ASSERT_EQ(1u, MessageBoxes().size());
    EXPECT_EQ("The archive could not be opened again; nothing was extracted.",
              MessageBoxes()[0].text);
}

TEST_F(CommandsTest, SecondInstanceHandsItsPathOver) {
    std::string sample = SampleArchive();
    std::string quoted = "\"" + sample + "\"";
    // With no command line the call takes the single-instance handle and returns it.
    g_app.commandLine = nullptr;
    HANDLE first = EnsureSingleInstance(&g_app);
    ASSERT_NE(nullptr, first);
    // A second start with a quoted path: it finds this window, stores the
    // path and posts the hand-off command.
    g_app.commandLine = quoted.c_str();
    // A second call with a path returns nullptr: it hands the path over and does not become the
    // instance.
    EXPECT_EQ(nullptr, EnsureSingleInstance(&g_app));
    // Clearing the path proves that the value seen after Pump comes from the hand-off.
    g_app.archivePath[0] = '\0';
    Pump();
    EXPECT_EQ("sample.cpk - Varkel4", Title());
    EXPECT_EQ(sample, g_app.archivePath);
    g_app.commandLine = nullptr;
    // Releasing and closing the handle lets later tests take the instance again.
    ReleaseMutex(first);
    CloseHandle(first);
}

TEST_F(CommandsTest, HandOffValueMustBeTerminatedPathWithinLimit) {
    OpenByCommand(OtherArchive());
    std::string sample = SampleArchive();
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyA(HKEY_CURRENT_USER, RegistryKey(), &key));
    struct Case {
        DWORD type;
        std::string bytes;
        bool taken;
    };
    // Only a NUL-terminated REG_SZ of sensible length is taken. An unterminated value, a
    // 300-character one and an empty one are refused.
    const Case cases[] = {
        {REG_SZ, sample + '\0', true},
        {REG_BINARY, sample, false},                    // no terminator
        {REG_SZ, std::string(300, 'a') + '\0', false},  // longer than a path can be
        {REG_SZ, "", false},
    };
    for (const Case& c : cases) {
        RegSetValueExA(key, "newfile", 0, c.type, reinterpret_cast<const BYTE*>(c.bytes.data()),
                       static_cast<DWORD>(c.bytes.size()));
        // A marker value: a refused case must leave it untouched.
        std::strcpy(g_app.archivePath, "unchanged");
        EXPECT_EQ(c.taken, ReadHandOffPath(&g_app)) << c.bytes.size();
        EXPECT_EQ(c.taken ? sample : std::string("unchanged"), g_app.archivePath);
    }
    RegCloseKey(key);
    // Leaves the path naming an archive again, not the marker text.
    std::strcpy(g_app.archivePath, OtherArchive().c_str());
}


TEST_F(CommandsTest, ExtractCommandRunsDialogThenWritesSelection) {
    OpenByCommand(SampleArchive());
    std::string out = ScratchPath("out-dialog");
    RemoveTree(out);
    // The dialog is expected to show this path in its edit field; OK then extracts just the
    // selected rows.
    std::strcpy(g_app.destinationPath, out.c_str());
    SelectRows({FindRow("c.txt"), FindRow("d.mp3")});
    AnswerNextDialog(IDOK);
    Command(IDM_EXTRACT);
    ASSERT_TRUE(LastDialogAnswer().seen);
    EXPECT_EQ("Extraction path and options", LastDialogAnswer().title);
    EXPECT_EQ(out, LastDialogAnswer().editText);
    ExpectSampleFile(out, "c.txt");
    ExpectSampleFile(out, "d.mp3");
    EXPECT_FALSE(Exists(out + "\\Beta.bik"));
    EXPECT_TRUE(MessageBoxes().empty());
}

TEST_F(CommandsTest, CancelledExtractDialogWritesNothing) {
    OpenByCommand(SampleArchive());
    std::string out = ScratchPath("out-cancelled");
    RemoveTree(out);
    std::strcpy(g_app.destinationPath, out.c_str());
    // Cancelling must write nothing and leave no mark behind.
    AnswerNextDialog(IDCANCEL);
    Command(IDM_EXTRACT);
    ASSERT_TRUE(LastDialogAnswer().seen);
    EXPECT_FALSE(Exists(out));
    for (uint32_t i = 0; i < g_app.listing->listing.nodeCount; ++i)
        EXPECT_EQ(0u, g_app.listing->listing.nodes[i].flags & NODE_MARK_MASK);
}

TEST_F(CommandsTest, CancelledOpenDialogKeepsArchiveOnDisplay) {
    std::string sample = SampleArchive();
    OpenByCommand(sample);
    AnswerNextDialog(IDCANCEL);
    Command(IDM_OPEN);
    ASSERT_TRUE(LastDialogAnswer().seen);
    EXPECT_EQ(sample, g_app.archivePath);
    EXPECT_EQ("sample.cpk - Varkel4", Title());
    EXPECT_TRUE(MessageBoxes().empty());
}

TEST_F(CommandsTest, AboutDialogShowsItsTitle) {
    AnswerNextDialog(IDOK);
    Command(IDM_ABOUT);
    ASSERT_TRUE(LastDialogAnswer().seen);
    EXPECT_EQ("About Varkel4", LastDialogAnswer().title);
}

TEST_F(CommandsTest, FolderThatCannotBeCreatedIsReported) {
    OpenByCommand(SampleArchive());
    std::string out = ScratchPath("out-blocked");
    RemoveTree(out);
    // A file named "docs" blocks that folder. Its two files fail, and one folder failure is listed
    // below them.
    CreateDirectoryA(out.c_str(), nullptr);
    // A file where the folder "docs" has to go.
    ASSERT_TRUE(WriteWholeFile(out + "\\docs", "in the way"));
    std::strcpy(g_app.destinationPath, out.c_str());
    MarkSelection(g_app.listing);
    PostPrivate(kPrivateExtract);
    // A root file that needs no blocked folder is still written.
    ExpectSampleFile(out, "c.txt");
    ASSERT_EQ(1u, MessageBoxes().size());
    const std::string& text = MessageBoxes()[0].text;
    EXPECT_EQ(0u, text.find("2 files could not be extracted:\n")) << text;
    EXPECT_NE(std::string::npos, text.find("1 folder could not be created:\ndocs: ")) << text;
    // The system's own reason follows ours.
    EXPECT_NE(std::string::npos, text.find("docs: cannot create (")) << text;
}

namespace {

// A message box takes the focus while it is open, as a real one does.
int BoxTakingFocus(HWND, const char*, const char*, UINT) {
    // Moves the focus away and answers OK, as a real box would on closing. The window must then
    // bring the focus back itself.
    SetFocus(g_app.addressCombo);
    return IDOK;
}

}  // namespace

// After each box or dialog closes, and when the window comes back to the
// foreground, the list view has the focus again with its selection intact.
TEST_F(CommandsTest, FocusReturnsToTheListAfterEveryBox) {
    enum Act { kInfo, kOpenFailure, kExtractDialog, kAboutDialog, kReactivated };
    const struct {
        Act act;
        const char* what;
    } cases[] = {
        {kInfo, "info report"},
        {kOpenFailure, "open failure"},
        {kExtractDialog, "extraction dialog"},
        {kAboutDialog, "about dialog"},
        {kReactivated, "window deactivated and activated again"},
    };
    // The recording hook is saved so that each case can swap in BoxTakingFocus and restore it
    // afterwards.
    MessageBoxHook recorder = g_messageBoxHook;
    std::string sample = SampleArchive();
    OpenByCommand(sample);
    for (const auto& c : cases) {
        // Each case starts from the same state: c.txt selected and the list focused.
        SelectRows({FindRow("c.txt")});
        SetFocus(g_app.listView);
        ASSERT_EQ(GetFocus(), g_app.listView) << c.what;
        switch (c.act) {
            case kInfo:
                g_messageBoxHook = BoxTakingFocus;
                Command(IDM_INFO);
                break;
            case kOpenFailure:
                g_messageBoxHook = BoxTakingFocus;
                // A path that does not exist makes the posted open fail and show its box.
                std::strcpy(g_app.archivePath, ScratchPath("no-such.cpk").c_str());
                PostPrivate(kPrivateOpen);
                break;
            case kExtractDialog:
                AnswerNextDialog(IDCANCEL);
                Command(IDM_EXTRACT);
                EXPECT_TRUE(LastDialogAnswer().seen);
                break;
            case kAboutDialog:
                AnswerNextDialog(IDOK);
                Command(IDM_ABOUT);
                EXPECT_TRUE(LastDialogAnswer().seen);
                break;
            case kReactivated:
                // Deactivation, focus moved elsewhere, reactivation: only the window's activation
                // handling can return the focus to the list.
                SendMessageA(window, WM_ACTIVATE, WA_INACTIVE, 0);
                SetFocus(g_app.addressCombo);
                SendMessageA(window, WM_ACTIVATE, WA_ACTIVE, 0);
                break;
        }
        Pump();
        // Restored before the checks, so boxes in later cases are recorded again.
        g_messageBoxHook = recorder;
        EXPECT_EQ(GetFocus(), g_app.listView) << c.what;
        EXPECT_NE(0u, RowState(FindRow("c.txt"), LVIS_SELECTED)) << c.what;
        // Even after the failed open, the archive shown is still the sample.
        EXPECT_EQ(sample, std::string(ShownArchivePath(&g_app))) << c.what;
    }
}

// ------------------------------------------------------ rows and the archive

namespace {

// Lists the files below a folder, as paths with "\\" from the folder on.
std::vector<std::string> FilesBelow(const std::string& folder) {
    // Depth-first walk over relative folder prefixes, each ending in a backslash; "" stands for
    // the folder itself.
    std::vector<std::string> files;
    std::vector<std::string> pending(1, "");
    while (!pending.empty()) {
        std::string relative = pending.back();
        pending.pop_back();
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((folder + "\\" + relative + "*").c_str(), &found);
        // A missing or unreadable folder adds nothing, so a destination that was never created
        // gives an empty list.
        if (search == INVALID_HANDLE_VALUE) continue;
        do {
            std::string name = found.cFileName;
            if (name == "." || name == "..") continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                pending.push_back(relative + name + "\\");
            else
                files.push_back(relative + name);
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    // Sorted so the result compares equal whatever order the search returned.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

TEST_F(CommandsTest, FirstFindResultFromASubfolderExtractsOnlyItself) {
    OpenByCommand(SampleArchive());
    DoubleClickRow(FindRow("docs"));
    SetWindowTextA(g_app.filterBox, "txt");
    Command(IDM_FIND_ALL);
    ASSERT_EQ(NameList({"c.txt", "deep.txt", "guide.txt"}), Names());
    // Row 0 is a match, not an up row: it is what the commands act on.
    SelectRows({0});
    ASSERT_EQ(1u, SelectedRowNodes(g_app.listing).size());
    EXPECT_STREQ("c.txt", SelectedRowNodes(g_app.listing)[0]->name);
    // Focused too, it is what Ctrl+Enter and the menu's Open take.
    LVITEMA focus = {};
    // Focuses row 0, which FocusedRowNode must then resolve to the match, not to an up row.
    focus.state = focus.stateMask = LVIS_FOCUSED;
    SendMessageA(g_app.listView, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&focus));
    ASSERT_NE(nullptr, FocusedRowNode(g_app.listing));
    EXPECT_STREQ("c.txt", FocusedRowNode(g_app.listing)->name);
    std::string out = ScratchPath("out-found");
    ExtractInto(out);
    Pump();
    EXPECT_TRUE(MessageBoxes().empty());
    // Exactly one file: the match alone is written, not the folder the find started from.
    EXPECT_EQ(NameList({"c.txt"}), FilesBelow(out));
    ExpectSampleFile(out, "c.txt");
}

TEST_F(CommandsTest, ExtractionReadsTheFileTheListingCameFrom) {
    // A second instance hands over another path while an extraction of the
    // archive on display waits in the queue: the extraction still reads the
    // archive it listed.
    OpenByCommand(SampleArchive());
    SelectRows({FindRow("c.txt")});
    std::string out = ScratchPath("out-handoff");
    RemoveTree(out);
    std::strncpy(g_app.destinationPath, out.c_str(), kPathBuffer - 1);
    MarkSelection(g_app.listing);
    PostPrivate(kPrivateExtract);
    // The shared path changes after the extraction is posted and before it runs. The extraction
    // must still read the archive it listed.
    std::strncpy(g_app.archivePath, OtherArchive().c_str(), kPathBuffer - 1);
    Pump();
    EXPECT_TRUE(MessageBoxes().empty());
    ExpectSampleFile(out, "c.txt");
}

TEST_F(CommandsTest, ARewrittenArchiveIsRefusedWithTheMessage) {
    std::string path = ScratchPath("rewritten.cpk");
    ASSERT_TRUE(CopyFileA(SampleArchive().c_str(), path.c_str(), FALSE));
    OpenByCommand(path);
    ASSERT_EQ("rewritten.cpk - Varkel4", Title());
    // The same name, other bytes: the listing's offsets mean nothing there.
    ASSERT_TRUE(WriteWholeFile(path, ReadWholeFile(OtherArchive())));
    SelectRows({FindRow("c.txt")});
    std::string out = ScratchPath("out-rewritten");
    ExtractInto(out);
    Pump();
    ASSERT_EQ(1u, MessageBoxes().size());
    EXPECT_EQ(UiString(kStrArchiveChanged), MessageBoxes()[0].text);
    // The refusal must come before anything is written.
    EXPECT_EQ(NameList(), FilesBelow(out));
    // The marks are gone with the refused command.
    for (uint32_t i = 0; i < g_app.listing->listing.nodeCount; ++i)
        EXPECT_EQ(0u, g_app.listing->listing.nodes[i].flags & NODE_MARK_MASK);
}
