#include "extract/ArchiveExtractor.h"

#include <lzo/lzo1x.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "extract/Marks.h"
#include "extract/OutputGuard.h"
#include "extract/SafeName.h"
#include "text/StringIds.h"

namespace {

// Temporary names are tried with increasing numbers until one is free.
constexpr uint32_t kTempAttempts = 1000;
// Names this long would push the temporary name past what file systems
// allow for one component; such files get the short temporary name.
constexpr size_t kLongNameForTemp = 200;

bool LzoReady() {
    static const bool ready = lzo_init() == LZO_E_OK;
    return ready;
}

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

void AddFailure(ExtractReport* report, const ArchiveNode* node, ExtractError error, bool folder) {
    if (!report) return;
    report->failures.push_back(ExtractFailure{NodeArchivePath(node), error, folder});
}

// Makes the destination path of a node in ex->path: the destination, then
// the node's components joined by the platform's separator.
ExtractError BuildTargetPath(ArchiveExtractor* ex, const ArchiveNode* node) {
    if (ex->destinationLength >= kMaxPath) return EXTRACT_PATH_TOO_LONG;
    memcpy(ex->path, ex->destination, ex->destinationLength);
    char* start = ex->path + ex->destinationLength;
    char* built = NodeBuildPath(start, ex->path + kMaxPath, node, kPathSep);
    if (!built) return EXTRACT_PATH_TOO_LONG;
    memmove(start, built, strlen(built) + 1);
    return EXTRACT_OK;
}

// Creates a fresh temporary file for ex->path; its name goes to
// ex->tempPath. It goes beside the target, so that moving it into place is a
// rename within one folder; when the target's folder leaves no room for a
// longer name, into the destination itself (the same volume). The name
// starts with a dot so that a leftover (after a crash) stays out of sight.
ExtractError CreateTempFile(ArchiveExtractor* ex, const ArchiveNode* node, FileWriter* out) {
    size_t nameLength = strlen(node->name);
    size_t folderLength = strlen(ex->path) - nameLength;  // keeps the separator
    size_t destinationFolder = ex->destinationLength + 1;
    bool tooLong = false;
    for (int place = 0; place < 2; ++place) {
        size_t base = place == 0 ? folderLength : destinationFolder;
        if (place == 1 && base >= folderLength) break;  // no shorter place
        for (uint32_t attempt = 0; attempt < kTempAttempts; ++attempt) {
            // The entry's name in the temporary name helps whoever finds a
            // leftover; very long names would exceed a component's limit.
            bool withName = place == 0 && attempt == 0 && nameLength <= kLongNameForTemp;
            uint32_t n = ex->tempCounter++;
            size_t room = kMaxPath - base;
            int written = withName
                              ? snprintf(ex->tempPath + base, room, ".%s.v4tmp-%u", node->name, n)
                              : snprintf(ex->tempPath + base, room, ".v4tmp-%u", n);
            if (written < 0 || (size_t)written >= room) {
                tooLong = true;
                if (withName) continue;
                break;
            }
            memcpy(ex->tempPath, ex->path, base);
            if (FileCreateNew(out, ex->tempPath)) return EXTRACT_OK;
            if (FileExists(ex->tempPath) || DirectoryExists(ex->tempPath)) continue;
            // Nothing of that name exists, so the folder itself is unusable.
            return EXTRACT_CREATE_FAILED;
        }
    }
    return tooLong ? EXTRACT_PATH_TOO_LONG : EXTRACT_CREATE_FAILED;
}

// Makes room for `packed` input bytes at the end of the buffer and `output`
// bytes in front of them. The input already read is carried over when
// `keepInput` is set.
bool ReserveDecompressSpace(ArchiveExtractor* ex, uint32_t packed, uint64_t output,
                            bool keepInput) {
    uint64_t needed = (uint64_t)packed + output;
    if (needed <= ex->capacity) return true;
    if (needed > (uint64_t)SIZE_MAX) return false;
    unsigned char* grown = (unsigned char*)malloc((size_t)needed);
    if (!grown) return false;
    if (keepInput)
        memcpy(grown + (size_t)needed - packed, ex->buffer + ex->capacity - packed, packed);
    free(ex->buffer);
    ex->buffer = grown;
    ex->capacity = (size_t)needed;
    return true;
}

}  // namespace

