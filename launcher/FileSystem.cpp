// File operations through the wide-character Win32 calls, so that folders
// with Chinese names work whatever the system code page.
#include "launcher/FileSystem.h"

#include <windows.h>

bool Win32FileSystem::FileExists(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    const DWORD notOrdinary =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    return (attributes & notOrdinary) == 0;
}

bool Win32FileSystem::Rename(const std::wstring& from, const std::wstring& to) {
    return MoveFileW(from.c_str(), to.c_str()) != 0;
}

bool Win32FileSystem::Copy(const std::wstring& from, const std::wstring& to) {
    return CopyFileW(from.c_str(), to.c_str(), FALSE) != 0;
}

bool Win32FileSystem::Delete(const std::wstring& path) { return DeleteFileW(path.c_str()) != 0; }
