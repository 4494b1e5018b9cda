// SPDX-License-Identifier: GPL-2.0-or-later
// Win32 file layer: narrow-character calls, or the wide-character ones for
// UTF-8 names (SetNarrowNamesUtf8); the HANDLE is kept as an integer.
#include "platform/File.h"

#include "platform/CodePage.h"
#include "platform/Win32_win.h"
#include "platform/WideNames_win.h"

namespace {

// The HANDLE lives in the structs as an integer. INVALID_HANDLE_VALUE converts to -1, which the
// static_assert below ties to kInvalidHandle.
HANDLE Handle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

intptr_t FromHandle(HANDLE handle) { return reinterpret_cast<intptr_t>(handle); }

// WriteFile takes a 32-bit count; larger buffers go in pieces of this size.
constexpr size_t kMaxWriteChunk = 1u << 30;

// With UTF-8 narrow names, the wide call is used on the converted name; otherwise the narrow call
// reads the name in the system's ANSI code page.
HANDLE CreateNamed(const char* path, DWORD access, DWORD share, DWORD disposition) {
    if (NarrowNamesUtf8())
        return CreateFileW(Utf8ToWide(path).c_str(), access, share, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    return CreateFileA(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

DWORD Attributes(const char* path) {
    if (NarrowNamesUtf8()) return GetFileAttributesW(Utf8ToWide(path).c_str());
    return GetFileAttributesA(path);
}

}  // namespace

static_assert(static_cast<intptr_t>(-1) == kInvalidHandle,
              "INVALID_HANDLE_VALUE must map to kInvalidHandle");

void FileReaderInit(FileReader* reader) { reader->handle = kInvalidHandle; }

int FileOpenRead(FileReader* reader, const char* path) {
    // FILE_SHARE_READ lets others read the file, but not open it for writing or deletion, while it
    // is open here.
    HANDLE h = CreateNamed(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
    if (h == INVALID_HANDLE_VALUE) return 0;
    // Only disk files are archives: a device name such as "CON" or a pipe opens
    // too, and would hang or confuse the size checks that follow; so may a
    // folder, where the system lets it.
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(h);
        // This is set after CloseHandle, so the caller sees one fixed reason for every file that
        // is not an ordinary disk file.
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    reader->handle = FromHandle(h);
    return 1;
}

void FileClose(FileReader* reader) {
    if (reader->handle != kInvalidHandle) {
        CloseHandle(Handle(reader->handle));
        reader->handle = kInvalidHandle;
    }
}

int FileSeek(FileReader* reader, uint64_t offset) {
    // A larger offset would turn negative as a LONGLONG.
    if (offset > static_cast<uint64_t>(INT64_MAX)) return 0;
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(Handle(reader->handle), to, nullptr, FILE_BEGIN) != 0;
}

// Reads until `count` bytes are in or ReadFile reports 0 bytes (end of file); on failure *got
// still says how many bytes arrived.
int FileReadSome(FileReader* reader, void* buffer, uint32_t count, uint32_t* got) {
    char* out = static_cast<char*>(buffer);
    uint32_t total = 0;
    while (total < count) {
        DWORD n = 0;
        if (!ReadFile(Handle(reader->handle), out + total, count - total, &n, nullptr)) {
            *got = total;
            return 0;
        }
        if (n == 0) break;  // end of file
        total += n;
    }
    *got = total;
    return 1;
}

int FileReadExact(FileReader* reader, void* buffer, uint32_t count) {
    uint32_t got = 0;
    return FileReadSome(reader, buffer, count, &got) && got == count;
}

// The offset travels in the OVERLAPPED record; the handle's own position is
// not relied on, so threads that each read their own ranges do not disturb
// one another.
int FileReadAt(FileReader* reader, void* buffer, uint64_t offset, uint32_t count) {
    char* out = static_cast<char*>(buffer);
    uint32_t total = 0;
    while (total < count) {
        // A fresh OVERLAPPED on each pass carries the position split in halves: 0x100000010 gives
        // Offset 0x10 and OffsetHigh 1.
        uint64_t at = offset + total;
        OVERLAPPED where = {};
        where.Offset = static_cast<DWORD>(at);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD n = 0;
        if (!ReadFile(Handle(reader->handle), out + total, count - total, &n, &where)) {
            // Reading past the end fails with ERROR_HANDLE_EOF; clearing it makes that case look
            // like the short read below, a file that ends early.
            if (GetLastError() == ERROR_HANDLE_EOF) SetLastError(0);
            return 0;
        }
        if (n == 0) {
            SetLastError(0);  // the file ends early: no system error to report
            return 0;
        }
        total += n;
    }
    return 1;
}

int FileGetSize(FileReader* reader, uint64_t* size) {
    LARGE_INTEGER li;
    if (!GetFileSizeEx(Handle(reader->handle), &li)) return 0;
    *size = static_cast<uint64_t>(li.QuadPart);
    return 1;
}

int FileGetWriteTime(FileReader* reader, uint64_t* fileTime) {
    FILETIME written;
    if (!GetFileTime(Handle(reader->handle), nullptr, nullptr, &written)) return 0;
    *fileTime = (static_cast<uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
    return 1;
}

void FileWriterInit(FileWriter* writer) { writer->handle = kInvalidHandle; }

static int CreateWith(FileWriter* writer, const char* path, DWORD disposition) {
    // Share mode 0 means no one else can open the file while the writer holds it, which tells a
    // clean-up that it is being written. CREATE_NEW fails when the name exists; CREATE_ALWAYS
    // truncates an existing file.
    HANDLE h = CreateNamed(path, GENERIC_WRITE, 0, disposition);
    if (h == INVALID_HANDLE_VALUE) return 0;
    writer->handle = FromHandle(h);
    return 1;
}

int FileCreateAlways(FileWriter* writer, const char* path) {
    return CreateWith(writer, path, CREATE_ALWAYS);
}

int FileCreateNew(FileWriter* writer, const char* path) {
    return CreateWith(writer, path, CREATE_NEW);
}

int FileWriteAll(FileWriter* writer, const void* data, size_t count) {
    const char* in = static_cast<const char*>(data);
    while (count > 0) {
        // Writes at most 1 GiB per call so the count fits a DWORD; 3 GiB goes in three calls.
        DWORD chunk = static_cast<DWORD>(count < kMaxWriteChunk ? count : kMaxWriteChunk);
        DWORD written = 0;
        // A write of 0 bytes counts as failure, so the loop cannot spin without progress.
        if (!WriteFile(Handle(writer->handle), in, chunk, &written, nullptr) || written == 0) {
            return 0;
        }
        in += written;
        count -= written;
    }
    return 1;
}

// Windows has no copy between two open handles; the caller reads and writes.
int FileCopyRange(FileReader*, uint64_t, FileWriter*, uint32_t, uint32_t* copied) {
    *copied = 0;
    // -1 tells the caller to copy by reading and writing, as the POSIX side answers where no copy
    // call exists.
    return -1;
}

int FileWriterClose(FileWriter* writer) {
    // A writer that was never opened closes with success, and the handle is reset even when
    // CloseHandle fails.
    if (writer->handle == kInvalidHandle) return 1;
    int ok = CloseHandle(Handle(writer->handle)) != 0;
    writer->handle = kInvalidHandle;
    return ok;
}

int FileReplace(const char* from, const char* to) {
    // MOVEFILE_REPLACE_EXISTING lets the move overwrite an existing file at `to`.
    if (NarrowNamesUtf8())
        return MoveFileExW(Utf8ToWide(from).c_str(), Utf8ToWide(to).c_str(),
                           MOVEFILE_REPLACE_EXISTING) != 0;
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
}

int FileDelete(const char* path) {
    if (NarrowNamesUtf8()) return DeleteFileW(Utf8ToWide(path).c_str()) != 0;
    return DeleteFileA(path) != 0;
}

uint32_t ProcessNumber() { return static_cast<uint32_t>(GetCurrentProcessId()); }

int DirectoryExists(const char* path) {
    DWORD attributes = Attributes(path);
    // INVALID_FILE_ATTRIBUTES has every bit set, so it must be ruled out before the directory bit
    // is read.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int FileExists(const char* path) {
    DWORD attributes = Attributes(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

int DirectoryCreate(const char* path) {
    BOOL made = NarrowNamesUtf8() ? CreateDirectoryW(Utf8ToWide(path).c_str(), nullptr)
                                  : CreateDirectoryA(path, nullptr);
    if (made) return 1;
    // A folder that already exists counts as success; a file of that name fails, because
    // DirectoryExists then returns 0.
    return GetLastError() == ERROR_ALREADY_EXISTS && DirectoryExists(path);
}