uint64_t MaxDecompressedSize(uint32_t packedSize) {
    uint64_t bound = (uint64_t)packedSize * 256 + 65536;
    return bound < kMaxEntryOutput ? bound : kMaxEntryOutput;
}

// The reason shown for each ExtractError, in the order of the enumeration.
static const int kReasonIds[] = {
    0,
    kStrReasonNotAFile,
    kStrReasonBadName,
    kStrReasonUnsafeName,
    kStrReasonPathTooLong,
    kStrReasonFolderFailed,
    kStrReasonCreateFailed,
    kStrReasonFolderInWay,
    kStrReasonOutsideArchive,
    kStrReasonReadFailed,
    kStrReasonCorrupt,
    kStrReasonTooLarge,
    kStrReasonNoMemory,
    kStrReasonWriteFailed,
    kStrReasonReplaceFailed,
    kStrReasonLinkInWay,
    kStrReasonIsArchive,
    kStrReasonNameTooLong,
    kStrReasonUnreachable,
};
static_assert(sizeof kReasonIds / sizeof kReasonIds[0] == EXTRACT_ERROR_COUNT,
              "every extraction error has its reason text");

int ExtractErrorStringId(ExtractError error) {
    if (error <= EXTRACT_OK || error >= EXTRACT_ERROR_COUNT) return 0;
    return kReasonIds[error];
}

const char* ExtractErrorText(ExtractError error) {
    switch (error) {
        case EXTRACT_OK:
            return "ok";
        case EXTRACT_NOT_A_FILE:
            return "not a file";
        case EXTRACT_BAD_NAME:
            return "name unreadable in the archive";
        case EXTRACT_UNSAFE_NAME:
            return "unsafe name";
        case EXTRACT_PATH_TOO_LONG:
            return "destination path too long";
        case EXTRACT_FOLDER_FAILED:
            return "its folder could not be created";
        case EXTRACT_CREATE_FAILED:
            return "cannot create";
        case EXTRACT_FOLDER_IN_WAY:
            return "a folder of that name is in the way";
        case EXTRACT_OUTSIDE_ARCHIVE:
            return "data lies beyond the end of the archive";
        case EXTRACT_READ_FAILED:
            return "read error";
        case EXTRACT_CORRUPT:
            return "corrupt compressed data";
        case EXTRACT_TOO_LARGE:
            return "decompresses to more than allowed";
        case EXTRACT_NO_MEMORY:
            return "out of memory";
        case EXTRACT_WRITE_FAILED:
            return "write error";
        case EXTRACT_REPLACE_FAILED:
            return "cannot replace the existing file";
        case EXTRACT_LINK_IN_WAY:
            return "a folder on its path is a link";
        case EXTRACT_IS_ARCHIVE:
            return "it would replace the archive being read";
        case EXTRACT_NAME_TOO_LONG:
            return "name too long for the file system";
        case EXTRACT_UNREACHABLE:
            return "its folder cannot be reached from the top of the archive";
        default:
            return "unknown error";
    }
}

void ExtractReportInit(ExtractReport* report) {
    report->marked = report->written = report->skipped = report->failed = 0;
    report->archiveUnreadable = false;
    report->failures.clear();
}

std::string NodeArchivePath(const ArchiveNode* node) {
    std::string path;
    for (const ArchiveNode* n = node; n && n->parent; n = n->parent) {
        path.insert(0, n->name ? n->name : "");
        if (n->parent->parent) path.insert(path.begin(), kPathSep);
    }
    return path;
}

