// SPDX-License-Identifier: GPL-2.0-or-later
// Win32 side of the folder handles. Children are opened and created by
// NtCreateFile with the parent's handle as the root directory of a one-
// component name, reparse points are opened as themselves and refused, and a
// finished file is renamed through its own handle into the same root: no path
// is ever resolved twice. Temporary files are removed through their handle
// too.
#include "platform/Folder.h"

#include "platform/Win32_win.h"
// winternl.h after windows.h: it builds on its types.
#include <winternl.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/WideNames_win.h"

#ifndef STATUS_OBJECT_NAME_NOT_FOUND
#define STATUS_OBJECT_NAME_NOT_FOUND ((NTSTATUS)0xC0000034L)
#endif
#ifndef STATUS_OBJECT_PATH_NOT_FOUND
#define STATUS_OBJECT_PATH_NOT_FOUND ((NTSTATUS)0xC000003AL)
#endif
#ifndef STATUS_NOT_A_DIRECTORY
#define STATUS_NOT_A_DIRECTORY ((NTSTATUS)0xC0000103L)
#endif
#ifndef STATUS_FILE_IS_A_DIRECTORY
#define STATUS_FILE_IS_A_DIRECTORY ((NTSTATUS)0xC00000BAL)
#endif
#ifndef STATUS_NO_MORE_FILES
#define STATUS_NO_MORE_FILES ((NTSTATUS)0x80000006L)
#endif

namespace {

HANDLE Handle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
intptr_t FromHandle(HANDLE handle) { return reinterpret_cast<intptr_t>(handle); }

// The longest name a UNICODE_STRING carries.
constexpr size_t kMaxNameUnits = 32767;

// One component in UTF-16: no separator, no stream colon, not "." or "..".
bool SingleName(const std::wstring& name) {
    if (name.empty() || name.size() > kMaxNameUnits) return false;
    if (name.find_first_of(L"\\/:") != std::wstring::npos) return false;
    return name != L"." && name != L"..";
}

// The object attributes of the single name `wide` below `root` (`text`
// points into `wide`, which must outlive both).
void NameBelow(HANDLE root, std::wstring* wide, UNICODE_STRING* text,
               OBJECT_ATTRIBUTES* attributes) {
    text->Buffer = &(*wide)[0];
    text->Length = (USHORT)(wide->size() * sizeof(wchar_t));
    text->MaximumLength = text->Length;
    InitializeObjectAttributes(attributes, text, OBJ_CASE_INSENSITIVE, root, nullptr);
}

// NtCreateFile on `name` below `root`; the status goes to GetLastError as
// the Win32 error it stands for.
NTSTATUS OpenBelow(HANDLE root, const char* name, ACCESS_MASK access, ULONG share,
                   ULONG disposition, ULONG options, HANDLE* out, ULONG_PTR* information) {
    *out = INVALID_HANDLE_VALUE;
    std::wstring wide = NarrowToWide(name);
    if (!SingleName(wide)) {
        SetLastError(wide.size() > kMaxNameUnits ? ERROR_FILENAME_EXCED_RANGE : ERROR_INVALID_NAME);
        return (NTSTATUS)0xC0000033L;  // STATUS_OBJECT_NAME_INVALID
    }
    UNICODE_STRING text;
    OBJECT_ATTRIBUTES attributes;
    NameBelow(root, &wide, &text, &attributes);
    IO_STATUS_BLOCK io = {};
    HANDLE h = nullptr;
    NTSTATUS status = NtCreateFile(&h, access | SYNCHRONIZE, &attributes, &io, nullptr,
                                   FILE_ATTRIBUTE_NORMAL, share, disposition,
                                   options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (status < 0) {
        SetLastError(RtlNtStatusToDosError(status));
        return status;
    }
    *out = h;
    if (information) *information = io.Information;
    return status;
}

// The attributes of `name` below `root` as the name shows them. Windows
// shows a link in the attributes of a handle opened with
// FILE_OPEN_REPARSE_POINT. Wine opens what a Unix link leads to, and answers
// a query relative to a root handle as if the name were missing: there the
// folder's own path is asked (Wine runs tests, not users' extractions). 0
// when the name cannot be examined.
DWORD NameAttributes(HANDLE root, const char* name) {
    typedef NTSTATUS(NTAPI * QueryAttributes)(POBJECT_ATTRIBUTES, FILE_BASIC_INFORMATION*);
    static const QueryAttributes query = reinterpret_cast<QueryAttributes>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryAttributesFile")));
    std::wstring wide = NarrowToWide(name);
    if (!query || !SingleName(wide)) return 0;
    UNICODE_STRING text;
    OBJECT_ATTRIBUTES attributes;
    NameBelow(root, &wide, &text, &attributes);
    FILE_BASIC_INFORMATION info = {};
    DWORD reason = GetLastError();
    NTSTATUS status = query(&attributes, &info);
    DWORD result = status < 0 ? 0 : info.FileAttributes;
    if (status == STATUS_OBJECT_NAME_NOT_FOUND) {
        std::wstring path(32768, L'\0');
        DWORD length = GetFinalPathNameByHandleW(root, &path[0], 32768, FILE_NAME_NORMALIZED);
        if (length > 0 && length < 32768) {
            path.resize(length);
            path += L"\\";
            path += wide;
            DWORD seen = GetFileAttributesW(path.c_str());
            result = seen == INVALID_FILE_ATTRIBUTES ? 0 : seen;
        }
    }
    SetLastError(reason);
    return result;
}

constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr ACCESS_MASK kFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;

int IdentityOfHandle(HANDLE h, FileIdentity* id, DWORD* attributes) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info)) return 0;
    if (id) {
        id->volume = info.dwVolumeSerialNumber;
        id->index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    }
    if (attributes) *attributes = info.dwFileAttributes;
    return 1;
}

