// SPDX-License-Identifier: GPL-2.0-or-later
// Without a shell to ask, a type name is made from the extension the way a
// file manager would label it ("BIK File"), and there are no icons.
#include "platform/Shell.h"

#include <cctype>

void ShellFileType(const char* probePath, const std::string& extension, std::string* typeName,
                   ShellIcon* icon) {
    *icon = nullptr;
    *typeName = GenericFileTypeName(extension);
}

void ShellFolderType(const char* folderPath, std::string* typeName) { *typeName = "File folder"; }

bool ShellUsesProbeFiles() { return false; }

void ShellDestroyIcon(ShellIcon icon) {}
