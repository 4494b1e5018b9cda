// SPDX-License-Identifier: GPL-2.0-or-later
// Stand-in for an outside program that Tirrel starts (sets.exe, varkel4.exe):
// records how it was started in "<own name>-started.txt" beside itself and
// exits. Built as PAL4.exe with STAND_IN_GAME, it also opens the game's
// window, class "rwc", title "PAL4-Application", until it is closed (or for
// a minute at most, so that a test that fails never leaves it behind).
#include <windows.h>

#include <shellapi.h>

#include <string>

namespace {

std::string Utf8(const std::wstring& text) {
    int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) {
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &bytes[0], size, nullptr, nullptr);
    }
    return bytes;
}

// One record per start: the raw command line, the arguments after the
// program's name, the working folder and the show command it was given.
void RecordStart() {
    wchar_t module[MAX_PATH * 4];
    DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH * 4);
    std::wstring path(module, length);
    std::wstring record = path.substr(0, path.size() - 4) + L"-started.txt";

    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    std::wstring arguments;
    for (int i = 1; i < count; ++i) arguments += (i > 1 ? L" " : L"") + std::wstring(argv[i]);
    LocalFree(argv);
    wchar_t folder[MAX_PATH * 4];
    GetCurrentDirectoryW(MAX_PATH * 4, folder);

    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    GetStartupInfoW(&startup);
    std::string show = (startup.dwFlags & STARTF_USESHOWWINDOW)
                           ? std::to_string(startup.wShowWindow)
                           : std::string("default");

    std::string text = "command line: " + Utf8(GetCommandLineW()) +
                       "\narguments: " + Utf8(arguments) + "\nfolder: " + Utf8(folder) +
                       "\nshow: " + show + "\n";
    HANDLE file = CreateFileW(record.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

#ifdef STAND_IN_GAME
constexpr UINT_PTR kLifetimeTimer = 1;
constexpr UINT kLifetime = 60000;

LRESULT CALLBACK GameWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_TIMER:
            DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void RunGameWindow(HINSTANCE instance) {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = GameWindowProc;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = L"rwc";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, L"rwc", L"PAL4-Application", WS_OVERLAPPEDWINDOW, 0, 0, 320,
                                  240, nullptr, nullptr, instance, nullptr);
    ShowWindow(window, SW_SHOWNOACTIVATE);
    SetTimer(window, kLifetimeTimer, kLifetime, nullptr);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
}
#endif

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    RecordStart();
#ifdef STAND_IN_GAME
    RunGameWindow(instance);
#endif
    return 0;
}
