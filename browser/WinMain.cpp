// SPDX-License-Identifier: GPL-2.0-or-later
// Varkel4's entry point: start-up in a fixed order, then the message loop.
// The application object lives here for the whole run; everything else gets
// it from the main window or as an argument.
#include <ole2.h>

#include "browser/app/BrowserApp.h"
#include "browser/base/Texts.h"
#include "browser/base/WideText.h"
#include "browser/frame/MainWindow.h"
#include "browser/work/TempFiles.h"
#include "platform/CodePage.h"
#include "platform/Path.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    // Names and paths travel through the program as UTF-8 and reach the
    // system through its wide-character functions, whatever its code page.
    SetNarrowNamesUtf8(true);
    static BrowserApp app;
    static std::string commandLine = CommandLineArguments();
    app.commandLine = commandLine.c_str();
    HANDLE mutex = EnsureSingleInstance(&app);
    if (!mutex) return 0;
    g_instance = instance;
    // Drags out of the folder view are OLE drags; the shell's dialogs want
    // COM on this thread too.
    HRESULT ole = OleInitialize(nullptr);
    if (LoadLanguageTable()) {
        PrepareTempFolder();
        // What an earlier run could not remove (it ended early, or a program
        // still held an opened file).
        RemoveTempFiles();
        if (HWND window = CreateMainWindow(&app)) {
            HACCEL accelerators = LoadAcceleratorsW(g_instance, MAKEINTRESOURCEW(IDR_ACCELERATORS));
            MSG message;
            while (GetMessageW(&message, nullptr, 0, 0) > 0) {
                if (TranslateAcceleratorW(window, accelerators, &message)) continue;
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
        }
        RemoveTempFiles();
    }
    if (SUCCEEDED(ole)) OleUninitialize();
    ReleaseMutex(mutex);
    return 0;
}
