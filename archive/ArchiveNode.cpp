// SPDX-License-Identifier: GPL-2.0-or-later
// The archive tree: name pool, node array, the builder operations the readers
// and the cache use, folder sorting and node paths.
#include "archive/ArchiveNode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "archive/ArchiveFaults.h"
#include "archive/TypeTable.h"
#include "platform/Path.h"

// ---- NamePool -------------------------------------------------------------
// A block is a link to the previous block followed by room for names. The
// link occupies 4 bytes of the 4 KiB in the 32-bit layout; the name room is
// kept at 4,092 bytes on every platform so that block boundaries do not depend
// on the pointer size.

namespace {

constexpr uint32_t kLinkBytes = 4;
constexpr uint32_t kNameRoom = kNameBlockSize - kLinkBytes;

char* NewBlock(char* previous, uint32_t room) {
    char* block = static_cast<char*>(malloc(sizeof(char*) + room));
    if (!block) return nullptr;
    memcpy(block, &previous, sizeof(char*));
    return block;
}

char* BlockLink(const char* block) {
    char* link;
    memcpy(&link, block, sizeof(char*));
    return link;
}

char* BlockNames(char* block) { return block + sizeof(char*); }

}  // namespace

int NamePoolInit(NamePool* pool) {
    pool->block = NewBlock(nullptr, kNameRoom);
    pool->used = kLinkBytes;
    return pool->block != nullptr;
}

const char* NamePoolAddN(NamePool* pool, const char* text, uint32_t length) {
    uint64_t n = static_cast<uint64_t>(length) + 1;
    if (n > kNameRoom) {
        // Too long for any block: it gets one of its own, chained behind the
        // current block so that the current one keeps filling.
        char* own = NewBlock(BlockLink(pool->block), static_cast<uint32_t>(n));
        if (!own) return "*";
        memcpy(pool->block, &own, sizeof(char*));
        char* copy = BlockNames(own);
        memcpy(copy, text, length);
        copy[length] = 0;
        return copy;
    }
    if (pool->used + n > kNameBlockSize) {
        char* block = NewBlock(pool->block, kNameRoom);
        if (!block) return "*";
        pool->block = block;
        pool->used = kLinkBytes;
    }
    char* copy = BlockNames(pool->block) + (pool->used - kLinkBytes);
    memcpy(copy, text, length);
    copy[length] = 0;
    pool->used += static_cast<uint32_t>(n);
    return copy;
}

const char* NamePoolAddBlock(NamePool* pool, const char* data, uint32_t size) {
    char* own = NewBlock(BlockLink(pool->block), size ? size : 1);
    if (!own) return nullptr;
    memcpy(pool->block, &own, sizeof(char*));
    char* copy = BlockNames(own);
    memcpy(copy, data, size);
    return copy;
}

const char* NamePoolAdd(NamePool* pool, const char* text) {
    return NamePoolAddN(pool, text, static_cast<uint32_t>(strlen(text)));
}

void NamePoolFree(NamePool* pool) {
    char* block = pool->block;
    while (block) {
        char* previous = BlockLink(block);
        free(block);
        block = previous;
    }
    pool->block = nullptr;
    pool->used = 0;
}

// ---- ArchiveListing -------------------------------------------------------

struct PendingIndex {
    std::unordered_map<uint32_t, ArchiveNode*> byId;          // ids are unique in the list
    std::unordered_map<ArchiveNode*, ArchiveNode*> previous;  // none for the head
};

void ListingInit(ArchiveListing* listing) { memset(listing, 0, sizeof(*listing)); }

void ListingFree(ArchiveListing* listing) {
    free(listing->nodes);
    delete listing->pendingIndex;
    if (listing->types) TypeTableFree(listing->types);
    if (listing->namePool) {
        NamePoolFree(listing->namePool);
        delete listing->namePool;
    }
    ListingInit(listing);
}

