#include "extract/ArchiveExtractor.h"

#include <lzo/lzo1x.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unordered_map>

#include "extract/Marks.h"
#include "extract/OutputGuard.h"
#include "extract/SafeName.h"
#include "platform/Memory.h"
#include "platform/SystemError.h"
#include "text/StringIds.h"

namespace {

// Temporary names are tried with increasing numbers until one is free.
constexpr uint32_t kTempAttempts = 1000;
// Names this long would push the temporary name past what file systems
// allow for one component; such files get the short temporary name.
constexpr size_t kLongNameForTemp = 200;
// A worker lets go of the view's pages behind it in stretches of this size,
// so that the mapped archive does not pile up in the process's memory.
constexpr uint64_t kViewDropStretch = 32ull << 20;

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

void AddFailure(ExtractReport* report, const ArchiveNode* node, ExtractError error, bool folder,
                int systemError = 0) {
    if (!report) return;
    report->failures.push_back(ExtractFailure{NodeArchivePath(node), error, folder, systemError});
}

// Records why the current operation failed; with `fromSystem` the system's
// reason is taken too, so call it right after the failed call.
void Fail(ArchiveExtractor* ex, ExtractError error, bool fromSystem) {
    ex->error = error;
    ex->systemError = fromSystem ? LastSystemError() : 0;
}

bool StopRaised(const std::atomic<bool>* stop) {
    return stop && stop->load(std::memory_order_relaxed);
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
    ex->systemError = 0;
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
            int reason = LastSystemError();
            if (FileExists(ex->tempPath) || DirectoryExists(ex->tempPath)) continue;
            ex->systemError = reason;
            // Nothing of that name exists, so the folder itself is unusable.
            return EXTRACT_CREATE_FAILED;
        }
    }
    return tooLong ? EXTRACT_PATH_TOO_LONG : EXTRACT_CREATE_FAILED;
}

// Brings the worker's buffer back to its first size, keeping the pages of
// that part; without a buffer, makes one.
void ShrinkBuffer(ArchiveExtractor* ex) {
    unsigned char* kept =
        (unsigned char*)MemoryResize(ex->buffer, ex->capacity, kWorkBufferSize, false);
    if (!kept) {
        MemoryRelease(ex->buffer, ex->capacity);
        kept = (unsigned char*)MemoryAllocate(kWorkBufferSize);
    }
    ex->buffer = kept;
    ex->capacity = kept ? kWorkBufferSize : 0;
}

// Grows the worker's buffer to `size`; with `keep` its contents stay.
// The pages it had keep serving without new faults where the system can
// move them (Linux).
bool GrowBuffer(ArchiveExtractor* ex, size_t size, bool keep) {
    unsigned char* grown = (unsigned char*)MemoryResize(ex->buffer, ex->capacity, size, keep);
    if (!grown) return false;
    ex->buffer = grown;
    ex->capacity = size;
    MemoryPreferLargePages(ex->buffer, ex->capacity);
    return true;
}

// Gives the worker's growth back to the budget: the buffer returns to its
// first size. With `onlyIfWanted`, only when other workers wait for growth
// the budget lacks, and only as much as they lack; otherwise the grown
// buffer is kept for the next entry: its pages cost no faults again.
void ReturnGrowth(ArchiveExtractor* ex, bool onlyIfWanted) {
    if (!ex->budget || ex->growth == 0) return;
    ExtractBudget* budget = ex->budget;
    uint64_t giveBack = ex->growth;
    if (onlyIfWanted) {
        std::lock_guard<std::mutex> lock(budget->mutex);
        if (budget->wanted <= budget->available) return;
        uint64_t lacking = budget->wanted - budget->available;
        if (lacking < giveBack) giveBack = lacking;
    }
    if (giveBack < ex->growth && ex->capacity - giveBack > kWorkBufferSize) {
        // Part of the growth goes: the buffer shrinks by that much in place.
        size_t size = ex->capacity - (size_t)giveBack;
        unsigned char* kept = (unsigned char*)MemoryResize(ex->buffer, ex->capacity, size, false);
        if (kept) {
            ex->buffer = kept;
            ex->capacity = size;
        } else {
            giveBack = ex->growth;
        }
    } else {
        giveBack = ex->growth;
    }
    // Shrinking in place keeps the first kWorkBufferSize bytes, whose pages
    // are already there, for the next entry.
    if (giveBack == ex->growth) ShrinkBuffer(ex);
    {
        std::lock_guard<std::mutex> lock(budget->mutex);
        budget->available += giveBack;
    }
    ex->growth -= giveBack;
    budget->returned.notify_all();
}

