// SPDX-License-Identifier: GPL-2.0-or-later
#include "extract/Destination.h"

#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "extract/Marks.h"
#include "extract/OutputGuard.h"
#include "extract/SafeName.h"
#include "platform/CodePage.h"
#include "platform/Path.h"
#include "platform/SystemError.h"

namespace {

// Open folders the calling thread's walk keeps: it comes back to a parent
// after each subtree.
constexpr size_t kWalkFolders = 64;

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

size_t IndexOf(const Destination* dest, const ArchiveNode* node) {
    return (size_t)(node - dest->nodes);
}

bool InListing(const Destination* dest, const ArchiveNode* node) {
    return node >= dest->nodes && node < dest->nodes + dest->nodeCount;
}

// Why a folder could not be opened or created, from how the system refused.
ExtractError ChildFailure(ChildResult result, bool creating) {
    switch (result) {
        case CHILD_LINK:
            return EXTRACT_LINK_IN_WAY;
        case CHILD_MISSING:
            return EXTRACT_FOLDER_FAILED;
        case CHILD_NOT_FOLDER:
            return creating ? EXTRACT_CREATE_FAILED : EXTRACT_FOLDER_FAILED;
        default:
            switch (FileLastFailure()) {
                case FILE_FAILURE_NAME_TOO_LONG:
                    return EXTRACT_NAME_TOO_LONG;
                case FILE_FAILURE_BAD_NAME:
                    return EXTRACT_UNSAFE_NAME;
                default:
                    return EXTRACT_CREATE_FAILED;
            }
    }
}

// The name with what a file system may not tell apart folded into one:
// ASCII letters of either case, and every character beyond ASCII into one
// stand-in (Windows folds letters of every script, one UTF-16 unit to one, so
// the count of characters stays). Folding too much only puts files on one
// worker; folding too little would let two race for one file.
std::string FoldName(const char* name) {
    std::string key;
    size_t length = strlen(name);
    unsigned codePage = NarrowCodePage();
    for (size_t i = 0; i < length;) {
        size_t size = NameCharSize(codePage, name, i, length);
        unsigned char c = (unsigned char)name[i];
        key += size == 1 && c < 0x80 ? LowerAscii((char)c) : '\x80';
        i += size;
    }
    return key;
}

bool IsShortNameChar(unsigned char c) {
    return c > 0x20 && c < 0x7F && !strchr("\"*+,/:;<=>?[\\]|", c);
}

// A name in the 8.3 form (1 to 8 characters, a dot and up to 3 more, plain
// ASCII): Windows makes no second name for it.
bool IsShortForm(const char* name) {
    size_t base = 0, ext = 0;
    bool dot = false;
    for (const char* p = name; *p; ++p) {
        unsigned char c = (unsigned char)*p;
        if (c == '.') {
            if (dot) return false;
            dot = true;
            continue;
        }
        if (!IsShortNameChar(c)) return false;
        ++(dot ? ext : base);
    }
    return base >= 1 && base <= 8 && ext <= 3 && !(dot && ext == 0);
}

// The first three characters of the extension, folded: what a generated
// short name keeps of a long one.
std::string ShortExtension(const char* name) {
    const char* dot = strrchr(name, '.');
    std::string ext = dot ? FoldName(dot + 1) : std::string();
    return ext.substr(0, 3);
}

std::string IdentityText(const FileIdentity& id) {
    char text[40];
    snprintf(text, sizeof text, "%llx:%llx", (unsigned long long)id.volume,
             (unsigned long long)id.index);
    return text;
}

}  // namespace

// ------------------------------------------------------------ folder cache

FolderCache::~FolderCache() {
    for (Slot& slot : slots_) FolderClose(&slot.folder);
}

const FolderHandle* FolderCache::Find(const ArchiveNode* node) {
    for (Slot& slot : slots_)
        if (slot.node == node) {
            slot.used = ++clock_;
            return &slot.folder;
        }
    return nullptr;
}

const FolderHandle* FolderCache::Keep(const ArchiveNode* node, FolderHandle folder) {
    if (slots_.size() < slots_.capacity()) {
        slots_.push_back(Slot{node, folder, ++clock_});
        return &slots_.back().folder;
    }
    Slot* oldest = &slots_[0];
    for (Slot& slot : slots_)
        if (slot.used < oldest->used) oldest = &slot;
    FolderClose(&oldest->folder);
    *oldest = Slot{node, folder, ++clock_};
    return &oldest->folder;
}

