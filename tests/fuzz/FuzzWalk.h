// SPDX-License-Identifier: GPL-2.0-or-later
// Shared by the fuzz targets: visits every node of a listing the way the
// browser and the extraction do, and checks the tree's own invariants.
#pragma once

#include <cstdlib>
#include <cstring>
#include <vector>

#include "archive/ArchiveNode.h"

// Builds "\a\b\c" backwards, ending just before bufferEnd; the root gives "".
// Returns none when the path would start before bufferStart.
inline char* NodeBuildPath(char* bufferStart, char* bufferEnd, const ArchiveNode* node,
                           char separator = '\\') {
    char* p = bufferEnd - 1;
    if (p < bufferStart) return nullptr;
    *p = 0;
    for (const ArchiveNode* n = node; n && n->parent; n = n->parent) {
        size_t length = strlen(n->name);
        if (static_cast<size_t>(p - bufferStart) < length + 1) return nullptr;
        p -= length;
        memcpy(p, n->name, length);
        *--p = separator;
    }
    return p;
}

// Walks from the root through the folder and file lists, building each
// node's path; aborts (a finding) when the tree is not a tree: a node whose
// parent is not the folder it is listed in, or more visits than nodes.
inline void FuzzWalkListing(const ArchiveListing* listing) {
    if (!listing->nodes || listing->nodeCount == 0) return;
    static char path[1 << 16];
    uint32_t visits = 0;
    std::vector<const ArchiveNode*> stack{&listing->nodes[0]};
    while (!stack.empty()) {
        const ArchiveNode* folder = stack.back();
        stack.pop_back();
        for (int list = 0; list < 2; ++list) {
            for (const ArchiveNode* n = list ? folder->firstFile : folder->firstFolder; n;
                 n = n->nextSibling) {
                if (++visits > listing->nodeCount || n->parent != folder) abort();
                if (strlen(n->name) > (1u << 20)) abort();
                NodeBuildPath(path, path + sizeof path, n);
                NodeDepth(n);
                if (n->flags & NODE_FOLDER) stack.push_back(n);
            }
        }
    }
    // Every node, also those outside the tree (placeholders), has a name.
    for (uint32_t i = 0; i < listing->nodeCount; ++i) {
        if (!listing->nodes[i].name) abort();
        (void)strlen(listing->nodes[i].name);
    }
}
