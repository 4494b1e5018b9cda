// SPDX-License-Identifier: GPL-2.0-or-later
// Helpers for the in-process window tests: the real main window, created and
// driven with the messages a user's actions produce, and readers of what its
// controls hold.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RemoveTree_win.h"
#include "browser/app/BrowserApp.h"
#include "tools/cpkwrite/CpkTestWriter.h"

typedef std::vector<std::string> NameList;

// The application object the tests' main window is created for.
extern BrowserApp g_app;

struct RecordedMessageBox {
    HWND owner;
    std::string text;
    std::string caption;  // "(none)" when no caption was given
    UINT type;
};

// Message boxes shown since the last ClearMessageBoxes.
std::vector<RecordedMessageBox>& MessageBoxes();
void ClearMessageBoxes();

// The scratch folder of the test program, with a trailing backslash.
std::string ScratchDir();
std::string ScratchPath(const std::string& name);
std::string ReadWholeFile(const std::string& path, bool* ok = nullptr);
bool WriteWholeFile(const std::string& path, const std::string& bytes);

// Handles posted work (private commands, notifications) until nothing is left.
void Pump();

// Deletes the browser's registry key, so a test starts from the defaults.
void DeleteBrowserKey();

// The sample archive most tests browse:
//   alpha\                 (empty folder)
//   docs\guide.txt         compressed, 3,000 bytes
//   docs\sub\deep.txt      compressed
//   Beta.bik               stored, 5,000 bytes
//   c.txt                  compressed, 1,500 bytes
//   d.mp3                  stored, 10 bytes
//   e.dat                  compressed, no size recorded
std::string SampleArchive();
// Contents of the sample archive's files, by path inside the archive.
std::string SampleData(const std::string& path);
// Builds and writes an archive; fails the test when it cannot.
std::string WriteArchive(const std::string& name, const CpkBuilder& builder);

// What the dialog answered by AnswerNextDialog showed and was given.
struct DialogAnswer {
    WORD button;
    int tickOpenFolder;  // -1: leave "Open the folder when done" as it is
    std::string title;
    std::string editText;  // the destination edit box, where there is one
    bool seen;
    bool wasTicked;  // "Open the folder when done" when the dialog came up
};
// Answers the next modal dialog of this thread from a timer that the
// dialog's own message loop runs: optionally ticks or clears "Open the
// folder when done", then presses `button`.
void AnswerNextDialog(WORD button, int tickOpenFolder = -1);
const DialogAnswer& LastDialogAnswer();

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Sets the archive path and sends the private open command through the
    // message loop, as the open dialog, a drop or the command line do.
    void OpenByCommand(const std::string& path);
    void PostPrivate(LPARAM command, WPARAM signature = kPrivateSignature);

    // What the list view shows.
    int RowCount();
    std::string Cell(int row, int column);
    std::vector<std::string> Names();
    int RowImage(int row);
    UINT RowState(int row, UINT mask);
    void SelectRows(const std::vector<int>& rows);
    int FindRow(const std::string& name);

    // User actions.
    void ClickHeader(int column);
    void DoubleClickRow(int row);
    void DoubleClickEmptySpace();
    void PressKey(WORD key);
    void PickAddressItem(int index);
    void Command(UINT id);

    // Other controls.
    std::string StatusText(int part);
    std::string Title();
    int AddressCount();
    int AddressSelection();
    std::string AddressText(int index, int* indent = nullptr, int* image = nullptr,
                            int* selectedImage = nullptr);
    // The header item's format bits and whether it carries a bitmap.
    int HeaderFormat(int column, HBITMAP* bitmap = nullptr);

    HWND window = nullptr;
};
