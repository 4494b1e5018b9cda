// SPDX-License-Identifier: GPL-2.0-or-later
// Tirrel's event handlers: the load step, the game start, the display watch
// timers and the tool buttons, written against the form, the screen, the
// file system and the runtime so that tests can stand in for each.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "launcher/ArchiveSwap.h"
#include "launcher/FileSystem.h"
#include "launcher/FormHost.h"
#include "launcher/Runtime.h"
#include "launcher/Screen.h"

// The display mode that the launcher forces while the game starts.
constexpr int kTargetWidth = 800;
constexpr int kTargetHeight = 600;
constexpr int kTargetBitsPerPixel = 16;
constexpr DWORD kTargetFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
// A dynamic change of the current mode, not written to the registry (no
// CDS_UPDATEREGISTRY) and not tied to the launcher's life (no CDS_FULLSCREEN,
// which the system may undo when the launcher ends while the game runs on).
constexpr DWORD kModeChangeFlags = 0;

constexpr unsigned kTimerInterval = 55;
constexpr unsigned kSetsPause = 1000;
// The game's time to settle after its window appeared, before the display is
// checked: a timer, so that the launcher's window keeps answering.
constexpr unsigned kGamePause = 5000;
// Ticks of the game-window watch without the window before the launcher gives
// up: a little over 5.5 seconds at 55 ms.
constexpr int16_t kGameWatchLimit = 100;

constexpr size_t kWorkingSetMinimum = 50000;
constexpr size_t kWorkingSetMaximum = 100000;

// The game's window, by class and title.
constexpr const wchar_t* kGameWindowClass = L"rwc";
constexpr const wchar_t* kGameWindowTitle = L"PAL4-Application";

class Launcher : public FormEvents {
public:
    Launcher(FormHost& form, Screen& screen, FileSystem& files, Runtime& runtime);

    void Form1_Load();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Timer1_Timer();
    void Timer2_Timer();
    void GamePause_Timer();

    void OnClick(FormControl control) override;
    void OnTimer(FormTimer timer) override;

    // Set by the load step and kept for the life of the program.
    int16_t RefreshRate = 0;
    DEVMODEW TargetMode = {};
    // Ticks of Timer2 that found no game window since the game was opened.
    int16_t GameWatchTicks = 0;
    // Set when the shell has been asked to open the game. Timer1 may hand
    // over to Timer2 while a message of the start is still open, before the
    // game is opened; those ticks do not count towards giving up.
    bool GameOpened = false;

private:
    void StartInLauncherFolder(const std::wstring& appPath);
    void StartInPickedFolder(const std::wstring& appPath);
    void Block(const GameArchives& archives);
    void Unblock(const GameArchives& archives);
    bool StartDisplayUtility(const std::wstring& appPath);
    void OpenGame(const std::wstring& gameFolder);
    void StartTool(const std::wstring& suffix, const wchar_t* missingMessage);

    FormHost& form_;
    Screen& screen_;
    FileSystem& files_;
    Runtime& runtime_;
};

// The command line of sets.exe: "<folder>\sets.exe h800 v600 b16 f<rate>".
std::wstring SetsCommandLine(const std::wstring& appPath, int16_t refreshRate);

// A message text with "{0}" to "{3}" replaced.
std::wstring FillMessage(const wchar_t* text, const std::wstring& first,
                         const std::wstring& second = std::wstring(),
                         const std::wstring& third = std::wstring(),
                         const std::wstring& fourth = std::wstring());

// The words for why a file could not be changed; empty when the system gave
// no reason the player can act on. `target` is the name the operation wrote
// to, where a folder in the way stands.
std::wstring CauseText(FileFailure cause, const std::wstring& target);

// The words for why the system refused a display mode (a DISP_CHANGE_ code).
std::wstring ModeChangeFailureText(long result);
