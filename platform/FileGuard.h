// What extraction needs to keep a hostile destination from turning its
// writes elsewhere: the identity of a file (to never write over the archive
// being read), links on the way to a path, the names in a folder, removal of
// a dead run's temporary file and why the last file call failed. One
// implementation per platform: FileGuard_posix.cpp and FileGuard_win.cpp.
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

// The identity of what `path` names, not following a link in its last
// component (a link is replaced, not written through). 0 when nothing exists
// there or it cannot be examined.
int FileIdentityOfPath(const char* path, FileIdentity* id);
// The identity of an open file. 0 when it cannot be learned.
int FileIdentityOfReader(const FileReader* reader, FileIdentity* id);
bool FileIdentityEqual(const FileIdentity& a, const FileIdentity& b);

// 1 when a component of `path` that begins at or after `start` is a symbolic
// link, a junction or another reparse point. Components are examined as far
// as they exist, without following links; the last one only with
// `includeLast`. The part in front of `start` (a folder the user chose) may
// be anything. 0 also when a component cannot be examined: what does not
// exist cannot lead anywhere, and other failures show up when the path is
// used.
int PathHasLinkBelow(const char* path, size_t start, bool includeLast);

// The names in a folder, "." and ".." left out. 0 when it cannot be read.
int DirectoryListNames(const char* path, std::vector<std::string>* names);

// Deletes an ordinary file unless some program still has it open for
// writing: a temporary file of a live extraction is kept, one left by a run
// that was killed goes. Links, folders and anything else are never deleted.
// 1 when the file was deleted.
int FileDeleteIfUnused(const char* path);

// Why the last file call of this thread failed, as far as extraction tells
// the reasons apart. Read it right after the failed call.
enum FileFailure {
    FILE_FAILURE_OTHER = 0,
    FILE_FAILURE_NAME_TOO_LONG,  // a name or the whole path exceeds the file system's limit
    FILE_FAILURE_BAD_NAME,       // the file system does not accept the name
};
FileFailure FileLastFailure();
