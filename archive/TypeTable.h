// Type name, small icon and image index per file extension, one entry for
// folders; and the rule that decides from a name alone that data is stored.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Shell.h"

struct TypeEntry {
    TypeEntry* next;
    const char* extension; // with its dot, "" for names without one; none for the folder entry
    const char* typeName;
    ShellIcon icon;        // owned until handed to the folder view; none for the folder
                           // entry, whose icon is the browser's own
    int32_t imageIndex;    // -1 until the folder view has the icon
};

struct TypeTable {
    TypeEntry* head;        // newest first; the folder entry is always last
    TypeEntry* folderEntry;
    std::string probePath;  // cache folder + "~temp" + extension being asked about
    size_t probeExt;        // where extensions are written in probePath
};

// Returns the table, or none when it cannot be created.
TypeTable* TypeTableInit();
TypeEntry* TypeTableLookup(TypeTable* table, const char* name);
void TypeTableFree(TypeTable* table);

// The extension of a name: from its last dot, dot included; "" when none.
const char* NameExtensionPtr(const char* name);
// True when the name's extension begins with ".bik" or ".mp3" (any case).
bool IsStoredExtension(const char* name);
