#include "extract/OutputGuard.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "extract/Marks.h"
#include "extract/SafeName.h"
#include "platform/FileGuard.h"
#include "platform/Path.h"

namespace {

constexpr char kTempMarker[] = ".v4tmp-";

// The folder of a node under the destination, or "" when its path is not
// one the engine would use (unreadable or unsafe names, too long).
std::string FolderPath(const char* destination, size_t destinationLength,
                       const ArchiveNode* folder) {
    for (const ArchiveNode* n = folder; n && n->parent; n = n->parent)
        if ((n->flags & (NODE_BAD_NAME | NODE_MARK_FAILED)) || !IsSafePathComponent(n->name))
            return std::string();
    char built[kMaxPath];
    char* start = NodeBuildPath(built, built + kMaxPath, folder, kPathSep);
    if (!start) return std::string();
    std::string path(destination, destinationLength);
    path += start;
    if (path.empty()) path = kPathSep;  // the root folder of destination "/"
    if (path.size() >= kMaxPath) return std::string();
    return path;
}

}  // namespace

ExtractError GuardFolderTarget(const char* path, size_t destinationLength) {
    return PathHasLinkBelow(path, destinationLength, true) ? EXTRACT_LINK_IN_WAY : EXTRACT_OK;
}

ExtractError GuardFileTarget(const char* path, size_t destinationLength,
                             const FileReader* archive) {
    if (PathHasLinkBelow(path, destinationLength, false)) return EXTRACT_LINK_IN_WAY;
    FileIdentity target, source;
    if (FileIdentityOfPath(path, &target) && FileIdentityOfReader(archive, &source) &&
        FileIdentityEqual(target, source))
        return EXTRACT_IS_ARCHIVE;
    return EXTRACT_OK;
}

ExtractError ReplaceFailureReason(const char* target) {
    FileFailure failure = FileLastFailure();
    if (DirectoryExists(target)) return EXTRACT_FOLDER_IN_WAY;
    if (failure == FILE_FAILURE_NAME_TOO_LONG) return EXTRACT_NAME_TOO_LONG;
    if (failure == FILE_FAILURE_BAD_NAME) return EXTRACT_UNSAFE_NAME;
    // Only an existing file can have refused to be replaced.
    FileIdentity existing;
    if (!FileIdentityOfPath(target, &existing)) return EXTRACT_CREATE_FAILED;
    return EXTRACT_REPLACE_FAILED;
}

ExtractError FolderFailureReason() {
    switch (FileLastFailure()) {
        case FILE_FAILURE_NAME_TOO_LONG:
            return EXTRACT_NAME_TOO_LONG;
        case FILE_FAILURE_BAD_NAME:
            return EXTRACT_UNSAFE_NAME;
        default:
            return EXTRACT_CREATE_FAILED;
    }
}

bool IsLeftoverTempName(const char* candidate, const char* target) {
    if (candidate[0] != '.' || !*target) return false;
    size_t targetLength = strlen(target);
    if (strncmp(candidate + 1, target, targetLength) != 0) return false;
    const char* rest = candidate + 1 + targetLength;
    size_t markerLength = sizeof(kTempMarker) - 1;
    if (strncmp(rest, kTempMarker, markerLength) != 0) return false;
    const char* digits = rest + markerLength;
    if (!*digits) return false;
    for (const char* p = digits; *p; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

uint32_t RemoveLeftoverTemps(const char* destination, size_t destinationLength,
                             const OffsetPair* files, uint32_t count) {
    // The targets' names by folder, so that each folder is read once.
    std::unordered_map<const ArchiveNode*, std::unordered_set<std::string>> byFolder;
    for (uint32_t k = 0; k < count; ++k) {
        const ArchiveNode* node = (const ArchiveNode*)files[k].value;
        if (!node->parent || (node->flags & NODE_BAD_NAME) || !IsSafePathComponent(node->name))
            continue;
        byFolder[node->parent].insert(node->name);
    }
    uint32_t removed = 0;
    std::vector<std::string> names;
    for (const auto& [folder, targets] : byFolder) {
        std::string path = FolderPath(destination, destinationLength, folder);
        if (path.empty() || GuardFolderTarget(path.c_str(), destinationLength) != EXTRACT_OK)
            continue;
        if (!DirectoryListNames(path.c_str(), &names)) continue;
        for (const std::string& name : names) {
            // ".<target>.v4tmp-<digits>": the target is what lies between the
            // leading dot and the last marker.
            size_t marker = name.rfind(kTempMarker);
            if (name.size() < 2 || name[0] != '.' || marker == std::string::npos || marker < 2)
                continue;
            std::string target = name.substr(1, marker - 1);
            if (!targets.count(target) || !IsLeftoverTempName(name.c_str(), target.c_str()))
                continue;
            if (FileDeleteIfUnused(PathJoin(path, name).c_str())) ++removed;
        }
    }
    return removed;
}

uint32_t ReportUnreachableFiles(const ArchiveListing* listing, ExtractReport* report) {
    if (!listing->nodes || listing->nodeCount < 2) return 0;
    // Walks the tree from the top through the child lists; a node met twice
    // (a damaged list) ends that list.
    std::vector<char> reached(listing->nodeCount, 0);
    std::vector<const ArchiveNode*> folders{&listing->nodes[0]};
    reached[0] = 1;
    auto reach = [&](const ArchiveNode* node) {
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
        for (const ArchiveNode* n = folder->firstFile; n && reach(n); n = n->nextSibling) {
        }
    }
    uint32_t unreachable = 0;
    for (uint32_t i = 1; i < listing->nodeCount; ++i) {
        const ArchiveNode* node = &listing->nodes[i];
        if (reached[i] || (node->flags & NODE_FOLDER)) continue;
        ++unreachable;
        if (!report) continue;
        ++report->marked;
        ++report->failed;
        report->failures.push_back(
            ExtractFailure{NodeArchivePath(node), EXTRACT_UNREACHABLE, false});
    }
    return unreachable;
}
