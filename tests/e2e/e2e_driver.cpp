// SPDX-License-Identifier: GPL-2.0-or-later
// A small remote control for end-to-end tests: finds the running browser's
// main window and reads or drives it from outside, the way a user or a
// second program would. One action per run; every wait is bounded.
//
//   e2e_driver wait-window MS          the main window exists and is visible
//   e2e_driver wait-gone MS            no main window any more
//   e2e_driver count                   prints the number of main windows
//   e2e_driver title                   prints the title
//   e2e_driver wait-title TEXT MS      waits until the title is TEXT
//   e2e_driver control-text ID         prints the text of a child of the main window in hex
//                                      (the status bar answers with its first part)
//   e2e_driver rect                    prints the window rectangle: left top right bottom
//   e2e_driver move X Y W H            moves and sizes the window (restored)
//   e2e_driver maximize                maximises the window
//   e2e_driver close MS                asks the window to close, waits until it is gone
//   e2e_driver command ID              posts WM_COMMAND ID to the main window
//   e2e_driver wait-dialog MS          waits for a dialog owned by the main window,
//                                      prints its title in hex
//   e2e_driver dialog-set ID TEXT      sets the text of a control of that dialog
//   e2e_driver dialog-check ID 0|1     ticks or clears a check box of that dialog
//   e2e_driver dialog-text ID          prints a control's text in hex (65535: a message
//                                      box's text)
//   e2e_driver dialog-checked ID       prints 1 when a check box of that dialog is ticked
//   e2e_driver sync MS                 returns once the window's thread takes messages
//                                      again (after the command it is busy with)
//   e2e_driver dialog-command ID MS    posts WM_COMMAND ID to the dialog; waits
//                                      until the dialog is gone (MS 0: no wait)
//   e2e_driver reg-size VALUE          prints the size of a value of the program's key
//   e2e_driver reg-string VALUE        prints a string value of the program's key
//   e2e_driver context-menu            focuses the last row of the folder view and asks
//                                      for its context menu from the keyboard
//   e2e_driver wait-menu MS            waits for a popup menu, prints its rectangle
//   e2e_driver menu-close MS           Esc to the open popup menu; waits until it is gone
//
// Exit code 0 on success, 1 when the window is missing or a wait ran out,
// 2 for a usage error.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char kClassName[] = "Varkel4Class";
const char kKey[] = "SOFTWARE\\Tovrin\\Varkel32";
const DWORD kPollMs = 50;

HWND MainWindow() { return FindWindowA(kClassName, nullptr); }

// Polls `ready` until it holds or `timeoutMs` has passed.
template <typename Ready>
bool WaitFor(DWORD timeoutMs, Ready ready) {
    DWORD start = GetTickCount();
    for (;;) {
        if (ready()) return true;
        if (GetTickCount() - start >= timeoutMs) return false;
        Sleep(kPollMs);
    }
}

std::string WindowText(HWND window) {
    char text[512] = "";
    // Not GetWindowTextA: that would not ask another process reliably.
    SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text),
                        SMTO_ABORTIFHUNG, 2000, nullptr);
    return text;
}

std::string Hex(const std::string& bytes) {
    std::string out;
    char pair[3];
    for (unsigned char c : bytes) {
        snprintf(pair, sizeof pair, "%02x", c);
        out += pair;
    }
    return out;
}

struct DialogSearch {
    HWND owner;
    HWND found;
};

