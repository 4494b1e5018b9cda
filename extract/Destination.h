// SPDX-License-Identifier: GPL-2.0-or-later
// The destination of one extract command as a tree of open folders: its path
// is resolved once, when it is opened; every marked folder below it is then
// created and opened by one name relative to its parent's handle, checked
// once (a real folder, not a link), and remembered with its state, so that
// a file's write needs no look at the folders of its path again. Also the
// rules that depend on the tree: the name a file is written under, the key
// that tells which files land on one file, the names of temporary files and
// the removal of those a killed run left behind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "archive/ArchiveNode.h"
#include "extract/ExtractReport.h"
#include "platform/File.h"
#include "platform/Folder.h"

// No folder deeper than this below the destination is created: a tree that
// deep is no game's, and keeps the cost of a crafted chain bounded. On
// Windows the platform's path limit (kMaxPath) comes first.
constexpr uint32_t kMaxFolderDepth = 4096;

// What became of a marked folder in the walk.
enum FolderStateKind : uint8_t {
    FOLDER_UNKNOWN = 0,  // not reached (not marked, or below a folder that failed)
    FOLDER_READY,        // exists as a real folder below the destination
    FOLDER_FAILED,       // failed itself; reported once
};

struct FolderState {
    FolderStateKind kind;
    uint32_t depth;       // folders between the destination and this one, itself included
    size_t pathLength;    // of its path under the destination, the destination included
    FileIdentity id;      // of the opened folder, for grouping files by what the system resolves
};

struct Destination {
    FolderHandle root;                        // the destination, opened once
    std::string path;                   // as given, for reports
    size_t pathLength;                  // without trailing separators
    const ArchiveNode* nodes;           // the listing's node array (not owned)
    uint32_t nodeCount;
    std::vector<FolderState> folders;   // by node index
    // Per marked file (by node index): why it cannot be written whatever the
    // disk holds, EXTRACT_OK when it may be attempted. Settled on the calling
    // thread before any worker starts.
    std::vector<uint8_t> verdicts;
    // Per marked file (by node index): 1 when another marked file has its
    // key (DestinationKeys).
    std::vector<uint8_t> shared;
    FileIdentity archive;               // of the archive being read
    bool archiveKnown;
    // A single-entry ".smp" file extracted into its own folder writes its
    // one file under its own stem; none otherwise.
    const ArchiveNode* renamed;
    std::string renamedName;
    uint32_t removedLeftovers;          // temporary files of killed runs removed
    // "<folder identity>/<extension start>" of the folders where the archive
    // holds a name in the form of a generated short name.
    std::unordered_set<std::string> tildeExtensions;
};

// Opens (creating it when missing) the destination, learns the archive's
// identity and settles the name of a ".smp" file's entry. 0 when the
// destination cannot be opened: the failure is in the report, with the
// destination's path.
int DestinationOpen(Destination* dest, const char* destination, const ArchiveListing* listing,
                    const char* archivePath, const FileReader* archive, ExtractReport* report);
void DestinationClose(Destination* dest);

// Creates and opens every marked folder, a folder before its subfolders. A
// folder that cannot be created (unsafe name, too deep or too long, a link or
// a file in the way) is reported once, gets NODE_MARK_FAILED, and its subtree
// is left out. Folders that were there already are cleared of temporary
// files a killed run left. Then settles each marked file's verdict (`files`
// as CollectMarkedFiles gives them). 1 when every marked folder exists.
int DestinationCreateFolders(Destination* dest, ArchiveNode* root, const OffsetPair* files,
                             uint32_t count, ExtractReport* report);

// The name `node` is written under in its folder.
const char* DestinationTargetName(const Destination* dest, const ArchiveNode* node);
// The key under which files land on one file: the identity of the folder the
// system opened, and the name with every difference folded that the file
// system may ignore. Files of one key go to one worker in offset order.
std::string DestinationTargetKey(const Destination* dest, const ArchiveNode* node);
// The keys of `count` marked files into `keys`; notes the files whose key
// another one shares.
void DestinationKeys(Destination* dest, const ArchiveNode* const* nodes, uint32_t count,
                     std::vector<std::string>* keys);
// 1 when another marked file lands on the same key as `node`.
bool DestinationShared(const Destination* dest, const ArchiveNode* node);
// The settled verdict of a marked file.
ExtractError DestinationVerdict(const Destination* dest, const ArchiveNode* node);

// Open folders one worker keeps: files come in the order of their data,
// which in an archive follows its folders closely.
constexpr size_t kCachedFolders = 16;

// One worker's open folders: a folder is opened once from its nearest open
// ancestor and kept while it is in use, so a file costs no look at the
// folders of its path. Not shared between threads.
class FolderCache {
public:
    // Keeps up to `capacity` folders open.
    explicit FolderCache(const Destination* dest, size_t capacity = kCachedFolders)
        : dest_(dest) {
        slots_.reserve(capacity ? capacity : 1);
    }
    ~FolderCache();
    FolderCache(const FolderCache&) = delete;
    FolderCache& operator=(const FolderCache&) = delete;

    // The open folder of `folder` (a folder node, the root for the
    // destination), valid until the next call. With `create` missing folders
    // are made. None with the reason in `error` and `systemError`.
    const FolderHandle* Open(const ArchiveNode* folder, bool create, bool* created);

    ExtractError error = EXTRACT_OK;
    int systemError = 0;

private:
    struct Slot {
        const ArchiveNode* node;
        FolderHandle folder;
        uint64_t used;
    };
    const FolderHandle* Find(const ArchiveNode* node);
    const FolderHandle* Keep(const ArchiveNode* node, FolderHandle folder);

    const Destination* dest_;
    std::vector<Slot> slots_;
    std::vector<const ArchiveNode*> chain_;
    uint64_t clock_ = 0;
};