int ExtractorInit(ArchiveExtractor* ex) {
    FileReaderInit(&ex->file);
    // Paths are always below a destination: the current folder until one
    // is set, never the file system's root.
    ExtractorSetDestination(ex, nullptr);
    ex->archiveSize = 0;
    ex->tempCounter = 0;
    ex->error = EXTRACT_OK;
    ex->skipped = false;
    ex->path[0] = ex->tempPath[0] = 0;
    ex->capacity = 0;
    ex->buffer = (unsigned char*)malloc(kWorkBufferSize);
    if (!ex->buffer) return 0;
    ex->capacity = kWorkBufferSize;
    return LzoReady();
}

void ExtractorFree(ArchiveExtractor* ex) {
    FileClose(&ex->file);
    free(ex->buffer);
    ex->buffer = nullptr;
    ex->capacity = 0;
}

int ExtractorOpenArchive(ArchiveExtractor* ex, const char* archivePath) {
    FileClose(&ex->file);
    if (!FileOpenRead(&ex->file, archivePath)) return 0;
    if (!FileGetSize(&ex->file, &ex->archiveSize)) {
        FileClose(&ex->file);
        return 0;
    }
    return 1;
}

void ExtractorSetDestination(ArchiveExtractor* ex, const char* destination) {
    // An empty destination means the current folder; it must never turn the
    // entries' paths into absolute ones.
    if (!destination || !*destination) destination = ".";
    size_t length = strlen(destination);
    // Trailing separators go, so that exactly one stands between the
    // destination and a path; "/" becomes "" and its paths start with "/".
    // A destination ending in a two-byte character whose second byte is
    // 0x5C keeps that byte.
    length = PathTrimmedLength(destination, length, NativePathRules());
    ex->destination = destination;
    ex->destinationLength = length;
}

int ExtractorCreateFolders(ArchiveExtractor* ex, ArchiveNode* root, ExtractReport* report) {
    return ExtractorCreateFolderTree(ex, root, report);
}

