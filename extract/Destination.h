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
#include <unordered_map>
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
    // The workers that will write below it (each file sink counts itself
    // when it is made, before any starts): they share the handle limit.
    uint32_t writers = 0;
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
// Small files of one folder go to one worker in runs: a worker then finds
// the folder open for the next file instead of every worker opening every
// folder. A run ends at this many files, or before a file that would take
// it past this many bytes (a large file is a run alone, so large files still
// spread over the workers).
constexpr uint32_t kFilesPerRun = 16;
constexpr uint64_t kBytesPerRun = 1u << 20;
// The keys of `count` marked files (in the order they are handled) into
// `keys`, for the pool: files of one target key get one key, and so do the
// files of one run of a folder. Notes the files whose target key another
// one shares.
void DestinationKeys(Destination* dest, const ArchiveNode* const* nodes, uint32_t count,
                     std::vector<std::string>* keys);
// 1 when another marked file lands on the same key as `node`.
bool DestinationShared(const Destination* dest, const ArchiveNode* node);
// The settled verdict of a marked file.
ExtractError DestinationVerdict(const Destination* dest, const ArchiveNode* node);

// The most open folders one worker keeps, and the fewest.
constexpr size_t kMostCachedFolders = 256;
constexpr size_t kFewestCachedFolders = 2;
// Handles the process keeps for itself (standard streams, the archive's
// first handle, the browser's own), and each worker beside its cache (its
// read handle on the archive, the file it writes, two on a walk).
constexpr size_t kProcessHandles = 64;
constexpr size_t kWorkerHandles = 4;
// How many open folders each of `workers` workers keeps: what the handle
// limit leaves them, shared out.
size_t FolderCacheCapacity(uint32_t workers);

// One worker's open folders: the folders its files are written to, each
// opened once from its nearest open ancestor (in one call where the system
// resolves a path beneath a folder, else name by name, the folders on the way
// closed again) and kept while it is in use, so that a file costs no look at
// the folders of its path, however deep, and folders in between never push
// out the ones files go to. Not shared between threads.
class FolderCache {
public:
    // Keeps up to `capacity` folders open (0: FolderCacheCapacity of the
    // workers counted in the destination).
    explicit FolderCache(const Destination* dest, size_t capacity = 0) : dest_(dest), capacity_(capacity) {}
    ~FolderCache();
    FolderCache(const FolderCache&) = delete;
    FolderCache& operator=(const FolderCache&) = delete;

    // The open folder of `folder` (a folder node, the root for the
    // destination), valid until the next call. With `create` a missing
    // `folder` is made (its parents must exist). None with the reason in
    // `error` and `systemError`.
    const FolderHandle* Open(const ArchiveNode* folder, bool create, bool* created);

    // Closes the least recently used half of the folders (and keeps fewer
    // from then on): the process ran out of handles. Handles Open gave
    // before are no longer valid. False when none was open.
    bool Shed();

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
    ChildResult OpenFrom(const FolderHandle* base, bool create, FolderHandle* out, bool* made);

    const Destination* dest_;
    size_t capacity_;
    std::vector<Slot> slots_;
    std::unordered_map<const ArchiveNode*, size_t> index_;
    std::vector<const ArchiveNode*> chain_;
    std::vector<const char*> names_;
    std::vector<FileIdentity> ids_;
    uint64_t clock_ = 0;
};
