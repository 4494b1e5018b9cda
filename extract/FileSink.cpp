// SPDX-License-Identifier: GPL-2.0-or-later
#include "extract/FileSink.h"

#include <cstdio>
#include <cstring>

#include "extract/Marks.h"
#include "extract/OutputGuard.h"
#include "extract/SafeName.h"
#include "platform/SystemError.h"

namespace {

// Temporary names are tried with increasing numbers until one is free.
constexpr uint32_t kTempAttempts = 1000;
// Names this long would push the temporary name past what file systems
// allow for one component; such files get the short temporary name.
constexpr size_t kLongNameForTemp = 200;

bool AnyAncestorHas(const ArchiveNode* node, uint32_t flag) {
    for (const ArchiveNode* n = node->parent; n; n = n->parent)
        if (n->flags & flag) return true;
    return false;
}

// Every component between the root and the node itself must pass the name
// rule before the node's path is used on disk.
bool PathComponentsSafe(const ArchiveNode* node) {
    for (const ArchiveNode* n = node; n && n->parent; n = n->parent)
        if (!IsSafePathComponent(n->name)) return false;
    return true;
}

}  // namespace

// The path inside the archive with letters folded, since Windows (and many
// other file systems) treat names that differ only in case as one. Bytes
// above 0x7F stand for letters of some code page and are all folded into
// one: grouping too much only puts files on one worker, grouping too little
// would let two race for one file.
std::string TargetKey(const ArchiveNode* node) {
    std::string key = NodeArchivePath(node);
    for (char& c : key) {
        unsigned char u = (unsigned char)c;
        if (u >= 'A' && u <= 'Z')
            c = (char)(u - 'A' + 'a');
        else if (u >= 0x80)
            c = (char)0x80;
    }
    return key;
}

FileSink::FileSink(const char* destination, const FileReader* archive, bool skipExisting)
    : archive_(archive), skipExisting_(skipExisting) {
    FileWriterInit(&out_);
    path_[0] = tempPath_[0] = 0;
    // An empty destination means the current folder; it must never turn the
    // entries' paths into absolute ones.
    if (!destination || !*destination) destination = ".";
    // Trailing separators go, so that exactly one stands between the
    // destination and a path; "/" becomes "" and its paths start with "/".
    // A destination ending in a two-byte character whose second byte is
    // 0x5C keeps that byte.
    destination_ = destination;
    destinationLength_ = PathTrimmedLength(destination, strlen(destination), NativePathRules());
}

FileSink::~FileSink() { Abort(); }

// Makes the destination path of a node in path_: the destination, then the
// node's components joined by the platform's separator.
ExtractError FileSink::BuildTargetPath(const ArchiveNode* node) {
    if (destinationLength_ >= kMaxPath) return EXTRACT_PATH_TOO_LONG;
    memcpy(path_, destination_, destinationLength_);
    char* start = path_ + destinationLength_;
    char* built = NodeBuildPath(start, path_ + kMaxPath, node, kPathSep);
    if (!built) return EXTRACT_PATH_TOO_LONG;
    memmove(start, built, strlen(built) + 1);
    return EXTRACT_OK;
}

// Creates a fresh temporary file for path_; its name goes to tempPath_. It
// goes beside the target, so that moving it into place is a rename within
// one folder; when the target's folder leaves no room for a longer name, into
// the destination itself (the same volume). The name starts with a dot so
// that a leftover (after a crash) stays out of sight.
ExtractError FileSink::CreateTempFile(const ArchiveNode* node) {
    systemError = 0;
    size_t nameLength = strlen(node->name);
    size_t folderLength = strlen(path_) - nameLength;  // keeps the separator
    size_t destinationFolder = destinationLength_ + 1;
    bool tooLong = false;
    for (int place = 0; place < 2; ++place) {
        size_t base = place == 0 ? folderLength : destinationFolder;
        if (place == 1 && base >= folderLength) break;  // no shorter place
        for (uint32_t attempt = 0; attempt < kTempAttempts; ++attempt) {
            // The entry's name in the temporary name helps whoever finds a
            // leftover; very long names would exceed a component's limit.
            bool withName = place == 0 && attempt == 0 && nameLength <= kLongNameForTemp;
            uint32_t n = tempCounter_++;
            size_t room = kMaxPath - base;
            int written = withName ? snprintf(tempPath_ + base, room, ".%s.v4tmp-%u", node->name, n)
                                   : snprintf(tempPath_ + base, room, ".v4tmp-%u", n);
            if (written < 0 || (size_t)written >= room) {
                tooLong = true;
                if (withName) continue;
                break;
            }
            memcpy(tempPath_, path_, base);
            if (FileCreateNew(&out_, tempPath_)) return EXTRACT_OK;
            int reason = LastSystemError();
            if (FileExists(tempPath_) || DirectoryExists(tempPath_)) continue;
            systemError = reason;
            // Nothing of that name exists, so the folder itself is unusable.
            return EXTRACT_CREATE_FAILED;
        }
    }
    return tooLong ? EXTRACT_PATH_TOO_LONG : EXTRACT_CREATE_FAILED;
}

