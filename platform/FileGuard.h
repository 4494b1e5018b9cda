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
#include "platform/Folder.h"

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