// The attributes and the file index of an open handle without the volume's
// serial number, which costs a request to the mount manager under Wine: for
// a folder opened by one name below a folder whose volume is known, the
// index alone tells it (another volume is reached only through a mount
// point, which is a reparse point of its own index).
int IndexOfHandle(HANDLE h, uint64_t* index, DWORD* attributes) {
    FILE_ATTRIBUTE_TAG_INFO tag;
    if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) return 0;
    LARGE_INTEGER internal;
    IO_STATUS_BLOCK io = {};
    constexpr ULONG kFileInternalInformation = 6;
    if (NtQueryInformationFile(h, &io, &internal, sizeof internal,
                               (FILE_INFORMATION_CLASS)kFileInternalInformation) < 0)
        return 0;
    *index = (uint64_t)internal.QuadPart;
    *attributes = tag.FileAttributes;
    return 1;
}

EntryKind KindOf(HANDLE h, DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return ENTRY_LINK;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return ENTRY_FOLDER;
    if ((attributes & FILE_ATTRIBUTE_DEVICE) || GetFileType(h) != FILE_TYPE_DISK) return ENTRY_OTHER;
    return ENTRY_FILE;
}

// Whether the volume of `h` is a network share, which may report a failed
// write only when the file is flushed or closed.
bool OnRemoteVolume(HANDLE h) {
    struct DeviceInformation {
        ULONG deviceType;
        ULONG characteristics;
    };
    typedef NTSTATUS(NTAPI * QueryVolume)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG);
    static const QueryVolume query = reinterpret_cast<QueryVolume>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryVolumeInformationFile")));
    constexpr ULONG kFileFsDeviceInformation = 4;
    constexpr ULONG kRemoteDevice = 0x10;  // FILE_REMOTE_DEVICE
    if (!query) return false;
    DeviceInformation info = {};
    IO_STATUS_BLOCK io = {};
    DWORD reason = GetLastError();
    NTSTATUS status = query(h, &io, &info, sizeof info, kFileFsDeviceInformation);
    SetLastError(reason);
    return status >= 0 && (info.characteristics & kRemoteDevice) != 0;
}

// A finished file on a network share is flushed while it can still be
// deleted: a write the server refuses shows here, not after the file has
// taken its name.
bool FlushIfRemote(const FolderHandle* folder, HANDLE h) {
    return !folder->remote || FlushFileBuffers(h);
}

// Marks the file open through `h` (with DELETE access) for removal when its
// last handle closes.
bool MarkForDeletion(HANDLE h) {
    FILE_DISPOSITION_INFO disposition;
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

}  // namespace

bool FileIdentityEqual(const FileIdentity& a, const FileIdentity& b) {
    return a.volume == b.volume && a.index == b.index;
}

int FileIdentityOfReader(const FileReader* reader, FileIdentity* id) {
    if (reader->handle == kInvalidHandle) return 0;
    return IdentityOfHandle(Handle(reader->handle), id, nullptr);
}

int FileIdentityOfWriter(const FileWriter* writer, FileIdentity* id) {
    if (writer->handle == kInvalidHandle) return 0;
    return IdentityOfHandle(Handle(writer->handle), id, nullptr);
}