// Makes room for `packed` input bytes at the end of the buffer and `output`
// bytes in front of them; sets ex->error when it cannot. With `keepInput`
// the input already read is there afterwards too (read again from `offset`
// where the buffer had to be given up first).
bool ReserveDecompressSpace(ArchiveExtractor* ex, uint32_t packed, uint64_t output,
                            bool keepInput, uint64_t offset) {
    uint64_t needed = (uint64_t)packed + output;
    if (needed <= ex->capacity) return true;
    if (needed > (uint64_t)SIZE_MAX) {
        Fail(ex, EXTRACT_NO_MEMORY, false);
        return false;
    }
    if (!ex->budget) {
        size_t oldCapacity = ex->capacity;
        if (!GrowBuffer(ex, (size_t)needed, keepInput)) {
            Fail(ex, EXTRACT_NO_MEMORY, false);
            return false;
        }
        if (keepInput)
            memmove(ex->buffer + (size_t)needed - packed, ex->buffer + oldCapacity - packed, packed);
        return true;
    }
    ExtractBudget* budget = ex->budget;
    uint64_t extra = needed > kWorkBufferSize ? needed - kWorkBufferSize : 0;
    uint64_t claim = extra < budget->total ? extra : budget->total;
    // When the budget has the room now, the buffer grows in place: the pages
    // it has keep their contents and cost no new faults.
    if (ex->buffer && claim > ex->growth) {
        bool taken = false;
        {
            std::lock_guard<std::mutex> lock(budget->mutex);
            if (budget->waiting == 0 && budget->available >= claim - ex->growth) {
                budget->available -= claim - ex->growth;
                taken = true;
            }
        }
        if (taken) {
            size_t oldCapacity = ex->capacity;
            ex->growth = claim;
            if (!GrowBuffer(ex, (size_t)needed, keepInput)) {
                ReturnGrowth(ex, false);
                Fail(ex, EXTRACT_NO_MEMORY, false);
                return false;
            }
            if (keepInput)
                memmove(ex->buffer + (size_t)needed - packed, ex->buffer + oldCapacity - packed,
                        packed);
            return true;
        }
    }
    // Otherwise give back what is held before waiting, then take the whole
    // growth at once (at most the whole budget).
    if (ex->growth > 0) {
        ShrinkBuffer(ex);
        {
            std::lock_guard<std::mutex> lock(budget->mutex);
            budget->available += ex->growth;
        }
        ex->growth = 0;
        budget->returned.notify_all();
    }
    {
        std::unique_lock<std::mutex> lock(budget->mutex);
        ++budget->waiting;
        budget->wanted += claim;
        budget->returned.wait(lock, [&] { return budget->available >= claim; });
        budget->wanted -= claim;
        --budget->waiting;
        budget->available -= claim;
    }
    ex->growth = claim;
    if (!GrowBuffer(ex, (size_t)needed, false)) {
        ReturnGrowth(ex, false);
        Fail(ex, EXTRACT_NO_MEMORY, false);
        return false;
    }
    if (keepInput && packed > 0 &&
        !FileReadAt(&ex->file, ex->buffer + ex->capacity - packed, offset, packed)) {
        Fail(ex, EXTRACT_READ_FAILED, true);
        return false;
    }
    return true;
}

// A worker's buffer after a failed allocation may be gone; every entry
// starts with one of the first size.
bool EnsureBuffer(ArchiveExtractor* ex) {
    if (ex->buffer) return true;
    ex->buffer = (unsigned char*)MemoryAllocate(kWorkBufferSize);
    ex->capacity = ex->buffer ? kWorkBufferSize : 0;
    if (!ex->buffer) Fail(ex, EXTRACT_NO_MEMORY, false);
    return ex->buffer != nullptr;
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
    report->unfinished = 0;
    report->archiveUnreadable = false;
    report->interrupted = false;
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
    ex->systemError = 0;
    ex->interrupted = false;
    ex->skipped = false;
    ex->learnedSize = kDecompressFailed;
    ex->budget = nullptr;
    ex->growth = 0;
    ex->stop = nullptr;
    ex->view = nullptr;
    ex->dropFrom = 0;
    ex->path[0] = ex->tempPath[0] = 0;
    ex->capacity = 0;
    ex->buffer = (unsigned char*)MemoryAllocate(kWorkBufferSize);
    if (!ex->buffer) return 0;
    ex->capacity = kWorkBufferSize;
    MemoryPreferLargePages(ex->buffer, ex->capacity);
    return LzoReady();
}

