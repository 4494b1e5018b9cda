// File types per extension: the shell's name and icon for each kind of file
// met in an archive, asked once per extension through an empty probe file.
#include "archive/TypeTable.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/File.h"
#include "platform/Path.h"

namespace {

bool EqualNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z') x += 32;
        if (y >= 'A' && y <= 'Z') y += 32;
        if (x != y) return false;
        if (x == 0) return true;
    }
}

bool PrefixNoCase(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix) {
        unsigned char x = static_cast<unsigned char>(*text), y = static_cast<unsigned char>(*prefix);
        if (x >= 'A' && x <= 'Z') x += 32;
        if (x != y) return false;
    }
    return true;
}

// One allocation: the entry, then its type name, then its extension.
TypeEntry* NewEntry(const std::string& typeName, const char* extension, ShellIcon icon) {
    size_t nameLength = typeName.size() + 1;
    size_t extLength = extension ? strlen(extension) + 1 : 0;
    char* memory = static_cast<char*>(malloc(sizeof(TypeEntry) + nameLength + extLength));
    if (!memory) return nullptr;
    TypeEntry* entry = reinterpret_cast<TypeEntry*>(memory);
    char* text = memory + sizeof(TypeEntry);
    memcpy(text, typeName.c_str(), nameLength);
    entry->typeName = text;
    if (extension) {
        memcpy(text + nameLength, extension, extLength);
        entry->extension = text + nameLength;
    } else {
        entry->extension = nullptr;
    }
    entry->next = nullptr;
    entry->icon = icon;
    entry->imageIndex = -1;
    return entry;
}

}  // namespace

const char* NameExtensionPtr(const char* name) {
    const char* dot = strrchr(name, '.');
    return dot ? dot : name + strlen(name);
}

bool IsStoredExtension(const char* name) {
    const char* ext = NameExtensionPtr(name);
    return PrefixNoCase(ext, ".bik") || PrefixNoCase(ext, ".mp3");
}

TypeTable* TypeTableInit() {
    TypeTable* table = new (std::nothrow) TypeTable;
    if (!table) return nullptr;
    std::string folder = CacheFolder();
    size_t kept = PathTrimmedLength(folder.data(), folder.size(), NativePathRules());
    folder.resize(kept > 0 ? kept : (folder.empty() ? 0 : 1));
    std::string folderType;
    ShellFolderType(folder.c_str(), &folderType);
    table->folderEntry = NewEntry(folderType, nullptr, nullptr);
    if (!table->folderEntry) {
        delete table;
        return nullptr;
    }
    table->head = table->folderEntry;
    table->probePath = PathJoin(folder, "~temp");
    table->probeExt = table->probePath.size();
    return table;
}

TypeEntry* TypeTableLookup(TypeTable* table, const char* name) {
    const char* ext = NameExtensionPtr(name);
    for (TypeEntry* entry = table->head; entry && entry != table->folderEntry; entry = entry->next) {
        if (EqualNoCase(entry->extension, ext)) return entry;
    }
    std::string typeName;
    ShellIcon icon = nullptr;
    table->probePath.resize(table->probeExt);
    table->probePath += ext;
    if (ShellUsesProbeFiles()) {
        // An existing probe file is left as it is; the shell only needs the name.
        FileWriter probe;
        FileWriterInit(&probe);
        if (FileCreateNew(&probe, table->probePath.c_str())) FileWriterClose(&probe);
    }
    ShellFileType(table->probePath.c_str(), ext, &typeName, &icon);
    TypeEntry* entry = NewEntry(typeName, ext, icon);
    if (!entry) {
        if (icon) ShellDestroyIcon(icon);
        return table->folderEntry;  // out of memory: any entry beats none
    }
    entry->next = table->head;
    table->head = entry;
    return entry;
}

void TypeTableFree(TypeTable* table) {
    TypeEntry* entry = table->head;
    while (entry) {
        TypeEntry* next = entry->next;
        if (entry->icon) ShellDestroyIcon(entry->icon);
        free(entry);
        entry = next;
    }
    delete table;
}
