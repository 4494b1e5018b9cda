// SPDX-License-Identifier: GPL-2.0-or-later
// The shell's description of a kind of file: a type name and a small icon.
// On Windows these come from SHGetFileInfoA on a probe file; on POSIX the type
// name is made from the extension and there is no icon.
#pragma once

#include <string>

// Opaque small-icon handle (HICON on Windows); null when there is none.
typedef void* ShellIcon;

// Type name and icon for files of `extension` (dot included, "" for none).
// `probePath` names an empty probe file for that extension, created by the
// caller where the platform needs one.
void ShellFileType(const char* probePath, const std::string& extension, std::string* typeName,
                   ShellIcon* icon);
// Type name of a folder, asked of `folderPath` itself.
void ShellFolderType(const char* folderPath, std::string* typeName);
// Whether this platform asks the shell about probe files on disk.
bool ShellUsesProbeFiles();
void ShellDestroyIcon(ShellIcon icon);
// The label a file manager gives a kind of file it knows nothing about: the
// extension in capitals and " File" ("BIK File"), "File" without one.
std::string GenericFileTypeName(const std::string& extension);