void ExtractorFree(ArchiveExtractor* ex) {
    ReturnGrowth(ex, false);
    FileClose(&ex->file);
    MemoryRelease(ex->buffer, ex->capacity);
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
            int reason = 0;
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
                if (!DirectoryExists(path) && !DirectoryCreate(path)) {
                    reason = LastSystemError();
                    error = FolderFailureReason();  // guard hook: the right reason
                }
            }
            if (error == EXTRACT_OK) {
                descend = true;
            } else {
                folder->flags |= NODE_MARK_FAILED;
                if (!folder->parent && report)
                    report->failures.push_back(ExtractFailure{
                        ex->destination, error, true, reason});
                else
                    AddFailure(report, folder, error, true, reason);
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

namespace {

// Where the reads below end up, so that the compiler keeps them; atomic,
// since every worker stores into it.
std::atomic<unsigned> gTouchSink{0};

// Reads one byte of every page of a range of the view, so that the system
// brings the whole range in (from the disk where it is not cached).
void TouchPages(const unsigned char* data, uint32_t length) {
    const uint32_t kStep = 4096;
    unsigned sum = 0;
    for (uint32_t i = 0; i < length; i += kStep) sum += data[i];
    if (length > 0) sum += data[length - 1];
    gTouchSink.store(sum, std::memory_order_relaxed);
}

}  // namespace

int ExtractorCopyStored(ArchiveExtractor* ex, FileWriter* out, uint64_t offset, uint32_t length) {
    if (offset + length > ex->archiveSize) {
        Fail(ex, EXTRACT_OUTSIDE_ARCHIVE, false);
        return 0;
    }
    // The system copies between the files where it can, sparing a pass of
    // the data through the buffer; elsewhere (Windows, other file systems)
    // the chunks go through the buffer.
    bool direct = out != nullptr;
    uint32_t remaining = length;
    while (remaining > 0) {
        // A stop ends a long copy between chunks; the caller removes the
        // temporary file.
        if (out && StopRaised(ex->stop)) {
            Fail(ex, EXTRACT_WRITE_FAILED, false);
            ex->interrupted = true;
            return 0;
        }
        uint32_t chunk = remaining < kWorkBufferSize ? remaining : kWorkBufferSize;
        if (direct) {
            uint32_t copied = 0;
            int result = FileCopyRange(&ex->file, offset, out, chunk, &copied);
            if (result == 0) {
                // Which side failed is not told; the archive was checked to
                // hold the range, so a shortfall without a reason is a read.
                int reason = LastSystemError();
                ex->error = reason ? EXTRACT_WRITE_FAILED : EXTRACT_READ_FAILED;
                ex->systemError = reason;
                return 0;
            }
            if (result > 0) {
                offset += chunk;
                remaining -= chunk;
                continue;
            }
            direct = false;
        }
        const unsigned char* data = ex->buffer;
        if (ex->view) {
            data = ex->view->data + offset;
            // Checking alone needs only each page brought in, not a copy.
            if (!out) TouchPages(data, chunk);
        } else if (!FileReadAt(&ex->file, ex->buffer, offset, chunk)) {
            // The archive shrank under us, or the disk failed.
            Fail(ex, EXTRACT_READ_FAILED, true);
            return 0;
        }
        if (out && !FileWriteAll(out, data, chunk)) {
            Fail(ex, EXTRACT_WRITE_FAILED, true);
            return 0;
        }
        offset += chunk;
        remaining -= chunk;
    }
    return 1;
}

uint32_t ExtractorDecompress(ArchiveExtractor* ex, FileWriter* out, uint64_t offset,
                             uint32_t packedSize, uint64_t expected) {
    if (offset + packedSize > ex->archiveSize) {
        Fail(ex, EXTRACT_OUTSIDE_ARCHIVE, false);
        return kDecompressFailed;
    }
    // No data at all stands for an empty file, whatever the record claims.
    if (packedSize == 0) return 0;
    const uint64_t bound = MaxDecompressedSize(packedSize);
    // Through the view the compressed bytes stay where they are and the
    // whole buffer takes output.
    const uint32_t inBuffer = ex->view ? 0 : packedSize;
    uint64_t planned = expected < bound ? expected : bound;
    // The buffer may already offer more than planned: use all of it.
    if (ex->capacity > inBuffer && ex->capacity - inBuffer > planned)
        planned = ex->capacity - inBuffer < bound ? ex->capacity - inBuffer : bound;
    if (!ReserveDecompressSpace(ex, inBuffer, planned, false, offset)) return kDecompressFailed;
    if (inBuffer > 0 &&
        !FileReadAt(&ex->file, ex->buffer + ex->capacity - inBuffer, offset, inBuffer)) {
        Fail(ex, EXTRACT_READ_FAILED, true);
        return kDecompressFailed;
    }
    for (;;) {
        const unsigned char* in =
            ex->view ? ex->view->data + offset : ex->buffer + ex->capacity - inBuffer;
        lzo_uint outLength = (lzo_uint)planned;
        int result = lzo1x_decompress_safe(in, packedSize, ex->buffer, &outLength, nullptr);
        if (result == LZO_E_OK || result == LZO_E_INPUT_NOT_CONSUMED) {
            if (out && !FileWriteAll(out, ex->buffer, outLength)) {
                Fail(ex, EXTRACT_WRITE_FAILED, true);
                return kDecompressFailed;
            }
            return (uint32_t)outLength;
        }
        if (result != LZO_E_OUTPUT_OVERRUN) {
            Fail(ex, EXTRACT_CORRUPT, false);
            return kDecompressFailed;
        }
        // More output than planned: a size recorded too small, or a scanned
        // entry that packs better than four to one. Double the space and
        // start again, up to the bound.
        if (planned >= bound) {
            Fail(ex, EXTRACT_TOO_LARGE, false);
            return kDecompressFailed;
        }
        uint64_t more = planned < 32768 ? 65536 : planned * 2;
        planned = more < bound ? more : bound;
        if (!ReserveDecompressSpace(ex, inBuffer, planned, true, offset))
            return kDecompressFailed;
        planned = ex->capacity - inBuffer < bound ? ex->capacity - inBuffer : bound;
    }
}

int ExtractorVerifyFile(ArchiveExtractor* ex, const ArchiveNode* node) {
    Fail(ex, EXTRACT_OK, false);
    ex->learnedSize = kDecompressFailed;
    if (node->flags & NODE_FOLDER) {
        Fail(ex, EXTRACT_NOT_A_FILE, false);
        return 0;
    }
    if (!EnsureBuffer(ex)) return 0;
    int ok;
    if (node->flags & NODE_STORED) {
        ok = ExtractorCopyStored(ex, nullptr, node->dataOffset, node->packedSize);
    } else {
        uint64_t expected = (node->flags & NODE_NO_SIZE) ? 4ull * node->packedSize : node->size;
        ex->learnedSize =
            ExtractorDecompress(ex, nullptr, node->dataOffset, node->packedSize, expected);
        ok = ex->learnedSize != kDecompressFailed;
    }
    ReturnGrowth(ex, true);
    return ok;
}

namespace {

// Everything of one file from the checks of its path to the finished file in
// place; the caller settles the buffer's growth.
int WriteEntry(ArchiveExtractor* ex, const ArchiveNode* node, bool skipExisting) {
    if (node->flags & NODE_FOLDER) {
        Fail(ex, EXTRACT_NOT_A_FILE, false);
        return 0;
    }
    if ((node->flags & NODE_BAD_NAME) || AnyAncestorHas(node, NODE_BAD_NAME)) {
        Fail(ex, EXTRACT_BAD_NAME, false);
        return 0;
    }
    if (AnyAncestorHas(node, NODE_MARK_FAILED)) {
        Fail(ex, EXTRACT_FOLDER_FAILED, false);
        return 0;
    }
    if (!PathComponentsSafe(node)) {
        Fail(ex, EXTRACT_UNSAFE_NAME, false);
        return 0;
    }
    ExtractError error = BuildTargetPath(ex, node);
    // Guard hook: no link on the way, not the archive itself.
    if (error == EXTRACT_OK) error = GuardFileTarget(ex->path, ex->destinationLength, &ex->file);
    if (error != EXTRACT_OK) {
        Fail(ex, error, false);
        return 0;
    }
    if (skipExisting && FileExists(ex->path)) {
        ex->skipped = true;
        return 1;
    }
    if (DirectoryExists(ex->path)) {
        Fail(ex, EXTRACT_FOLDER_IN_WAY, false);
        return 0;
    }

    if (!EnsureBuffer(ex)) return 0;
    FileWriter out;
    FileWriterInit(&out);
    error = CreateTempFile(ex, node, &out);
    if (error != EXTRACT_OK) {
        ex->error = error;  // CreateTempFile has set the system's reason
        return 0;
    }
    int ok;
    if (node->flags & NODE_STORED) {
        // size and NODE_NO_SIZE play no part for stored data.
        ok = ExtractorCopyStored(ex, &out, node->dataOffset, node->packedSize);
    } else {
        uint64_t expected = (node->flags & NODE_NO_SIZE) ? 4ull * node->packedSize : node->size;
        ex->learnedSize = ExtractorDecompress(ex, &out, node->dataOffset, node->packedSize, expected);
        ok = ex->learnedSize != kDecompressFailed;
    }
    if (!FileWriterClose(&out) && ok) {
        Fail(ex, EXTRACT_WRITE_FAILED, true);
        ok = 0;
    }
    if (ok && !FileReplace(ex->tempPath, ex->path)) {
        int reason = LastSystemError();
        ex->error = ReplaceFailureReason(ex->path);  // guard hook: the right reason
        // The system's reason belongs to a refusal it made, not to one of ours.
        ex->systemError = ex->error == EXTRACT_FOLDER_IN_WAY ? 0 : reason;
        ok = 0;
    }
    if (!ok) {
        FileDelete(ex->tempPath);
        ex->learnedSize = kDecompressFailed;
        return 0;
    }
    return 1;
}

}  // namespace

int ExtractorWriteEntry(ArchiveExtractor* ex, const ArchiveNode* node, bool skipExisting) {
    Fail(ex, EXTRACT_OK, false);
    ex->skipped = false;
    ex->interrupted = false;
    ex->learnedSize = kDecompressFailed;
    int ok = WriteEntry(ex, node, skipExisting);
    ReturnGrowth(ex, true);
    return ok;
}

namespace {

// A written NODE_NO_SIZE entry keeps the length it decompressed to.
void StoreLearnedSize(ArchiveNode* node, uint32_t learned) {
    if ((node->flags & NODE_NO_SIZE) && !(node->flags & NODE_STORED) &&
        learned != kDecompressFailed) {
        node->size = learned;
        node->flags &= ~NODE_NO_SIZE;
    }
}

}  // namespace

int ExtractorWriteFile(ArchiveExtractor* ex, ArchiveNode* node, bool skipExisting) {
    if (!ExtractorWriteEntry(ex, node, skipExisting)) return 0;
    if (!ex->skipped) StoreLearnedSize(node, ex->learnedSize);
    return 1;
}

bool ArchiveViewWanted(uint64_t size) {
    return sizeof(void*) >= 8 || size <= kViewLimitSmallAddressSpace;
}

void ExtractBudgetInit(ExtractBudget* budget, uint64_t total) {
    budget->total = budget->available = total ? total : kGrowthBudget;
    budget->waiting = 0;
    budget->wanted = 0;
}

void ExtractOptionsInit(ExtractOptions* options) {
    options->growthBudget = 0;
    options->workers = 0;
    options->skipExisting = false;
    options->progress = nullptr;
    options->wait = nullptr;
    options->context = nullptr;
    options->stop = nullptr;
    options->readByPosition = false;
}

uint32_t DefaultWorkerCount() {
    unsigned cores = std::thread::hardware_concurrency();
    if (cores == 0) return 1;
    return cores < kMaxWorkers ? cores : kMaxWorkers;
}

namespace {

// How often the calling thread looks at the workers' progress and calls the
// wait callback.
constexpr auto kWaitSlice = std::chrono::milliseconds(20);

enum FileOutcome : uint8_t { OUTCOME_UNFINISHED, OUTCOME_WRITTEN, OUTCOME_SKIPPED, OUTCOME_FAILED };

// One file's result, written once by the worker that handled it and read by
// the calling thread after the workers have ended.
struct FileResult {
    FileOutcome outcome;
    ExtractError error;
    int systemError;
    uint32_t learned;
};

// The shared state of one command's workers. Units are runs of `order`:
// unit u is order[unitStart[u]] to order[unitStart[u + 1] - 1], positions in
// `nodes` in ascending data offset; units are handed out in the order of
// their first offset.
struct Pool {
    const ArchiveNode* const* nodes;  // in the order of the data offsets
    std::vector<uint32_t> order;
    std::vector<uint32_t> unitStart;
    std::vector<FileResult> results;
    bool verify;  // read and decompress only
    bool skipExisting;
    const std::atomic<bool>* stop;
    FileView view;  // of the whole archive, when the command reads through one
    std::atomic<uint32_t> nextUnit{0};
    std::atomic<uint32_t> done{0};
    std::mutex mutex;
    std::condition_variable finished;
    uint32_t running = 0;  // workers still at work, under `mutex`
    // Set when no thread could be started and the calling thread does the
    // work itself, reporting progress as it goes.
    const ExtractOptions* inlineOptions = nullptr;
    uint32_t reported = 0;
};

void ReportProgress(Pool* pool, const ExtractOptions* options, uint32_t upTo) {
    uint32_t total = (uint32_t)pool->results.size();
    for (; pool->reported < upTo; ++pool->reported)
        if (options->progress) options->progress(pool->reported, total, options->context);
}

// Lets go of the view's pages behind the worker once a stretch of them lies
// there. Units go out in offset order, so the workers all read near one
// front; pages another worker still reads come back when it touches them.
void DropViewBehind(ArchiveExtractor* ex, const ArchiveNode* node) {
    if (!ex->view) return;
    uint64_t end = node->dataOffset + node->packedSize;
    if (node->dataOffset < ex->dropFrom) ex->dropFrom = node->dataOffset;
    if (end - ex->dropFrom < kViewDropStretch) return;
    FileViewDrop(const_cast<FileView*>(ex->view), ex->dropFrom, end - ex->dropFrom);
    ex->dropFrom = end;
}

void HandleFile(Pool* pool, ArchiveExtractor* ex, uint32_t index) {
    const ArchiveNode* node = pool->nodes[index];
    int ok = pool->verify ? ExtractorVerifyFile(ex, node)
                          : ExtractorWriteEntry(ex, node, pool->skipExisting);
    DropViewBehind(ex, node);
    FileResult& result = pool->results[index];
    result.error = ex->error;
    result.systemError = ex->systemError;
    result.learned = ex->learnedSize;
    if (ok)
        result.outcome = ex->skipped && !pool->verify ? OUTCOME_SKIPPED : OUTCOME_WRITTEN;
    else
        result.outcome = ex->interrupted ? OUTCOME_UNFINISHED : OUTCOME_FAILED;
}

void RunWorker(Pool* pool, ArchiveExtractor* ex) {
    const uint32_t units = (uint32_t)pool->unitStart.size() - 1;
    for (;;) {
        if (StopRaised(pool->stop)) break;
        uint32_t unit = pool->nextUnit.fetch_add(1, std::memory_order_relaxed);
        if (unit >= units) break;
        for (uint32_t j = pool->unitStart[unit]; j < pool->unitStart[unit + 1]; ++j) {
            // The rest of a unit is left alone once a stop is raised.
            if (j > pool->unitStart[unit] && StopRaised(pool->stop)) break;
            HandleFile(pool, ex, pool->order[j]);
            uint32_t done = pool->done.fetch_add(1, std::memory_order_relaxed) + 1;
            if (pool->inlineOptions) {
                ReportProgress(pool, pool->inlineOptions, done);
                if (pool->inlineOptions->wait) pool->inlineOptions->wait(pool->inlineOptions->context);
            }
        }
    }
    // No worker may keep growth another one waits for.
    ReturnGrowth(ex, false);
    std::lock_guard<std::mutex> lock(pool->mutex);
    if (--pool->running == 0) pool->finished.notify_one();
}

// The key under which files land on one target: the path inside the archive
// with letters folded, since Windows (and many other file systems) treat
// names that differ only in case as one. Bytes above 0x7F stand for letters of
// some code page and are all folded into one: grouping too much only puts
// files on one worker, grouping too little would let two race for one file.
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

// Splits the files into units: a file alone, or every file of one target key
// in offset order.
void PlanUnits(Pool* pool, uint32_t count, bool groupTargets) {
    pool->order.clear();
    pool->unitStart.clear();
    if (!groupTargets) {
        for (uint32_t i = 0; i < count; ++i) {
            pool->order.push_back(i);
            pool->unitStart.push_back(i);
        }
        pool->unitStart.push_back(count);
        return;
    }
    std::unordered_map<std::string, uint32_t> unitOfKey;
    unitOfKey.reserve(count);
    std::vector<uint32_t> unitOf(count);
    std::vector<uint32_t> unitSize;
    for (uint32_t i = 0; i < count; ++i) {
        auto inserted = unitOfKey.emplace(TargetKey(pool->nodes[i]), (uint32_t)unitSize.size());
        if (inserted.second) unitSize.push_back(0);
        unitOf[i] = inserted.first->second;
        ++unitSize[unitOf[i]];
    }
    // Units are numbered in the order of their first file, so counting sort
    // keeps both the units and the files within them in offset order.
    pool->unitStart.resize(unitSize.size() + 1);
    uint32_t start = 0;
    for (size_t u = 0; u < unitSize.size(); ++u) {
        pool->unitStart[u] = start;
        start += unitSize[u];
    }
    pool->unitStart[unitSize.size()] = start;
    std::vector<uint32_t> fill(pool->unitStart.begin(), pool->unitStart.end() - 1);
    pool->order.resize(count);
    for (uint32_t i = 0; i < count; ++i) pool->order[fill[unitOf[i]]++] = i;
}

// Starts the workers, reports progress and waits for them. The extractors
// are ready (archive open, destination set); results are in pool->results.
void RunPool(Pool* pool, std::vector<ArchiveExtractor>& workers, const ExtractOptions* options) {
    pool->results.assign(pool->results.size(), FileResult{OUTCOME_UNFINISHED, EXTRACT_OK, 0, 0});
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(pool->mutex);
        pool->running = (uint32_t)workers.size();
    }
    for (ArchiveExtractor& ex : workers) {
        try {
            threads.emplace_back(RunWorker, pool, &ex);
        } catch (...) {
            // No more threads to be had: the ones running share the work.
            std::lock_guard<std::mutex> lock(pool->mutex);
            pool->running -= (uint32_t)(workers.size() - threads.size());
            break;
        }
    }
    if (threads.empty()) {
        pool->inlineOptions = options;
        pool->running = 1;
        RunWorker(pool, &workers[0]);
        ReportProgress(pool, options, pool->done.load());
        return;
    }
    std::unique_lock<std::mutex> lock(pool->mutex);
    for (;;) {
        bool ended = pool->finished.wait_for(lock, kWaitSlice, [pool] { return pool->running == 0; });
        lock.unlock();
        ReportProgress(pool, options, pool->done.load(std::memory_order_relaxed));
        if (!ended && options->wait) options->wait(options->context);
        if (ended) break;
        lock.lock();
    }
    for (std::thread& t : threads) t.join();
    ReportProgress(pool, options, pool->done.load());
}

// Prepares up to `wanted` workers for the archive: each with its own buffer
// and read handle, opened here on the calling thread so that a handle that
// cannot be had shows before any work starts. 0 when not even one is ready
// (report->archiveUnreadable tells whether the archive was the reason).
int PrepareWorkers(std::vector<ArchiveExtractor>& workers, uint32_t wanted, const char* archivePath,
                   const char* destination, ExtractBudget* budget,
                   const std::atomic<bool>* stop, ExtractReport* report) {
    workers.reserve(wanted);
    for (uint32_t i = 0; i < wanted; ++i) {
        workers.emplace_back();
        ArchiveExtractor& ex = workers.back();
        bool ready = ExtractorInit(&ex) != 0;
        if (ready && !ExtractorOpenArchive(&ex, archivePath)) {
            ready = false;
            if (i == 0) report->archiveUnreadable = true;
        }
        if (!ready) {
            ExtractorFree(&ex);
            workers.pop_back();
            break;
        }
        ExtractorSetDestination(&ex, destination);
        ex.budget = budget;
        ex.stop = stop;
        // Temporary names of different workers never meet.
        ex.tempCounter = i << 20;
    }
    return !workers.empty();
}

void FreeWorkers(std::vector<ArchiveExtractor>& workers) {
    for (ArchiveExtractor& ex : workers) ExtractorFree(&ex);
    workers.clear();
}

// Maps the archive for the workers where the address space allows; without
// a view they read by position.
void OpenView(Pool* pool, std::vector<ArchiveExtractor>& workers, const ExtractOptions* options) {
    FileViewInit(&pool->view);
    ArchiveExtractor& first = workers[0];
    if (options->readByPosition || !ArchiveViewWanted(first.archiveSize)) return;
    if (!FileViewOpen(&pool->view, &first.file, first.archiveSize)) return;
    for (ArchiveExtractor& ex : workers) {
        ex.view = &pool->view;
        // Nothing beyond the view may be read through it, should the file
        // have grown between the workers' openings.
        if (ex.archiveSize > pool->view.size) ex.archiveSize = pool->view.size;
    }
}

void CloseView(Pool* pool, std::vector<ArchiveExtractor>& workers) {
    for (ArchiveExtractor& ex : workers) ex.view = nullptr;
    FileViewClose(&pool->view);
}

uint32_t WorkerCount(const ExtractOptions* options, uint32_t files) {
    uint32_t wanted = options->workers ? options->workers : DefaultWorkerCount();
    if (wanted > kMaxWorkers) wanted = kMaxWorkers;
    if (wanted > files) wanted = files;
    return wanted ? wanted : 1;
}

// The results in offset order into the report: counts, failures, learned
// sizes (now that no worker reads the nodes any more).
void CollectResults(Pool* pool, ArchiveNode* const* nodes, ExtractReport* report) {
    for (size_t i = 0; i < pool->results.size(); ++i) {
        const FileResult& r = pool->results[i];
        switch (r.outcome) {
            case OUTCOME_WRITTEN:
                ++report->written;
                if (nodes && !pool->verify) StoreLearnedSize(nodes[i], r.learned);
                break;
            case OUTCOME_SKIPPED:
                ++report->skipped;
                break;
            case OUTCOME_FAILED:
                ++report->failed;
                AddFailure(report, pool->nodes[i], r.error, false, r.systemError);
                break;
            case OUTCOME_UNFINISHED:
                ++report->unfinished;
                break;
        }
    }
    report->interrupted = report->unfinished > 0;
}

}  // namespace

