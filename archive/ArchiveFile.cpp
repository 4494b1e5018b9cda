// CPK container reader: header checks, the entry table, names from the name
// blocks, and the version-3 tree builder. Every length and offset read from
// the archive is checked before it is used.
#include "archive/ArchiveFile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "archive/ByteOrder.h"

const char* ArchiveErrorText(ArchiveError error) {
    switch (error) {
        case ARCHIVE_OK: return "no error";
        case ARCHIVE_CANNOT_READ: return "cannot be read";
        case ARCHIVE_TOO_SHORT: return "too short to be an archive";
        case ARCHIVE_NOT_CPK: return "not a CPK archive";
        case ARCHIVE_BAD_LAYOUT: return "unknown table layout";
        case ARCHIVE_TABLE_OUTSIDE: return "entry table lies outside the file";
        case ARCHIVE_NO_MEMORY: return "out of memory";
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
    af->table = nullptr;
    af->pairs = nullptr;
    af->scanRecords = nullptr;
    af->nameBuffer = nullptr;
    af->scanWindow = nullptr;
    FileClose(&af->file);
}

static int Fail(ArchiveFile* af, ArchiveError error) {
    af->error = error;
    return 0;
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

int ArchiveFileOpen(ArchiveFile* af, const char* path, ArchiveListing* listing) {
    af->error = ARCHIVE_OK;
    if (!FileOpenRead(&af->file, path)) return Fail(af, ARCHIVE_CANNOT_READ);
    uint64_t size = 0;
    if (!FileGetSize(&af->file, &size)) return Fail(af, ARCHIVE_CANNOT_READ);
    unsigned char header[kCpkHeaderSize];
    if (size < kCpkHeaderSize) return Fail(af, ARCHIVE_TOO_SHORT);
    if (!FileReadAt(&af->file, header, 0, kCpkHeaderSize)) return Fail(af, ARCHIVE_CANNOT_READ);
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

    size_t count = af->entryCount;
    unsigned char* raw = static_cast<unsigned char*>(malloc(tableBytes ? static_cast<size_t>(tableBytes) : 1));
    af->table = static_cast<TableRecord*>(calloc(count ? count : 1, sizeof(TableRecord)));
    af->pairs = static_cast<OffsetPair*>(calloc(count ? count : 1, sizeof(OffsetPair)));
    if (af->flags & AF_TABLE32) {
        af->scanRecords = static_cast<ScanRecord*>(calloc(count ? count : 1, sizeof(ScanRecord)));
    }
    if (!raw || !af->table || !af->pairs || ((af->flags & AF_TABLE32) && !af->scanRecords)) {
        free(raw);
        return Fail(af, ARCHIVE_NO_MEMORY);
    }
    if (tableBytes && !FileReadAt(&af->file, raw, tableOffset, static_cast<uint32_t>(tableBytes))) {
        free(raw);
        return Fail(af, ARCHIVE_CANNOT_READ);
    }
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

const char* ArchiveAddName(ArchiveFile* af, const char* text, uint32_t length) {
    NamePool* pool = af->listing->namePool;
    uint64_t cost = static_cast<uint64_t>(length) + 1;
    if (cost > af->nameBudget) return NamePoolAdd(pool, "*");
    af->nameBudget -= cost;
    return NamePoolAddN(pool, text, length);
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
    if (have > 0 && !FileReadAt(&af->file, af->nameBuffer, at, have)) return NamePoolAdd(pool, "*");
    const void* zero = memchr(text, 0, have);
    while (!zero && have < length) {
        uint64_t room = af->nameBudget > have ? af->nameBudget - have : 0;
        uint32_t step = have < length - have ? have : length - have;
        if (step > room) step = static_cast<uint32_t>(room);
        if (step == 0) break;
        if (!FileReadAt(&af->file, af->nameBuffer + have, at + have, step)) return NamePoolAdd(pool, "*");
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

int BuildVersion3(ArchiveFile* af) {
    ArchiveListing* listing = af->listing;
    for (uint32_t i = 0; i < af->entryCount; ++i) {
        af->pairs[i].value = i;
        af->pairs[i].offset = af->table[i].dataOffset;
    }
    SortOffsetPairs(af->pairs, af->entryCount);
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
    }
    return ListingFinish(listing);
}
