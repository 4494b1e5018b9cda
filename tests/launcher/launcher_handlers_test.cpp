// SPDX-License-Identifier: GPL-2.0-or-later
// Tirrel's handlers against a stand-in form, screen and runtime, on a real
// scratch game folder: the load step, both branches of the start, the
// display watch and the tool buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>

#include "LauncherFakes.h"
#include "launcher/LauncherHandlers.h"
#include "launcher/LauncherTexts.h"

namespace {

using Files = std::map<std::wstring, std::string>;

// The game folder as installed: each archive holds its own marker bytes. Tests compare folder
// snapshots with these maps byte for byte.
const Files kUnblocked = {
    {L"VideoA.cpk", "game-A"},
    {L"Videob.cpk", "game-B"},
    {L"database.cpk", "database"},
};
// The folder after a block: both video archives hold database.cpk's bytes, and their originals sit
// beside them with a .bak suffix.
const Files kBlocked = {
    {L"VideoA.cpk", "database"},   {L"Videob.cpk", "database"},   {L"VideoA.cpk.bak", "game-A"},
    {L"Videob.cpk.bak", "game-B"}, {L"database.cpk", "database"},
};

// Takes the map by value, so the constants it is given stay unchanged.
Files Without(Files files, const std::wstring& name) {
    files.erase(name);
    return files;
}

// Names are relative to the gamedata subfolder of the given folder.
void Lay(const ScratchFolder& folder, const Files& files) {
    for (const auto& [name, bytes] : files) folder.Write(L"gamedata\\" + name, bytes);
}

// The constructor points the runtime at the scratch app folder and runs Form1_Load once. It then
// clears the log, so each test sees only the events its own steps cause. log is declared before
// form, screen and runtime, which take it by reference, and launcher comes last because it holds
// all of them.
class LauncherTest : public ::testing::Test {
protected:
    LauncherTest() {
        runtime.appPath = app.Path();
        launcher.Form1_Load();
        log.clear();
    }

    // PAL4.exe goes at the folder root, next to gamedata, where the start looks for it.
    void LayGame(const ScratchFolder& folder, const Files& files) {
        Lay(folder, files);
        folder.Write(L"PAL4.exe", "MZ game");
    }
    // sets.exe always goes in the app folder. The picked-folder tests also expect it to be started
    // from there, not from the game folder.
    void LaySets() { app.Write(L"sets.exe", "MZ sets"); }
    std::wstring AppFile(const std::wstring& name) const { return app.Path() + L"\\" + name; }

    // Whether `events` appear in the log in this order (others may come between).
    ::testing::AssertionResult InOrder(const std::vector<std::wstring>& events) const {
        // at only moves forward, and each match consumes its entry through the ++at below, so one
        // log line cannot match two expected events. For example, log {a, x, b} with events {a,
        // b}: a matches at 0, x is skipped, b matches at 2. With events {b, a}, b matches at 2, at
        // becomes 3, which equals the size, so the result is a failure.
        size_t at = 0;
        for (const std::wstring& event : events) {
            while (at < log.size() && log[at] != event) ++at;
            if (at == log.size()) {
                // Each wchar_t is narrowed to char for the failure text, so non-ASCII characters
                // show as cut bytes, as the message itself warns.
                std::string logText;
                for (const auto& line : log)
                    logText += std::string(line.begin(), line.end()) + "\n";
                return ::testing::AssertionFailure()
                       << "not found in order: " << std::string(event.begin(), event.end())
                       << "\n(non-ASCII shown as bytes) log:\n"
                       << logText;
            }
            ++at;
        }
        return ::testing::AssertionSuccess();
    }
    // Unlike InOrder, this looks anywhere in the log and ignores order.
    bool Logged(const std::wstring& event) const {
        return std::find(log.begin(), log.end(), event) != log.end();
    }

