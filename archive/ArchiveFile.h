// SPDX-License-Identifier: GPL-2.0-or-later
// Reader of one CPK archive: header checks, the entry table in its 28-byte
// (version 3) or 32-byte (version 4) layout, names from the name blocks, and
// the builders that turn them into an ArchiveListing.
#pragma once

#include <cstdint>

#include "archive/ArchiveNode.h"
#include "archive/CpkFormat.h"
#include "platform/File.h"

constexpr uint32_t kScanCarry = 260;
constexpr uint32_t kScanWindow = 65536;
constexpr uint32_t kScanGuard = 12;
constexpr uint32_t kNameBufferSize = kScanCarry + kScanWindow + kScanGuard; // 65,808

enum : uint32_t {
    AF_TABLE32 = 4,     // 32-byte table records (version 4)
    AF_SINGLE_SMP = 8,  // a one-entry ".smp" file
};

// Why an archive could not be opened.
enum ArchiveError {
    ARCHIVE_OK = 0,
    ARCHIVE_CANNOT_READ,     // cannot be opened or read
    ARCHIVE_TOO_SHORT,       // shorter than the 128-byte header
    ARCHIVE_NOT_CPK,         // magic differs
    ARCHIVE_BAD_LAYOUT,      // unknown table layout
    ARCHIVE_TABLE_OUTSIDE,   // the entry table does not lie inside the file
    ARCHIVE_NO_MEMORY,
    ARCHIVE_CHANGED,         // ended before its size while it was read
};

const char* ArchiveErrorText(ArchiveError error);

// What ties a listing to the archive it was read from, so that an index cache
// is believed for that archive only: two files of one name, size and time
// (in two folders, or one rewritten in place) differ in their identity or
// their fingerprint.
struct ArchiveStamp {
    bool known;           // the file's identity could be learned
    uint64_t volume;      // the file's identity: device and inode, or volume
    uint64_t index;       // serial number and file index
    uint64_t size;
    uint64_t writeTime;   // as FileGetWriteTime gives it
    // Adler-32 of the header and the table, and of the file name for a
    // one-record version-4 file (a ".smp" file's listing is made from its
    // name); the high half is 0.
    uint64_t fingerprint;
};

bool ArchiveStampEqual(const ArchiveStamp& a, const ArchiveStamp& b);

// Raw table record, fields as stored (version 3 fills id and parentId too).
struct TableRecord {
    uint32_t id;
    uint32_t kindWord;
    uint32_t parentId;
    uint32_t dataOffset;
    uint32_t packedSize;
    uint32_t unpackedSize;
    uint32_t nameBlockLength;
};

struct ScanRecord {
    uint32_t linkValue;
    uint32_t kindWord;
    uint32_t packedSize;
    uint32_t unpackedSize;
    const char* name;
    uint32_t dataOffset;
};

struct ArchiveFile {
    FileReader file;
    ArchiveListing* listing; // not owned
    uint32_t entryCount;
    uint32_t fileSize;       // low 32 bits
    uint64_t fileSize64;
    uint32_t scanStart;
    unsigned char header[kCpkHeaderSize];
    uint32_t tableOffset;
    uint32_t tableBytes;     // entryCount records of the layout's size
    TableRecord* table;      // entryCount records, whatever the layout
    OffsetPair* pairs;
    ScanRecord* scanRecords; // version 4 only
    unsigned char* scanWindow; // nameBuffer + 260
    unsigned char* nameBuffer; // 260 carry-over, 65,536 window, 12 guard bytes
    uint32_t flags;
    ArchiveError error;
    // The system's reason when a read failed (ARCHIVE_CANNOT_READ); 0 when
    // the file ended early (ARCHIVE_CHANGED) or for any other error.
    int systemError;
    // The first read that failed after the archive was opened, as
    // ARCHIVE_CANNOT_READ or ARCHIVE_CHANGED; a builder that meets one fails,
    // so a listing is never cut short by a disk fault.
    ArchiveError readError;
    ArchiveStamp stamp;
    // Name bytes still allowed: names are taken from the file, so a sound
    // archive never holds more name bytes than the file's size. Many records
    // pointing at one long name block would otherwise cost memory (and cache
    // file) by what the table claims rather than by what the file holds.
    uint64_t nameBudget;
    // Name blocks read ahead together (see BuildVersion3): `nameWindowLength`
    // bytes of the file from `nameWindowStart`, 0 when there are none.
    unsigned char* nameWindow;
    uint64_t nameWindowStart;
    uint32_t nameWindowLength;
    uint64_t nameWindowFloor;  // the end of the last window read
};

int ArchiveFileInit(ArchiveFile* af);
void ArchiveFileFree(ArchiveFile* af);
// Validates the archive, reads its table and takes its stamp. On 0, af->error
// says why.
int ArchiveFileOpenTable(ArchiveFile* af, const char* path);
// After ArchiveFileOpenTable: gives the empty listing its root and room for
// the entries.
int ArchiveFileStartListing(ArchiveFile* af, const char* path, ArchiveListing* listing);
// Both of the above.
int ArchiveFileOpen(ArchiveFile* af, const char* path, ArchiveListing* listing);
// Reads count bytes at offset, inside the size the archive had when it was
// opened. On 0 the failure is noted in af->readError (the first one counts).
int ArchiveRead(ArchiveFile* af, void* buffer, uint64_t offset, uint32_t count);
// The builders fill the listing from the table (and the scan). On 0,
// af->error says why: a read that failed, or no memory.
int BuildVersion3(ArchiveFile* af);
// What both builders end with: a read failure fails the build, else the tree
// is put in order.
int ArchiveFinishBuild(ArchiveFile* af);
// Stores a name read from the archive in the listing's pool and charges it
// to the name budget. A name the budget cannot pay for is refused: the entry
// is named "*", as when its name block cannot be read.
const char* ArchiveAddName(ArchiveFile* af, const char* text, uint32_t length);
// Reads a name of at most `length` bytes (up to its 0) at `at` and stores it
// with ArchiveAddName; "*" when it lies outside the file, cannot be read or is
// more than the name budget allows.
constexpr uint32_t kNameFirstRead = 512;
const char* ArchiveReadName(ArchiveFile* af, uint64_t at, uint32_t length);

// Version-4 scan.
void ApplySingleSmpRule(ArchiveFile* af, const char* archivePath);
int BuildVersion4(ArchiveFile* af, const char* archivePath);
uint32_t TakeTableRecord(ArchiveFile* af, ScanRecord* out, const TableRecord* record);
uint32_t ScanRegion(ArchiveFile* af, uint32_t start, uint32_t end, uint32_t n);

