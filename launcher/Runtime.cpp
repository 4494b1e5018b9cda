// SPDX-License-Identifier: GPL-2.0-or-later
// Program services through the wide-character Win32 and shell calls.
#include "launcher/Runtime.h"

#include <windows.h>

#include <shellapi.h>

#include <vector>

std::wstring FolderOfPath(const std::wstring& path) {
    size_t cut = path.find_last_of(L"\\/");
    if (cut == std::wstring::npos) return std::wstring();
    std::wstring folder = path.substr(0, cut);
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
    return folder;
}

std::wstring Win32Runtime::AppPath() {
    // The install folder may be deeper than MAX_PATH; grow until the name fits.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return std::wstring();
        if (length < buffer.size()) return FolderOfPath(std::wstring(buffer.data(), length));
        if (buffer.size() >= 32768) return std::wstring();
        buffer.resize(buffer.size() * 2);
    }
}

bool Win32Runtime::StartProgram(const std::wstring& program, const std::wstring& commandLine,
                                StartWindow window) {
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = window == StartWindow::Hidden ? SW_HIDE : SW_SHOWNORMAL;
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into the command line.
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(L'\0');
    // Naming the program apart from its command line keeps a folder with
    // blanks from running some other program found at a shorter prefix.
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

void Win32Runtime::ShellOpen(const std::wstring& file, const std::wstring& parameters,
                             const std::wstring& workingFolder) {
    ShellExecuteW(nullptr, L"open", file.c_str(), parameters.c_str(), workingFolder.c_str(),
                  SW_SHOWNORMAL);
}

void Win32Runtime::Sleep(unsigned milliseconds) { ::Sleep(milliseconds); }

void Win32Runtime::LimitWorkingSet(size_t minimumBytes, size_t maximumBytes) {
    SetProcessWorkingSetSize(GetCurrentProcess(), minimumBytes, maximumBytes);
}