const FolderHandle* FolderCache::Open(const ArchiveNode* folder, bool create, bool* created) {
    error = EXTRACT_OK;
    systemError = 0;
    if (created) *created = false;
    if (!folder->parent) {
        if (dest_->root.handle == kInvalidHandle) {
            error = EXTRACT_FOLDER_FAILED;
            return nullptr;
        }
        return &dest_->root;
    }
    if (const FolderHandle* open = Find(folder)) return open;
    // Up to the nearest folder that is open, then down by one name at a time.
    chain_.clear();
    const FolderHandle* base = nullptr;
    for (const ArchiveNode* n = folder; !base;) {
        chain_.push_back(n);
        n = n->parent;
        if (!n || chain_.size() > dest_->nodeCount) {
            error = EXTRACT_FOLDER_FAILED;  // parents that go round in a circle
            return nullptr;
        }
        if (!n->parent)
            base = &dest_->root;
        else
            base = Find(n);
    }
    if (base->handle == kInvalidHandle) {
        error = EXTRACT_FOLDER_FAILED;
        return nullptr;
    }
    for (size_t i = chain_.size(); i-- > 0;) {
        FolderHandle child;
        bool made = false;
        ChildResult result = FolderOpenChild(base, chain_[i]->name, create, &child, &made);
        if (result != CHILD_OPENED) {
            // A link is refused by us; anything else by the system, which
            // says why.
            systemError = result == CHILD_LINK ? 0 : LastSystemError();
            error = ChildFailure(result, create);
            return nullptr;
        }
        if (created && i == 0) *created = made;
        base = Keep(chain_[i], child);
    }
    return base;
}

// ------------------------------------------------------------ destination

int DestinationOpen(Destination* dest, const char* destination, const ArchiveListing* listing,
                    const char* archivePath, const FileReader* archive, ExtractReport* report) {
    FolderInit(&dest->root);
    // An empty destination means the current folder; it must never turn the
    // entries' paths into absolute ones.
    dest->path = destination && *destination ? destination : ".";
    dest->pathLength = PathTrimmedLength(dest->path.c_str(), dest->path.size(), NativePathRules());
    dest->nodes = listing->nodes;
    dest->nodeCount = listing->nodeCount;
    dest->folders.assign(listing->nodeCount, FolderState{FOLDER_UNKNOWN, 0, 0, {0, 0}});
    dest->verdicts.assign(listing->nodeCount, EXTRACT_OK);
    dest->shared.assign(listing->nodeCount, 0);
    dest->archiveKnown = archive && FileIdentityOfReader(archive, &dest->archive);
    dest->renamed = nullptr;
    dest->renamedName.clear();
    dest->removedLeftovers = 0;
    dest->tildeExtensions.clear();
    if (!FolderOpenCreating(&dest->root, dest->path.c_str())) {
        int reason = LastSystemError();
        ExtractError error = ChildFailure(CHILD_FAILED, true);
        if (report) report->failures.push_back(ExtractFailure{dest->path, error, true, reason});
        return 0;
    }
    if (listing->nodeCount > 0) {
        FolderState& root = dest->folders[0];
        root.kind = FOLDER_READY;
        // The limit counts the whole path, however the destination was given.
        size_t full = FolderPathLength(&dest->root);
        root.pathLength = full > dest->pathLength ? full : dest->pathLength;
        FolderIdentity(&dest->root, &root.id);
    }
    // A single-entry ".smp" file names its entry in its own last bytes; the
    // name there may be any, so in the folder that holds the file the entry
    // takes the file's own stem: it never lands on a neighbour.
    std::string fileName = archivePath ? PathFileName(archivePath) : std::string();
    std::string extension = NameExtension(fileName);
    bool smp = extension.size() >= 4 && LowerAscii(extension[1]) == 's' &&
               LowerAscii(extension[2]) == 'm' && LowerAscii(extension[3]) == 'p';
    if (smp && listing->nodeCount == 2 && !(listing->nodes[1].flags & NODE_FOLDER) &&
        listing->nodes[1].parent == &listing->nodes[0]) {
        std::string parent = PathParent(archivePath);
        FolderHandle home;
        FileIdentity homeId;
        if (FolderOpen(&home, parent.empty() ? "." : parent.c_str()) &&
            FolderIdentity(&home, &homeId) &&
            FileIdentityEqual(homeId, dest->folders[0].id)) {
            dest->renamed = &listing->nodes[1];
            dest->renamedName = fileName.substr(0, fileName.size() - extension.size()) +
                                NameExtension(listing->nodes[1].name ? listing->nodes[1].name : "");
        }
        FolderClose(&home);
    }
    return 1;
}