BOOL CALLBACK FindOwnedDialog(HWND window, LPARAM lParam) {
    DialogSearch* search = reinterpret_cast<DialogSearch*>(lParam);
    char className[64] = "";
    GetClassNameA(window, className, sizeof className);
    if (strcmp(className, "#32770") == 0 && GetWindow(window, GW_OWNER) == search->owner &&
        IsWindowVisible(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK FindMenu(HWND window, LPARAM lParam) {
    char className[64] = "";
    GetClassNameA(window, className, sizeof className);
    if (strcmp(className, "#32768") == 0 && IsWindowVisible(window)) {
        *reinterpret_cast<HWND*>(lParam) = window;
        return FALSE;
    }
    return TRUE;
}

// The popup menu on screen, if any.
HWND PopupMenu() {
    HWND found = nullptr;
    EnumWindows(FindMenu, reinterpret_cast<LPARAM>(&found));
    return found;
}

HWND OwnedDialog() {
    DialogSearch search = {MainWindow(), nullptr};
    if (!search.owner) return nullptr;
    EnumWindows(FindOwnedDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

BOOL CALLBACK CountMain(HWND window, LPARAM lParam) {
    char className[64] = "";
    GetClassNameA(window, className, sizeof className);
    if (strcmp(className, kClassName) == 0) ++*reinterpret_cast<int*>(lParam);
    return TRUE;
}

int Usage() {
    fprintf(stderr, "e2e_driver: bad arguments (see the comment at the top of the source)\n");
    return 2;
}

int Fail(const char* what) {
    fprintf(stderr, "e2e_driver: %s\n", what);
    return 1;
}

DWORD Ms(const char* text) { return static_cast<DWORD>(strtoul(text, nullptr, 10)); }

bool ReadValue(const char* name, std::string* data, DWORD* type) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    char buffer[1024];
    DWORD size = sizeof buffer;
    LONG result =
        RegQueryValueExA(key, name, nullptr, type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) return false;
    data->assign(buffer, size);
    return true;
}

int Run(int argc, char** argv) {
    if (argc < 2) return Usage();
    std::string action = argv[1];

    if (action == "wait-window" && argc == 3) {
        bool ok = WaitFor(Ms(argv[2]), [] {
            HWND w = MainWindow();
            return w && IsWindowVisible(w);
        });
        return ok ? 0 : Fail("no visible main window");
    }
    if (action == "wait-gone" && argc == 3)
        return WaitFor(Ms(argv[2]), [] { return MainWindow() == nullptr; }) ? 0
                                                                            : Fail("window stays");
    if (action == "count" && argc == 2) {
        int count = 0;
        EnumWindows(CountMain, reinterpret_cast<LPARAM>(&count));
        printf("%d\n", count);
        return 0;
    }
    if (action == "reg-size" && argc == 3) {
        std::string data;
        DWORD type = 0;
        if (!ReadValue(argv[2], &data, &type)) return Fail("value missing");
        printf("%u %lu\n", static_cast<unsigned>(data.size()), static_cast<unsigned long>(type));
        return 0;
    }
    if (action == "reg-string" && argc == 3) {
        std::string data;
        DWORD type = 0;
        if (!ReadValue(argv[2], &data, &type)) return Fail("value missing");
        printf("%s\n", data.c_str());
        return 0;
    }

    HWND window = MainWindow();
    if (!window) return Fail("no main window");

    if (action == "title" && argc == 2) {
        printf("%s\n", WindowText(window).c_str());
        return 0;
    }
    if (action == "wait-title" && argc == 4) {
        std::string expected = argv[2];
        std::string last;
        bool ok = WaitFor(Ms(argv[3]), [&] {
            HWND w = MainWindow();
            last = w ? WindowText(w) : std::string();
            return last == expected;
        });
        printf("%s\n", last.c_str());
        return ok ? 0 : Fail("title did not become the expected one");
    }
    if (action == "control-text" && argc == 3) {
        HWND control = GetDlgItem(window, atoi(argv[2]));
        if (!control) return Fail("no such control");
        printf("%s\n", Hex(WindowText(control)).c_str());
        return 0;
    }
    if (action == "rect" && argc == 2) {
        RECT r;
        GetWindowRect(window, &r);
        printf("%ld %ld %ld %ld\n", r.left, r.top, r.right, r.bottom);
        return 0;
    }
    if (action == "move" && argc == 6) {
        ShowWindow(window, SW_RESTORE);
        SetWindowPos(window, nullptr, atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), atoi(argv[5]),
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    if (action == "maximize" && argc == 2) {
        ShowWindow(window, SW_MAXIMIZE);
        return IsZoomed(window) ? 0 : Fail("not maximised");
    }
    if (action == "close" && argc == 3) {
        PostMessageA(window, WM_CLOSE, 0, 0);
        return WaitFor(Ms(argv[2]), [] { return MainWindow() == nullptr; }) ? 0
                                                                            : Fail("window stays");
    }
    if (action == "sync" && argc == 3) {
        DWORD_PTR result = 0;
        return SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, Ms(argv[2]), &result)
                   ? 0
                   : Fail("the window did not answer");
    }
    if (action == "command" && argc == 3) {
        PostMessageA(window, WM_COMMAND, MAKEWPARAM(atoi(argv[2]), 0), 0);
        return 0;
    }
    if (action == "context-menu" && argc == 2) {
        HWND list = GetDlgItem(window, 1001);
        if (!list) return Fail("no list view");
        // End moves the focus and the selection to the last row.
        PostMessageA(list, WM_KEYDOWN, VK_END, 0);
        PostMessageA(list, WM_KEYUP, VK_END, 0);
        PostMessageA(window, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list), MAKELPARAM(-1, -1));
        return 0;
    }
    if (action == "wait-menu" && argc == 3) {
        HWND menu = nullptr;
        if (!WaitFor(Ms(argv[2]), [&] { return (menu = PopupMenu()) != nullptr; }))
            return Fail("no popup menu");
        RECT r = {};
        GetWindowRect(menu, &r);
        printf("%ld %ld %ld %ld\n", r.left, r.top, r.right, r.bottom);
        return 0;
    }
    if (action == "menu-close" && argc == 3) {
        // The menu's loop reads the keys of its thread, whichever window
        // they are posted to.
        PostMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0);
        PostMessageA(window, WM_KEYUP, VK_ESCAPE, 0);
        return WaitFor(Ms(argv[2]), [] { return PopupMenu() == nullptr; }) ? 0 : Fail("menu stays");
    }
    if (action == "wait-dialog" && argc == 3) {
        HWND dialog = nullptr;
        if (!WaitFor(Ms(argv[2]), [&] { return (dialog = OwnedDialog()) != nullptr; }))
            return Fail("no dialog");
        printf("%s\n", Hex(WindowText(dialog)).c_str());
        return 0;
    }

    HWND dialog = OwnedDialog();
    if (!dialog) return Fail("no dialog");
    if (action == "dialog-set" && argc == 4) {
        HWND control = GetDlgItem(dialog, atoi(argv[2]));
        if (!control) return Fail("no such control");
        SendMessageTimeoutA(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[3]),
                            SMTO_ABORTIFHUNG, 2000, nullptr);
        return 0;
    }
    if (action == "dialog-check" && argc == 4) {
        HWND control = GetDlgItem(dialog, atoi(argv[2]));
        if (!control) return Fail("no such control");
        SendMessageTimeoutA(control, BM_SETCHECK, atoi(argv[3]) ? BST_CHECKED : BST_UNCHECKED, 0,
                            SMTO_ABORTIFHUNG, 2000, nullptr);
        return 0;
    }
    if (action == "dialog-text" && argc == 3) {
        HWND control = GetDlgItem(dialog, atoi(argv[2]));
        if (!control) return Fail("no such control");
        printf("%s\n", Hex(WindowText(control)).c_str());
        return 0;
    }
    if (action == "dialog-checked" && argc == 3) {
        HWND control = GetDlgItem(dialog, atoi(argv[2]));
        if (!control) return Fail("no such control");
        DWORD_PTR state = 0;
        SendMessageTimeoutA(control, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 2000, &state);
        printf("%d\n", state == BST_CHECKED ? 1 : 0);
        return 0;
    }
    if (action == "dialog-command" && argc == 4) {
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(atoi(argv[2]), BN_CLICKED), 0);
        DWORD timeout = Ms(argv[3]);
        if (timeout == 0) return 0;
        return WaitFor(timeout, [&] { return !IsWindow(dialog); }) ? 0 : Fail("dialog stays");
    }
    return Usage();
}

}  // namespace

int main(int argc, char** argv) {
    int code = Run(argc, argv);
    fflush(stdout);
    return code;
}
