// Win32 side of the file guard: file indexes, attributes and sharing.
#include "platform/FileGuard.h"

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/Path.h"
#include "platform/WideNames_win.h"
#include "platform/Win32_win.h"

// GetFileAttributes does not follow a reparse point in the last component of
// the path it is given, so each prefix shows whether it is one. Separators
// are found character by character: a two-byte character may end in 0x5C.
int PathHasLinkBelow(const char* path, size_t start, bool includeLast) {
    std::string text(path);
    size_t length = text.size();
    if (start >= length) return 0;
    std::vector<size_t> seps = PathSeparators(text, NativePathRules());
    // Where each component after `start` ends.
    std::vector<size_t> ends;
    for (size_t k = 0; k < seps.size(); ++k) {
        size_t at = seps[k];
        bool afterSeparator = at == 0 || (k > 0 && seps[k - 1] == at - 1);
        if (at > start && !afterSeparator) ends.push_back(at);
    }
    bool trailing = !seps.empty() && seps.back() == length - 1;
    if (!trailing) ends.push_back(length);
    for (size_t k = 0; k < ends.size(); ++k) {
        bool last = k + 1 == ends.size();
        if (last && !includeLast) return 0;
        DWORD attributes = GetFileAttributesW(NarrowToWide(text.substr(0, ends[k]).c_str()).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return 1;
    }
    return 0;
}

int DirectoryListNames(const char* path, std::vector<std::string>* names) {
    names->clear();
    std::string pattern = PathJoin(path, "*");
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW(NarrowToWide(pattern.c_str()).c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
    do {
        if (!wcscmp(found.cFileName, L".") || !wcscmp(found.cFileName, L"..")) continue;
        names->push_back(WideToNarrow(found.cFileName, wcslen(found.cFileName)));
    } while (FindNextFileW(h, &found));
    FindClose(h);
    return 1;
}

// A temporary file is created without sharing, so deleting it fails while
// the run that writes it is alive.
int FileDeleteIfUnused(const char* path) {
    std::wstring wide = NarrowToWide(path);
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)))
        return 0;
    return DeleteFileW(wide.c_str()) != 0;
}

