// SPDX-License-Identifier: GPL-2.0-or-later
// Thin file layer the portable core reads and writes through. One implementation
// per platform: File_win.cpp (Win32 ANSI calls) and File_posix.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

// An open file's handle; kInvalidHandle when no file is open. On Windows this is
// the HANDLE value (INVALID_HANDLE_VALUE is -1), on POSIX the descriptor.
constexpr intptr_t kInvalidHandle = -1;

struct FileReader {
    intptr_t handle;
};

void FileReaderInit(FileReader* reader);
// Opens an existing file for reading, sharing it for reading with others.
int FileOpenRead(FileReader* reader, const char* path);
void FileClose(FileReader* reader);
// Sets the position; the result is not examined by the callers that follow the
// original reading rules, but is reported for those that care.
int FileSeek(FileReader* reader, uint64_t offset);
// Reads exactly count bytes at the current position; 0 on a short read.
int FileReadExact(FileReader* reader, void* buffer, uint32_t count);
// Reads exactly count bytes at offset without relying on the handle's
// position, so several threads may read one handle at once (Windows still
// moves the position past the bytes read; POSIX leaves it). 0 on a failed
// read, or a short one (the file ends before: LastSystemError() is then 0).
int FileReadAt(FileReader* reader, void* buffer, uint64_t offset, uint32_t count);
// Reads up to count bytes at the current position; stores how many arrived.
int FileReadSome(FileReader* reader, void* buffer, uint32_t count, uint32_t* got);
int FileGetSize(FileReader* reader, uint64_t* size);
// Last-write time as a Windows FILETIME: 100-ns units since 1601-01-01 UTC.
int FileGetWriteTime(FileReader* reader, uint64_t* fileTime);

struct FileWriter {
    intptr_t handle;
};

void FileWriterInit(FileWriter* writer);
// Creates the file, replacing (truncating) an existing one; not shared.
int FileCreateAlways(FileWriter* writer, const char* path);
// Creates the file only if nothing of that name exists (not even a link,
// dangling or not); not shared (on POSIX it carries an exclusive advisory
// lock while open).
int FileCreateNew(FileWriter* writer, const char* path);
// Writes all count bytes; 0 when any could not be written.
int FileWriteAll(FileWriter* writer, const void* data, size_t count);
// Copies count bytes at offset of `from` to the writer's position by the
// system itself, without passing them through the caller's memory. 1 when all
// were copied; 0 on a failure (LastSystemError() says why, 0 when `from`
// ended early), *copied telling how many went; -1 when the system cannot copy
// between these files this way and nothing was copied: the caller reads and
// writes instead.
int FileCopyRange(FileReader* from, uint64_t offset, FileWriter* to, uint32_t count,
                  uint32_t* copied);
// Closes the handle; 0 when the close reported an error (data may be lost).
int FileWriterClose(FileWriter* writer);

// Moves `from` over `to`, replacing an existing file in one step where the
// platform allows it.
int FileReplace(const char* from, const char* to);
int FileDelete(const char* path);
// The running process's id, to make temporary names that other processes do
// not use.
uint32_t ProcessNumber();

// 1 when path names an existing directory.
int DirectoryExists(const char* path);
// 1 when path names something that exists and is not a directory.
int FileExists(const char* path);
// Creates one directory; 1 on success (also when it already exists as one).
int DirectoryCreate(const char* path);