int ListingCreateRoot(ArchiveListing* listing, const char* archivePath, uint32_t recordCount,
                      uint32_t extra) {
    listing->namePool = new (std::nothrow) NamePool;
    if (!listing->namePool || !NamePoolInit(listing->namePool)) {
        delete listing->namePool;
        listing->namePool = nullptr;
        return 0;
    }
    listing->types = TypeTableInit();
    if (!listing->types) return 0;
    uint64_t capacity = static_cast<uint64_t>(recordCount) + 1 + extra;
    if (capacity > 0xFFFFFFFFull || capacity * sizeof(ArchiveNode) > SIZE_MAX / 2) return 0;
    listing->nodes = static_cast<ArchiveNode*>(calloc(static_cast<size_t>(capacity), sizeof(ArchiveNode)));
    if (!listing->nodes) return 0;
    listing->nodeCapacity = static_cast<uint32_t>(capacity);
    listing->nodeCount = 0;
    ArchiveNode* root = ListingNewNode(listing);
    root->flags = NODE_FOLDER | NODE_ROOT;
    root->name = NamePoolAdd(listing->namePool, PathFileName(archivePath).c_str());
    listing->current = root;
    return 1;
}

void ListingAttach(ArchiveListing* listing, ArchiveNode* nodes, uint32_t count, NamePool* pool,
                   TypeTable* types) {
    listing->nodes = nodes;
    listing->nodeCount = count;
    listing->nodeCapacity = count;
    listing->namePool = pool;
    listing->types = types;
    listing->pending = nullptr;
    delete listing->pendingIndex;
    listing->pendingIndex = nullptr;
    listing->current = nodes;
}

ArchiveNode* ListingNewNode(ArchiveListing* listing) {
    if (listing->nodeCount >= listing->nodeCapacity) return nullptr;
    ArchiveNode* node = &listing->nodes[listing->nodeCount++];
    memset(node, 0, sizeof(*node));
    return node;
}

ArchiveNode* ListingAddFolder(ArchiveListing* listing, const char* name, uint32_t folderId) {
    ArchiveNode* node = ListingNewNode(listing);
    if (!node) return nullptr;
    ArchiveNode* current = listing->current;
    node->flags = NODE_FOLDER | (name[0] == '*' ? static_cast<uint32_t>(NODE_BAD_NAME) : 0u);
    node->name = name;
    node->parent = current;
    node->folderId = folderId;
    node->type = listing->types->folderEntry;
    node->nextSibling = current->firstFolder;
    current->firstFolder = node;
    return node;
}

ArchiveNode* ListingAddFile(ArchiveListing* listing, const char* name, uint32_t dataOffset,
                            uint32_t size, uint32_t packedSize, bool stored) {
    ArchiveNode* node = ListingNewNode(listing);
    if (!node) return nullptr;
    ArchiveNode* current = listing->current;
    uint32_t flags = 0;
    if (stored || IsStoredExtension(name)) flags |= NODE_STORED;
    if (size == kNoSize) flags |= NODE_NO_SIZE;
    if (name[0] == '*') flags |= NODE_BAD_NAME;
    node->flags = flags;
    node->name = name;
    node->size = size;
    node->packedSize = packedSize;
    node->dataOffset = dataOffset;
    node->parent = current;
    node->type = TypeTableLookup(listing->types, name);
    node->nextSibling = current->firstFile;
    current->firstFile = node;
    return node;
}

int ListingFindFolder(ArchiveListing* listing, uint32_t folderId) {
    for (uint32_t i = 0; i < listing->nodeCount; ++i) {
        ArchiveNode* node = &listing->nodes[i];
        if ((node->flags & NODE_FOLDER) && node->folderId == folderId) {
            listing->current = node;
            return 1;
        }
    }
    return 0;
}

void ListingFindRecentFolder(ArchiveListing* listing, uint32_t folderId) {
    for (uint32_t i = listing->nodeCount; i > 0; --i) {
        ArchiveNode* node = &listing->nodes[i - 1];
        if ((node->flags & NODE_FOLDER) && node->folderId == folderId) {
            listing->current = node;
            return;
        }
    }
    listing->current = listing->nodes;
}

void ListingGetPendingFolder(ArchiveListing* listing, uint32_t folderId) {
    if (!listing->pendingIndex) listing->pendingIndex = new PendingIndex;
    PendingIndex* index = listing->pendingIndex;
    auto found = index->byId.find(folderId);
    if (found != index->byId.end()) {
        listing->current = found->second;
        return;
    }
    ArchiveNode* node = ListingNewNode(listing);
    if (!node) return;  // the reader reserves room; keep adding to the current folder
    node->flags = NODE_FOLDER | NODE_PLACEHOLDER;
    node->name = "";
    node->parent = listing->current;
    node->folderId = folderId;
    node->type = listing->types->folderEntry;
    node->nextSibling = listing->pending;
    if (listing->pending) index->previous[listing->pending] = node;
    index->previous[node] = nullptr;
    index->byId.emplace(folderId, node);
    listing->pending = node;
    listing->current = node;
}