// Pre-order walk through the parent links (the archive decides how deep its
// folders nest, so no recursion). A folder's path is rebuilt from the node
// each time, which costs little next to creating the folder.
bool FileSink::CreateFolders(ArchiveNode* start, ExtractReport* report) {
    bool ok = true;
    ArchiveNode* folder = start;
    for (;;) {
        bool descend = false;
        if (folder->flags & NODE_MARK_FOLDER) {
            ExtractError why = EXTRACT_OK;
            int reason = 0;
            if (folder->parent && (folder->flags & NODE_BAD_NAME))
                why = EXTRACT_BAD_NAME;
            else if (!PathComponentsSafe(folder))
                why = EXTRACT_UNSAFE_NAME;
            else
                why = BuildTargetPath(folder);
            // Guard hook: no folder below the destination may be a link.
            if (why == EXTRACT_OK) why = GuardFolderTarget(path_, destinationLength_);
            if (why == EXTRACT_OK) {
                const char* path = path_[0] ? path_ : "/";
                if (!DirectoryExists(path) && !DirectoryCreate(path)) {
                    reason = LastSystemError();
                    why = FolderFailureReason();  // guard hook: the right reason
                }
            }
            if (why == EXTRACT_OK) {
                descend = true;
            } else {
                folder->flags |= NODE_MARK_FAILED;
                if (!folder->parent && report)
                    report->failures.push_back(ExtractFailure{destination_, why, true, reason});
                else
                    ReportFailure(report, folder, why, true, reason);
                ok = false;
            }
        }
        ArchiveNode* next = descend ? folder->firstFolder : nullptr;
        while (!next && folder != start) {
            next = folder->nextSibling;
            if (!next) folder = folder->parent;
        }
        if (!next) return ok;
        folder = next;
    }
}

EntrySink::Start FileSink::Begin(const ArchiveNode* node, uint64_t) {
    error = EXTRACT_OK;
    systemError = 0;
    ExtractError why = EXTRACT_OK;
    if ((node->flags & NODE_BAD_NAME) || AnyAncestorHas(node, NODE_BAD_NAME))
        why = EXTRACT_BAD_NAME;
    else if (AnyAncestorHas(node, NODE_MARK_FAILED))
        why = EXTRACT_FOLDER_FAILED;
    else if (!PathComponentsSafe(node))
        why = EXTRACT_UNSAFE_NAME;
    else
        why = BuildTargetPath(node);
    // Guard hook: no link on the way, not the archive itself.
    if (why == EXTRACT_OK) why = GuardFileTarget(path_, destinationLength_, archive_);
    if (why != EXTRACT_OK) {
        Fail(why);
        return START_FAILED;
    }
    if (skipExisting_ && FileExists(path_)) return START_SKIP;
    if (DirectoryExists(path_)) {
        Fail(EXTRACT_FOLDER_IN_WAY);
        return START_FAILED;
    }
    why = CreateTempFile(node);
    if (why != EXTRACT_OK) {
        error = why;  // CreateTempFile has set the system's reason
        return START_FAILED;
    }
    return START_WRITE;
}

bool FileSink::Write(const unsigned char* data, size_t length) {
    if (FileWriteAll(&out_, data, length)) return true;
    return Fail(EXTRACT_WRITE_FAILED, LastSystemError());
}

int FileSink::CopyFromArchive(FileReader* archive, uint64_t offset, uint32_t length) {
    uint32_t copied = 0;
    int result = FileCopyRange(archive, offset, &out_, length, &copied);
    if (result == 0) {
        // Which side failed is not told; the archive was checked to hold the
        // range, so a shortfall without a reason is a read.
        int reason = LastSystemError();
        Fail(reason ? EXTRACT_WRITE_FAILED : EXTRACT_READ_FAILED, reason);
    }
    return result;
}

bool FileSink::Finish() {
    if (!FileWriterClose(&out_)) return Fail(EXTRACT_WRITE_FAILED, LastSystemError());
    if (!FileReplace(tempPath_, path_)) {
        int reason = LastSystemError();
        error = ReplaceFailureReason(path_);  // guard hook: the right reason
        // The system's reason belongs to a refusal it made, not to one of ours.
        systemError = error == EXTRACT_FOLDER_IN_WAY ? 0 : reason;
        FileDelete(tempPath_);
        tempPath_[0] = 0;
        return false;
    }
    tempPath_[0] = 0;
    return true;
}

void FileSink::Abort() {
    FileWriterClose(&out_);
    if (tempPath_[0]) FileDelete(tempPath_);
    tempPath_[0] = 0;
}
