// SPDX-License-Identifier: GPL-2.0-or-later
// Tirrel's event handlers. Each reads as the sequence the player sees: the
// form, the files and the screen do the work behind small interfaces.
#include "launcher/LauncherHandlers.h"

#include "launcher/LauncherTexts.h"

namespace {

constexpr const wchar_t* kGameExe = L"\\PAL4.exe";
constexpr const wchar_t* kSetsExe = L"\\sets.exe";
constexpr const wchar_t* kSetsArguments = L" h800 v600 b16 f";
constexpr const wchar_t* kVarkelExe = L"\\varkel4.exe";
constexpr const wchar_t* kRadvideoExe = L"\\radvideo\\radvideo.exe";
// The picked file's name, "\PAL4.exe", is cut off its path to get the game
// folder; the name itself is not tested.
constexpr size_t kGameExeLength = 9;

bool HasBlank(const std::wstring& text) { return text.find_first_of(L" \t") != std::wstring::npos; }

// A program's path as the first word of a command line.
std::wstring ProgramWord(const std::wstring& path) {
    return HasBlank(path) ? L"\"" + path + L"\"" : path;
}

// The message for a step that failed: the file, why, and whether the undo
// put everything back.
std::wstring SwapFailureMessage(const wchar_t* undone, const wchar_t* notUndone,
                                const SwapResult& result) {
    std::wstring cause = CauseText(result.cause, result.target);
    if (result.notRestored.empty()) return FillMessage(undone, result.file, L"", cause);
    return FillMessage(notUndone, result.file, result.notRestored, cause,
                       CauseText(result.notRestoredCause, result.notRestored));
}

}  // namespace

std::wstring SetsCommandLine(const std::wstring& appPath, int16_t refreshRate) {
    return ProgramWord(appPath + kSetsExe) + kSetsArguments + std::to_wstring(refreshRate);
}

std::wstring FillMessage(const wchar_t* text, const std::wstring& first, const std::wstring& second,
                         const std::wstring& third, const std::wstring& fourth) {
    std::wstring message = text;
    // Each mark is looked for in the text as written, not in the values put
    // in before it: a path may hold "{1}".
    const std::pair<const wchar_t*, const std::wstring*> marks[] = {
        {L"{0}", &first}, {L"{1}", &second}, {L"{2}", &third}, {L"{3}", &fourth}};
    std::wstring filled;
    for (size_t at = 0; at < message.size();) {
        bool replaced = false;
        for (const auto& [mark, value] : marks) {
            if (message.compare(at, 3, mark) == 0) {
                filled += *value;
                at += 3;
                replaced = true;
                break;
            }
        }
        if (!replaced) filled += message[at++];
    }
    return filled;
}

std::wstring CauseText(FileFailure cause, const std::wstring& target) {
    switch (cause) {
        case FileFailure::InUse:
            return kCauseInUse;
        case FileFailure::FolderInTheWay:
            return FillMessage(kCauseFolderInTheWay, target);
        case FileFailure::FileInTheWay:
            return FillMessage(kCauseFileInTheWay, target);
        case FileFailure::AccessDenied:
            return kCauseAccessDenied;
        case FileFailure::DiskFull:
            return kCauseDiskFull;
        case FileFailure::None:
        case FileFailure::Other:
            break;
    }
    return std::wstring();
}

std::wstring ModeChangeFailureText(long result) {
    switch (result) {
        case DISP_CHANGE_BADMODE:
            return kModeBadMode;
        case DISP_CHANGE_FAILED:
            return kModeDriverFailed;
        case DISP_CHANGE_RESTART:
            return kModeNeedsRestart;
        default:
            return FillMessage(kModeRefused, std::to_wstring(result));
    }
}

Launcher::Launcher(FormHost& form, Screen& screen, FileSystem& files, Runtime& runtime)
    : form_(form), screen_(screen), files_(files), runtime_(runtime) {}

void Launcher::OnClick(FormControl control) {
    // clang-format off
    switch (control) {
        case FormControl::Command1: return Command1_Click();
        case FormControl::Command2: return Command2_Click();
        case FormControl::Command3: return Command3_Click();
        case FormControl::Command4: return Command4_Click();
        default: return;  // the check boxes and labels have no handlers
    }
    // clang-format on
}

