// The extraction engine: writes the marked folders and files of an open
// archive into a destination folder, copying stored entries and decompressing
// LZO1X ones. It owns nothing of the listing and reports every file's result.
//
// One command runs a pool of workers, each an ArchiveExtractor with its own
// read handle and buffers. The marked files are handed out in the order of
// their data offsets, a group of files that land on one target path going to
// a single worker in that order, so that any number of workers leaves the
// same tree and the same report as one.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "archive/ArchiveNode.h"
#include "platform/File.h"
#include "platform/FileView.h"
#include "platform/Path.h"

// The work buffer at the start of every command; also the chunk size of
// stored copies.
constexpr uint32_t kWorkBufferSize = 4194304;
// How much all workers of one command together may grow their buffers beyond
// kWorkBufferSize. A worker that needs more waits until others give growth
// back; an entry that needs more than the whole budget waits for all of it,
// so that only one such entry is in memory at a time (the shipped program is
// a 32-bit process).
constexpr uint64_t kGrowthBudget = 128ull << 20;
// The most workers one command starts.
constexpr uint32_t kMaxWorkers = 64;
// No entry is decompressed to more than this: a 32-bit process could not hold
// more, and no game file comes close.
constexpr uint64_t kMaxEntryOutput = 1ull << 30;
// LZO1X cannot expand a byte of input into much more than 255 bytes of output
// (long runs are encoded as zero bytes worth 255 each), so an entry's output
// is bounded by 256 times its packed size plus some slack; planned sizes
// beyond that come from a corrupt record and are not believed.
uint64_t MaxDecompressedSize(uint32_t packedSize);

constexpr uint32_t kDecompressFailed = 0xFFFFFFFFu;

// Why one file or folder was not extracted.
enum ExtractError {
    EXTRACT_OK = 0,
    EXTRACT_NOT_A_FILE,       // a folder was handed to ExtractorWriteFile
    EXTRACT_BAD_NAME,         // its name, or a folder's on its path, was unreadable ("*...")
    EXTRACT_UNSAFE_NAME,      // a component would leave the destination or is not valid here
    EXTRACT_PATH_TOO_LONG,    // the destination path exceeds the platform's limit
    EXTRACT_FOLDER_FAILED,    // a folder on its path could not be created
    EXTRACT_CREATE_FAILED,    // the folder or the temporary file could not be created
    EXTRACT_FOLDER_IN_WAY,    // a folder of the file's name exists
    EXTRACT_OUTSIDE_ARCHIVE,  // the data lies beyond the end of the archive (truncated)
    EXTRACT_READ_FAILED,      // the archive could not be read
    EXTRACT_CORRUPT,          // the decompressor refused the data
    EXTRACT_TOO_LARGE,        // the data decompresses to more than the bound allows
    EXTRACT_NO_MEMORY,
    EXTRACT_WRITE_FAILED,    // writing or closing the new file failed
    EXTRACT_REPLACE_FAILED,  // the finished file could not be moved into place
    EXTRACT_LINK_IN_WAY,     // a folder below the destination on its path is a link
    EXTRACT_IS_ARCHIVE,      // the target is the archive being read
    EXTRACT_NAME_TOO_LONG,   // the file system refused the name as too long
    EXTRACT_UNREACHABLE,     // its folder cannot be reached from the top of the archive
    EXTRACT_ERROR_COUNT
};

// A short English reason, for the CLI and for logs.
const char* ExtractErrorText(ExtractError error);
// The language tables' string with the same reason, for the browser; 0 for
// EXTRACT_OK and values outside the enumeration.
int ExtractErrorStringId(ExtractError error);

struct ExtractFailure {
    std::string path;  // inside the archive, components joined by kPathSep
    ExtractError error;
    bool folder;  // a folder that could not be created (not counted in `failed`)
    // The system's reason when a call of the platform failed (errno or
    // GetLastError, see SystemErrorText), else 0.
    int systemError = 0;
};

