// SPDX-License-Identifier: GPL-2.0-or-later
// File operations through the wide-character Win32 calls, so that folders
// with Chinese names work whatever the system code page.
#include "launcher/FileSystem.h"

#include <windows.h>

#include <cstring>
#include <vector>

namespace {

bool IsFolder(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Closes a file handle when it goes out of scope.
struct FileHandle {
    HANDLE handle;
    explicit FileHandle(HANDLE h) : handle(h) {}
    ~FileHandle() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
};

HANDLE OpenToRead(const std::wstring& path) {
    // The game may hold its archives open; reading beside it is harmless.
    return CreateFileW(path.c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
}

// Reads up to `size` bytes, fewer only at the end of the file; -1 on error.
long ReadBlock(HANDLE file, char* buffer, DWORD size) {
    DWORD total = 0;
    while (total < size) {
        DWORD got = 0;
        if (!ReadFile(file, buffer + total, size - total, &got, nullptr)) return -1;
        if (got == 0) break;
        total += got;
    }
    return static_cast<long>(total);
}

}  // namespace

FileFailure FileFailureOf(unsigned long error, bool targetIsFolder) {
    switch (error) {
        case ERROR_SUCCESS:
            return FileFailure::None;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_USER_MAPPED_FILE:
            return FileFailure::InUse;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return FileFailure::DiskFull;
        case ERROR_ACCESS_DENIED:
            return targetIsFolder ? FileFailure::FolderInTheWay : FileFailure::AccessDenied;
        case ERROR_WRITE_PROTECT:
            return FileFailure::AccessDenied;
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS:
            return targetIsFolder ? FileFailure::FolderInTheWay : FileFailure::FileInTheWay;
        default:
            return FileFailure::Other;
    }
}

bool Win32FileSystem::Finish(bool done, const std::wstring& target) {
    if (done) {
        lastFailure_ = FileFailure::None;
    } else {
        DWORD error = GetLastError();  // before the folder test overwrites it
        lastFailure_ = FileFailureOf(error, IsFolder(target));
    }
    return done;
}

bool Win32FileSystem::FileExists(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    const DWORD notOrdinary =
        FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    return (attributes & notOrdinary) == 0;
}

bool Win32FileSystem::Rename(const std::wstring& from, const std::wstring& to) {
    return Finish(MoveFileW(from.c_str(), to.c_str()) != 0, to);
}

bool Win32FileSystem::Copy(const std::wstring& from, const std::wstring& to) {
    return CopyTo(from, to, false);
}

bool Win32FileSystem::CopyToNew(const std::wstring& from, const std::wstring& to) {
    return CopyTo(from, to, true);
}

bool Win32FileSystem::CopyTo(const std::wstring& from, const std::wstring& to, bool onlyNew) {
    if (!Finish(CopyFileW(from.c_str(), to.c_str(), onlyNew ? TRUE : FALSE) != 0, to))
        return false;
    // CopyFileW hands the source's attributes on. Archives installed from a
    // disc are read-only, and a read-only copy could not be deleted by the
    // next unblock.
    return !IsReadOnly(to) || ClearReadOnly(to);
}

bool Win32FileSystem::Delete(const std::wstring& path) {
    return Finish(DeleteFileW(path.c_str()) != 0, path);
}

bool Win32FileSystem::IsReadOnly(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

bool Win32FileSystem::ClearReadOnly(const std::wstring& path) {
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return Finish(false, path);
    // Only the one attribute goes; hidden, archive and the rest stay as they are.
    DWORD kept = attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    if (kept == 0) kept = FILE_ATTRIBUTE_NORMAL;
    return Finish(kept == attributes || SetFileAttributesW(path.c_str(), kept) != 0, path);
}

bool Win32FileSystem::SameContents(const std::wstring& first, const std::wstring& second) {
    FileHandle a(OpenToRead(first));
    if (a.handle == INVALID_HANDLE_VALUE) return Finish(false, first);
    FileHandle b(OpenToRead(second));
    if (b.handle == INVALID_HANDLE_VALUE) return Finish(false, second);
    LARGE_INTEGER sizeA, sizeB;
    if (!GetFileSizeEx(a.handle, &sizeA) || !GetFileSizeEx(b.handle, &sizeB))
        return Finish(false, first);
    // Files that differ are an answer, not a failure.
    lastFailure_ = FileFailure::None;
    if (sizeA.QuadPart != sizeB.QuadPart) return false;

    const DWORD kBlock = 1 << 16;
    std::vector<char> bufferA(kBlock), bufferB(kBlock);
    for (;;) {
        long gotA = ReadBlock(a.handle, bufferA.data(), kBlock);
        if (gotA < 0) return Finish(false, first);
        long gotB = ReadBlock(b.handle, bufferB.data(), kBlock);
        if (gotB < 0) return Finish(false, second);
        if (gotA != gotB) return false;
        if (gotA == 0) return true;
        if (std::memcmp(bufferA.data(), bufferB.data(), static_cast<size_t>(gotA)) != 0)
            return false;
    }
}