    ScratchFolder app;
    EventLog log;
    FakeForm form{log};
    FakeScreen screen{log};
    FaultyFileSystem files;
    FakeRuntime runtime{log, files};
    Launcher launcher{form, screen, files, runtime};
};

// ---- Load step and texts ----

TEST(LauncherTexts, AreTheExactCodeUnits) {
    // Compares whole strings code unit for code unit, so a character that only looks alike, or a
    // different quotation mark, fails.
    EXPECT_STREQ(
        kM2, L"\u8FD0\u884C\u9519\u8BEF\uFF01\u201Csets.exe\u201D\u6587\u4EF6\u4E22\u5931\uFF1F");
    EXPECT_STREQ(kM6, L"\u8FD0\u884C\u9519\u8BEF\uFF01sets.exe\u6587\u4EF6\u4E22\u5931\uFF1F");
    EXPECT_STREQ(kS1, L">\u52A0\u901F\u6210\u529F>>");
    EXPECT_STREQ(kFormCaption, L"Tirrel,\u9632\u8DF3\u51FA\u7A0B\u5E8F");
    EXPECT_STREQ(kOpenFilter,
                 L"\u4ED9\u5251"
                 L"4\u542F\u52A8\u7A0B\u5E8F(PAL4.exe)|PAL4.exe");
    // Label1 keeps its three leading blanks and the run of fourteen.
    std::wstring label1 = kLabel1Caption;
    // Pins the length at 127 code units and the leading run of three blanks, so trimming or
    // collapsing blanks in the caption would fail here.
    EXPECT_EQ(label1.size(), 127u);
    EXPECT_EQ(label1.substr(0, 4), L"   \u7279");
    EXPECT_NE(label1.find(L"\uFF01" + std::wstring(14, L' ') + L"\u63D0"), std::wstring::npos);
}

// Form1_Load has already run in the fixture. It must also ask the runtime for a working set of
// 50000 to 100000.
TEST_F(LauncherTest, LoadStartsWithTimersOffAndCheck1Ticked) {
    EXPECT_FALSE(form.TimerOn(FormTimer::Timer1));
    EXPECT_FALSE(form.TimerOn(FormTimer::Timer2));
    EXPECT_FALSE(form.TimerOn(FormTimer::GamePause));
    EXPECT_EQ(form.values[static_cast<int>(FormControl::Check1)], kChecked);
    EXPECT_EQ(form.values[static_cast<int>(FormControl::Check3)], kUnchecked);
    for (FormControl button : {FormControl::Command1, FormControl::Command2, FormControl::Command3,
                               FormControl::Command4}) {
        EXPECT_TRUE(form.Enabled(button));
    }
    EXPECT_EQ(runtime.workingSet, std::make_pair(size_t{50000}, size_t{100000}));
}

// The reported rate is stored as int16_t. 70000 mod 65536 is 4464, so it narrows to 4464. -1 stays
// -1 in RefreshRate but becomes 0xFFFFFFFF once widened into the DWORD dmDisplayFrequency.
TEST_F(LauncherTest, LoadFillsTheTargetModeFromTheRefreshRate) {
    struct Case {
        int reported;
        int16_t stored;
        DWORD frequency;
    };
    const Case cases[] = {
        {75, 75, 75},        {60, 60, 60},          {0, 0, 0},
        {1, 1, 1},           {-1, -1, 0xFFFFFFFFu},  // widened with its sign
        {70000, 4464, 4464},                         // narrowed to 16 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reported);
        screen.refreshRate = c.reported;
        // Each case reruns Form1_Load on the same launcher. A field left over from the previous
        // case would make the memcmp below fail.
        launcher.Form1_Load();
        EXPECT_EQ(launcher.RefreshRate, c.stored);

        // The memset and the whole-struct memcmp mean every byte outside the five fields set here,
        // padding included, must be zero in TargetMode.
        DEVMODEW expected;
        std::memset(&expected, 0, sizeof(expected));
        expected.dmSize = sizeof(DEVMODEW);
        expected.dmFields = 0x5C0000;
        expected.dmBitsPerPel = 16;
        expected.dmPelsWidth = 800;
        expected.dmPelsHeight = 600;
        expected.dmDisplayFrequency = c.frequency;
        EXPECT_EQ(std::memcmp(&launcher.TargetMode, &expected, sizeof(expected)), 0);
    }
}

// The rate is written after f as a signed decimal, so -1 gives f-1. Only the program path is
// quoted, and only when the folder contains a blank.
TEST(SetsCommandLine, IsTheUtilityAndItsArguments) {
    EXPECT_EQ(SetsCommandLine(L"D:\\PAL4", 60), L"D:\\PAL4\\sets.exe h800 v600 b16 f60");
    EXPECT_EQ(SetsCommandLine(L"D:\\PAL4", 0), L"D:\\PAL4\\sets.exe h800 v600 b16 f0");
    EXPECT_EQ(SetsCommandLine(L"D:\\PAL4", -1), L"D:\\PAL4\\sets.exe h800 v600 b16 f-1");
    // A folder with blanks is quoted, so that the arguments still parse.
    EXPECT_EQ(SetsCommandLine(L"D:\\Program Files\\PAL4", 75),
              L"\"D:\\Program Files\\PAL4\\sets.exe\" h800 v600 b16 f75");
}

// ---- Start in the launcher folder ----

TEST_F(LauncherTest, LauncherFolderBlocksThenStartsSetsAndTheGame) {
    // With no file picked and PAL4.exe in the app folder, the start stays there. The order is:
    // Command1 disabled, sets.exe started hidden, a 1000 ms sleep, Timer1 on, and then PAL4.exe
    // opened through the shell with parameter 0 and the app folder as its working folder.
    LayGame(app, kUnblocked);
    LaySets();
    launcher.Command1_Click();

    // Check1 is ticked by the load step, so the unblocked folder must end up in exactly the
    // blocked layout.
    EXPECT_EQ(app.Snapshot(L"gamedata"), kBlocked);
    std::wstring setsLine = AppFile(L"sets.exe") + L" h800 v600 b16 f75";
    EXPECT_TRUE(InOrder({L"Command1 disabled", L"start " + setsLine, L"sleep 1000", L"Timer1 on",
                         L"shell open " + AppFile(L"PAL4.exe")}));
    ASSERT_EQ(runtime.started.size(), 1u);
    EXPECT_EQ(runtime.started[0].program, AppFile(L"sets.exe"));
    EXPECT_EQ(runtime.started[0].window, StartWindow::Hidden);
    ASSERT_EQ(runtime.shellRequests.size(), 1u);
    EXPECT_EQ(runtime.shellRequests[0].parameters, L"0");
    EXPECT_EQ(runtime.shellRequests[0].folder, app.Path());
    EXPECT_TRUE(form.messages.empty());
    EXPECT_FALSE(form.Enabled(FormControl::Command1));
    EXPECT_FALSE(form.ended);
}

// Three cases. A ticked box on a folder that is already blocked leaves it alone. A cleared box on
// a blocked folder restores it. A cleared box with only Videob.cpk.bak present leaves the folder
// untouched and shows no message. Each case uses a new folder, and shellRequests is cleared so the
// count of one applies per click.
TEST_F(LauncherTest, AnimationStepLeavesTheFolderAsItShould) {
    struct Case {
        const char* what;
        int check1;
        Files before;
        Files after;
    };
    Files stray = kUnblocked;
    stray[L"Videob.cpk.bak"] = "stray";
    const Case cases[] = {
        {"ticked and already blocked", kChecked, kBlocked, kBlocked},
        {"clear and blocked: unblock", kUnchecked, kBlocked, kUnblocked},
        {"clear, only Videob.cpk.bak", kUnchecked, stray, stray},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        runtime.appPath = folder.Path();
        LayGame(folder, c.before);
        folder.Write(L"sets.exe", "MZ");
        form.values[static_cast<int>(FormControl::Check1)] = c.check1;
        launcher.Command1_Click();
        EXPECT_EQ(folder.Snapshot(L"gamedata"), c.after);
        EXPECT_TRUE(form.messages.empty());
        EXPECT_EQ(runtime.shellRequests.size(), 1u);
        runtime.shellRequests.clear();
    }
}

// Without Videob.cpk, Check1 is cleared before kM1 is shown, and the folder is not touched whether
// it was blocked or not. The log is cleared per state so that InOrder only sees this click.
TEST_F(LauncherTest, LauncherFolderWithoutVideobClearsCheck1BeforeM1) {
    // Also for a game already blocked: this case never unblocks it.
    for (const Files& state :
         {Without(kUnblocked, L"Videob.cpk"), Without(kBlocked, L"Videob.cpk")}) {
        ScratchFolder folder;
        runtime.appPath = folder.Path();
        LayGame(folder, state);
        folder.Write(L"sets.exe", "MZ");
        form.values[static_cast<int>(FormControl::Check1)] = kChecked;
        log.clear();
        launcher.Command1_Click();
        EXPECT_TRUE(InOrder({L"Check1=0", std::wstring(L"message ") + kM1, L"sleep 1000",
                             L"shell open " + folder.Path() + L"\\PAL4.exe"}));
        EXPECT_EQ(folder.Snapshot(L"gamedata"), state);
    }
}

// The snapshot shows the block is done even though the start then stops. kM2 is shown, the form
// ends, nothing acts on it afterwards, there is no sleep and no shell open, and Timer1 stays off.
TEST_F(LauncherTest, LauncherFolderWithoutSetsShowsM2AndEnds) {
    LayGame(app, kUnblocked);
    launcher.Command1_Click();
    EXPECT_EQ(app.Snapshot(L"gamedata"), kBlocked);  // done before the utility is looked for
    EXPECT_EQ(form.messages, std::vector<std::wstring>{kM2});
    EXPECT_TRUE(form.ended);
    EXPECT_FALSE(form.actedAfterEnd);
    EXPECT_FALSE(Logged(L"sleep 1000"));
    EXPECT_TRUE(runtime.shellRequests.empty());
    EXPECT_FALSE(form.TimerOn(FormTimer::Timer1));
}

// The folder name has a blank and non-ASCII characters. The program is passed unquoted, while the
// command line quotes it, so the arguments after it still split correctly.
TEST_F(LauncherTest, ALauncherFolderWithBlanksNamesSetsUnambiguously) {
    ScratchFolder spaced(L"仙剑 四");
    runtime.appPath = spaced.Path();
    LayGame(spaced, kUnblocked);
    spaced.Write(L"sets.exe", "MZ");
    launcher.Command1_Click();
    ASSERT_EQ(runtime.started.size(), 1u);
    EXPECT_EQ(runtime.started[0].program, spaced.Path() + L"\\sets.exe");
    EXPECT_EQ(runtime.started[0].commandLine,
              L"\"" + spaced.Path() + L"\\sets.exe\" h800 v600 b16 f75");
}

// ---- Start in a picked folder ----

TEST_F(LauncherTest, PickedFolderBlocksAndStartsTheGameThere) {
    // In the picked-folder branch, kM3 comes before the open dialog with kOpenFilter. Timer1 is
    // switched on both before sets.exe starts and after the sleep. InOrder consumes each match, so
    // both Timer1 on entries must really be in the log.
    ScratchFolder game(L"游戏");
    LayGame(game, kUnblocked);
    LaySets();
    form.pickedFile = game.Path() + L"\\PAL4.exe";
    launcher.Command1_Click();

    EXPECT_EQ(game.Snapshot(L"gamedata"), kBlocked);
    std::wstring setsLine = AppFile(L"sets.exe") + L" h800 v600 b16 f75";
    EXPECT_TRUE(
        InOrder({L"Command1 disabled", std::wstring(L"message ") + kM3,
                 std::wstring(L"open [] ") + kOpenFilter, L"Timer1 on", L"start " + setsLine,
                 L"sleep 1000", L"Timer1 on", L"shell open " + game.Path() + L"\\PAL4.exe"}));
    ASSERT_EQ(runtime.shellRequests.size(), 1u);
    EXPECT_EQ(runtime.shellRequests[0].parameters, L"0");
    EXPECT_EQ(runtime.shellRequests[0].folder, game.Path());
    EXPECT_EQ(form.messages, std::vector<std::wstring>{kM3});
    EXPECT_FALSE(form.Enabled(FormControl::Command1));
}

// The order differs from the launcher-folder case: kM4 is shown first, and Check1 is cleared after
// it.
TEST_F(LauncherTest, PickedFolderWithoutVideobShowsM4ThenClearsCheck1) {
    ScratchFolder game(L"游戏");
    Files state = Without(kUnblocked, L"Videob.cpk");
    LayGame(game, state);
    LaySets();
    form.pickedFile = game.Path() + L"\\PAL4.exe";
    launcher.Command1_Click();
    EXPECT_TRUE(InOrder({std::wstring(L"message ") + kM4, L"Check1=0", L"sleep 1000", L"Timer1 on",
                         L"shell open " + game.Path() + L"\\PAL4.exe"}));
    EXPECT_EQ(game.Snapshot(L"gamedata"), state);
}

// With Check1 cleared and the folder blocked, the unblock runs. A missing sets.exe only brings
// kM6: nothing is started, the form does not end, and the game is still opened.
TEST_F(LauncherTest, PickedFolderWithoutSetsShowsM6AndGoesOn) {
    ScratchFolder game(L"游戏");
    LayGame(game, kBlocked);
    form.values[static_cast<int>(FormControl::Check1)] = kUnchecked;
    form.pickedFile = game.Path() + L"\\PAL4.exe";
    launcher.Command1_Click();
    EXPECT_EQ(game.Snapshot(L"gamedata"), kUnblocked);
    // Timer1 is already on while M6 is open.
    EXPECT_TRUE(InOrder({L"Timer1 on", std::wstring(L"message ") + kM6, L"sleep 1000",
                         L"shell open " + game.Path() + L"\\PAL4.exe"}));
    EXPECT_TRUE(runtime.started.empty());
    EXPECT_FALSE(form.ended);
}

// Both the empty pick and the eight-character path are shorter than the nine characters the
// game-folder rule cuts off. Each shows kM3 and then kM5, re-enables Command1, and goes no
// further.
TEST_F(LauncherTest, ACancelledOrTooShortPickShowsM5AndEnablesCommand1) {
    for (const wchar_t* picked : {L"", L"C:\\a.exe"}) {
        form.pickedFile = picked;
        log.clear();
        form.messages.clear();
        launcher.Command1_Click();
        EXPECT_EQ(form.messages, (std::vector<std::wstring>{kM3, kM5}));
        EXPECT_TRUE(
            InOrder({L"Command1 disabled", std::wstring(L"message ") + kM5, L"Command1 enabled"}));
        EXPECT_TRUE(form.Enabled(FormControl::Command1));
        EXPECT_FALSE(Logged(L"sleep 1000"));
        EXPECT_TRUE(runtime.shellRequests.empty());
    }
}

// E:\Games\PAL4\PAL4.exe minus its last nine characters, \PAL4.exe, gives E:\Games\PAL4. That
// folder does not exist on disk, yet the shell open still goes ahead, and sets.exe still comes
// from the app folder.
TEST_F(LauncherTest, TheGameFolderIsThePickedPathWithoutItsLastNineCharacters) {
    LaySets();
    form.pickedFile = L"E:\\Games\\PAL4\\PAL4.exe";
    launcher.Command1_Click();
    ASSERT_EQ(runtime.shellRequests.size(), 1u);
    EXPECT_EQ(runtime.shellRequests[0].file, L"E:\\Games\\PAL4\\PAL4.exe");
    EXPECT_EQ(runtime.shellRequests[0].folder, L"E:\\Games\\PAL4");
    ASSERT_EQ(runtime.started.size(), 1u);
    EXPECT_EQ(runtime.started[0].program, AppFile(L"sets.exe"));
}

// ---- The player's archives when the disk says no ----

TEST_F(LauncherTest, ARefusedSwapIsReportedAndTheStartGoesOn) {
    // Each case builds its own FaultyFileSystem, log, form, runtime and launcher, so a refusal set
    // in one case cannot reach the next; only screen is shared. After every failure the folder
    // must match its state before the click, and the start must still run once: sets.exe, the
    // shell open, and Timer1 on.
    struct Case {
        const char* what;
        int check1;
        Files before;
        std::function<void(FaultyFileSystem&)> refuse;
        std::wstring message;  // with "#" for the gamedata folder
    };
    const Case cases[] = {
        {"block without database.cpk", kChecked, Without(kUnblocked, L"database.cpk"), nullptr,
         L"无法屏蔽动画：找不到“#\\database."
         L"cpk”！游戏文件没有改动，游戏将在不屏蔽动画的情况下启动。"},
        {"block with Videob.cpk.bak in the way", kChecked,
         [] {
             // An immediately invoked lambda builds kUnblocked plus an unrelated Videob.cpk.bak
             // inside the initializer.
             Files f = kUnblocked;
             f[L"Videob.cpk.bak"] = "old";
             return f;
         }(),
         nullptr,
         L"无法屏蔽动画：“#\\Videob.cpk."
         L"bak”已经存在！游戏文件没有改动，游戏将在不屏蔽动画的情况下启动。"},
        {"block, copy refused", kChecked, kUnblocked,
         [](FaultyFileSystem& f) { f.Refuse(FaultyFileSystem::Op::Copy, L"\\Videob.cpk"); },
         L"无法屏蔽动画：“#\\Videob."
         L"cpk”无法修改！游戏文件已恢复原样，游戏将在不屏蔽动画的情况下启动。"},
        {"unblock without Videob.cpk.bak", kUnchecked, Without(kBlocked, L"Videob.cpk.bak"),
         nullptr, L"无法恢复动画：找不到“#\\Videob.cpk.bak”！游戏文件没有改动。"},
        {"unblock, rename refused", kUnchecked, kBlocked,
         [](FaultyFileSystem& f) { f.Refuse(FaultyFileSystem::Op::Rename, L"\\Videob.cpk"); },
         L"无法恢复动画：“#\\Videob.cpk”无法修改！游戏文件已恢复原样。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        FaultyFileSystem faulty;
        if (c.refuse) c.refuse(faulty);
        EventLog caseLog;
        FakeForm caseForm(caseLog);
        FakeRuntime caseRuntime(caseLog, faulty);
        Launcher caseLauncher(caseForm, screen, faulty, caseRuntime);
        caseLauncher.Form1_Load();
        caseForm.values[static_cast<int>(FormControl::Check1)] = c.check1;
        caseRuntime.appPath = folder.Path();
        LayGame(folder, c.before);
        folder.Write(L"sets.exe", "MZ");

        caseLauncher.Command1_Click();
        std::wstring expected = c.message;
        // Only the first '#' is replaced; each message in this table holds exactly one.
        expected.replace(expected.find(L'#'), 1, folder.Path() + L"\\gamedata");
        EXPECT_EQ(caseForm.messages, std::vector<std::wstring>{expected});
        EXPECT_EQ(folder.Snapshot(L"gamedata"), c.before);
        EXPECT_EQ(caseRuntime.started.size(), 1u);
        EXPECT_EQ(caseRuntime.shellRequests.size(), 1u);
        EXPECT_TRUE(caseForm.TimerOn(FormTimer::Timer1));
    }
}

// The folder was blocked, and VideoA.cpk was then rewritten. The unblock keeps the new VideoA.cpk,
// moves the pre-block copy to VideoA.cpk.before-block.bak, and names both paths in one message.
// The game still starts once.
TEST_F(LauncherTest, UnblockTellsThePlayerWhatItKeptAndTheGameStarts) {
    // Blocked, then a repair of the game wrote VideoA.cpk anew.
    Files before = kBlocked;
    before[L"VideoA.cpk"] = "repaired-A";
    LayGame(app, before);
    LaySets();
    form.values[static_cast<int>(FormControl::Check1)] = kUnchecked;
    launcher.Command1_Click();
    std::wstring gamedata = app.Path() + L"\\gamedata\\";
    EXPECT_EQ(form.messages,
              std::vector<std::wstring>{FillMessage(kUnblockKept, gamedata + L"VideoA.cpk",
                                                    gamedata + L"VideoA.cpk.before-block.bak")});
    const Files after = {{L"VideoA.cpk", "repaired-A"},
                         {L"VideoA.cpk.before-block.bak", "game-A"},
                         {L"Videob.cpk", "game-B"},
                         {L"database.cpk", "database"}};
    EXPECT_EQ(app.Snapshot(L"gamedata"), after);
    EXPECT_EQ(runtime.shellRequests.size(), 1u);
}

// Fills "#" with the gamedata folder of `folder`, wherever it stands.
std::wstring InGameData(std::wstring text, const ScratchFolder& folder) {
    // Replaces every '#', so a message may name the gamedata folder more than once, as the
    // folder-in-the-way texts do.
    for (size_t at = text.find(L'#'); at != std::wstring::npos; at = text.find(L'#', at)) {
        text.replace(at, 1, folder.Path() + L"\\gamedata");
    }
    return text;
}

// Every reason the disk gives is said in the message, the folder is as the
// message says it is, byte for byte, and only the launcher's copies ever lose
// the read-only attribute.
TEST_F(LauncherTest, TheMessageSaysWhyAndTheFolderIsAsItSays) {
    using Op = FaultyFileSystem::Op;
    using Names = std::set<std::wstring>;
    // readOnly is applied before arrange runs. after is null when the folder must end as it was,
    // and readOnlyAfter lists the gamedata files that must still carry the read-only attribute.
    struct Case {
        const char* what;
        int check1;
        Files before;
        Names readOnly;
        // Puts something in the way on the disk, or tells the file system to
        // refuse a step with a reason.
        std::function<void(const ScratchFolder&, FaultyFileSystem&)> arrange;
        const wchar_t* heldOpen;  // held open by another program while the click runs
        std::wstring message;     // "#" for the gamedata folder; empty for none
        const Files* after;       // null: as before
        Names readOnlyAfter;
    };
    const Names allArchives = {L"VideoA.cpk", L"Videob.cpk", L"VideoA.cpk.bak", L"Videob.cpk.bak",
                               L"database.cpk"};
    const Names gameArchives = {L"VideoA.cpk", L"Videob.cpk", L"database.cpk"};
    const Names gameArchivesBlocked = {L"VideoA.cpk.bak", L"Videob.cpk.bak", L"database.cpk"};
    // playersOwn is a blocked folder whose VideoA.cpk has bytes that are neither the game's nor
    // database.cpk's.
    Files playersOwn = kBlocked;
    playersOwn[L"VideoA.cpk"] = "player's";
    // A read-only archive of the player's (a repair wrote it) is kept, and so
    // is the one from before the block, under a name that says so.
    const Files playersKept = {{L"VideoA.cpk", "player's"},
                               {L"VideoA.cpk.before-block.bak", "game-A"},
                               {L"Videob.cpk", "game-B"},
                               {L"database.cpk", "database"}};
    // The state left when the undo itself is refused: VideoA.cpk is missing and its bytes remain
    // only in VideoA.cpk.bak.
    const Files partlyUndone = {
        {L"VideoA.cpk.bak", "game-A"}, {L"Videob.cpk", "game-B"}, {L"database.cpk", "database"}};
    const std::wstring undoneBlock = L"！游戏文件已恢复原样，游戏将在不屏蔽动画的情况下启动。";
    const std::wstring undoneUnblock = L"！游戏文件已恢复原样。";

    // Returns an arrange function that captures op, target and cause by value, so the table can
    // hold it after refuse returns.
    auto refuse = [](Op op, const wchar_t* target, FileFailure cause) {
        return [=](const ScratchFolder&, FaultyFileSystem& f) { f.Refuse(op, target, cause); };
    };
    // Puts a folder where the launcher expects a file name to be free or a file to be.
    auto folderAt = [](const wchar_t* name) {
        return [=](const ScratchFolder& game, FaultyFileSystem&) {
            game.MakeFolder(std::wstring(L"gamedata\\") + name);
        };
    };
    // Only FILE_ATTRIBUTE_HIDDEN is set, so the obstacle is a hidden file rather than a read-only
    // one.
    auto hiddenAt = [](const wchar_t* name) {
        return [=](const ScratchFolder& game, FaultyFileSystem&) {
            std::wstring relative = std::wstring(L"gamedata\\") + name;
            game.Write(relative, "hidden");
            SetFileAttributesW((game.Path() + L"\\" + relative).c_str(), FILE_ATTRIBUTE_HIDDEN);
        };
    };
    const std::wstring inUse = kCauseInUse;

    // clang-format off
    const Case cases[] = {
        {"read-only install, block", kChecked, kUnblocked, gameArchives,
         nullptr, nullptr,
         L"",
         &kBlocked, gameArchivesBlocked},
        {"read-only copies of an earlier block, unblock", kUnchecked, kBlocked, allArchives,
         nullptr, nullptr,
         L"",
         &kUnblocked, gameArchives},
        {"block, the game holds Videob.cpk", kChecked, kUnblocked, gameArchives,
         nullptr, L"Videob.cpk",
         L"无法屏蔽动画：“#\\Videob.cpk”无法修改" + inUse + undoneBlock,
         nullptr, gameArchives},
        {"unblock, the game holds Videob.cpk", kUnchecked, kBlocked, {},
         nullptr, L"Videob.cpk",
         L"无法恢复动画：“#\\Videob.cpk”无法修改" + inUse + undoneUnblock,
         nullptr, {}},
        // The attribute the copies wrongly carried is gone even though the
        // unblock was undone.
        {"unblock of read-only copies, the game holds Videob.cpk", kUnchecked, kBlocked, allArchives,
         nullptr, L"Videob.cpk",
         L"无法恢复动画：“#\\Videob.cpk”无法修改" + inUse + undoneUnblock,
         nullptr, gameArchivesBlocked},
        {"unblock, refused as in use", kUnchecked, kBlocked, {},
         refuse(Op::Delete, L"\\VideoA.cpk", FileFailure::InUse), nullptr,
         L"无法恢复动画：“#\\VideoA.cpk”无法修改" + inUse + undoneUnblock,
         nullptr, {}},
        {"block, a folder Videob.cpk.bak", kChecked, kUnblocked, gameArchives,
         folderAt(L"Videob.cpk.bak"), nullptr,
         L"无法屏蔽动画：“#\\Videob.cpk”无法修改（有一个名为“#\\Videob.cpk.bak”的文件夹挡住了它）" + undoneBlock,
         nullptr, gameArchives},
        {"unblock, a folder VideoA.cpk", kUnchecked, Without(kBlocked, L"VideoA.cpk"), {},
         folderAt(L"VideoA.cpk"), nullptr,
         L"无法恢复动画：“#\\VideoA.cpk”无法修改（有一个名为“#\\VideoA.cpk”的文件夹挡住了它）" + undoneUnblock,
         nullptr, {}},
        {"block, a hidden Videob.cpk.bak", kChecked, kUnblocked, {},
         hiddenAt(L"Videob.cpk.bak"), nullptr,
         L"无法屏蔽动画：“#\\Videob.cpk”无法修改（已经有一个名为“#\\Videob.cpk.bak”的文件挡住了它）" + undoneBlock,
         nullptr, {}},
        {"unblock, a read-only VideoA.cpk of the player's", kUnchecked, playersOwn, {L"VideoA.cpk"},
         nullptr, nullptr,
         FillMessage(kUnblockKept, L"#\\VideoA.cpk", L"#\\VideoA.cpk.before-block.bak"),
         &playersKept, {L"VideoA.cpk"}},
        {"block, refused as access denied", kChecked, kUnblocked, {},
         refuse(Op::Rename, L"\\VideoA.cpk.bak", FileFailure::AccessDenied), nullptr,
         L"无法屏蔽动画：“#\\VideoA.cpk”无法修改（拒绝访问）" + undoneBlock,
         nullptr, {}},
        {"block, the disk is full", kChecked, kUnblocked, gameArchives,
         refuse(Op::Copy, L"\\Videob.cpk", FileFailure::DiskFull), nullptr,
         L"无法屏蔽动画：“#\\Videob.cpk”无法修改（磁盘已满）" + undoneBlock,
         nullptr, gameArchives},
        {"block, the disk is full and the undo meets the game", kChecked, kUnblocked, {},
         [](const ScratchFolder&, FaultyFileSystem& f) {
             f.Refuse(Op::Copy, L"\\Videob.cpk", FileFailure::DiskFull);
             f.Refuse(Op::Rename, L"\\VideoA.cpk", FileFailure::InUse);
         }, nullptr,
         L"无法屏蔽动画：“#\\Videob.cpk”无法修改（磁盘已满），“#\\VideoA.cpk”也无法恢复原样" + inUse +
             L"！请检查游戏的gamedata文件夹。",
         &partlyUndone, {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder;
        FaultyFileSystem faulty;
        EventLog caseLog;
        FakeForm caseForm(caseLog);
        FakeRuntime caseRuntime(caseLog, faulty);
        Launcher caseLauncher(caseForm, screen, faulty, caseRuntime);
        caseLauncher.Form1_Load();
        caseForm.values[static_cast<int>(FormControl::Check1)] = c.check1;
        caseRuntime.appPath = folder.Path();
        LayGame(folder, c.before);
        folder.MakeReadOnly(L"gamedata", c.readOnly);
        folder.Write(L"sets.exe", "MZ");
        if (c.arrange) c.arrange(folder, faulty);
        // The snapshot is taken after arrange, so a folder or hidden file put in the way counts as
        // part of the state the launcher must restore.
        Files before = folder.Snapshot(L"gamedata");
        {
            // The inner scope releases the held file before the snapshots below are read. An empty
            // path means nothing is held, and the ASSERT checks that IsOpen agrees with that.
            HeldOpen held(c.heldOpen ? folder.Path() + L"\\gamedata\\" + c.heldOpen : L"");
            ASSERT_EQ(held.IsOpen(), c.heldOpen != nullptr);
            caseLauncher.Command1_Click();
        }
        std::vector<std::wstring> expected;
        // An empty message in the table means no message may be shown at all.
        if (!c.message.empty()) expected.push_back(InGameData(c.message, folder));
        EXPECT_EQ(caseForm.messages, expected);
        EXPECT_EQ(folder.Snapshot(L"gamedata"), c.after ? *c.after : before);
        EXPECT_EQ(folder.ReadOnlyFiles(L"gamedata"), c.readOnlyAfter);
        // The start goes on whatever the archives said.
        EXPECT_EQ(caseRuntime.shellRequests.size(), 1u);
    }
}

// The marks come only from the template: a{1} is inserted as it is and not expanded again. For
// Other and None, CauseText adds nothing.
TEST(LauncherMessages, TheMarksAreFilledFromTheTextNotFromThePathsPutIn) {
    EXPECT_EQ(FillMessage(L"{0}/{1}/{2}/{3}", L"a{1}", L"b{3}", L"", L"d"), L"a{1}/b{3}//d");
    EXPECT_EQ(CauseText(FileFailure::FolderInTheWay, L"C:\\g\\x{0}"),
              L"（有一个名为“C:\\g\\x{0}”的文件夹挡住了它）");
    EXPECT_EQ(CauseText(FileFailure::Other, L"C:\\g"), L"");
    EXPECT_EQ(CauseText(FileFailure::None, L"C:\\g"), L"");
}

TEST(LauncherMessages, AFailedUndoNamesBothFiles) {
    EXPECT_EQ(FillMessage(kBlockNotUndone, L"C:\\g\\Videob.cpk", L"C:\\g\\VideoA.cpk"),
              L"无法屏蔽动画：“C:\\g\\Videob.cpk”无法修改，“C:\\g\\VideoA.cpk”也无法恢复原样！"
              L"请检查游戏的gamedata文件夹。");
}

// ---- Display watch ----

TEST_F(LauncherTest, Timer1WaitsWhileTheDepthIs16) {
    // At depth 16, three ticks change no mode, Timer1 stays on, and Timer2 never starts.
    form.SetTimerEnabled(FormTimer::Timer1, true);
    screen.depth = 16;
    for (int tick = 0; tick < 3; ++tick) launcher.Timer1_Timer();
    EXPECT_TRUE(screen.modes.empty());
    EXPECT_TRUE(form.TimerOn(FormTimer::Timer1));
    EXPECT_FALSE(form.TimerOn(FormTimer::Timer2));
}

// Any depth other than 16 brings one mode change to TargetMode with flags 0, after which Timer2 is
// switched on before Timer1 is switched off.
TEST_F(LauncherTest, Timer1ForcesTheTargetModeOnceAndHandsOver) {
    form.SetTimerEnabled(FormTimer::Timer1, true);
    screen.depth = 32;  // already other than 16, say sets.exe failed
    launcher.Timer1_Timer();
    ASSERT_EQ(screen.modes.size(), 1u);
    EXPECT_EQ(std::memcmp(&screen.modes[0], &launcher.TargetMode, sizeof(DEVMODEW)), 0);
    // A dynamic change: none of the documented flags (not written to the
    // registry, not undone when the launcher ends).
    EXPECT_EQ(screen.modeFlags[0], 0u);
    EXPECT_TRUE(InOrder({L"change mode", L"Timer2 on", L"Timer1 off"}));
    EXPECT_TRUE(form.messages.empty());
}

// Each refusal maps to its own reason text. DISP_CHANGE_BADPARAM has no dedicated text, so its
// number, -5, is filled into the general one. The form then ends with both timers off and nothing
// done afterwards.
TEST_F(LauncherTest, ARefusedModeChangeIsReportedWithItsReasonAndTheLauncherEnds) {
    const std::pair<long, std::wstring> cases[] = {
        {DISP_CHANGE_BADMODE, kModeBadMode},
        {DISP_CHANGE_FAILED, kModeDriverFailed},
        {DISP_CHANGE_RESTART, kModeNeedsRestart},
        {DISP_CHANGE_BADPARAM, FillMessage(kModeRefused, L"-5")},
    };
    for (const auto& [answer, reason] : cases) {
        SCOPED_TRACE(answer);
        EventLog caseLog;
        FakeForm caseForm(caseLog);
        FakeScreen caseScreen(caseLog);
        Launcher caseLauncher(caseForm, caseScreen, files, runtime);
        caseLauncher.Form1_Load();
        caseForm.SetTimerEnabled(FormTimer::Timer1, true);
        caseScreen.modeResult = answer;
        caseLauncher.Timer1_Timer();
        EXPECT_EQ(caseForm.messages,
                  std::vector<std::wstring>{FillMessage(kModeChangeFailed, reason)});
        EXPECT_TRUE(caseForm.ended);
        EXPECT_FALSE(caseForm.actedAfterEnd);
        EXPECT_FALSE(caseForm.TimerOn(FormTimer::Timer1));
        EXPECT_FALSE(caseForm.TimerOn(FormTimer::Timer2));
    }
}

// The five seconds after the game window appeared are a timer: the tick that
// finds the window only arms it, and the window's thread never sleeps.
TEST_F(LauncherTest, TheGamePauseIsATimerAndItsTickReportsSuccess) {
    // The game window is matched on both class and title. The tick that finds it stops Timer2 and
    // arms GamePause without touching any caption. The GamePause tick at depth 16 sets both
    // captions and stops all timers, and Command1 stays disabled. Only a ticked Check3 ends the
    // launcher.
    for (int check3 : {kUnchecked, kChecked}) {
        SCOPED_TRACE(check3);
        EventLog caseLog;
        FakeForm caseForm(caseLog);
        FakeRuntime caseRuntime(caseLog, files);
        Launcher caseLauncher(caseForm, screen, files, caseRuntime);
        caseLauncher.Form1_Load();
        caseForm.values[static_cast<int>(FormControl::Check3)] = check3;
        caseForm.SetEnabled(FormControl::Command1, false);
        caseForm.SetTimerEnabled(FormTimer::Timer2, true);
        // screen is the fixture's, shared by both passes, so windows and depth are set again on
        // every pass.
        screen.windows = {{L"rwc", L"PAL4-Application"}};
        screen.depth = 32;

        caseLauncher.Timer2_Timer();
        EXPECT_TRUE(caseForm.TimerOn(FormTimer::GamePause));
        EXPECT_FALSE(caseForm.TimerOn(FormTimer::Timer2));
        EXPECT_TRUE(caseForm.formCaption.empty());

        screen.depth = 16;  // the game settles meanwhile
        caseLauncher.OnTimer(FormTimer::GamePause);
        EXPECT_EQ(caseForm.captions[static_cast<int>(FormControl::Command1)], kS1);
        EXPECT_EQ(caseForm.formCaption, kS1);
        for (FormTimer timer : {FormTimer::Timer1, FormTimer::Timer2, FormTimer::GamePause})
            EXPECT_FALSE(caseForm.TimerOn(timer));
        EXPECT_FALSE(caseForm.Enabled(FormControl::Command1));
        EXPECT_TRUE(caseForm.messages.empty());
        EXPECT_EQ(caseForm.ended, check3 == kChecked);
        std::vector<std::wstring> expected = {L"Timer2 off", L"GamePause on", L"GamePause off",
                                              std::wstring(L"Command1 caption ") + kS1,
                                              std::wstring(L"Form1 caption ") + kS1};
        if (check3 == kChecked) expected.push_back(L"end");
        // The tail of the log must equal expected exactly, so no event may come after the
        // captions, or after end, beyond those listed.
        EXPECT_EQ(std::vector<std::wstring>(caseLog.end() - expected.size(), caseLog.end()),
                  expected);
        for (const std::wstring& event : caseLog) EXPECT_NE(event.substr(0, 5), L"sleep");
    }
}

// A depth other than 16 when GamePause ticks shows kF1 and ends the launcher; the form caption
// stays empty.
TEST_F(LauncherTest, TheGamePauseShowsF1AndEndsWhenTheDepthIsWrong) {
    form.SetTimerEnabled(FormTimer::Timer2, true);
    screen.windows = {{L"rwc", L"PAL4-Application"}};
    screen.depth = 32;
    launcher.Timer2_Timer();
    launcher.GamePause_Timer();
    EXPECT_TRUE(InOrder({L"Timer2 off", L"GamePause on", L"GamePause off",
                         std::wstring(L"message ") + kF1, L"end"}));
    EXPECT_EQ(form.formCaption, L"");
    EXPECT_FALSE(form.actedAfterEnd);
}

// Each window matches only one of the class and the title, so neither counts as the game. Hundred
// ticks keep Timer2 on without a message. The 101st stops Timer2, shows kGiveUp and ends, without
// arming GamePause.
TEST_F(LauncherTest, Timer2GivesUpAfterAHundredTicksWithoutTheGameWindow) {
    LayGame(app, kUnblocked);
    LaySets();
    launcher.Command1_Click();  // the game is opened; the watch counts from here
    form.SetTimerEnabled(FormTimer::Timer2, true);
    // Neither is the game: one has the wrong class, the other the wrong title.
    screen.windows = {{L"Other", L"PAL4-Application"}, {L"rwc", L"PAL4"}};
    for (int tick = 0; tick < 100; ++tick) launcher.Timer2_Timer();
    EXPECT_TRUE(form.TimerOn(FormTimer::Timer2));
    EXPECT_TRUE(form.messages.empty());

    launcher.Timer2_Timer();
    EXPECT_TRUE(InOrder({L"Timer2 off", std::wstring(L"message ") + kGiveUp, L"end"}));
    EXPECT_FALSE(Logged(L"GamePause on"));
}

// While kM6 is open, one Timer1 tick at depth 32 hands over to Timer2, and 300 Timer2 ticks
// follow. None of them may give up on the game: after the click Timer2 is still on and the form
// has not ended. Only 101 ticks after the click returns bring kGiveUp.
TEST_F(LauncherTest, TicksWhileAStartMessageIsOpenDoNotGiveUpOnTheGame) {
    // Branch B switches Timer1 on before M6; the player may read M6 for long.
    ScratchFolder game(L"游戏");
    LayGame(game, kBlocked);
    form.values[static_cast<int>(FormControl::Check1)] = kUnchecked;
    form.pickedFile = game.Path() + L"\\PAL4.exe";
    screen.depth = 32;
    form.whileMessageOpen = [&](const std::wstring& text) {
        if (text != kM6) return;
        launcher.Timer1_Timer();
        for (int tick = 0; tick < 300; ++tick) launcher.Timer2_Timer();
    };
    launcher.Command1_Click();
    EXPECT_EQ(form.messages, (std::vector<std::wstring>{kM3, kM6}));
    EXPECT_FALSE(form.ended);
    EXPECT_EQ(runtime.shellRequests.size(), 1u);
    EXPECT_TRUE(form.TimerOn(FormTimer::Timer2));

    form.whileMessageOpen = nullptr;
    for (int tick = 0; tick < 101; ++tick) launcher.Timer2_Timer();
    EXPECT_EQ(form.messages.back(), kGiveUp);
    EXPECT_TRUE(form.ended);
}

// ---- Tool buttons ----

TEST_F(LauncherTest, ToolButtonsStartTheirProgramOrSayItIsMissing) {
    // A missing program shows its message and starts nothing. Once the program exists, each click
    // starts it again, with the command line equal to its full path in the app folder and a normal
    // focused window.
    struct Case {
        FormControl button;
        const wchar_t* program;
        const wchar_t* missing;
    };
    const Case cases[] = {
        {FormControl::Command2, L"varkel4.exe", kNoVarkel},
        {FormControl::Command3, L"radvideo\\radvideo.exe", kNoRadvideo},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        form.messages.clear();
        runtime.started.clear();
        launcher.OnClick(c.button);
        EXPECT_EQ(form.messages, std::vector<std::wstring>{c.missing});
        EXPECT_TRUE(runtime.started.empty());

        app.Write(c.program, "MZ");
        form.messages.clear();
        launcher.OnClick(c.button);
        launcher.OnClick(c.button);  // each click starts it again
        EXPECT_TRUE(form.messages.empty());
        ASSERT_EQ(runtime.started.size(), 2u);
        EXPECT_EQ(runtime.started[0].program, AppFile(c.program));
        EXPECT_EQ(runtime.started[0].commandLine, AppFile(c.program));
        EXPECT_EQ(runtime.started[0].window, StartWindow::NormalFocus);
    }
}

// The button shows a single fixed message and starts nothing.
TEST_F(LauncherTest, Command4ShowsTheAboutMessage) {
    launcher.OnClick(FormControl::Command4);
    EXPECT_EQ(form.messages, std::vector<std::wstring>{L"游戏愉快^_^(by Oskren)"});
}

}  // namespace
