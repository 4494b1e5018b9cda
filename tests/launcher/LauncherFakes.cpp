// SPDX-License-Identifier: GPL-2.0-or-later
// The scratch game folder of the launcher tests.
#include "LauncherFakes.h"

namespace {

// Deletes the folder's contents depth first and then the folder itself, since RemoveDirectoryW
// only removes an empty folder. Failures are ignored, so a missing path does nothing.
void RemoveTree(const std::wstring& path) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = found.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring child = path + L"\\" + name;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(child);
            } else {
                // A read-only file would make DeleteFileW fail and leave the folder non-empty.
                SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(child.c_str());
            }
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(path.c_str());
}

// Keys are paths relative to base. Folders get a trailing backslash and the text "<folder>", so
// empty folders appear in a snapshot and cannot clash with a file of the same name.
void CollectFiles(const std::wstring& base, const std::wstring& relative,
                  std::map<std::wstring, std::string>& files) {
    std::wstring folder = relative.empty() ? base : base + L"\\" + relative;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        std::wstring child = relative.empty() ? name : relative + L"\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            files[child + L"\\"] = "<folder>";
            CollectFiles(base, child, files);
        } else {
            // Read through ReadAll, so a file that cannot be opened is recorded as "<missing>".
            files[child] = ReadAll(base + L"\\" + child);
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

}  // namespace

std::string ReadAll(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    // Stops at end of file, where ReadFile succeeds with got 0, or at the first failed read.
    while (ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got > 0)
        bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

ScratchFolder::ScratchFolder(const std::wstring& leaf) {
    // The counter together with the process id gives each ScratchFolder a distinct root, within
    // one process and across test processes that run side by side.
    static int counter = 0;
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    root_ = std::wstring(temp) + L"tirrel-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(++counter);
    // Clears whatever an earlier process with the same id may have left at this root.
    RemoveTree(root_);
    CreateDirectoryW(root_.c_str(), nullptr);
    path_ = root_ + L"\\" + leaf;
    CreateDirectoryW(path_.c_str(), nullptr);
}

ScratchFolder::~ScratchFolder() { RemoveTree(root_); }

// Creates each level in turn: "a\b" makes path_\a, then path_\a\b. CreateDirectoryW failing on a
// level that already exists is ignored, so calling this again is harmless.
void ScratchFolder::MakeFolder(const std::wstring& relative) const {
    std::wstring full = path_;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find(L'\\', start);
        if (end == std::wstring::npos) end = relative.size();
        full += L"\\" + relative.substr(start, end - start);
        CreateDirectoryW(full.c_str(), nullptr);
        start = end + 1;
    }
}

void ScratchFolder::Write(const std::wstring& relative, const std::string& bytes) const {
    // Only the parent folders are made; CREATE_ALWAYS then replaces any existing file. A failed
    // open or write is not reported, so a test sees it only through Snapshot or ReadAll.
    size_t slash = relative.rfind(L'\\');
    if (slash != std::wstring::npos) MakeFolder(relative.substr(0, slash));
    HANDLE file = CreateFileW((path_ + L"\\" + relative).c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

std::map<std::wstring, std::string> ScratchFolder::Snapshot(const std::wstring& relative) const {
    std::map<std::wstring, std::string> files;
    // Starting with an empty relative path makes the keys relative to path_\relative rather than
    // to path_.
    CollectFiles(path_ + L"\\" + relative, L"", files);
    return files;
}

std::set<std::wstring> ScratchFolder::ReadOnlyFiles(const std::wstring& relative) const {
    std::set<std::wstring> names;
    for (const auto& file : Snapshot(relative)) {
        DWORD attributes =
            GetFileAttributesW((path_ + L"\\" + relative + L"\\" + file.first).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
            names.insert(file.first);
    }
    return names;
}

void ScratchFolder::MakeReadOnly(const std::wstring& relative,
                                 const std::set<std::wstring>& names) const {
    for (const std::wstring& name : names) {
        std::wstring path = path_ + L"\\" + relative + L"\\" + name;
        // FILE_ATTRIBUTE_NORMAL is valid only on its own, so it is masked out before the read-only
        // bit is added.
        DWORD attributes =
            GetFileAttributesW(path.c_str()) & ~static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL);
        SetFileAttributesW(path.c_str(), attributes | FILE_ATTRIBUTE_READONLY);
    }
}
