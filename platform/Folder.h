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
    // On a volume that may report a failed write only when the file is
    // flushed or closed (a network share): finished files are flushed
    // before they take their name. Children inherit it.
    bool remote;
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
// Opens the folder `count` names below `base` (names[0] a child of `base`,
// each next one a child of the one before), without creating anything and
// never through a link, like FolderOpenChild name by name; where the system
// resolves such a path in one call it does. On failure the result and the
// reason are those of the first name that failed.
ChildResult FolderOpenBelow(const FolderHandle* base, const char* const* names, size_t count,
                            FolderHandle* out);
// FolderOpenBelow for folders already opened and checked once by
// FolderOpenChild, each known by the identity it had then (`ids`, one per
// name): a folder that opens as the same real folder needs no second look
// for a link (on Windows that look costs more than the open).
ChildResult FolderOpenBelowKnown(const FolderHandle* base, const char* const* names,
                                 const FileIdentity* ids, size_t count, FolderHandle* out);
// How many handles this process may hold open at once, as far as the system
// limits it (a large number where it sets no small limit).
size_t HandleLimit();
// 1 when the last file call failed because the process holds as many
// handles as it may.
bool FileLastFailureIsHandleLimit();

// The length of the full path of an open folder, as the platform's path
// limit counts it (on Windows: of the drive-letter or UNC form, in narrow
// characters). 0 when it cannot be learned.
size_t FolderPathLength(const FolderHandle* folder);
// The identity of an open folder.
int FolderIdentity(const FolderHandle* folder, FileIdentity* id);
// The same for a folder opened by FolderOpenChild below a folder of identity
// `parent`: it is on the same volume (another one is reached only through a
// mount point, which is never opened), which on Windows spares asking the
// volume.
int FolderIdentityBelow(const FolderHandle* folder, const FileIdentity* parent, FileIdentity* id);
// What `name` in `folder` is, and its identity where something is there.
// ENTRY_NONE also when it cannot be examined.
EntryKind FolderEntryKind(const FolderHandle* folder, const char* name, FileIdentity* id);

// Starts a new file for `name` in `folder` that needs no temporary name.
// On Linux the file has no name at all until FolderPlaceNew links it (the
// name is free or not only then); on Windows it is created under `name`
// itself only if nothing stands there (FILE_FAILURE_EXISTS otherwise), not
// shared, and deleted by FolderDiscard. 1 started; 0 failed (FileLastFailure,
// LastSystemError); -1 when the file system cannot: use a temporary file.
int FolderCreateInPlace(const FolderHandle* folder, const char* name, FileWriter* out);
// Gives the complete file of FolderCreateInPlace its name and closes it.
// Never replaces anything: when something took the name meanwhile the call
// fails with FILE_FAILURE_EXISTS and the file stays open and nameless, for
// FolderNameTemp or FolderDiscard. Other failures also leave it open.
int FolderPlaceNew(const FolderHandle* folder, FileWriter* out, const char* name);
// Gives the nameless file of FolderCreateInPlace the temporary name
// `tempName`, locked as FolderCreateFile's files are, for FolderPublish.
// FILE_FAILURE_EXISTS when the name is taken (try another).
int FolderNameTemp(const FolderHandle* folder, FileWriter* out, const char* tempName);

// Creates the file `name` in `folder` only if nothing of that name exists,
// not even a link, dangling or not; not shared, and on POSIX with an
// exclusive advisory lock held until FolderPublish or FolderDiscard (both
// tell FolderDeleteIfUnused that it is being written). A name whose file a
// clean-up took between its creation and the lock fails with
// FILE_FAILURE_EXISTS, as if it had been taken: try another.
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
// Closes `out` and removes the file it wrote: the temporary file `tempName`
// in `folder`, or (`tempName` null or empty) the file of
// FolderCreateInPlace.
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
    FILE_FAILURE_MISSING,        // a folder on the way is not there
};
FileFailure FileLastFailure();

// Tests and tools: the identity of what `path` names, not following a link
// in its last component. 0 when nothing exists there.
int FileIdentityOfPath(const char* path, FileIdentity* id);