int FileIdentityOfPath(const char* path, FileIdentity* id) {
    // No access rights asked for: opening never conflicts with how others
    // share the file. The reparse flag opens a link itself; the backup flag
    // allows folders.
    HANDLE h = CreateFileW(NarrowToWide(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    int ok = IdentityOfHandle(h, id, nullptr);
    CloseHandle(h);
    return ok;
}

void FolderInit(FolderHandle* folder) {
    folder->handle = kInvalidHandle;
    folder->remote = false;
}

void FolderClose(FolderHandle* folder) {
    if (folder->handle == kInvalidHandle) return;
    CloseHandle(Handle(folder->handle));
    folder->handle = kInvalidHandle;
}

int FolderOpen(FolderHandle* folder, const char* path) {
    FolderInit(folder);
    if (!path || !*path) return 0;
    HANDLE h = CreateFileW(NarrowToWide(path).c_str(), kFolderAccess | SYNCHRONIZE, kShareAll,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    DWORD attributes = 0;
    if (!IdentityOfHandle(h, nullptr, &attributes) || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(h);
        SetLastError(ERROR_DIRECTORY);
        return 0;
    }
    folder->handle = FromHandle(h);
    folder->remote = OnRemoteVolume(h);
    return 1;
}

ChildResult FolderOpenChild(const FolderHandle* parent, const char* name, bool create, FolderHandle* child,
                            bool* created) {
    FolderInit(child);
    if (created) *created = false;
    HANDLE h;
    ULONG_PTR information = 0;
    NTSTATUS status = OpenBelow(
        Handle(parent->handle), name, kFolderAccess, kShareAll, create ? FILE_OPEN_IF : FILE_OPEN,
        FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT, &h,
        &information);
    if (status < 0) {
        DWORD reason = GetLastError();
        ChildResult result = CHILD_FAILED;
        if (status == STATUS_OBJECT_NAME_NOT_FOUND || status == STATUS_OBJECT_PATH_NOT_FOUND) {
            result = CHILD_MISSING;
        } else if (status == STATUS_NOT_A_DIRECTORY) {
            // A file, or a link to one.
            FileIdentity ignored;
            result = FolderEntryKind(parent, name, &ignored) == ENTRY_LINK ? CHILD_LINK
                                                                            : CHILD_NOT_FOLDER;
        }
        SetLastError(reason);
        return result;
    }
    DWORD attributes = 0;
    uint64_t index;
    if (!IndexOfHandle(h, &index, &attributes) && !IdentityOfHandle(h, nullptr, &attributes)) {
        DWORD reason = GetLastError();
        CloseHandle(h);
        SetLastError(reason);
        return CHILD_FAILED;
    }
    // A folder this call created is a real one: only one that was there may
    // be a link (and the look at the name costs more than the open).
    if (information != FILE_CREATED)
        attributes |= NameAttributes(Handle(parent->handle), name) & FILE_ATTRIBUTE_REPARSE_POINT;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        CloseHandle(h);
        SetLastError(ERROR_CANT_ACCESS_FILE);
        return CHILD_LINK;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        CloseHandle(h);
        SetLastError(ERROR_DIRECTORY);
        return CHILD_NOT_FOLDER;
    }
    if (created) *created = information == FILE_CREATED;
    child->handle = FromHandle(h);
    child->remote = parent->remote;
    return CHILD_OPENED;
}

// Name by name: a reparse point must be seen and refused at every step,
// which a path of several names resolved at once would not do.
ChildResult FolderOpenBelow(const FolderHandle* base, const char* const* names, size_t count,
                            FolderHandle* out) {
    FolderInit(out);
    FolderHandle at = *base;
    for (size_t i = 0; i < count; ++i) {
        FolderHandle next;
        ChildResult result = FolderOpenChild(&at, names[i], false, &next, nullptr);
        if (at.handle != base->handle) {
            DWORD reason = GetLastError();
            FolderClose(&at);
            SetLastError(reason);
        }
        if (result != CHILD_OPENED) return result;
        at = next;
    }
    if (at.handle == base->handle) {
        HANDLE copy;
        if (!DuplicateHandle(GetCurrentProcess(), Handle(base->handle), GetCurrentProcess(), &copy, 0,
                             FALSE, DUPLICATE_SAME_ACCESS))
            return CHILD_FAILED;
        at.handle = FromHandle(copy);
    }
    *out = at;
    return CHILD_OPENED;
}

// The handle opened with FILE_OPEN_REPARSE_POINT is the reparse point itself
// where one stands at the name, whose identity is its own: a folder that
// opens with the identity the checked folder had is that folder.
ChildResult FolderOpenBelowKnown(const FolderHandle* base, const char* const* names,
                                 const FileIdentity* ids, size_t count, FolderHandle* out) {
    FolderInit(out);
    FolderHandle at = *base;
    for (size_t i = 0; i < count; ++i) {
        FolderHandle next;
        FolderInit(&next);
        HANDLE h;
        ChildResult result = CHILD_FAILED;
        if (OpenBelow(Handle(at.handle), names[i], kFolderAccess, kShareAll, FILE_OPEN,
                      FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT,
                      &h, nullptr) >= 0) {
            uint64_t index = 0;
            DWORD attributes = 0;
            if (IndexOfHandle(h, &index, &attributes) && index == ids[i].index &&
                (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                next.handle = FromHandle(h);
                next.remote = at.remote;
                result = CHILD_OPENED;
            } else {
                CloseHandle(h);
            }
        }
        // Not the folder it was: the full look tells what stands there now.
        if (result != CHILD_OPENED) result = FolderOpenChild(&at, names[i], false, &next, nullptr);
        if (at.handle != base->handle) {
            DWORD reason = GetLastError();
            FolderClose(&at);
            SetLastError(reason);
        }
        if (result != CHILD_OPENED) return result;
        at = next;
    }
    if (at.handle == base->handle) {
        HANDLE copy;
        if (!DuplicateHandle(GetCurrentProcess(), Handle(base->handle), GetCurrentProcess(), &copy,
                             0, FALSE, DUPLICATE_SAME_ACCESS))
            return CHILD_FAILED;
        at.handle = FromHandle(copy);
    }
    *out = at;
    return CHILD_OPENED;
}

// Windows allows millions of handles a process.
size_t HandleLimit() { return (size_t)1 << 20; }

bool FileLastFailureIsHandleLimit() {
    DWORD e = GetLastError();
    return e == ERROR_TOO_MANY_OPEN_FILES || e == ERROR_NO_SYSTEM_RESOURCES;
}

size_t FolderPathLength(const FolderHandle* folder) {
    std::wstring path(32768, L'\0');
    DWORD length = GetFinalPathNameByHandleW(Handle(folder->handle), &path[0], 32768,
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0 || length >= 32768) return 0;
    path.resize(length);
    // "\\?\C:\..." or "\\?\UNC\server\share\...", as paths are written.
    if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0)
        path = L"\\" + path.substr(7);
    else if (path.compare(0, 4, L"\\\\?\\") == 0)
        path = path.substr(4);
    return WideToNarrow(path.data(), path.size()).size();
}

int FolderIdentity(const FolderHandle* folder, FileIdentity* id) {
    if (folder->handle == kInvalidHandle) return 0;
    return IdentityOfHandle(Handle(folder->handle), id, nullptr);
}

int FolderIdentityBelow(const FolderHandle* folder, const FileIdentity* parent, FileIdentity* id) {
    if (folder->handle == kInvalidHandle) return 0;
    uint64_t index;
    DWORD attributes;
    if (!IndexOfHandle(Handle(folder->handle), &index, &attributes))
        return FolderIdentity(folder, id);
    id->volume = parent->volume;
    id->index = index;
    return 1;
}

EntryKind FolderEntryKind(const FolderHandle* folder, const char* name, FileIdentity* id) {
    HANDLE h;
    // Attributes only: never refused for how others share the file.
    if (OpenBelow(Handle(folder->handle), name, FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN,
                  FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT, &h, nullptr) < 0)
        return ENTRY_NONE;
    DWORD attributes = 0;
    EntryKind kind = ENTRY_NONE;
    if (IdentityOfHandle(h, id, &attributes)) {
        attributes |= NameAttributes(Handle(folder->handle), name) & FILE_ATTRIBUTE_REPARSE_POINT;
        kind = KindOf(h, attributes);
    }
    CloseHandle(h);
    return kind;
}

int FolderCreateFile(const FolderHandle* folder, const char* name, FileWriter* out) {
    FileWriterInit(out);
    HANDLE h;
    // Not shared: nobody else opens it while it is written, and
    // FolderDeleteIfUnused cannot take it. FILE_CREATE never follows or
    // replaces what stands at the name.
    if (OpenBelow(Handle(folder->handle), name, GENERIC_WRITE | DELETE, 0, FILE_CREATE,
                  FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, &h, nullptr) < 0)
        return 0;
    out->handle = FromHandle(h);
    return 1;
}

int FolderCreateInPlace(const FolderHandle* folder, const char* name, FileWriter* out) {
    // Under its own name at once: FILE_CREATE never follows or replaces what
    // stands there, and the handle's DELETE lets FolderDiscard take it away.
    return FolderCreateFile(folder, name, out);
}

int FolderPlaceNew(const FolderHandle* folder, FileWriter* out, const char* name) {
    (void)name;
    if (!FlushIfRemote(folder, Handle(out->handle))) return 0;
    return FileWriterClose(out);
}

int FolderNameTemp(const FolderHandle*, FileWriter*, const char*) {
    // Files of FolderCreateInPlace have their name from the start.
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
}

int FolderPublish(const FolderHandle* folder, FileWriter* out, const char* tempName, const char* name,
                  bool replace) {
    (void)tempName;
    HANDLE h = Handle(out->handle);
    if (!FlushIfRemote(folder, h)) return 0;
    std::wstring wide = NarrowToWide(name);
    if (!SingleName(wide)) {
        SetLastError(ERROR_INVALID_NAME);
        return 0;
    }
    size_t bytes = wide.size() * sizeof(wchar_t);
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + bytes);
    FILE_RENAME_INFO* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = replace ? TRUE : FALSE;
    rename->RootDirectory = Handle(folder->handle);
    rename->FileNameLength = (DWORD)bytes;
    memcpy(rename->FileName, wide.data(), bytes);
    // The native call: it takes the root directory on every system the
    // program runs on (Wine's SetFileInformationByHandle does not).
    typedef NTSTATUS(NTAPI * SetInformation)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, ULONG);
    static const SetInformation set = reinterpret_cast<SetInformation>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtSetInformationFile")));
    constexpr ULONG kFileRenameInformation = 10;
    IO_STATUS_BLOCK io = {};
    NTSTATUS status =
        set ? set(h, &io, rename, (ULONG)buffer.size(), kFileRenameInformation) : (NTSTATUS)0xC0000002L;
    if (status < 0) {
        SetLastError(RtlNtStatusToDosError(status));
        return 0;
    }
    return FileWriterClose(out);
}

