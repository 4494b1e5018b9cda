// SPDX-License-Identifier: GPL-2.0-or-later
// CPK container reader: header checks, the entry table, names from the name
// blocks, and the version-3 tree builder. Every length and offset read from
// the archive is checked before it is used.
#include "archive/ArchiveFile.h"

#include <lzo/lzoconf.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "archive/ArchiveFaults.h"
#include "archive/ByteOrder.h"
#include "platform/Folder.h"
#include "platform/Path.h"
#include "platform/SystemError.h"

const char* ArchiveErrorText(ArchiveError error) {
    switch (error) {
        case ARCHIVE_OK: return "no error";
        case ARCHIVE_CANNOT_READ: return "cannot be read";
        case ARCHIVE_TOO_SHORT: return "too short to be an archive";
        case ARCHIVE_NOT_CPK: return "not a CPK archive";
        case ARCHIVE_BAD_LAYOUT: return "unknown table layout";
        case ARCHIVE_TABLE_OUTSIDE: return "entry table lies outside the file";
        case ARCHIVE_NO_MEMORY: return "out of memory";
        case ARCHIVE_CHANGED: return "the archive changed while it was read";
    }
    return "unknown error";
}

int ArchiveFileInit(ArchiveFile* af) {
    memset(af, 0, sizeof(*af));
    FileReaderInit(&af->file);
    af->nameBuffer = static_cast<unsigned char*>(malloc(kNameBufferSize));
    if (!af->nameBuffer) return 0;
    af->scanWindow = af->nameBuffer + kScanCarry;
    return 1;
}

void ArchiveFileFree(ArchiveFile* af) {
    free(af->table);
    free(af->pairs);
    free(af->scanRecords);
    free(af->nameBuffer);
    free(af->nameWindow);
    af->nameWindow = nullptr;
    af->nameWindowLength = 0;
    af->table = nullptr;
    af->pairs = nullptr;
    af->scanRecords = nullptr;
    af->nameBuffer = nullptr;
    af->scanWindow = nullptr;
    FileClose(&af->file);
}

bool ArchiveStampEqual(const ArchiveStamp& a, const ArchiveStamp& b) {
    return a.known && b.known && a.volume == b.volume && a.index == b.index && a.size == b.size &&
           a.writeTime == b.writeTime && a.fingerprint == b.fingerprint;
}

static int Fail(ArchiveFile* af, ArchiveError error) {
    af->error = error;
    return 0;
}

// Why a read failed: the system's reason, or none when the file ended first
// (it was cut shorter than when it was opened).
static ArchiveError NoteReadFailure(ArchiveFile* af, int systemError) {
    if (af->readError == ARCHIVE_OK) {
        af->readError = systemError ? ARCHIVE_CANNOT_READ : ARCHIVE_CHANGED;
        af->systemError = systemError;
    }
    return af->readError;
}

int ArchiveRead(ArchiveFile* af, void* buffer, uint64_t offset, uint32_t count) {
    const ArchiveFaults& faults = CurrentArchiveFaults();
    if (offset + count > faults.readsFrom) {
        NoteReadFailure(af, faults.readError);
        return 0;
    }
    if (FileReadAt(&af->file, buffer, offset, count)) return 1;
    NoteReadFailure(af, LastSystemError());
    return 0;
}

// The Adler-32 of the header, the table and, for a one-record version-4
// file, its name (it may be a ".smp" file, whose one entry is made from the
// file's name). With `table` null the table is read in pieces through the
// name buffer, so that opening from the cache never holds it whole. 0 when a
// read failed.
static int Fingerprint(ArchiveFile* af, const char* path, const unsigned char* table,
                       uint64_t* fingerprint) {
    lzo_uint32_t adler = lzo_adler32(1, af->header, kCpkHeaderSize);
    if (table) {
        adler = lzo_adler32(adler, table, af->tableBytes);
    } else {
        for (uint32_t done = 0; done < af->tableBytes;) {
            uint32_t piece = std::min(af->tableBytes - done, kNameBufferSize);
            if (!ArchiveRead(af, af->nameBuffer, uint64_t{af->tableOffset} + done, piece)) return 0;
            adler = lzo_adler32(adler, af->nameBuffer, piece);
            done += piece;
        }
    }
    if ((af->flags & AF_TABLE32) && af->entryCount == 1) {
        std::string name = PathFileName(path);
        adler = lzo_adler32(adler, reinterpret_cast<const unsigned char*>(name.data()), name.size());
    }
    *fingerprint = adler;
    return 1;
}