int ListingPlacePendingFolder(ArchiveListing* listing, const char* name, uint32_t folderId) {
    PendingIndex* index = listing->pendingIndex;
    if (!index) return 0;
    auto found = index->byId.find(folderId);
    if (found == index->byId.end()) return 0;
    ArchiveNode* node = found->second;
    // A folder cannot be placed inside itself or inside its own contents: that
    // would cut the subtree off the root and make a cycle of parents. The walk
    // up is bounded, so that thousands of placements into a folder thousands
    // deep do not cost their product: a folder deeper than kMaxPlaceDepth
    // (far deeper than any path a file system takes) does not receive
    // placeholders, as if it lay inside them.
    uint32_t steps = 0;
    for (ArchiveNode* up = listing->current; up; up = up->parent) {
        if (up == node || ++steps > kMaxPlaceDepth) return 0;
    }
    ArchiveNode* before = index->previous[node];
    ArchiveNode* after = node->nextSibling;
    if (before) {
        before->nextSibling = after;
    } else {
        listing->pending = after;
    }
    if (after) index->previous[after] = before;
    index->previous.erase(node);
    index->byId.erase(found);
    ArchiveNode* current = listing->current;
    node->parent = current;
    node->name = name;
    node->nextSibling = current->firstFolder;
    current->firstFolder = node;
    return 1;
}

int ListingFinish(ArchiveListing* listing) {
    listing->current = listing->nodes;
    return SortFolderTree(listing->nodes);
}

int ListingChangeFolder(ArchiveListing* listing, ArchiveNode* target) {
    if (target) {
        if (!(target->flags & NODE_FOLDER) || target == listing->current) return 0;
        listing->current = target;
        return 1;
    }
    if (!listing->current || !listing->current->parent) return 0;
    listing->current = listing->current->parent;
    return 1;
}

int CompareNamesNoCase(const char* a, const char* b) {
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    for (;; ++x, ++y) {
        unsigned cx = (*x >= 'A' && *x <= 'Z') ? *x + 32 : *x;
        unsigned cy = (*y >= 'A' && *y <= 'Z') ? *y + 32 : *y;
        if (cx != cy) return cx < cy ? -1 : 1;
        if (cx == 0) return 0;
    }
}

namespace {

// The order of the original selection sort, which always took the first of
// the smallest remaining names: a stable sort by name. Done with a merge sort
// over an array of the folders, so that a folder with a hundred thousand
// subfolders (a table of empty records gives that) sorts in n log n.
bool SortChildFoldersWith(ArchiveNode* folder, std::vector<ArchiveNode*>* scratch) {
    ArchiveNode* first = folder->firstFolder;
    if (!first || !first->nextSibling) return true;
    scratch->clear();
    try {
        for (ArchiveNode* n = first; n; n = n->nextSibling) scratch->push_back(n);
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::stable_sort(scratch->begin(), scratch->end(), [](const ArchiveNode* a, const ArchiveNode* b) {
        return CompareNamesNoCase(a->name, b->name) < 0;
    });
    ArchiveNode** link = &folder->firstFolder;
    for (ArchiveNode* n : *scratch) {
        *link = n;
        link = &n->nextSibling;
    }
    *link = nullptr;
    return true;
}

}  // namespace

void SortChildFolders(ArchiveNode* folder) {
    std::vector<ArchiveNode*> scratch;
    SortChildFoldersWith(folder, &scratch);
}

int SortFolderTree(ArchiveNode* folder) {
    // Depth-first with an explicit stack: a hostile archive can nest folders
    // tens of thousands deep, more than the call stack should carry.
    struct Frame {
        ArchiveNode* folder;
        ArchiveNode* child;
    };
    Frame* stack = nullptr;
    size_t depth = 0, capacity = 0;
    auto push = [&](ArchiveNode* f) {
        if (depth == capacity) {
            size_t grown = capacity ? capacity * 2 : 64;
            Frame* bigger = static_cast<Frame*>(realloc(stack, grown * sizeof(Frame)));
            if (!bigger) return false;
            stack = bigger;
            capacity = grown;
        }
        stack[depth++] = Frame{f, f->firstFolder};
        return true;
    };
    if (!push(folder)) return 0;
    std::vector<ArchiveNode*> scratch;
    bool ok = true;
    while (ok && depth > 0) {
        Frame& top = stack[depth - 1];
        if (top.child) {
            ArchiveNode* child = top.child;
            top.child = child->nextSibling;
            ok = push(child);
        } else {
            ok = SortChildFoldersWith(top.folder, &scratch);
            --depth;
        }
    }
    free(stack);
    return ok;
}

uint32_t NodeDepth(const ArchiveNode* node) {
    uint32_t depth = 0;
    for (const ArchiveNode* up = node->parent; up; up = up->parent) ++depth;
    return depth;
}

// The plain selection sort, for short arrays.
static void SortOffsetPairsSimple(OffsetPair* pairs, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t best = i;
        for (uint32_t j = i + 1; j < count; ++j) {
            if (pairs[j].offset < pairs[best].offset) best = j;
        }
        if (best != i) {
            OffsetPair t = pairs[i];
            pairs[i] = pairs[best];
            pairs[best] = t;
        }
    }
}

