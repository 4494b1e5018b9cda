// SPDX-License-Identifier: GPL-2.0-or-later
// The identity of an opened archive's file.
#include "browser/app/ArchiveSource.h"

#include <cstring>

namespace {

// The identity of the open file; false when it cannot be had.
bool IdentityOf(const FileReader* reader, ArchiveSource* identity) {
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(reader->handle), &info)) return false;
    identity->volume = info.dwVolumeSerialNumber;
    identity->fileIndex = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity->size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    identity->writeTime = (static_cast<uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                          info.ftLastWriteTime.dwLowDateTime;
    return true;
}

// The identity of the file at path now, the file left open in `reader`
// (the share mode of FileOpenRead lets others read it, nothing more).
bool OpenIdentity(const char* path, FileReader* reader, ArchiveSource* identity) {
    FileReaderInit(reader);
    if (!FileOpenRead(reader, path)) return false;
    if (IdentityOf(reader, identity)) return true;
    FileClose(reader);
    return false;
}

}  // namespace

bool ArchiveSourceTake(ArchiveSource* source, const char* path) {
    size_t length = path ? strnlen(path, kPathBuffer) : kPathBuffer;
    source->known = false;
    source->path[0] = '\0';
    if (length >= static_cast<size_t>(kPathBuffer)) return false;
    std::memcpy(source->path, path, length + 1);
    FileReader reader;
    source->known = OpenIdentity(path, &reader, source);
    if (source->known) FileClose(&reader);
    return source->known;
}

ArchiveSourceState ArchiveSourceCheck(const ArchiveSource* source, FileReader* held) {
    if (held) FileReaderInit(held);
    if (!source->known || !source->path[0]) return ARCHIVE_SOURCE_GONE;
    ArchiveSource now = {};
    FileReader reader;
    if (!OpenIdentity(source->path, &reader, &now)) return ARCHIVE_SOURCE_GONE;
    bool same = now.volume == source->volume && now.fileIndex == source->fileIndex &&
                now.size == source->size && now.writeTime == source->writeTime;
    if (same && held)
        *held = reader;
    else
        FileClose(&reader);
    return same ? ARCHIVE_SOURCE_SAME : ARCHIVE_SOURCE_CHANGED;
}
