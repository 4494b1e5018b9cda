// SPDX-License-Identifier: GPL-2.0-or-later
// File types per extension: the shell's name and icon for each kind of file
// met in an archive, asked once per extension through an empty probe file.
#include "archive/TypeTable.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/File.h"
#include "platform/Path.h"

namespace {

std::string LowerAscii(const char* text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return out;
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
    // Probe files, where the platform needs them, go into the cache folder;
    // elsewhere the folder is not asked for at all.
    std::string folder = ShellUsesProbeFiles() ? CacheFolder() : std::string();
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
    table->probed = 0;
    // Without a cache folder there is nowhere to put probe files; the shell
    // is then asked by name alone.
    table->probePath = folder.empty() ? std::string() : PathJoin(folder, "~temp");
    table->probeExt = table->probePath.size();
    return table;
}

TypeEntry* TypeTableLookup(TypeTable* table, const char* name) {
    const char* ext = NameExtensionPtr(name);
    std::string key = LowerAscii(ext);
    auto found = table->byExtension.find(key);
    if (found != table->byExtension.end()) return found->second;
    std::string typeName;
    ShellIcon icon = nullptr;
    if (table->probed >= kMaxProbedTypes) {
        typeName = GenericFileTypeName(ext);
    } else {
        ++table->probed;
        const char* probePath = nullptr;
        bool madeProbe = false;
        if (table->probeExt > 0) {
            table->probePath.resize(table->probeExt);
            table->probePath += ext;
            probePath = table->probePath.c_str();
        }
        if (probePath && ShellUsesProbeFiles()) {
            // An existing probe file is left as it is; the shell only needs
            // the name. One made here is removed again once asked about.
            FileWriter probe;
            FileWriterInit(&probe);
            if (FileCreateNew(&probe, probePath)) {
                FileWriterClose(&probe);
                madeProbe = true;
            }
        }
        ShellFileType(probePath, ext, &typeName, &icon);
        if (madeProbe) FileDelete(probePath);
    }
    TypeEntry* entry = NewEntry(typeName, ext, icon);
    if (!entry) {
        if (icon) ShellDestroyIcon(icon);
        return table->folderEntry;  // out of memory: any entry beats none
    }
    entry->next = table->head;
    table->head = entry;
    table->byExtension.emplace(std::move(key), entry);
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