void DestinationClose(Destination* dest) { FolderClose(&dest->root); }

namespace {

void FailFolder(ArchiveNode* folder, FolderState* state, ExtractError error, int reason,
                ExtractReport* report) {
    state->kind = FOLDER_FAILED;
    folder->flags |= NODE_MARK_FAILED;
    if (report)
        report->failures.push_back(ExtractFailure{NodeArchivePath(folder), error, true, reason});
}

// Why nothing below `folder` can be written: a name unreadable in the archive
// on the way (NODE_BAD_NAME, above all), or a folder that failed. Settled for
// every folder up the chain at once, so each is looked at once.
ExtractError BlockedBelow(const Destination* dest, const ArchiveNode* folder,
                          std::vector<uint8_t>* memo) {
    // memo: 0 not known, else the ExtractError + 1.
    std::vector<const ArchiveNode*> chain;
    const ArchiveNode* n = folder;
    ExtractError known = EXTRACT_OK;
    for (; n; n = n->parent) {
        if (!InListing(dest, n)) break;
        uint8_t m = (*memo)[IndexOf(dest, n)];
        if (m) {
            known = (ExtractError)(m - 1);
            break;
        }
        // A damaged tree whose parents go round in a circle never reaches
        // the top: nothing below it can be written.
        if (chain.size() > dest->nodeCount) {
            known = EXTRACT_FOLDER_FAILED;
            break;
        }
        chain.push_back(n);
    }
    for (size_t i = chain.size(); i-- > 0;) {
        const ArchiveNode* f = chain[i];
        ExtractError here = known;
        if (f->parent && (f->flags & NODE_BAD_NAME))
            here = EXTRACT_BAD_NAME;
        else if (here == EXTRACT_OK && dest->folders[IndexOf(dest, f)].kind != FOLDER_READY)
            here = EXTRACT_FOLDER_FAILED;
        (*memo)[IndexOf(dest, f)] = (uint8_t)(here + 1);
        known = here;
    }
    return known;
}

}  // namespace

