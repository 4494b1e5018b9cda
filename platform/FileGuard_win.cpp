// Win32 side of the file guard: file indexes, attributes and sharing.
#include "platform/FileGuard.h"

#include <cstring>

#include "platform/Path.h"
#include "platform/Win32_win.h"

namespace {

int IdentityOfHandle(HANDLE h, FileIdentity* id) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) return 0;
    id->volume = info.dwVolumeSerialNumber;
    id->index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return 1;
}

}  // namespace

int FileIdentityOfPath(const char* path, FileIdentity* id) {
    // No access rights asked for: opening never conflicts with how others
    // share the file (the archive is open for reading). The reparse flag
    // opens a link itself; the backup flag allows folders.
    HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    int ok = IdentityOfHandle(h, id);
    CloseHandle(h);
    return ok;
}

int FileIdentityOfReader(const FileReader* reader, FileIdentity* id) {
    if (reader->handle == kInvalidHandle) return 0;
    return IdentityOfHandle(reinterpret_cast<HANDLE>(reader->handle), id);
}

bool FileIdentityEqual(const FileIdentity& a, const FileIdentity& b) {
    return a.volume == b.volume && a.index == b.index;
}

// GetFileAttributes does not follow a reparse point in the last component of
// the path it is given, so each prefix shows whether it is one.
int PathHasLinkBelow(const char* path, size_t start, bool includeLast) {
    size_t length = strlen(path);
    if (start >= length) return 0;
    std::string prefix;
    size_t i = start;
    for (;;) {
        while (i < length && IsPathSep(path[i])) ++i;
        if (i >= length) return 0;
        size_t end = i;
        while (end < length && !IsPathSep(path[end])) ++end;
        bool last = true;
        for (size_t k = end; k < length; ++k)
            if (!IsPathSep(path[k])) last = false;
        if (last && !includeLast) return 0;
        prefix.assign(path, end);
        DWORD attributes = GetFileAttributesA(prefix.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return 1;
        if (last) return 0;
        i = end;
    }
}

int DirectoryListNames(const char* path, std::vector<std::string>* names) {
    names->clear();
    std::string pattern = PathJoin(path, "*");
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(pattern.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        if (!strcmp(found.cFileName, ".") || !strcmp(found.cFileName, "..")) continue;
        names->push_back(found.cFileName);
    } while (FindNextFileA(h, &found));
    FindClose(h);
    return 1;
}

// A temporary file is created without sharing, so deleting it fails while
// the run that writes it is alive.
int FileDeleteIfUnused(const char* path) {
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)))
        return 0;
    return DeleteFileA(path) != 0;
}

FileFailure FileLastFailure() {
    switch (GetLastError()) {
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_BUFFER_OVERFLOW:
            return FILE_FAILURE_NAME_TOO_LONG;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
            return FILE_FAILURE_BAD_NAME;
        default:
            return FILE_FAILURE_OTHER;
    }
}
