// SPDX-License-Identifier: GPL-2.0-or-later
#include "extract/OutputGuard.h"

#include <cstring>
#include <string>
#include <vector>

#include "extract/SafeName.h"
#include "platform/Path.h"

namespace {

// One to eight lower-case hexadecimal digits from `*p`, then `end`.
bool HexRun(const char** p, char end) {
    size_t digits = 0;
    // Only '0'-'9' and 'a'-'f' extend the run, so an upper-case digit ends it. "1a-" gives 2
    // digits and leaves the pointer past the '-'.
    for (; (**p >= '0' && **p <= '9') || (**p >= 'a' && **p <= 'f'); ++*p) ++digits;
    if (digits < 1 || digits > 8 || **p != end) return false;
    // With a '\0' end the pointer stays on the terminator.
    if (end) ++*p;
    return true;
}

}  // namespace

bool IsLeftoverTempName(const char* name) {
    // Excludes the terminator. Unlike IsTempName, the comparison that follows respects case.
    size_t prefix = sizeof kTempPrefix - 1;
    if (strncmp(name, kTempPrefix, prefix) != 0) return false;
    const char* p = name + prefix;
    // ".v4tmp-1f-0-abc" passes. ".v4tmp-1f-0-abc.x" fails, because the last run must end the name.
    return HexRun(&p, '-') && HexRun(&p, '-') && HexRun(&p, '\0');
}

uint32_t RemoveLeftoverTemps(const FolderHandle* folder) {
    std::vector<std::string> names;
    // If the folder cannot be listed, nothing is removed and 0 is returned.
    if (!FolderListNames(folder, &names)) return 0;
    uint32_t removed = 0;
    for (const std::string& name : names)
        if (IsLeftoverTempName(name.c_str()) && FolderDeleteIfUnused(folder, name.c_str()))
            ++removed;
    return removed;
}

uint32_t ReportUnreachableFiles(const ArchiveListing* listing, ExtractReport* report) {
    // A listing with no more than the root holds no file that could be unreachable.
    if (!listing->nodes || listing->nodeCount < 2) return 0;
    // Walks the tree from the top through the child lists; a node met twice
    // (a damaged list) ends that list.
    std::vector<char> reached(listing->nodeCount, 0);
    // Depth-first from node 0, the root, with an explicit stack.
    std::vector<const ArchiveNode*> folders{&listing->nodes[0]};
    reached[0] = 1;
    auto reach = [&](const ArchiveNode* node) {
        // The node's index in the array. An index that is out of range or already reached returns
        // false and ends that sibling list.
        size_t index = (size_t)(node - listing->nodes);
        if (index >= listing->nodeCount || reached[index]) return false;
        reached[index] = 1;
        return true;
    };
    while (!folders.empty()) {
        const ArchiveNode* folder = folders.back();
        folders.pop_back();
        for (const ArchiveNode* n = folder->firstFolder; n && reach(n); n = n->nextSibling)
            folders.push_back(n);
        // The loop has no body. It only marks the files it reaches.
        for (const ArchiveNode* n = folder->firstFile; n && reach(n); n = n->nextSibling) {
        }
    }
    uint32_t unreachable = 0;
    // Starts at 1 to skip the root, and only files are counted.
    for (uint32_t i = 1; i < listing->nodeCount; ++i) {
        const ArchiveNode* node = &listing->nodes[i];
        if (reached[i] || (node->flags & NODE_FOLDER)) continue;
        ++unreachable;
        // With no report, the files are counted only.
        if (!report) continue;
        ++report->marked;
        ++report->failed;
        report->failures.push_back(
            ExtractFailure{NodeArchivePath(node), EXTRACT_UNREACHABLE, false});
    }
    return unreachable;
}