int ExtractMarkedWith(ArchiveListing* listing, const char* archivePath, const char* destination,
                      const ExtractOptions* options, ExtractReport* report) {
    ExtractReportInit(report);
    if (listing->nodeCount < 2) {
        ClearMarks(listing);
        return 1;
    }
    uint32_t count = 0;
    OffsetPair* pairs = CollectMarkedFiles(listing, &count);
    ExtractBudget budget;
    ExtractBudgetInit(&budget, options->growthBudget);
    std::vector<ArchiveExtractor> workers;
    int result = 1;
    if (!PrepareWorkers(workers, WorkerCount(options, count), archivePath, destination, &budget,
                        options->stop, report)) {
        result = 0;
    } else if (pairs) {
        report->marked = count;
        // The walk's result is not needed: every file is attempted, and those
        // below a folder that failed report it. Folders all exist before the
        // first file is handed out.
        ExtractorCreateFolders(&workers[0], &listing->nodes[0], report);
        // Guard hook: a killed run's temporary files of these targets go.
        RemoveLeftoverTemps(workers[0].destination, workers[0].destinationLength, pairs, count);
        std::vector<ArchiveNode*> nodes(count);
        for (uint32_t k = 0; k < count; ++k) nodes[k] = (ArchiveNode*)pairs[k].value;
        Pool pool;
        pool.nodes = nodes.data();
        pool.verify = false;
        pool.skipExisting = options->skipExisting;
        pool.stop = options->stop;
        pool.results.resize(count);
        PlanUnits(&pool, count, true);
        OpenView(&pool, workers, options);
        RunPool(&pool, workers, options);
        CloseView(&pool, workers);
        CollectResults(&pool, nodes.data(), report);
    }
    FreeWorkers(workers);
    FreeMarkedFiles(pairs);
    ClearMarks(listing);
    return result;
}

