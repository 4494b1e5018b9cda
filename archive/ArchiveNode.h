// SPDX-License-Identifier: GPL-2.0-or-later
// The in-memory tree of an opened archive: one ArchiveNode per folder or file,
// all in one array owned by the ArchiveListing, names in a NamePool.
#pragma once

#include <cstdint>
#include <string>

struct TypeEntry;
struct TypeTable;
struct PendingIndex;

enum : uint32_t {
    NODE_FOLDER = 0x1,
    NODE_STORED = 0x2,       // data stored as is; extraction copies it
    NODE_NO_SIZE = 0x4,      // unpacked size not recorded (size is kNoSize)
    NODE_BAD_NAME = 0x8,     // name begins with "*": its name block was unreadable
    NODE_PLACEHOLDER = 0x10, // folder created before its own record was read
    NODE_ROOT = 0x80,
    NODE_MARK_FILE = 0x10000,   // file selected for extraction
    NODE_MARK_FOLDER = 0x20000, // folder to be created by extraction
    NODE_MARK_MASK = 0xFFFF0000u,
};

constexpr uint32_t kNoSize = 0xFFFFFFFFu;

// One folder or file. Folders use firstFolder/firstFile/folderId, files use
// size/packedSize/dataOffset; the other pair stays zero so that a stray read
// never follows a number as a pointer.
struct ArchiveNode {
    uint32_t flags;
    const char* name;         // in the listing's NamePool; the root's is the archive's file name
    ArchiveNode* parent;      // none for the root
    ArchiveNode* nextSibling; // next in the parent's folder list or file list
    ArchiveNode* firstFolder; // folders
    ArchiveNode* firstFile;   // folders
    uint32_t size;            // files: unpacked size, kNoSize when not recorded
    uint32_t packedSize;      // files: bytes stored in the archive
    TypeEntry* type;          // file: entry of its extension; folder: folder entry; root: none
    uint32_t folderId;        // folders: id its contents refer to (root 0)
    uint32_t dataOffset;      // files: offset of the data in the archive
};

// Append-only store of names in 4 KiB blocks; the first 4 bytes of a block
// (pointer-sized here) link to the previous block.
struct NamePool {
    char* block;
    uint32_t used;
};

constexpr uint32_t kNameBlockSize = 4096;

int NamePoolInit(NamePool* pool);
// Returns the stored copy. A name too long for a block gets a block of its own.
const char* NamePoolAdd(NamePool* pool, const char* text);
const char* NamePoolAddN(NamePool* pool, const char* text, uint32_t length);
// Copies `size` bytes (several names, each with its 0) into a block of their
// own and returns the copy, or none when it cannot be allocated.
const char* NamePoolAddBlock(NamePool* pool, const char* data, uint32_t size);
void NamePoolFree(NamePool* pool);

struct ArchiveListing {
    ArchiveNode* nodes;      // node 0 is the root
    uint32_t nodeCount;      // nodes in use
    uint32_t nodeCapacity;   // nodes allocated
    ArchiveNode* current;    // folder shown; also where the builder adds
    ArchiveNode* pending;    // placeholders not yet placed (through nextSibling)
    NamePool* namePool;
    TypeTable* types;
    // The placeholders of `pending` by folder id, with each one's neighbour
    // in front of it, so that finding and unlinking one does not walk the
    // list (an archive can refer to a hundred thousand folders that never
    // come). Made with the first placeholder; owned.
    PendingIndex* pendingIndex;
};

void ListingInit(ArchiveListing* listing);
void ListingFree(ArchiveListing* listing);
// Creates the pool, type table and a node array for recordCount + 1 nodes plus
// `extra` spare nodes (room for placeholders), then the root named after the
// archive's file name.
int ListingCreateRoot(ArchiveListing* listing, const char* archivePath, uint32_t recordCount,
                      uint32_t extra = 0);
void ListingAttach(ArchiveListing* listing, ArchiveNode* nodes, uint32_t count, NamePool* pool,
                   TypeTable* types);
// The next free node, or none when the array is full.
ArchiveNode* ListingNewNode(ArchiveListing* listing);
ArchiveNode* ListingAddFolder(ArchiveListing* listing, const char* name, uint32_t folderId);
ArchiveNode* ListingAddFile(ArchiveListing* listing, const char* name, uint32_t dataOffset,
                            uint32_t size, uint32_t packedSize, bool stored);
int ListingFindFolder(ArchiveListing* listing, uint32_t folderId);
void ListingFindRecentFolder(ArchiveListing* listing, uint32_t folderId);
void ListingGetPendingFolder(ArchiveListing* listing, uint32_t folderId);
// Placeholders are placed only into folders at most this deep (counting the
// folders above them); deeper ones are treated like a placement into the
// placeholder's own contents and refused.
constexpr uint32_t kMaxPlaceDepth = 1024;
int ListingPlacePendingFolder(ArchiveListing* listing, const char* name, uint32_t folderId);
// Puts the tree in order; 0 when there is no memory for it.
int ListingFinish(ArchiveListing* listing);
int ListingChangeFolder(ArchiveListing* listing, ArchiveNode* target);

// 0 when there is no memory for the walk (the tree is then partly sorted).
int SortFolderTree(ArchiveNode* folder);
void SortChildFolders(ArchiveNode* folder);
// Case-insensitive (ASCII) byte order used for folder names.
int CompareNamesNoCase(const char* a, const char* b);
uint32_t NodeDepth(const ArchiveNode* node);

struct OffsetPair {
    uintptr_t value; // a record index, or a node reference during extraction
    uint32_t offset;
};

// Selection sort with exchange; the order of equal offsets follows from the
// exchanges and is part of the behaviour. 0, with the pairs as they were,
// when there is no memory for the sort's scratch: a slower sort in its place
// would take hours on a large archive, so the caller fails instead.
int SortOffsetPairs(OffsetPair* pairs, uint32_t count);

// A node's path inside the archive, its names from the top down with
// `separator` between them ("" for the root). Built in one pass, so a
// path thousands of folders deep costs its length, not its length squared.
std::string NodePath(const ArchiveNode* node, char separator);
