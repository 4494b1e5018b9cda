// SPDX-License-Identifier: GPL-2.0-or-later
// Folders reached through open handles, for writing under a destination that
// someone else may change while we write: a path is resolved once, when the
// destination is opened; below it every folder and file is reached by a
// single name relative to the open handle of its parent, never through a
// link, so a folder swapped for a link between two steps cannot turn a write
// elsewhere. Also the identity of files, the names in a folder, removal of a
// dead run's temporary file and why the last file call failed. One
// implementation per platform: Folder_posix.cpp (openat and friends) and
// Folder_win.cpp (NT calls relative to a root handle); Folder.cpp the shared
// part.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/File.h"

// The identity of a file on this machine: device and inode on POSIX, volume
// serial number and file index on Windows. Two names of one file (hard
// links, other letter case, short names) give equal identities.
struct FileIdentity {
    uint64_t volume;
    uint64_t index;
};

bool FileIdentityEqual(const FileIdentity& a, const FileIdentity& b);
// The identity of an open file. 0 when it cannot be learned.
int FileIdentityOfReader(const FileReader* reader, FileIdentity* id);
int FileIdentityOfWriter(const FileWriter* writer, FileIdentity* id);

// An open folder; kInvalidHandle when none is open. Several threads may use
// one open folder at once.
struct FolderHandle {
    intptr_t handle;
};

void FolderInit(FolderHandle* folder);
void FolderClose(FolderHandle* folder);
// Opens the folder `path` names, following links on the way: the path is the
// user's choice. 0 when it is not a folder or cannot be opened.
int FolderOpen(FolderHandle* folder, const char* path);
// Opens `path` like FolderOpen after creating it and any missing folders in
// front of it, top down ("mkdir -p"). Separators may repeat or trail; a
// drive ("C:") or share ("\\server\share") in front is passed over as it
// cannot be created. 0 when `path` is not a folder afterwards (a file in the
// way, no rights, an empty path).
int FolderOpenCreating(FolderHandle* folder, const char* path);

// What one name in a folder stands for, looked at without following it.
enum EntryKind {
    ENTRY_NONE = 0,  // nothing of that name
    ENTRY_FILE,      // an ordinary file
    ENTRY_FOLDER,    // a real folder
    ENTRY_LINK,      // a symbolic link, junction or other reparse point
    ENTRY_OTHER,     // a device, pipe, socket
};

// How opening a child folder ended.
enum ChildResult {
    CHILD_OPENED = 0,
    CHILD_MISSING,     // nothing of that name (and it was not to be created)
    CHILD_LINK,        // a link stands at the name: never followed
    CHILD_NOT_FOLDER,  // a file or something else stands at the name
    CHILD_FAILED,      // the system refused (FileLastFailure and LastSystemError say why)
};

// Opens the folder `name` in `parent`, creating it first with `create`. The
// name must be a single component. A link at the name is never followed, and
// the object opened is checked to be a real folder; *created (may be null)
// tells whether this call made it.
ChildResult FolderOpenChild(const FolderHandle* parent, const char* name, bool create, FolderHandle* child,
                            bool* created);
// The length of the full path of an open folder, as the platform's path
// limit counts it (on Windows: of the drive-letter or UNC form, in narrow
// characters). 0 when it cannot be learned.
size_t FolderPathLength(const FolderHandle* folder);
// The identity of an open folder.
int FolderIdentity(const FolderHandle* folder, FileIdentity* id);
// What `name` in `folder` is, and its identity where something is there.
// ENTRY_NONE also when it cannot be examined.
EntryKind FolderEntryKind(const FolderHandle* folder, const char* name, FileIdentity* id);

// Creates the file `name` in `folder` only if nothing of that name exists,
// not even a link, dangling or not; not shared, and on POSIX with an
// exclusive advisory lock while open (both tell FolderDeleteIfUnused that it
// is being written).
int FolderCreateFile(const FolderHandle* folder, const char* name, FileWriter* out);
// Puts the file being written through `out`, created in `folder` as
// `tempName`, in place of `name` in the same folder, and closes `out`. With
// `replace` a file of that name is replaced in one step (a link at `name` is
// replaced, not written through); without it nothing that stands at `name`
// is touched and the call fails with FILE_FAILURE_EXISTS. 1 when the file is
// in place. On failure the temporary file stays for a second try or
// FolderDiscard, and the system's reason is readable (FileLastFailure,
// LastSystemError).
int FolderPublish(const FolderHandle* folder, FileWriter* out, const char* tempName, const char* name,
                  bool replace);
// Closes `out` and removes the temporary file it wrote, `tempName` in
// `folder`.
void FolderDiscard(const FolderHandle* folder, FileWriter* out, const char* tempName);

// The names in a folder, "." and ".." left out. 0 when it cannot be read.
int FolderListNames(const FolderHandle* folder, std::vector<std::string>* names);
// Deletes the ordinary file `name` in `folder` unless some program still has
// it open for writing: a temporary file of a live run is kept, one left by a
// run that was killed goes. Links, folders and anything else are never
// deleted. 1 when the file was deleted.
int FolderDeleteIfUnused(const FolderHandle* folder, const char* name);

// Why the last file call of this thread failed, as far as extraction tells
// the reasons apart. Read it right after the failed call.
enum FileFailure {
    FILE_FAILURE_OTHER = 0,
    FILE_FAILURE_NAME_TOO_LONG,  // a name or the whole path exceeds the file system's limit
    FILE_FAILURE_BAD_NAME,       // the file system does not accept the name
    FILE_FAILURE_EXISTS,         // something of that name is there already
    FILE_FAILURE_OTHER_DEVICE,   // the rename would cross to another file system
};
FileFailure FileLastFailure();

// Tests and tools: the identity of what `path` names, not following a link
// in its last component. 0 when nothing exists there.
int FileIdentityOfPath(const char* path, FileIdentity* id);