// The file's identity, size and time, and the fingerprint of what it holds.
static int TakeStamp(ArchiveFile* af, const char* path) {
    ArchiveStamp& s = af->stamp;
    FileIdentity id;
    s.known = FileIdentityOfReader(&af->file, &id) && FileGetWriteTime(&af->file, &s.writeTime);
    s.volume = s.known ? id.volume : 0;
    s.index = s.known ? id.index : 0;
    s.size = af->fileSize64;
    return Fingerprint(af, path, nullptr, &s.fingerprint);
}

// Version-3 archives need one extra node per folder id that is referred to
// before (or without) its folder record: count the distinct parent ids.
static uint32_t CountParentIds(const TableRecord* table, uint32_t count) {
    std::vector<uint32_t> ids;
    ids.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (table[i].parentId != 0) ids.push_back(table[i].parentId);
    }
    std::sort(ids.begin(), ids.end());
    return static_cast<uint32_t>(std::unique(ids.begin(), ids.end()) - ids.begin());
}

int ArchiveFileOpenTable(ArchiveFile* af, const char* path) {
    af->error = ARCHIVE_OK;
    af->readError = ARCHIVE_OK;
    af->systemError = 0;
    if (!FileOpenRead(&af->file, path)) return Fail(af, ARCHIVE_CANNOT_READ);
    uint64_t size = 0;
    if (!FileGetSize(&af->file, &size)) return Fail(af, ARCHIVE_CANNOT_READ);
    unsigned char* header = af->header;
    if (size < kCpkHeaderSize) return Fail(af, ARCHIVE_TOO_SHORT);
    if (!ArchiveRead(af, header, 0, kCpkHeaderSize)) return Fail(af, af->readError);
    if (memcmp(header, kCpkMagic, 4) != 0) return Fail(af, ARCHIVE_NOT_CPK);

    af->flags = 0;
    uint32_t layoutWord = LoadU32(header + kCpkHeaderLayoutWord);
    if (layoutWord == kCpkLayoutV4) {
        af->flags |= AF_TABLE32;
    } else if (layoutWord != kCpkLayoutV3) {
        return Fail(af, ARCHIVE_BAD_LAYOUT);
    }
    af->fileSize64 = size;
    af->nameBudget = size;
    af->fileSize = static_cast<uint32_t>(size);
    af->scanStart = af->fileSize - LoadU32(header + kCpkHeaderRecordedSize) + layoutWord;
    af->entryCount = LoadU32(header + kCpkHeaderEntryCount);
    uint32_t tableOffset = LoadU32(header + kCpkHeaderTableOffset);

    // The table must lie inside the file before anything is allocated for it:
    // a 200-byte file claiming millions of entries is refused, not trusted.
    uint32_t recordSize = (af->flags & AF_TABLE32) ? kCpkRecordSizeV4 : kCpkRecordSizeV3;
    uint64_t tableBytes = static_cast<uint64_t>(af->entryCount) * recordSize;
    if (static_cast<uint64_t>(tableOffset) + tableBytes > size) {
        return Fail(af, ARCHIVE_TABLE_OUTSIDE);
    }
    // The table is held as entryCount x 32 bytes and read in one 32-bit read;
    // a count for which that does not fit in 32 bits cannot be allocated.
    if (static_cast<uint64_t>(af->entryCount) * 32 > 0xFFFFFFFFull) {
        return Fail(af, ARCHIVE_NO_MEMORY);
    }

    af->tableOffset = tableOffset;
    af->tableBytes = static_cast<uint32_t>(tableBytes);
    if (!TakeStamp(af, path)) return Fail(af, af->readError);
    return 1;
}

int ArchiveFileStartListing(ArchiveFile* af, const char* path, ArchiveListing* listing) {
    size_t count = af->entryCount;
    // The table is read again, whole, and must be the one the stamp was
    // taken of: the listing and the cache saved with it describe one file.
    unsigned char* raw = static_cast<unsigned char*>(malloc(af->tableBytes ? af->tableBytes : 1));
    if (!raw) return Fail(af, ARCHIVE_NO_MEMORY);
    uint64_t fingerprint = 0;
    if (af->tableBytes && !ArchiveRead(af, raw, af->tableOffset, af->tableBytes)) {
        free(raw);
        return Fail(af, af->readError);
    }
    if (!Fingerprint(af, path, raw, &fingerprint) || fingerprint != af->stamp.fingerprint) {
        free(raw);
        return Fail(af, ARCHIVE_CHANGED);
    }
    af->table = static_cast<TableRecord*>(calloc(count ? count : 1, sizeof(TableRecord)));
    af->pairs = static_cast<OffsetPair*>(calloc(count ? count : 1, sizeof(OffsetPair)));
    if (af->flags & AF_TABLE32) {
        af->scanRecords = static_cast<ScanRecord*>(calloc(count ? count : 1, sizeof(ScanRecord)));
    }
    if (!af->table || !af->pairs || ((af->flags & AF_TABLE32) && !af->scanRecords)) {
        free(raw);
        return Fail(af, ARCHIVE_NO_MEMORY);
    }
    const uint32_t recordSize = (af->flags & AF_TABLE32) ? kCpkRecordSizeV4 : kCpkRecordSizeV3;
    for (uint32_t i = 0; i < af->entryCount; ++i) {
        const unsigned char* r = raw + static_cast<size_t>(i) * recordSize;
        TableRecord& t = af->table[i];
        t.kindWord = LoadU32(r + kCpkRecordKind);
        t.dataOffset = LoadU32(r + kCpkRecordDataOffset);
        t.packedSize = LoadU32(r + kCpkRecordPackedSize);
        t.unpackedSize = LoadU32(r + kCpkRecordUnpackedSize);
        t.nameBlockLength = LoadU32(r + kCpkRecordNameBlockLength);
        if (!(af->flags & AF_TABLE32)) {
            t.id = LoadU32(r + kCpkRecordId);
            t.parentId = LoadU32(r + kCpkRecordParentId);
        }
    }
    free(raw);
    af->listing = listing;
    uint32_t extra = (af->flags & AF_TABLE32) ? 0 : CountParentIds(af->table, af->entryCount);
    if (!ListingCreateRoot(listing, path, af->entryCount, extra)) {
        return Fail(af, ARCHIVE_NO_MEMORY);
    }
    return 1;
}

