// SPDX-License-Identifier: GPL-2.0-or-later
// The identity of an opened archive's file.
#include "browser/ArchiveSource.h"

#include <cstring>

#include "platform/File.h"

namespace {

// The identity of the file at path now; false when it cannot be had.
bool ReadIdentity(const char* path, ArchiveSource* identity) {
    FileReader reader;
    FileReaderInit(&reader);
    if (!FileOpenRead(&reader, path)) return false;
    BY_HANDLE_FILE_INFORMATION info = {};
    // The file is opened only to ask for its information by handle, and it is closed before the
    // result is looked at.
    bool ok = GetFileInformationByHandle(reinterpret_cast<HANDLE>(reader.handle), &info) != FALSE;
    FileClose(&reader);
    if (!ok) return false;
    identity->volume = info.dwVolumeSerialNumber;
    // Index, size and write time each come as high and low 32-bit halves, joined with the high
    // half shifted up by 32.
    identity->fileIndex = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity->size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    identity->writeTime = (static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                          info.ftLastWriteTime.dwLowDateTime;
    return true;
}

}  // namespace

bool ArchiveSourceTake(ArchiveSource* source, const char* path) {
    // A null path gets the length kPathBuffer, so it is refused like a path too long to fit with
    // its terminating 0.
    size_t length = path ? strnlen(path, kPathBuffer) : kPathBuffer;
    // The source is cleared before any check, so a refused path leaves it empty, and
    // ArchiveSourceCheck then reports it gone.
    source->known = false;
    source->path[0] = '\0';
    if (length >= static_cast<size_t>(kPathBuffer)) return false;
    std::memcpy(source->path, path, length + 1);
    // The path is kept even when its identity cannot be read; known then stays false.
    source->known = ReadIdentity(path, source);
    return source->known;
}

ArchiveSourceState ArchiveSourceCheck(const ArchiveSource* source) {
    if (!source->known || !source->path[0]) return ARCHIVE_SOURCE_GONE;
    ArchiveSource now = {};
    if (!ReadIdentity(source->path, &now)) return ARCHIVE_SOURCE_GONE;
    // All four values must match, so a different file now at the same path reads as changed, not
    // as the same.
    bool same = now.volume == source->volume && now.fileIndex == source->fileIndex &&
                now.size == source->size && now.writeTime == source->writeTime;
    return same ? ARCHIVE_SOURCE_SAME : ARCHIVE_SOURCE_CHANGED;
}