void FolderDiscard(const FolderHandle* folder, FileWriter* out, const char* tempName) {
    (void)folder, (void)tempName;
    if (out->handle == kInvalidHandle) return;
    DWORD reason = GetLastError();
    MarkForDeletion(Handle(out->handle));
    FileWriterClose(out);
    SetLastError(reason);
}

int FolderListNames(const FolderHandle* folder, std::vector<std::string>* names) {
    names->clear();
    // FILE_ID_BOTH_DIR_INFO records, read through the folder's own handle.
    std::vector<unsigned char> buffer(64 * 1024);
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    for (;;) {
        if (!GetFileInformationByHandleEx(Handle(folder->handle), kind, buffer.data(),
                                          (DWORD)buffer.size()))
            return GetLastError() == ERROR_NO_MORE_FILES;
        kind = FileIdBothDirectoryInfo;
        size_t at = 0;
        for (;;) {
            const FILE_ID_BOTH_DIR_INFO* info =
                reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + at);
            size_t length = info->FileNameLength / sizeof(wchar_t);
            std::wstring name(info->FileName, length);
            if (name != L"." && name != L"..") names->push_back(WideToNarrow(name.data(), length));
            if (info->NextEntryOffset == 0) break;
            at += info->NextEntryOffset;
        }
    }
}

int FolderDeleteIfUnused(const FolderHandle* folder, const char* name) {
    HANDLE h;
    // A file being written is open without sharing: this open fails for it.
    if (OpenBelow(Handle(folder->handle), name, DELETE | FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_OPEN,
                  FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT, &h, nullptr) < 0)
        return 0;
    DWORD attributes = 0;
    int deleted = 0;
    if (IdentityOfHandle(h, nullptr, &attributes)) {
        attributes |= NameAttributes(Handle(folder->handle), name) & FILE_ATTRIBUTE_REPARSE_POINT;
        if (KindOf(h, attributes) == ENTRY_FILE) deleted = MarkForDeletion(h);
    }
    CloseHandle(h);
    return deleted;
}

FileFailure FileLastFailure() {
    switch (GetLastError()) {
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_BUFFER_OVERFLOW:
            return FILE_FAILURE_NAME_TOO_LONG;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
            return FILE_FAILURE_BAD_NAME;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return FILE_FAILURE_EXISTS;
        case ERROR_NOT_SAME_DEVICE:
            return FILE_FAILURE_OTHER_DEVICE;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return FILE_FAILURE_MISSING;
        default:
            return FILE_FAILURE_OTHER;
    }
}
