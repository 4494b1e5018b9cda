// SPDX-License-Identifier: GPL-2.0-or-later
// Drives a running tirrel.exe from outside, by window messages, for the
// end-to-end test. One command per run; every wait is bounded.
//   driver wait-form SECONDS       prints the window's "left top width height"
//   driver refresh-rate            prints the screen's refresh rate
//   driver click CONTROL           clicks Command1..Command4 or Check1
//   driver value CONTROL           prints 1 when the check box is ticked, else 0
//   driver expect-box SECONDS      prints the text of Tirrel's message box, closes it
//   driver no-box SECONDS          fails if a message box of Tirrel appears
//   driver wait-outcome SECONDS    prints "caption: ..." or "box: ..." when the start settles
//   driver wait-gone SECONDS       fails while the launcher's window still exists
//   driver close                   closes the launcher and the stand-in game
//   driver read-only FILE...       gives each file the read-only attribute
//   driver list-read-only FOLDER   prints the names of the folder's read-only files,
//                                  one a line, as the system sees them
//   driver hold FILE SIGNAL SECONDS
//                                  holds FILE open as a running game would, prints
//                                  "held", and lets go once the file SIGNAL exists
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

constexpr const wchar_t* kFormClass = L"TirrelForm";
constexpr const wchar_t* kS1 = L">\u52A0\u901F\u6210\u529F>>";

void Print(const std::wstring& text) {
    std::wstring line = text + L"\n";
    int size = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string bytes(size > 0 ? size - 1 : 0, '\0');
    if (size > 1)
        WideCharToMultiByte(CP_UTF8, 0, line.c_str(), -1, &bytes[0], size, nullptr, nullptr);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()),
              &written, nullptr);
}

std::wstring TextOf(HWND window) {
    wchar_t text[1024] = {};
    GetWindowTextW(window, text, 1024);
    return text;
}

HWND Form() { return FindWindowW(kFormClass, nullptr); }

struct BoxSearch {
    HWND box = nullptr;
};

BOOL CALLBACK FindBox(HWND window, LPARAM context) {
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    if (std::wstring(className) == L"#32770" && TextOf(window) == L"Tirrel" &&
        IsWindowVisible(window)) {
        reinterpret_cast<BoxSearch*>(context)->box = window;
        return FALSE;
    }
    return TRUE;
}

HWND MessageBoxWindow() {
    BoxSearch search;
    EnumWindows(FindBox, reinterpret_cast<LPARAM>(&search));
    return search.box;
}

// The message is the longest static text of the box (the icon, if any, is a
// static without text).
BOOL CALLBACK CollectStatic(HWND window, LPARAM context) {
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    auto* longest = reinterpret_cast<std::wstring*>(context);
    std::wstring text = TextOf(window);
    if (_wcsicmp(className, L"Static") == 0 && text.size() > longest->size()) *longest = text;
    return TRUE;
}

std::wstring BoxText(HWND box) {
    std::wstring text;
    EnumChildWindows(box, CollectStatic, reinterpret_cast<LPARAM>(&text));
    return text;
}

void CloseBox(HWND box) { PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); }

template <typename Test>
bool WaitFor(double seconds, Test test) {
    DWORD limit = static_cast<DWORD>(seconds * 1000);
    DWORD start = GetTickCount();
    for (;;) {
        if (test()) return true;
        if (GetTickCount() - start >= limit) return false;
        Sleep(50);
    }
}

int WaitForm(double seconds) {
    HWND form = nullptr;
    if (!WaitFor(seconds, [&] { return (form = Form()) && IsWindowVisible(form); })) {
        Print(L"no launcher window");
        return 1;
    }
    Sleep(500);  // let it paint before the picture is taken
    RECT r;
    GetWindowRect(form, &r);
    Print(std::to_wstring(r.left) + L" " + std::to_wstring(r.top) + L" " +
          std::to_wstring(r.right - r.left) + L" " + std::to_wstring(r.bottom - r.top));
    return 0;
}

int RefreshRate() {
    HDC dc = GetDC(nullptr);
    Print(std::to_wstring(GetDeviceCaps(dc, VREFRESH)));
    ReleaseDC(nullptr, dc);
    return 0;
}

HWND Control(const std::wstring& control) {
    const std::pair<const wchar_t*, int> kIds[] = {{L"Command1", 1001},
                                                   {L"Check1", 1002},
                                                   {L"Command2", 1003},
                                                   {L"Command3", 1004},
                                                   {L"Command4", 1008}};
    HWND form = Form();
    for (const auto& [name, id] : kIds) {
        if (control == name) return form ? GetDlgItem(form, id) : nullptr;
    }
    return nullptr;
}