// What one extract command did. `written` + `skipped` + `failed` +
// `unfinished` is the number of marked files when the archive could be
// opened. Failures come in a fixed order: folders in the order of the folder
// walk, then files in the order of their data offsets.
struct ExtractReport {
    uint32_t marked;
    uint32_t written;
    uint32_t skipped;
    uint32_t failed;
    uint32_t unfinished;     // not handled, or given up, because the command was stopped
    bool archiveUnreadable;  // the archive could not be opened again: nothing was written
    bool interrupted;        // the stop flag was raised before every file was handled
    std::vector<ExtractFailure> failures;
};

void ExtractReportInit(ExtractReport* report);

// Called after every file with its position counted from 0 and the number of
// marked files.
typedef void (*ExtractProgress)(uint32_t position, uint32_t total, void* context);
// Called on the calling thread every few hundredths of a second while the
// workers run: the place for a window's message pump.
typedef void (*ExtractWait)(void* context);

// How one command runs.
struct ExtractOptions {
    uint32_t workers;  // 0: one per core (DefaultWorkerCount)
    bool skipExisting;
    // Both called on the calling thread only; progress with increasing
    // positions, once for every file handled.
    ExtractProgress progress;
    ExtractWait wait;
    void* context;  // for both
    // When it becomes true no more files are handed out; files being written
    // either finish or lose their temporary file. May be set from a signal
    // handler.
    const std::atomic<bool>* stop;
    uint64_t growthBudget;  // 0: kGrowthBudget
    // Reads by position even where a view of the archive could be had (the
    // way of the 32-bit build for big archives).
    bool readByPosition;
};

void ExtractOptionsInit(ExtractOptions* options);
// The number of cores, at least 1 and at most kMaxWorkers.
uint32_t DefaultWorkerCount();

// Whether a command reads an archive of `size` bytes through a view of the
// whole file: always with a 64-bit address space; with a 32-bit one only
// for archives small enough not to crowd the buffers out of it.
bool ArchiveViewWanted(uint64_t size);
constexpr uint64_t kViewLimitSmallAddressSpace = 64ull << 20;

// The growth budget shared by a command's workers. A worker waits for
// growth only while it holds none, and after an entry gives back as much of
// its growth as the waiting workers lack, so that the workers never wait for
// each other in a circle.
struct ExtractBudget {
    std::mutex mutex;
    std::condition_variable returned;
    uint64_t total;
    uint64_t available;
    uint32_t waiting;
    uint64_t wanted;  // the growth the waiting workers claim together
};

void ExtractBudgetInit(ExtractBudget* budget, uint64_t total);

// The object of one extract command.
struct ArchiveExtractor {
    FileReader file;
    unsigned char* buffer;     // copy chunks; compressed data at its end (unless read through
                               // the view), output at its start
    size_t capacity;           // kWorkBufferSize at creation; grows, and in a pool shrinks by
                               // what other waiting workers lack
    const char* destination;   // not owned
    size_t destinationLength;  // without trailing separators
    uint64_t archiveSize;      // of the open archive, to refuse data beyond its end
    uint32_t tempCounter;      // numbers temporary names within the command
    ExtractError error;        // why the last operation failed
    int systemError;           // the system's reason for it, 0 when none
    bool interrupted;          // the last file was given up because the command was stopped
    bool skipped;              // the last ExtractorWriteFile passed over an existing file
    uint32_t learnedSize;      // what the last entry decompressed to (kDecompressFailed: not known)
    ExtractBudget* budget;     // of the pool; none: the buffer grows without limit
    uint64_t growth;           // bytes of the budget this worker's buffer holds
    const std::atomic<bool>* stop;  // of the command; none when it cannot be stopped
    // The whole archive mapped for reading, shared by a command's workers
    // (not owned); none: the worker reads by position into its buffer.
    const FileView* view;
    uint64_t dropFrom;  // where the view's pages this worker has not let go of start
    char path[kMaxPath];       // the destination path being assembled
    char tempPath[kMaxPath];   // the temporary file beside it
};

