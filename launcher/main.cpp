// SPDX-License-Identifier: GPL-2.0-or-later
// Tirrel's entry point: builds Form1, runs its load step, shows it and runs
// the message loop until the window is closed or a handler ends the program.
#include <windows.h>

#include <commctrl.h>
#include <objbase.h>

#include "launcher/FileSystem.h"
#include "launcher/Form.h"
#include "launcher/LauncherHandlers.h"
#include "launcher/Runtime.h"
#include "launcher/Screen.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    // The shell's open verb may hand work to COM.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);

    Form form(Form1Layout());
    Win32Screen screen;
    Win32FileSystem files;
    Win32Runtime runtime;
    Launcher launcher(form, screen, files, runtime);

    if (!form.Create(instance, &launcher)) return 1;
    screen.SetWindow(form.Window());
    launcher.Form1_Load();
    form.Show(showCommand);
    int exitCode = Form::RunMessageLoop(form.Window());
    CoUninitialize();
    return exitCode;
}