int Click(const std::wstring& control) {
    HWND button = Control(control);
    if (!button) {
        Print(L"no such control");
        return 1;
    }
    PostMessageW(button, BM_CLICK, 0, 0);
    return 0;
}

int Value(const std::wstring& control) {
    HWND box = Control(control);
    if (!box) {
        Print(L"no such control");
        return 1;
    }
    Print(SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED ? L"1" : L"0");
    return 0;
}

int MakeReadOnly(int count, wchar_t** paths) {
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        DWORD attributes = GetFileAttributesW(paths[i]);
        if (attributes == INVALID_FILE_ATTRIBUTES ||
            !SetFileAttributesW(paths[i],
                                (attributes & ~FILE_ATTRIBUTE_NORMAL) | FILE_ATTRIBUTE_READONLY)) {
            Print(L"cannot make read-only: " + std::wstring(paths[i]));
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}

int Hold(const std::wstring& file, const std::wstring& signal, double seconds) {
    // Reading is shared; renaming, deleting and writing are not.
    HANDLE held = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        Print(L"cannot open " + file);
        return 1;
    }
    Print(L"held");
    bool released = WaitFor(
        seconds, [&] { return GetFileAttributesW(signal.c_str()) != INVALID_FILE_ATTRIBUTES; });
    CloseHandle(held);
    return released ? 0 : 1;
}

int ListReadOnly(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        Print(L"no such folder");
        return 1;
    }
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_READONLY) &&
            !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            Print(found.cFileName);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return 0;
}

int ExpectBox(double seconds) {
    HWND box = nullptr;
    if (!WaitFor(seconds, [&] { return (box = MessageBoxWindow()) != nullptr; })) {
        Print(L"no message box");
        return 1;
    }
    Sleep(200);
    Print(BoxText(box));
    CloseBox(box);
    WaitFor(5, [&] { return !IsWindow(box); });
    return 0;
}

int NoBox(double seconds) {
    HWND box = nullptr;
    if (WaitFor(seconds, [&] { return (box = MessageBoxWindow()) != nullptr; })) {
        Print(L"unexpected box: " + BoxText(box));
        CloseBox(box);
        return 1;
    }
    return 0;
}

int WaitOutcome(double seconds) {
    HWND box = nullptr;
    bool settled = WaitFor(seconds, [&] {
        HWND form = Form();
        if (form && TextOf(form) == kS1) return true;
        return (box = MessageBoxWindow()) != nullptr;
    });
    if (!settled) {
        Print(L"no outcome");
        return 1;
    }
    if (box) {
        Sleep(200);
        Print(L"box: " + BoxText(box));
        CloseBox(box);
        return 0;
    }
    HWND form = Form();
    Print(L"caption: " + TextOf(form) + L" / " + TextOf(GetDlgItem(form, 1001)) +
          (IsWindowEnabled(GetDlgItem(form, 1001)) ? L" / enabled" : L" / disabled"));
    return 0;
}

int WaitGone(double seconds) {
    if (!WaitFor(seconds, [] { return Form() == nullptr; })) {
        Print(L"launcher still running");
        return 1;
    }
    return 0;
}

int Close() {
    if (HWND box = MessageBoxWindow()) CloseBox(box);
    if (HWND form = Form()) PostMessageW(form, WM_CLOSE, 0, 0);
    if (HWND game = FindWindowW(L"rwc", L"PAL4-Application")) PostMessageW(game, WM_CLOSE, 0, 0);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    std::wstring command = argv[1];
    double seconds = argc > 2 ? _wtof(argv[2]) : 10;
    if (command == L"wait-form") return WaitForm(seconds);
    if (command == L"refresh-rate") return RefreshRate();
    if (command == L"click" && argc > 2) return Click(argv[2]);
    if (command == L"value" && argc > 2) return Value(argv[2]);
    if (command == L"read-only") return MakeReadOnly(argc - 2, argv + 2);
    if (command == L"list-read-only" && argc > 2) return ListReadOnly(argv[2]);
    if (command == L"hold" && argc > 4) return Hold(argv[2], argv[3], _wtof(argv[4]));
    if (command == L"expect-box") return ExpectBox(seconds);
    if (command == L"no-box") return NoBox(seconds);
    if (command == L"wait-outcome") return WaitOutcome(seconds);
    if (command == L"wait-gone") return WaitGone(seconds);
    if (command == L"close") return Close();
    return 2;
}
