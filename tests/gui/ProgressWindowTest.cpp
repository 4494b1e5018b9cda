// SPDX-License-Identifier: GPL-2.0-or-later
// Long work off the window's thread: during an extraction the window answers
// (posted keys are handled at once, it repaints) and the progress window
// shows; Cancel ends the run with every file whole and no temporary file
// left; closing the main window cancels; the run's end is always reported.
#include "gui/GuiHarness.h"

#include <chrono>
#include <cstring>
#include <functional>

#include "browser/ExtractDialog.h"
#include "browser/base/Texts.h"
#include "browser/list/FolderView.h"
#include "browser/work/ExtractJob.h"
#include "browser/work/Job.h"
#include "extract/Marks.h"

namespace {

constexpr int kFiles = 120;

std::string FileName(int i) { return "f" + std::to_string(1000 + i) + ".dat"; }
std::string FileData(int i) {
    return std::string(20000 + 37 * i, static_cast<char>('a' + i % 26)) + std::to_string(i);
}

std::string ManyFilesArchive() {
    CpkTestBuilder builder;
    CpkBuilderInit(&builder, CPK_VERSION3);
    for (int i = 0; i < kFiles; ++i)
        CpkAddFile(&builder, FileName(i), 0, FileData(i), i % 2 ? CPK_STORE : CPK_COMPRESS);
    std::string path = WriteArchive("many.cpk", builder);
    CpkBuilderFree(&builder);
    return path;
}

// Steps that run from a thread timer while the run's own message loop goes
// on: each gets the time since the first tick and returns true when done.
std::vector<std::function<bool(double)>> s_steps;
size_t s_step = 0;
std::chrono::steady_clock::time_point s_firstTick;
bool s_ticked = false;

void CALLBACK RunSteps(HWND, UINT, UINT_PTR, DWORD) {
    auto now = std::chrono::steady_clock::now();
    if (!s_ticked) {
        s_ticked = true;
        s_firstTick = now;
    }
    double seconds = std::chrono::duration<double>(now - s_firstTick).count();
    // One step a tick, so that what a step posted is handled before the next.
    if (s_step < s_steps.size() && s_steps[s_step](seconds)) ++s_step;
}

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        if (std::strcmp(found.cFileName, ".") && std::strcmp(found.cFileName, ".."))
            names.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

}  // namespace

class ProgressWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        s_steps.clear();
        s_step = 0;
        s_ticked = false;
    }
    void TearDown() override {
        SetExtractDelayForTesting(0);
        if (timer_) KillTimer(nullptr, timer_);
        MainWindowTest::TearDown();
    }

    // Marks the selection (none: the folder shown) and runs the extraction
    // command with the steps running meanwhile.
    void ExtractWithSteps(const std::string& out) {
        RemoveTree(out);
        std::strncpy(g_app.destinationPath, out.c_str(), kPathBuffer - 1);
        MarkSelection(g_app.listing);
        timer_ = SetTimer(nullptr, 0, 20, RunSteps);
        PostPrivate(kPrivateExtract);
        KillTimer(nullptr, timer_);
        timer_ = 0;
    }

    int FocusedRow() {
        return static_cast<int>(
            SendMessageA(g_app.listView, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
    }

    UINT_PTR timer_ = 0;
};

TEST_F(ProgressWindowTest, TheWindowAnswersDuringARunAndCancelLeavesWholeFiles) {
    OpenByCommand(ManyFilesArchive());
    ASSERT_EQ(kFiles, RowCount());
    SelectRows({});
    SendMessageA(g_app.listView, WM_KEYDOWN, VK_HOME, 0);
    // Every file waits a while: the run lasts seconds.
    SetExtractDelayForTesting(60);
    bool shown = false, keysHandled = false, repainted = false, mainDisabled = false;
    std::string title, fileLine;
    s_steps = {
        [&](double) {
            HWND box = RunningJobWindow();
            if (!box) return false;
            shown = true;
            mainDisabled = !IsWindowEnabled(window);
            // Keys posted to the list, and a part of it to be painted again.
            PostMessageA(g_app.listView, WM_KEYDOWN, VK_END, 0);
            PostMessageA(g_app.listView, WM_KEYUP, VK_END, 0);
            InvalidateRect(g_app.listView, nullptr, TRUE);
            return true;
        },
        [&](double) {
            // Handled while the run goes on, not after it.
            keysHandled = FocusedRow() == kFiles - 1;
            repainted = !GetUpdateRect(g_app.listView, nullptr, FALSE);
            return true;
        },
        [&](double seconds) {
            HWND box = RunningJobWindow();
            if (seconds < 0.4 || !box) return false;
            char text[256] = "";
            GetWindowTextA(box, text, sizeof text);
            title = text;
            GetDlgItemTextA(box, IDC_PROGRESS_FILES, text, sizeof text);
            fileLine = text;
            // Esc in the progress window is its Cancel.
            PostMessageA(box, WM_KEYDOWN, VK_ESCAPE, 0);
            return true;
        },
    };
    std::string out = ScratchPath("out-cancel");
    ExtractWithSteps(out);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(mainDisabled);
    EXPECT_TRUE(keysHandled);
    EXPECT_TRUE(repainted);
    EXPECT_TRUE(IsWindowEnabled(window));
    EXPECT_EQ(nullptr, RunningJobWindow());
    EXPECT_EQ("Extracting", title);
    EXPECT_NE(std::string::npos, fileLine.find(" of 120")) << fileLine;

    // Whatever is on disk is whole, and only the archive's files are there.
    std::vector<std::string> names = FilesIn(out);
    EXPECT_LT(names.size(), static_cast<size_t>(kFiles));
    for (const std::string& name : names) {
        int i = std::atoi(name.c_str() + 1) - 1000;
        ASSERT_TRUE(i >= 0 && i < kFiles && name == FileName(i)) << name;
        EXPECT_EQ(FileData(i), ReadWholeFile(out + "\\" + name)) << name;
    }
    ASSERT_EQ(1u, MessageBoxes().size());
    const RecordedMessageBox& box = MessageBoxes()[0];
    EXPECT_EQ("Extraction cancelled", box.caption);
    std::string written = "Files written: " + std::to_string(names.size()) + ".";
    EXPECT_EQ(0u, box.text.find("The extraction was cancelled.\n" + written)) << box.text;
    EXPECT_NE(std::string::npos, box.text.find(" not extracted.")) << box.text;
    // The marks are gone: the next run starts from a fresh selection.
    for (uint32_t i = 0; i < g_app.listing->listing.nodeCount; ++i)
        EXPECT_EQ(0u, g_app.listing->listing.nodes[i].flags & NODE_MARK_MASK);
}

TEST_F(ProgressWindowTest, ClosingTheMainWindowDuringARunCancelsItAndCloses) {
    OpenByCommand(ManyFilesArchive());
    SetExtractDelayForTesting(60);
    s_steps = {
        [&](double) {
            if (!RunningJobWindow()) return false;
            PostMessageA(window, WM_CLOSE, 0, 0);
            return true;
        },
    };
    std::string out = ScratchPath("out-close");
    ExtractWithSteps(out);
    // Nothing more is said; the window went once the run had ended.
    EXPECT_TRUE(MessageBoxes().empty());
    EXPECT_FALSE(IsWindow(window));
    for (const std::string& name : FilesIn(out)) {
        int i = std::atoi(name.c_str() + 1) - 1000;
        ASSERT_TRUE(i >= 0 && i < kFiles && name == FileName(i)) << name;
        EXPECT_EQ(FileData(i), ReadWholeFile(out + "\\" + name)) << name;
    }
    // The quit message the closing posted belongs to the program's loop,
    // not to the next test.
    MSG quit;
    PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    window = nullptr;
}

TEST_F(ProgressWindowTest, ArchivesHandedOverDuringARunOpenAfterIt) {
    std::string many = ManyFilesArchive();
    OpenByCommand(many);
    std::string sample = SampleArchive();
    SetExtractDelayForTesting(20);
    s_steps = {
        [&](double) {
            if (!RunningJobWindow()) return false;
            std::strncpy(g_app.archivePath, sample.c_str(), kPathBuffer - 1);
            PostMessageA(window, kPrivateMessage, kPrivateSignature, kPrivateOpen);
            return true;
        },
        [&](double) {
            // Not in the middle of the run: the listing is the one extracted.
            EXPECT_EQ(kFiles, RowCount());
            return true;
        },
    };
    ExtractWithSteps(ScratchPath("out-handoff"));
    Pump();
    EXPECT_EQ(std::string(sample), g_app.listing->source.path);
}

TEST_F(ProgressWindowTest, FolderOnlySelectionSaysWhatItMade) {
    OpenByCommand(SampleArchive());
    SelectRows({FindRow("alpha")});
    std::string out = ScratchPath("out-folders");
    ExtractWithSteps(out);
    ASSERT_EQ(1u, MessageBoxes().size());
    EXPECT_EQ("Extraction", MessageBoxes()[0].caption);
    EXPECT_EQ("The selection holds no files. 1 folder created.", MessageBoxes()[0].text);
    EXPECT_TRUE(GetFileAttributesA((out + "\\alpha").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(ProgressWindowTest, ARunThatCannotStartSaysSo) {
    OpenByCommand(SampleArchive());
    // No memory for the list of the marked files.
    MarksAllocator previous = SetMarksAllocator([](size_t) -> void* { return nullptr; });
    std::string out = ScratchPath("out-nomemory");
    ExtractWithSteps(out);
    SetMarksAllocator(previous);
    ASSERT_EQ(1u, MessageBoxes().size());
    EXPECT_EQ("The extraction could not start: out of memory.", MessageBoxes()[0].text);
    EXPECT_EQ(static_cast<UINT>(MB_ICONERROR | MB_OK), MessageBoxes()[0].type);
    EXPECT_TRUE(FilesIn(out).empty());
}

TEST_F(ProgressWindowTest, TheEnginesReasonsReachTheReportWithTheFileTheyName) {
    // Two records on one block of data (a record's name lies with its data,
    // so both are called clip.bik, in two folders): the later one is refused
    // as a possible archive bomb, and the report names the other.
    CpkTestBuilder builder;
    CpkBuilderInit(&builder, CPK_VERSION3);
    CpkAddFile(&builder, "clip.bik", CpkAddFolder(&builder, "one"), std::string(4000, 'c'),
               CPK_STORE);
    uint32_t second = CpkAddFile(&builder, "clip.bik", CpkAddFolder(&builder, "two"),
                                 std::string(4000, 'c'), CPK_STORE);
    OpenByCommand(WriteArchive("shared-probe.cpk", builder));
    const ArchiveListing& probe = g_app.listing->listing;
    uint32_t offset = 0;
    for (uint32_t i = 1; i < probe.nodeCount; ++i)
        if (!(probe.nodes[i].flags & NODE_FOLDER) && !offset) offset = probe.nodes[i].dataOffset;
    ASSERT_NE(0u, offset);
    CpkOverrides(&builder, second)->dataOffset = offset;
    std::string path = WriteArchive("shared.cpk", builder);
    CpkBuilderFree(&builder);
    OpenByCommand(path);
    std::string out = ScratchPath("out-shared");
    ExtractWithSteps(out);
    ASSERT_EQ(1u, MessageBoxes().size());
    EXPECT_EQ("Extraction errors", MessageBoxes()[0].caption);
    const std::string& text = MessageBoxes()[0].text;
    bool oneFirst =
        text.find("\ntwo\\clip.bik: shares its data with one\\clip.bik: ") != std::string::npos;
    bool twoFirst =
        text.find("\none\\clip.bik: shares its data with two\\clip.bik: ") != std::string::npos;
    EXPECT_TRUE(oneFirst || twoFirst) << text;
    EXPECT_EQ(0u, text.find("1 file could not be extracted:\n")) << text;
    EXPECT_NE(std::string::npos, text.find(": possible archive bomb")) << text;
    // The file that was written holds the block.
    EXPECT_EQ(std::string(4000, 'c'),
              ReadWholeFile(out + (oneFirst ? "\\one" : "\\two") + "\\clip.bik"));
}