// 0 when the work buffer cannot be allocated.
int ExtractorInit(ArchiveExtractor* ex);
void ExtractorFree(ArchiveExtractor* ex);
// Opens the archive for reading and learns its size.
int ExtractorOpenArchive(ArchiveExtractor* ex, const char* archivePath);
void ExtractorSetDestination(ArchiveExtractor* ex, const char* destination);

// Creates the destination and every marked folder below it, a folder before
// its subfolders. A folder that cannot be created (unsafe name, path too long,
// a file in the way) is recorded in the report, gets NODE_MARK_FAILED and its
// subtree is left out; the walk goes on with its siblings. 1 when every marked
// folder exists afterwards.
int ExtractorCreateFolders(ArchiveExtractor* ex, ArchiveNode* root, ExtractReport* report);
int ExtractorCreateFolderTree(ArchiveExtractor* ex, ArchiveNode* folder, ExtractReport* report);

// Writes one file under the destination without changing the node: the
// per-file write path of every worker. The data goes to a temporary file in
// the target's folder that replaces the target only once it is complete, so a
// failure never harms an existing file. 1 when the file was written or, with
// skipExisting, passed over because a file of that name exists (ex->skipped);
// 0 with ex->error (and ex->systemError) otherwise. A compressed entry leaves
// its decompressed length in ex->learnedSize.
int ExtractorWriteEntry(ArchiveExtractor* ex, const ArchiveNode* node, bool skipExisting);
// ExtractorWriteEntry, then a NODE_NO_SIZE file that was written learns its
// size. For one thread; the pool stores learned sizes once its workers end.
int ExtractorWriteFile(ArchiveExtractor* ex, ArchiveNode* node, bool skipExisting);
// Copies `length` bytes at `offset` in chunks of at most kWorkBufferSize.
// With no writer the data is only read. 1, or 0 with ex->error.
int ExtractorCopyStored(ArchiveExtractor* ex, FileWriter* out, uint64_t offset, uint32_t length);
// Decompresses the entry at `offset`; `expected` only plans the space, the
// output may be larger (up to MaxDecompressedSize). With no writer nothing is
// written. The number of bytes produced, or kDecompressFailed with ex->error.
uint32_t ExtractorDecompress(ArchiveExtractor* ex, FileWriter* out, uint64_t offset,
                             uint32_t packedSize, uint64_t expected);
// Reads (and decompresses) a file entry without writing anything: the check
// behind "varkel4-cli test". 1 when the entry is sound; 0 with ex->error.
int ExtractorVerifyFile(ArchiveExtractor* ex, const ArchiveNode* node);

// The whole extract command: creates the marked folders, then writes every
// marked file with options->workers workers, handed out in the order of the
// data offsets; then stores the sizes learned and clears the marks whatever
// happened. 0 when nothing could be attempted (the archive cannot be opened
// or the work buffer allocated); 1 otherwise, the report telling each file's
// fate, the same for any number of workers.
int ExtractMarkedWith(ArchiveListing* listing, const char* archivePath, const char* destination,
                      const ExtractOptions* options, ExtractReport* report);
// The same with one worker per core.
int ExtractMarked(ArchiveListing* listing, const char* archivePath, const char* destination,
                  bool skipExisting, ExtractProgress progress, void* context,
                  ExtractReport* report);
// Reads and decompresses every file of the listing without writing anything,
// with the same pool: "varkel4-cli test". `written` counts the sound entries,
// `failed` the others, each with its reason. 0 when the archive cannot be
// opened or the work buffer allocated.
int VerifyListing(const ArchiveListing* listing, const char* archivePath,
                  const ExtractOptions* options, ExtractReport* report);

// A node's path inside the archive without the leading separator, for
// reports ("a/b/c", with kPathSep).
std::string NodeArchivePath(const ArchiveNode* node);