int ExtractMarked(ArchiveListing* listing, const char* archivePath, const char* destination,
                  bool skipExisting, ExtractProgress progress, void* context,
                  ExtractReport* report) {
    ExtractOptions options;
    ExtractOptionsInit(&options);
    options.skipExisting = skipExisting;
    options.progress = progress;
    options.context = context;
    return ExtractMarkedWith(listing, archivePath, destination, &options, report);
}

int VerifyListing(const ArchiveListing* listing, const char* archivePath,
                  const ExtractOptions* options, ExtractReport* report) {
    ExtractReportInit(report);
    std::vector<OffsetPair> pairs;
    for (uint32_t i = 1; i < listing->nodeCount; ++i) {
        const ArchiveNode* node = &listing->nodes[i];
        if (!(node->flags & NODE_FOLDER))
            pairs.push_back(OffsetPair{(uintptr_t)node, node->dataOffset});
    }
    SortOffsetPairs(pairs.data(), (uint32_t)pairs.size());
    uint32_t count = (uint32_t)pairs.size();
    ExtractBudget budget;
    ExtractBudgetInit(&budget, options->growthBudget);
    std::vector<ArchiveExtractor> workers;
    if (!PrepareWorkers(workers, WorkerCount(options, count), archivePath, nullptr, &budget,
                        options->stop, report)) {
        return 0;
    }
    report->marked = count;
    std::vector<const ArchiveNode*> nodes(count);
    for (uint32_t k = 0; k < count; ++k) nodes[k] = (const ArchiveNode*)pairs[k].value;
    Pool pool;
    pool.nodes = nodes.data();
    pool.verify = true;
    pool.skipExisting = false;
    pool.stop = options->stop;
    pool.results.resize(count);
    PlanUnits(&pool, count, false);
    OpenView(&pool, workers, options);
    RunPool(&pool, workers, options);
    CloseView(&pool, workers);
    CollectResults(&pool, nullptr, report);
    FreeWorkers(workers);
    return 1;
}
