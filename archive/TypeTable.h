// SPDX-License-Identifier: GPL-2.0-or-later
// Type name, small icon and image index per file extension, one entry for
// folders; and the rule that decides from a name alone that data is stored.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "platform/Shell.h"

struct TypeEntry {
    TypeEntry* next;
    const char* extension; // with its dot, "" for names without one; none for the folder entry
    const char* typeName;
    ShellIcon icon;        // owned until handed to the folder view; none for the folder
                           // entry, whose icon is the browser's own
    int32_t imageIndex;    // -1 until the folder view has the icon
};

// Extensions the shell is asked about through probe files; past this many
// distinct ones a table makes up the type name itself (see
// GenericFileTypeName) and gives no icon, so an archive with thousands of
// made-up extensions costs neither thousands of files nor shell queries.
constexpr uint32_t kMaxProbedTypes = 256;

struct TypeTable {
    TypeEntry* head;        // newest first; the folder entry is always last
    TypeEntry* folderEntry;
    std::string probePath;  // cache folder + "~temp" + extension being asked about
    size_t probeExt;        // where extensions are written in probePath; 0: no folder for probes
    uint32_t probed;        // extensions asked of the shell so far
    // Entries by extension in ASCII lower case, so that a lookup does not walk
    // the list: the list order is what the folder view uses.
    std::unordered_map<std::string, TypeEntry*> byExtension;
};

// Returns the table, or none when it cannot be created.
TypeTable* TypeTableInit();
TypeEntry* TypeTableLookup(TypeTable* table, const char* name);
void TypeTableFree(TypeTable* table);

// The extension of a name: from its last dot, dot included; "" when none.
const char* NameExtensionPtr(const char* name);
// True when the name's extension begins with ".bik" or ".mp3" (any case).
bool IsStoredExtension(const char* name);