int ArchiveFileOpen(ArchiveFile* af, const char* path, ArchiveListing* listing) {
    return ArchiveFileOpenTable(af, path) && ArchiveFileStartListing(af, path, listing);
}

const char* ArchiveAddName(ArchiveFile* af, const char* text, uint32_t length) {
    NamePool* pool = af->listing->namePool;
    uint64_t cost = static_cast<uint64_t>(length) + 1;
    if (cost > af->nameBudget) return NamePoolAdd(pool, "*");
    af->nameBudget -= cost;
    return NamePoolAddN(pool, text, length);
}

// A read of name bytes: from the read-ahead window when it holds them all.
static int ReadNameBytes(ArchiveFile* af, unsigned char* buffer, uint64_t at, uint32_t count) {
    if (af->nameWindowLength && at >= af->nameWindowStart &&
        at - af->nameWindowStart + count <= af->nameWindowLength) {
        memcpy(buffer, af->nameWindow + (at - af->nameWindowStart), count);
        return 1;
    }
    return ArchiveRead(af, buffer, at, count);
}

const char* ArchiveReadName(ArchiveFile* af, uint64_t at, uint32_t length) {
    NamePool* pool = af->listing->namePool;
    // With the budget spent no name can be paid for: nothing is read.
    if (length > kNameBufferSize || at + length > af->fileSize64 || af->nameBudget == 0) {
        return NamePoolAdd(pool, "*");
    }
    const char* text = reinterpret_cast<const char*>(af->nameBuffer);
    // Names are short: a first small read nearly always holds the whole name.
    // A longer one is read in doubling steps, never further than the budget
    // could pay for; so a name costs at most about twice its length in
    // reading, and many records on one long block cannot make the reading
    // cost what the table claims either.
    uint32_t have = length < kNameFirstRead ? length : kNameFirstRead;
    if (have > 0 && !ReadNameBytes(af, af->nameBuffer, at, have)) return NamePoolAdd(pool, "*");
    const void* zero = memchr(text, 0, have);
    while (!zero && have < length) {
        uint64_t room = af->nameBudget > have ? af->nameBudget - have : 0;
        uint32_t step = have < length - have ? have : length - have;
        if (step > room) step = static_cast<uint32_t>(room);
        if (step == 0) break;
        if (!ReadNameBytes(af, af->nameBuffer + have, at + have, step)) return NamePoolAdd(pool, "*");
        zero = memchr(text + have, 0, step);
        have += step;
    }
    if (!zero && have < length) {
        // Longer than the budget allows: refused, and what was read past the
        // first read is spent.
        uint32_t extra = have - (length < kNameFirstRead ? length : kNameFirstRead);
        af->nameBudget -= extra < af->nameBudget ? extra : af->nameBudget;
        return NamePoolAdd(pool, "*");
    }
    uint32_t nameLength = zero ? static_cast<uint32_t>(static_cast<const char*>(zero) - text) : length;
    return ArchiveAddName(af, text, nameLength);
}

// Reads the name part of a version-3 name block; "*" when it cannot be read.
static const char* ReadEntryName(ArchiveFile* af, const TableRecord& r) {
    if (r.nameBlockLength < kCpkTrailerSize) return NamePoolAdd(af->listing->namePool, "*");
    uint64_t at = static_cast<uint64_t>(r.dataOffset) + r.packedSize;
    return ArchiveReadName(af, at, r.nameBlockLength - kCpkTrailerSize);
}