// Pre-order walk through the parent links (the archive decides how deep its
// folders nest, so no recursion). A folder's path is rebuilt from the node
// each time, which costs little next to creating the folder.
int ExtractorCreateFolderTree(ArchiveExtractor* ex, ArchiveNode* start, ExtractReport* report) {
    int ok = 1;
    ArchiveNode* folder = start;
    for (;;) {
        bool descend = false;
        if (folder->flags & NODE_MARK_FOLDER) {
            ExtractError error = EXTRACT_OK;
            if (folder->parent && (folder->flags & NODE_BAD_NAME))
                error = EXTRACT_BAD_NAME;
            else if (!PathComponentsSafe(folder))
                error = EXTRACT_UNSAFE_NAME;
            else
                error = BuildTargetPath(ex, folder);
            // Guard hook: no folder below the destination may be a link.
            if (error == EXTRACT_OK) error = GuardFolderTarget(ex->path, ex->destinationLength);
            if (error == EXTRACT_OK) {
                const char* path = ex->path[0] ? ex->path : "/";
                if (!DirectoryExists(path) && !DirectoryCreate(path))
                    error = FolderFailureReason();  // guard hook: the right reason
            }
            if (error == EXTRACT_OK) {
                descend = true;
            } else {
                folder->flags |= NODE_MARK_FAILED;
                if (!folder->parent && report)
                    report->failures.push_back(ExtractFailure{ex->destination, error, true});
                else
                    AddFailure(report, folder, error, true);
                ok = 0;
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

int ExtractorCopyStored(ArchiveExtractor* ex, FileWriter* out, uint64_t offset, uint32_t length) {
    if (offset + length > ex->archiveSize) {
        ex->error = EXTRACT_OUTSIDE_ARCHIVE;
        return 0;
    }
    if (length > 0 && !FileSeek(&ex->file, offset)) {
        ex->error = EXTRACT_READ_FAILED;
        return 0;
    }
    uint32_t remaining = length;
    while (remaining > 0) {
        uint32_t chunk = remaining < kWorkBufferSize ? remaining : kWorkBufferSize;
        if (!FileReadExact(&ex->file, ex->buffer, chunk)) {
            // The archive shrank under us, or the disk failed.
            ex->error = EXTRACT_READ_FAILED;
            return 0;
        }
        if (out && !FileWriteAll(out, ex->buffer, chunk)) {
            ex->error = EXTRACT_WRITE_FAILED;
            return 0;
        }
        remaining -= chunk;
    }
    return 1;
}

uint32_t ExtractorDecompress(ArchiveExtractor* ex, FileWriter* out, uint64_t offset,
                             uint32_t packedSize, uint64_t expected) {
    if (offset + packedSize > ex->archiveSize) {
        ex->error = EXTRACT_OUTSIDE_ARCHIVE;
        return kDecompressFailed;
    }
    // No data at all stands for an empty file, whatever the record claims.
    if (packedSize == 0) return 0;
    const uint64_t bound = MaxDecompressedSize(packedSize);
    uint64_t planned = expected < bound ? expected : bound;
    // The buffer may already offer more than planned: use all of it.
    if (ex->capacity > packedSize && ex->capacity - packedSize > planned)
        planned = ex->capacity - packedSize < bound ? ex->capacity - packedSize : bound;
    if (!ReserveDecompressSpace(ex, packedSize, planned, false)) {
        ex->error = EXTRACT_NO_MEMORY;
        return kDecompressFailed;
    }
    if (!FileReadAt(&ex->file, ex->buffer + ex->capacity - packedSize, offset, packedSize)) {
        ex->error = EXTRACT_READ_FAILED;
        return kDecompressFailed;
    }
    for (;;) {
        const unsigned char* in = ex->buffer + ex->capacity - packedSize;
        lzo_uint outLength = (lzo_uint)planned;
        int result = lzo1x_decompress_safe(in, packedSize, ex->buffer, &outLength, nullptr);
        if (result == LZO_E_OK || result == LZO_E_INPUT_NOT_CONSUMED) {
            if (out && !FileWriteAll(out, ex->buffer, outLength)) {
                ex->error = EXTRACT_WRITE_FAILED;
                return kDecompressFailed;
            }
            return (uint32_t)outLength;
        }
        if (result != LZO_E_OUTPUT_OVERRUN) {
            ex->error = EXTRACT_CORRUPT;
            return kDecompressFailed;
        }
        // More output than planned: a size recorded too small, or a scanned
        // entry that packs better than four to one. Double the space and
        // start again, up to the bound.
        if (planned >= bound) {
            ex->error = EXTRACT_TOO_LARGE;
            return kDecompressFailed;
        }
        uint64_t more = planned < 32768 ? 65536 : planned * 2;
        planned = more < bound ? more : bound;
        if (!ReserveDecompressSpace(ex, packedSize, planned, true)) {
            ex->error = EXTRACT_NO_MEMORY;
            return kDecompressFailed;
        }
        planned = ex->capacity - packedSize < bound ? ex->capacity - packedSize : bound;
    }
}

int ExtractorVerifyFile(ArchiveExtractor* ex, const ArchiveNode* node) {
    ex->error = EXTRACT_OK;
    if (node->flags & NODE_FOLDER) {
        ex->error = EXTRACT_NOT_A_FILE;
        return 0;
    }
    if (node->flags & NODE_STORED)
        return ExtractorCopyStored(ex, nullptr, node->dataOffset, node->packedSize);
    uint64_t expected = (node->flags & NODE_NO_SIZE) ? 4ull * node->packedSize : node->size;
    return ExtractorDecompress(ex, nullptr, node->dataOffset, node->packedSize, expected) !=
           kDecompressFailed;
}

int ExtractorWriteFile(ArchiveExtractor* ex, ArchiveNode* node, bool skipExisting) {
    ex->error = EXTRACT_OK;
    ex->skipped = false;
    if (node->flags & NODE_FOLDER) {
        ex->error = EXTRACT_NOT_A_FILE;
        return 0;
    }
    if ((node->flags & NODE_BAD_NAME) || AnyAncestorHas(node, NODE_BAD_NAME)) {
        ex->error = EXTRACT_BAD_NAME;
        return 0;
    }
    if (AnyAncestorHas(node, NODE_MARK_FAILED)) {
        ex->error = EXTRACT_FOLDER_FAILED;
        return 0;
    }
    if (!PathComponentsSafe(node)) {
        ex->error = EXTRACT_UNSAFE_NAME;
        return 0;
    }
    ExtractError error = BuildTargetPath(ex, node);
    // Guard hook: no link on the way, not the archive itself.
    if (error == EXTRACT_OK) error = GuardFileTarget(ex->path, ex->destinationLength, &ex->file);
    if (error != EXTRACT_OK) {
        ex->error = error;
        return 0;
    }
    if (skipExisting && FileExists(ex->path)) {
        ex->skipped = true;
        return 1;
    }
    if (DirectoryExists(ex->path)) {
        ex->error = EXTRACT_FOLDER_IN_WAY;
        return 0;
    }

    FileWriter out;
    FileWriterInit(&out);
    error = CreateTempFile(ex, node, &out);
    if (error != EXTRACT_OK) {
        ex->error = error;
        return 0;
    }
    int ok;
    uint32_t learned = kDecompressFailed;
    if (node->flags & NODE_STORED) {
        // size and NODE_NO_SIZE play no part for stored data.
        ok = ExtractorCopyStored(ex, &out, node->dataOffset, node->packedSize);
    } else {
        uint64_t expected = (node->flags & NODE_NO_SIZE) ? 4ull * node->packedSize : node->size;
        learned = ExtractorDecompress(ex, &out, node->dataOffset, node->packedSize, expected);
        ok = learned != kDecompressFailed;
    }
    if (!FileWriterClose(&out) && ok) {
        ex->error = EXTRACT_WRITE_FAILED;
        ok = 0;
    }
    if (ok && !FileReplace(ex->tempPath, ex->path)) {
        ex->error = ReplaceFailureReason(ex->path);  // guard hook: the right reason
        ok = 0;
    }
    if (!ok) {
        FileDelete(ex->tempPath);
        return 0;
    }
    if ((node->flags & NODE_NO_SIZE) && !(node->flags & NODE_STORED)) {
        node->size = learned;
        node->flags &= ~NODE_NO_SIZE;
    }
    return 1;
}

int ExtractMarked(ArchiveListing* listing, const char* archivePath, const char* destination,
                  bool skipExisting, ExtractProgress progress, void* context,
                  ExtractReport* report) {
    ExtractReportInit(report);
    ArchiveExtractor ex;
    if (!ExtractorInit(&ex)) {
        ExtractorFree(&ex);
        ClearMarks(listing);
        return 0;
    }
    int result = 1;
    uint32_t count = 0;
    OffsetPair* pairs = nullptr;
    if (listing->nodeCount < 2) goto done;
    if (!ExtractorOpenArchive(&ex, archivePath)) {
        report->archiveUnreadable = true;
        result = 0;
        goto done;
    }
    pairs = CollectMarkedFiles(listing, &count);
    if (!pairs) goto done;
    report->marked = count;
    ExtractorSetDestination(&ex, destination);
    // The walk's result is not needed: every file is attempted, and those
    // below a folder that failed report it.
    ExtractorCreateFolders(&ex, &listing->nodes[0], report);
    // Guard hook: a killed run's temporary files of these targets go.
    RemoveLeftoverTemps(ex.destination, ex.destinationLength, pairs, count);
    for (uint32_t k = 0; k < count; ++k) {
        ArchiveNode* node = (ArchiveNode*)pairs[k].value;
        if (ExtractorWriteFile(&ex, node, skipExisting)) {
            if (ex.skipped)
                ++report->skipped;
            else
                ++report->written;
        } else {
            ++report->failed;
            AddFailure(report, node, ex.error, false);
        }
        if (progress) progress(k, count, context);
    }
done:
    FreeMarkedFiles(pairs);
    ClearMarks(listing);
    ExtractorFree(&ex);
    return result;
}