void Launcher::OnTimer(FormTimer timer) {
    // clang-format off
    switch (timer) {
        case FormTimer::Timer1: return Timer1_Timer();
        case FormTimer::Timer2: return Timer2_Timer();
        case FormTimer::GamePause: return GamePause_Timer();
    }
    // clang-format on
}

void Launcher::Form1_Load() {
    form_.SetTimerEnabled(FormTimer::Timer1, false);
    form_.SetTimerEnabled(FormTimer::Timer2, false);
    form_.SetTimerEnabled(FormTimer::GamePause, false);
    form_.SetValue(FormControl::Check1, kChecked);
    RefreshRate = static_cast<int16_t>(screen_.RefreshRate());

    TargetMode = DEVMODEW();
    TargetMode.dmSize = sizeof(DEVMODEW);
    TargetMode.dmDriverExtra = 0;
    TargetMode.dmFields = kTargetFields;
    TargetMode.dmBitsPerPel = kTargetBitsPerPixel;
    TargetMode.dmPelsWidth = kTargetWidth;
    TargetMode.dmPelsHeight = kTargetHeight;
    TargetMode.dmDisplayFrequency = static_cast<DWORD>(static_cast<int32_t>(RefreshRate));

    runtime_.LimitWorkingSet(kWorkingSetMinimum, kWorkingSetMaximum);
}

// ---- Game start ----

void Launcher::Command1_Click() {
    form_.SetEnabled(FormControl::Command1, false);
    std::wstring appPath = runtime_.AppPath();
    if (files_.FileExists(appPath + kGameExe)) {
        StartInLauncherFolder(appPath);
    } else {
        StartInPickedFolder(appPath);
    }
}

void Launcher::StartInLauncherFolder(const std::wstring& appPath) {
    GameArchives archives = GameArchivesIn(appPath);
    if (form_.Value(FormControl::Check1) == kChecked) {
        if (files_.FileExists(archives.videoB)) {
            if (!files_.FileExists(archives.videoABak)) Block(archives);
        } else {
            form_.SetValue(FormControl::Check1, kUnchecked);
            form_.ShowMessage(kM1);
        }
    } else if (files_.FileExists(archives.videoABak)) {
        Unblock(archives);
    }

    if (!StartDisplayUtility(appPath)) {
        form_.ShowMessage(kM2);
        form_.End();
        return;
    }
    runtime_.Sleep(kSetsPause);
    form_.SetTimerEnabled(FormTimer::Timer1, true);
    OpenGame(appPath);
}

void Launcher::StartInPickedFolder(const std::wstring& appPath) {
    form_.ShowMessage(kM3);
    std::wstring picked = form_.ShowOpen(L"", kOpenFilter);
    // A path too short to end in "\PAL4.exe" names no game folder: answered
    // like a cancelled dialog, whose message tells what to pick.
    if (picked.size() < kGameExeLength) {
        form_.ShowMessage(kM5);
        form_.SetEnabled(FormControl::Command1, true);
        return;
    }
    std::wstring gameFolder = picked.substr(0, picked.size() - kGameExeLength);

    GameArchives archives = GameArchivesIn(gameFolder);
    if (form_.Value(FormControl::Check1) == kChecked) {
        if (!files_.FileExists(archives.videoB)) {
            form_.ShowMessage(kM4);
            form_.SetValue(FormControl::Check1, kUnchecked);
        } else if (!files_.FileExists(archives.videoABak)) {
            Block(archives);
            form_.SetTimerEnabled(FormTimer::Timer1, true);
        }
    } else {
        if (files_.FileExists(archives.videoABak)) Unblock(archives);
        form_.SetTimerEnabled(FormTimer::Timer1, true);
    }

    // sets.exe is the launcher's, not the game's.
    if (!StartDisplayUtility(appPath)) form_.ShowMessage(kM6);
    runtime_.Sleep(kSetsPause);
    form_.SetTimerEnabled(FormTimer::Timer1, true);
    OpenGame(gameFolder);
}