// Pre-order walk through the child lists (the archive decides how deep its
// folders nest, so no recursion); each folder is opened from its parent's
// handle, which the cache keeps while its subtree is walked.
int DestinationCreateFolders(Destination* dest, ArchiveNode* root, const OffsetPair* files,
                             uint32_t count, ExtractReport* report) {
    int ok = dest->root.handle != kInvalidHandle;
    FolderCache cache(dest, kWalkFolders);
    if (ok) {
        dest->removedLeftovers += RemoveLeftoverTemps(&dest->root);
        ArchiveNode* folder = root->firstFolder;
        while (folder && folder != root) {
            bool descend = false;
            if (folder->flags & NODE_MARK_FOLDER) {
                FolderState& state = dest->folders[IndexOf(dest, folder)];
                const FolderState& parent = dest->folders[IndexOf(dest, folder->parent)];
                state.depth = parent.depth + 1;
                state.pathLength = parent.pathLength + 1 + strlen(folder->name ? folder->name : "");
                ExtractError error = EXTRACT_OK;
                int reason = 0;
                if (folder->flags & NODE_BAD_NAME)
                    error = EXTRACT_BAD_NAME;
                else if (!IsSafePathComponent(folder->name))
                    error = EXTRACT_UNSAFE_NAME;
                else if (state.depth > kMaxFolderDepth ||
                         (kPathSep == '\\' && state.pathLength >= kMaxPath))
                    error = EXTRACT_PATH_TOO_LONG;
                bool created = false;
                const FolderHandle* opened = nullptr;
                if (error == EXTRACT_OK) {
                    opened = cache.Open(folder, true, &created);
                    if (!opened) {
                        error = cache.error;
                        reason = cache.systemError;
                    }
                }
                if (error == EXTRACT_OK) {
                    state.kind = FOLDER_READY;
                    FolderIdentity(opened, &state.id);
                    if (!created) dest->removedLeftovers += RemoveLeftoverTemps(opened);
                    if (created && report) ++report->foldersCreated;
                    descend = true;
                } else {
                    FailFolder(folder, &state, error, reason, report);
                    ok = 0;
                }
            }
            ArchiveNode* next = descend ? folder->firstFolder : nullptr;
            while (!next && folder != root) {
                next = folder->nextSibling;
                if (!next) folder = folder->parent;
            }
            if (!next) break;
            folder = next;
        }
    }
    // Every file's fate as far as names and folders decide it.
    std::vector<uint8_t> memo(dest->nodeCount, 0);
    for (uint32_t k = 0; k < count; ++k) {
        const ArchiveNode* node = (const ArchiveNode*)files[k].value;
        if (!InListing(dest, node) || !node->parent) continue;
        ExtractError verdict = EXTRACT_OK;
        ExtractError above = BlockedBelow(dest, node->parent, &memo);
        const char* name = DestinationTargetName(dest, node);
        if ((node->flags & NODE_BAD_NAME) || above == EXTRACT_BAD_NAME)
            verdict = EXTRACT_BAD_NAME;
        else if (above != EXTRACT_OK)
            verdict = above;
        else if (!IsSafePathComponent(name))
            verdict = EXTRACT_UNSAFE_NAME;
        else if (kPathSep == '\\' &&
                 dest->folders[IndexOf(dest, node->parent)].pathLength + 1 + strlen(name) >=
                     kMaxPath)
            verdict = EXTRACT_PATH_TOO_LONG;
        dest->verdicts[IndexOf(dest, node)] = (uint8_t)verdict;
        if (verdict == EXTRACT_OK && strchr(name, '~') && IsShortForm(name))
            dest->tildeExtensions.insert(
                IdentityText(dest->folders[IndexOf(dest, node->parent)].id) + "/" +
                ShortExtension(name));
    }
    return ok;
}

const char* DestinationTargetName(const Destination* dest, const ArchiveNode* node) {
    if (node == dest->renamed) return dest->renamedName.c_str();
    return node->name ? node->name : "";
}

ExtractError DestinationVerdict(const Destination* dest, const ArchiveNode* node) {
    if (!InListing(dest, node)) return EXTRACT_UNSAFE_NAME;
    return (ExtractError)dest->verdicts[IndexOf(dest, node)];
}

std::string DestinationTargetKey(const Destination* dest, const ArchiveNode* node) {
    // A file whose folder is not there fails on its own.
    if (!InListing(dest, node) || !node->parent ||
        dest->folders[IndexOf(dest, node->parent)].kind != FOLDER_READY)
        return "!" + std::to_string((uintptr_t)node);
    std::string folderKey = IdentityText(dest->folders[IndexOf(dest, node->parent)].id) + "/";
    const char* name = DestinationTargetName(dest, node);
    // Windows (and FAT under any system) answers to a generated short name
    // such as LONGNA~1.TXT too: such a name may stand for any long name of
    // the same folder with the same start of extension, so those share a key
    // once the archive holds such a name there.
    std::string ext = ShortExtension(name);
    bool tilde = strchr(name, '~') && IsShortForm(name);
    if (tilde || (!IsShortForm(name) && dest->tildeExtensions.count(folderKey + ext)))
        return folderKey + "~" + ext;
    return folderKey + "=" + FoldName(name);
}

void DestinationKeys(Destination* dest, const ArchiveNode* const* nodes, uint32_t count,
                     std::vector<std::string>* keys) {
    keys->resize(count);
    std::unordered_map<std::string, uint32_t> first;
    first.reserve(count);
    for (uint32_t k = 0; k < count; ++k) {
        (*keys)[k] = DestinationTargetKey(dest, nodes[k]);
        auto inserted = first.emplace((*keys)[k], k);
        if (inserted.second || !InListing(dest, nodes[k])) continue;
        dest->shared[IndexOf(dest, nodes[k])] = 1;
        const ArchiveNode* earlier = nodes[inserted.first->second];
        if (InListing(dest, earlier)) dest->shared[IndexOf(dest, earlier)] = 1;
    }
}

bool DestinationShared(const Destination* dest, const ArchiveNode* node) {
    return InListing(dest, node) && dest->shared[IndexOf(dest, node)];
}
