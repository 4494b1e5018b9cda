// SPDX-License-Identifier: GPL-2.0-or-later
#include "extract/Marks.h"

#include <atomic>
#include <cstdlib>

namespace {

// Walks a sibling chain past folders flagged NODE_BAD_NAME and returns the first usable one, or
// null at the chain's end; a skipped folder's whole subtree stays unmarked.
ArchiveNode* FirstGoodFolder(ArchiveNode* node) {
    while (node && (node->flags & NODE_BAD_NAME)) node = node->nextSibling;
    return node;
}

// Marks the folder and every file in its firstFile chain; the files' own flags are not consulted.
void MarkFolderFiles(ArchiveNode* folder) {
    folder->flags |= NODE_MARK_FOLDER;
    for (ArchiveNode* file = folder->firstFile; file; file = file->nextSibling)
        file->flags |= NODE_MARK_FILE;
}

}  // namespace

// Walks the subtree in pre-order through the parent links instead of
// recursing: an archive decides how deep its folders nest.
void MarkSubtree(ArchiveNode* node) {
    if (!node || (node->flags & NODE_BAD_NAME)) return;
    if (!(node->flags & NODE_FOLDER)) {
        node->flags |= NODE_MARK_FILE;
        return;
    }
    ArchiveNode* folder = node;
    for (;;) {
        MarkFolderFiles(folder);
        ArchiveNode* next = FirstGoodFolder(folder->firstFolder);
        // With no good child, climb: take the next good sibling, else step to the parent and try
        // its siblings; reaching `node` ends the loop, so `node`'s own siblings are never visited.
        while (!next && folder != node) {
            next = FirstGoodFolder(folder->nextSibling);
            if (!next) folder = folder->parent;
        }
        if (!next) return;
        folder = next;
    }
}

void MarkAncestors(ArchiveNode* node) {
    if (!node) return;
    // Only the ancestors gain NODE_MARK_FOLDER, not the node; a bad-named ancestor stays unmarked,
    // but the walk goes on above it.
    for (ArchiveNode* folder = node->parent; folder; folder = folder->parent) {
        if (!(folder->flags & NODE_BAD_NAME)) folder->flags |= NODE_MARK_FOLDER;
    }
}

void MarkNodes(ArchiveListing* listing, ArchiveNode* const* nodes, uint32_t count) {
    // No selected nodes: the folder being shown is marked with its subtree and ancestors.
    if (count == 0) {
        MarkSubtree(listing->current);
        MarkAncestors(listing->current);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        MarkSubtree(nodes[i]);
        MarkAncestors(nodes[i]);
    }
}

namespace {

std::atomic<MarksAllocator> gAllocate{malloc};

}  // namespace

MarksAllocator SetMarksAllocator(MarksAllocator allocate) {
    // A null allocator puts malloc back; the exchange hands the previous allocator to the caller.
    return gAllocate.exchange(allocate ? allocate : malloc);
}

int CollectMarkedFiles(const ArchiveListing* listing, OffsetPair** out, uint32_t* count) {
    *out = nullptr;
    *count = 0;
    uint32_t marked = 0;
    // Node 0 is never collected; this first pass counts the marks, so a single allocation fits
    // them exactly.
    for (uint32_t i = 1; i < listing->nodeCount; ++i)
        if (listing->nodes[i].flags & NODE_MARK_FILE) ++marked;
    if (marked == 0) return 1;
    OffsetPair* pairs = (OffsetPair*)gAllocate.load()(sizeof(OffsetPair) * (size_t)marked);
    // On allocation failure `out` stays null while `count` tells how many pairs were needed.
    if (!pairs) {
        *count = marked;
        return 0;
    }
    uint32_t n = 0;
    for (uint32_t i = 1; i < listing->nodeCount; ++i) {
        ArchiveNode* node = &listing->nodes[i];
        if (!(node->flags & NODE_MARK_FILE)) continue;
        pairs[n].value = (uintptr_t)node;
        pairs[n].offset = node->dataOffset;
        ++n;
    }
    // Unsorted, the files would be written out of the archive's order (and
    // of one path the earlier entry could win): no memory is a failure.
    if (!SortOffsetPairs(pairs, n)) {
        free(pairs);
        return 0;
    }
    *out = pairs;
    *count = n;
    return 1;
}

void FreeMarkedFiles(OffsetPair* pairs) { free(pairs); }

void ClearMarks(ArchiveListing* listing) {
    if (!listing->nodes) return;
    // Only the NODE_MARK_MASK bits are cleared, node 0 included; other flags are kept.
    for (uint32_t i = 0; i < listing->nodeCount; ++i) listing->nodes[i].flags &= ~NODE_MARK_MASK;
}
