// Varkel4's entry point: start-up in a fixed order, then the message loop.
#include "browser/BrowserApp.h"
#include "browser/FrameControls.h"
#include "browser/MainWindow.h"
#include "browser/Texts.h"
#include "platform/Path.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    g_app.commandLine = commandLine;
    HANDLE mutex = EnsureSingleInstance();
    if (!mutex) return 0;
    g_instance = instance;
    if (LoadLanguageTable()) {
        PrepareTempFolder();
        LoadSharedImages();
        if (CreateMainWindow()) {
            HACCEL accelerators = LoadAcceleratorsA(g_instance, MAKEINTRESOURCEA(IDR_ACCELERATORS));
            MSG message;
            while (GetMessageA(&message, nullptr, 0, 0) > 0) {
                if (TranslateAcceleratorA(g_mainWindow, accelerators, &message)) continue;
                TranslateMessage(&message);
                DispatchMessageA(&message);
            }
        }
        ReleaseSharedIcons();
    }
    ReleaseMutex(mutex);
    return 0;
}
