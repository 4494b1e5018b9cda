// SPDX-License-Identifier: GPL-2.0-or-later
// The browser's private temporary files under the cache folder: files opened
// straight from an archive (one folder per archive, laid out as in the
// archive) and files extracted for a drag (a fresh folder per drag). All of
// it is removed when the browser ends, and what a crash or a program that
// still held a file left behind is removed at the next start.
#pragma once

#include <cstdint>
#include <string>

#include "archive/ArchiveNode.h"

// The folder that holds all of them: the cache folder + "Files", without a
// trailing separator; "" when there is no cache folder.
std::string TempFilesRoot();
// The folder for files opened from the archive at archivePath: the archive's
// name (cut short) and a hash of its full path, so that two archives of the
// same name never share one.
std::string ArchiveTempFolder(const char* archivePath);
// Where a node of that archive lands when it is opened.
std::string OpenedFilePath(const char* archivePath, const ArchiveNode* node);
// Creates a new, empty folder for one drag below the root; "" on failure.
std::string NewDragFolder();
// Creates the folder and its missing ancestors; 1 when it exists afterwards.
int CreateFolderPath(const std::string& path);
// Deletes a folder with everything in it. A link (junction or symbolic link)
// inside is removed as a link: what it points to is never touched. 1 when
// the folder is gone afterwards.
int RemoveFolderTree(const std::string& path);
// Removes the root with everything below it.
void RemoveTempFiles();
