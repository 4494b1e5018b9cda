// SPDX-License-Identifier: GPL-2.0-or-later
// Temporary folders for opened and dragged files.
#include "browser/work/TempFiles.h"

#include <cstdio>
#include <cstring>

#include "browser/base/WideText.h"
#include "extract/ExtractReport.h"
#include "platform/CodePage.h"
#include "platform/File.h"
#include "platform/Path.h"

namespace {

// The archive's name in its folder's name is cut to this many bytes.
constexpr size_t kFolderNameStem = 32;

uint32_t HashPath(const char* text) {
    // FNV-1a over the path with ASCII letters folded: Windows paths that
    // differ only in case name the same archive.
    uint32_t hash = 2166136261u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        unsigned char c = *p;
        if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
        hash = (hash ^ c) * 16777619u;
    }
    return hash;
}

// The first bytes of the archive's name without its extension, cut on a
// character boundary and kept to letters, digits and a few safe marks, so
// that the folder name is valid whatever the archive is called. ASCII
// letters are folded as in the hash: one archive, one folder.
std::string Stem(const char* archivePath) {
    std::string name = PathWithoutExtension(PathFileName(archivePath));
    std::string stem;
    for (const char* p = name.c_str(); *p && stem.size() < kFolderNameStem;) {
        // Paths are UTF-8; a byte that begins no character stands alone.
        size_t length = Utf8CharSize(p, 0, std::strlen(p));
        if (length == 0) length = 1;
        const char* next = p + length;
        if (stem.size() + length > kFolderNameStem) break;
        unsigned char c = static_cast<unsigned char>(*p);
        bool keep = length > 1 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                    (c >= 'A' && c <= 'Z') || c == '-' || c == '_' || c >= 0x80;
        if (c >= 'A' && c <= 'Z' && length == 1) c = static_cast<unsigned char>(c - 'A' + 'a');
        stem.append(!keep         ? std::string("_")
                    : length == 1 ? std::string(1, static_cast<char>(c))
                                  : std::string(p, length));
        p = next;
    }
    return stem.empty() ? std::string("archive") : stem;
}

bool IsDotName(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

}  // namespace

std::string TempFilesRoot() {
    const std::string& cache = CacheFolder();
    if (cache.empty()) return std::string();
    return PathJoin(cache, "Files");
}

std::string ArchiveTempFolder(const char* archivePath) {
    // Without a usable cache folder there is no private place for the files:
    // none, never a folder relative to wherever the program was started.
    std::string root = TempFilesRoot();
    if (root.empty()) return std::string();
    char hash[16];
    std::snprintf(hash, sizeof hash, "-%08X", static_cast<unsigned>(HashPath(archivePath)));
    return PathJoin(root, Stem(archivePath) + hash);
}

std::string OpenedFilePath(const char* archivePath, const ArchiveNode* node) {
    std::string folder = ArchiveTempFolder(archivePath);
    if (folder.empty()) return std::string();
    return PathJoin(folder, NodeArchivePath(node));
}

std::string NewDragFolder() {
    std::string root = TempFilesRoot();
    if (root.empty() || !CreateFolderPath(root)) return std::string();
    // The first free number; a folder that exists already may hold the
    // files of an earlier drag that a drop target is still copying.
    for (unsigned n = 1; n < 100000; ++n) {
        std::string folder = PathJoin(root, "drag" + std::to_string(n));
        if (CreateDirectoryW(Utf8ToWide(folder.c_str()).c_str(), nullptr)) return folder;
        if (GetLastError() != ERROR_ALREADY_EXISTS) return std::string();
    }
    return std::string();
}

int CreateFolderPath(const std::string& path) {
    if (path.empty()) return 0;
    if (DirectoryExists(path.c_str())) return 1;
    std::string parent = PathParent(path);
    if (!parent.empty() && parent != path && parent.size() < path.size() &&
        !CreateFolderPath(parent))
        return 0;
    return DirectoryCreate(path.c_str());
}

int RemoveFolderTree(const std::string& path) {
    std::wstring widePath = Utf8ToWide(path.c_str());
    DWORD attributes = GetFileAttributesW(widePath.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return 1;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return 0;
    // A link is removed as itself; following it could delete files that are
    // none of ours.
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW(Utf8ToWide(PathJoin(path, "*").c_str()).c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                std::string name = WideToUtf8(found.cFileName, wcslen(found.cFileName));
                if (IsDotName(name.c_str())) continue;
                std::string child = PathJoin(path, name);
                std::wstring wideChild = Utf8ToWide(child.c_str());
                if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                    !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                    RemoveFolderTree(child);
                } else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    RemoveDirectoryW(wideChild.c_str());
                } else {
                    if (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
                        SetFileAttributesW(wideChild.c_str(), FILE_ATTRIBUTE_NORMAL);
                    // A file that a program still holds stays until next time.
                    DeleteFileW(wideChild.c_str());
                }
            } while (FindNextFileW(search, &found));
            FindClose(search);
        }
    }
    return RemoveDirectoryW(widePath.c_str()) ? 1 : 0;
}

void RemoveTempFiles() {
    std::string root = TempFilesRoot();
    if (!root.empty()) RemoveFolderTree(root);
}