void Launcher::Block(const GameArchives& archives) {
    SwapResult result = BlockAnimations(files_, archives);
    switch (result.status) {
        case SwapStatus::Done:
            break;
        case SwapStatus::Missing:
            form_.ShowMessage(FillMessage(kBlockMissing, result.file));
            break;
        case SwapStatus::InTheWay:
            form_.ShowMessage(FillMessage(kBlockInTheWay, result.file));
            break;
        case SwapStatus::StepFailed:
            form_.ShowMessage(SwapFailureMessage(kBlockUndone, kBlockNotUndone, result));
            break;
    }
}

void Launcher::Unblock(const GameArchives& archives) {
    SwapResult result = UnblockAnimations(files_, archives);
    switch (result.status) {
        case SwapStatus::Done:
            for (const KeptArchive& kept : result.kept)
                form_.ShowMessage(FillMessage(kUnblockKept, kept.archive, kept.backup));
            break;
        case SwapStatus::Missing:
        case SwapStatus::InTheWay:
            form_.ShowMessage(FillMessage(kUnblockMissing, result.file));
            break;
        case SwapStatus::StepFailed:
            form_.ShowMessage(SwapFailureMessage(kUnblockUndone, kUnblockNotUndone, result));
            break;
    }
}

// Starts sets.exe hidden when it is there; false when it is missing. Whether
// it started, and what it did, is not checked: the display watch sees the
// outcome.
bool Launcher::StartDisplayUtility(const std::wstring& appPath) {
    std::wstring program = appPath + kSetsExe;
    if (!files_.FileExists(program)) return false;
    runtime_.StartProgram(program, SetsCommandLine(appPath, RefreshRate), StartWindow::Hidden);
    return true;
}

void Launcher::OpenGame(const std::wstring& gameFolder) {
    runtime_.ShellOpen(gameFolder + kGameExe, L"0", gameFolder);
    GameOpened = true;
    GameWatchTicks = 0;
}

// ---- Display watch ----

void Launcher::Timer1_Timer() {
    if (screen_.ColourDepth() == kTargetBitsPerPixel) return;
    long result = screen_.ChangeMode(TargetMode, kModeChangeFlags);
    if (result != DISP_CHANGE_SUCCESSFUL) {
        // The speed-up cannot happen: said at once, with the system's
        // reason, instead of as F1 after the game has come up.
        form_.SetTimerEnabled(FormTimer::Timer1, false);
        form_.ShowMessage(FillMessage(kModeChangeFailed, ModeChangeFailureText(result)));
        form_.End();
        return;
    }
    form_.SetTimerEnabled(FormTimer::Timer2, true);
    form_.SetTimerEnabled(FormTimer::Timer1, false);
}

void Launcher::Timer2_Timer() {
    if (!screen_.TopLevelWindowExists(kGameWindowClass, kGameWindowTitle)) {
        if (!GameOpened) return;
        if (GameWatchTicks < INT16_MAX) ++GameWatchTicks;
        if (GameWatchTicks > kGameWatchLimit) {
            // Stopped first, so that no tick runs while the message is open.
            form_.SetTimerEnabled(FormTimer::Timer2, false);
            form_.ShowMessage(kGiveUp);
            form_.End();
        }
        return;
    }

    form_.SetTimerEnabled(FormTimer::Timer2, false);
    form_.SetTimerEnabled(FormTimer::GamePause, true);
}

void Launcher::GamePause_Timer() {
    form_.SetTimerEnabled(FormTimer::GamePause, false);
    if (screen_.ColourDepth() == kTargetBitsPerPixel) {
        form_.SetCaption(FormControl::Command1, kS1);
        form_.SetFormCaption(kS1);
        if (form_.Value(FormControl::Check3) == kChecked) form_.End();
    } else {
        form_.ShowMessage(kF1);
        form_.End();
    }
}

// ---- Tool buttons ----

void Launcher::StartTool(const std::wstring& suffix, const wchar_t* missingMessage) {
    std::wstring program = runtime_.AppPath() + suffix;
    if (!runtime_.StartProgram(program, ProgramWord(program), StartWindow::NormalFocus)) {
        form_.ShowMessage(missingMessage);
    }
}

void Launcher::Command2_Click() { StartTool(kVarkelExe, kNoVarkel); }

void Launcher::Command3_Click() { StartTool(kRadvideoExe, kNoRadvideo); }

void Launcher::Command4_Click() { form_.ShowMessage(kAbout); }