// Large arrays run the very same exchanges, but find each step's first
// smallest pair with a tournament tree instead of a linear scan, so that tens
// of thousands of entries sort in n log n while equal offsets end up exactly
// where the selection sort puts them.
int SortOffsetPairs(OffsetPair* pairs, uint32_t count) {
    if (count <= 64) {
        SortOffsetPairsSimple(pairs, count);
        return 1;
    }
    uint64_t wide = 1;
    while (wide < count) wide <<= 1;
    // tree[k] holds the position of the winner of its subtree; a finished
    // position carries a key above any offset. Tree positions go up to twice
    // the leaves and must stay 32-bit; the sizes must fit the address space
    // (a 32-bit one runs out first).
    uint64_t treeBytes = sizeof(uint32_t) * 2 * wide, keyBytes = sizeof(uint64_t) * wide;
    bool fits = wide <= (1ull << 31) && treeBytes <= SIZE_MAX / 2 && keyBytes <= SIZE_MAX / 2;
    bool fault = CurrentArchiveFaults().sortScratch || !fits;
    const uint32_t leaves = static_cast<uint32_t>(wide);
    uint32_t* tree = fault ? nullptr : static_cast<uint32_t*>(malloc(static_cast<size_t>(treeBytes)));
    uint64_t* key = fault ? nullptr : static_cast<uint64_t*>(malloc(static_cast<size_t>(keyBytes)));
    if (!tree || !key) {
        free(tree);
        free(key);
        return 0;
    }
    const uint64_t kDone = 1ull << 33;
    for (uint32_t i = 0; i < leaves; ++i) {
        key[i] = i < count ? pairs[i].offset : kDone;
        tree[leaves + i] = i;
    }
    auto winner = [&](uint32_t a, uint32_t b) {
        // Ties go to the earlier position, as the linear scan takes the first.
        return key[b] < key[a] ? b : a;
    };
    for (uint32_t k = leaves - 1; k >= 1; --k) tree[k] = winner(tree[2 * k], tree[2 * k + 1]);
    auto update = [&](uint32_t pos) {
        for (uint32_t k = (leaves + pos) >> 1; k >= 1; k >>= 1) {
            tree[k] = winner(tree[2 * k], tree[2 * k + 1]);
        }
    };
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t best = tree[1];
        if (best != i) {
            OffsetPair t = pairs[i];
            pairs[i] = pairs[best];
            pairs[best] = t;
            key[best] = pairs[best].offset;
            update(best);
        }
        key[i] = kDone;
        update(i);
    }
    free(tree);
    free(key);
    return 1;
}

std::string NodePath(const ArchiveNode* node, char separator) {
    size_t length = 0, depth = 0;
    for (const ArchiveNode* n = node; n && n->parent; n = n->parent) {
        length += (n->name ? strlen(n->name) : 0) + 1;
        ++depth;
    }
    if (depth == 0) return std::string();
    std::string path(length - 1, separator);
    size_t end = path.size();
    for (const ArchiveNode* n = node; n && n->parent; n = n->parent) {
        size_t size = n->name ? strlen(n->name) : 0;
        end -= size;
        if (size) memcpy(&path[end], n->name, size);
        if (end) --end;  // the separator before it stays in place
    }
    return path;
}