// Where a version-3 record's name block lies: [*start, *end) inside the
// file; 0 when it has none there.
static int NameBlockSpan(const ArchiveFile* af, const TableRecord& r, uint64_t* start,
                         uint64_t* end) {
    if (r.nameBlockLength < kCpkTrailerSize) return 0;
    *start = static_cast<uint64_t>(r.dataOffset) + r.packedSize;
    *end = *start + (r.nameBlockLength - kCpkTrailerSize);
    return *end <= af->fileSize64;
}

// The names of small entries lie close together, one after each entry's
// data. Reading them one by one costs a system call each (and under Wine a
// round trip to its server each); so, walking in the order of the data, the
// names that follow the one at `p` closely are read with it in one read of at
// most kNameWindowSize. Only names at most kNameWindowGap apart join, and a
// window never starts before the end of the last one, so what is read ahead
// stays a small multiple of the names themselves and never more than the
// file. A window that cannot be read is dropped: the names are then read one
// by one and meet the failure themselves.
constexpr uint32_t kNameWindowSize = 65536;
constexpr uint32_t kNameWindowGap = 4096;

static void ReadNamesAhead(ArchiveFile* af, uint32_t p) {
    uint64_t start, end;
    if (!NameBlockSpan(af, af->table[af->pairs[p].value], &start, &end)) return;
    if (af->nameWindowLength && start >= af->nameWindowStart &&
        end <= af->nameWindowStart + af->nameWindowLength) {
        return;
    }
    if (start < af->nameWindowFloor) return;
    uint64_t windowEnd = end;
    uint32_t joined = 1;
    for (uint32_t q = p + 1; q < af->entryCount; ++q) {
        uint64_t s, e;
        if (!NameBlockSpan(af, af->table[af->pairs[q].value], &s, &e)) break;
        if (s < windowEnd || s - windowEnd > kNameWindowGap || e - start > kNameWindowSize) break;
        windowEnd = e;
        ++joined;
    }
    af->nameWindowLength = 0;
    if (joined < 2) return;  // a lone name is read as it is
    if (!af->nameWindow) {
        af->nameWindow = static_cast<unsigned char*>(malloc(kNameWindowSize));
        if (!af->nameWindow) return;
    }
    uint32_t length = static_cast<uint32_t>(windowEnd - start);
    const ArchiveFaults& faults = CurrentArchiveFaults();
    if (start + length > faults.readsFrom || !FileReadAt(&af->file, af->nameWindow, start, length))
        return;
    af->nameWindowStart = start;
    af->nameWindowLength = length;
    af->nameWindowFloor = start + length;
}

int ArchiveFinishBuild(ArchiveFile* af) {
    if (af->readError != ARCHIVE_OK) return Fail(af, af->readError);
    if (!ListingFinish(af->listing)) return Fail(af, ARCHIVE_NO_MEMORY);
    return 1;
}

int BuildVersion3(ArchiveFile* af) {
    ArchiveListing* listing = af->listing;
    for (uint32_t i = 0; i < af->entryCount; ++i) {
        af->pairs[i].value = i;
        af->pairs[i].offset = af->table[i].dataOffset;
    }
    if (!SortOffsetPairs(af->pairs, af->entryCount)) return Fail(af, ARCHIVE_NO_MEMORY);
    // The first folder node with each id, as ListingFindFolder's forward
    // search would find it; nodes are only ever appended, so the first one
    // stays first. Keeps a large archive from costing a walk over every node
    // for every entry.
    std::unordered_map<uint32_t, ArchiveNode*> firstFolder;
    firstFolder.reserve(af->entryCount + 1);
    firstFolder.emplace(0, listing->nodes);
    uint32_t indexed = listing->nodeCount;
    for (uint32_t p = 0; p < af->entryCount; ++p) {
        const TableRecord& r = af->table[af->pairs[p].value];
        auto found = firstFolder.find(r.parentId);
        if (found != firstFolder.end()) {
            listing->current = found->second;
        } else {
            ListingGetPendingFolder(listing, r.parentId);
        }
        ReadNamesAhead(af, p);
        const char* name = ReadEntryName(af, r);
        uint32_t kind = CpkKindCode(r.kindWord);
        if (kind != 0) {
            ListingAddFile(listing, name, r.dataOffset, r.unpackedSize, r.packedSize, kind == 1);
        } else if (!ListingPlacePendingFolder(listing, name, r.id)) {
            ListingAddFolder(listing, name, r.id);
        }
        for (; indexed < listing->nodeCount; ++indexed) {
            ArchiveNode* node = &listing->nodes[indexed];
            if (node->flags & NODE_FOLDER) firstFolder.emplace(node->folderId, node);
        }
        if (af->readError != ARCHIVE_OK) break;
    }
    return ArchiveFinishBuild(af);
}
