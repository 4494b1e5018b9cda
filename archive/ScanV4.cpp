// SPDX-License-Identifier: GPL-2.0-or-later
// Version-4 archives: only table records from index 128 on describe entries;
// everything else is found by scanning the data region for the 12-byte marker
// that ends every entry's trailer, and the folder tree is rebuilt from the
// trailers' link values.
#include <cstring>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "archive/ArchiveFile.h"
#include "archive/ByteOrder.h"
#include "platform/Path.h"

namespace {

// The whole marker is searched for in the window plus this many carried-over
// bytes, so that a marker split across two reads is still found.
constexpr int32_t kMarkerCarry = 11;

bool StartsWithNoCase(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix) {
        char c = *text;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (c != *prefix) return false;
    }
    return true;
}

// A name inside the buffer, from `at` up to its 0 but never past `limit`.
const char* AddBoundedName(ArchiveFile* af, const unsigned char* at, const unsigned char* limit) {
    size_t room = limit > at ? static_cast<size_t>(limit - at) : 0;
    const void* zero = memchr(at, 0, room);
    size_t length = zero ? static_cast<size_t>(static_cast<const unsigned char*>(zero) - at) : room;
    return ArchiveAddName(af, reinterpret_cast<const char*>(at), static_cast<uint32_t>(length));
}

// The first position from `from` to `last` (inclusive) where the whole
// marker starts, or last + 1 when there is none (positions may be negative:
// the carried-over bytes lie in front of the window). Compressed data holds the marker's first byte every
// 256 bytes or so, so a byte-by-byte search stops far too often; with SSE2,
// 64 positions at a time are tested for the marker's two 0xc4 bytes (offsets
// 0 and 4) before anything is compared in full.
int64_t FindMarker(const unsigned char* window, int64_t from, int64_t last) {
    int64_t i = from;
#if defined(__SSE2__)
    const __m128i c4 = _mm_set1_epi8(static_cast<char>(0xc4));
    for (; i + 63 <= last; i += 64) {
        const unsigned char* p = window + i;
        __m128i any = _mm_setzero_si128();
        for (int k = 0; k < 64; k += 16) {
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k + 4));
            any = _mm_or_si128(any, _mm_and_si128(_mm_cmpeq_epi8(a, c4), _mm_cmpeq_epi8(b, c4)));
        }
        if (_mm_movemask_epi8(any) == 0) continue;
        for (int k = 0; k < 64; ++k) {
            if (p[k] == 0xc4 && memcmp(p + k, kCpkRecordMarker, 12) == 0) return i + k;
        }
    }
#endif
    while (i <= last) {
        const void* hit = memchr(window + i, kCpkRecordMarker[0], static_cast<size_t>(last - i + 1));
        if (!hit) return last + 1;
        i = static_cast<const unsigned char*>(hit) - window;
        if (memcmp(window + i, kCpkRecordMarker, 12) == 0) return i;
        ++i;
    }
    return last + 1;
}

}  // namespace

void ApplySingleSmpRule(ArchiveFile* af, const char* archivePath) {
    if (af->entryCount != 1) return;
    std::string fileName = PathFileName(archivePath);
    const char* dot = strrchr(fileName.c_str(), '.');
    if (!dot || !StartsWithNoCase(dot, ".smp")) return;
    TableRecord& r = af->table[0];
    r.kindWord = kCpkKindStored;
    r.dataOffset = af->scanStart;
    r.nameBlockLength = static_cast<uint32_t>(fileName.size()) + 2 + kCpkTrailerSize;
    // The data runs from the start of the data region to the name block at
    // the end of the file. A region said to start too late for that leaves
    // no data (and a block that is not in the file: the entry is named "*"),
    // not a size wrapped around to gigabytes.
    uint64_t used = static_cast<uint64_t>(r.dataOffset) + r.nameBlockLength;
    r.packedSize = used <= af->fileSize64 ? static_cast<uint32_t>(af->fileSize64 - used) : 0;
    r.unpackedSize = r.packedSize;
    af->flags |= AF_SINGLE_SMP;
}

uint32_t TakeTableRecord(ArchiveFile* af, ScanRecord* out, const TableRecord* r) {
    NamePool* pool = af->listing->namePool;
    uint64_t at = static_cast<uint64_t>(r->dataOffset) + r->packedSize;
    out->kindWord = r->kindWord;
    out->packedSize = r->packedSize;
    out->unpackedSize = r->unpackedSize;
    out->dataOffset = r->dataOffset;
    // A block too short to hold a link value, too long for the buffer, or not
    // readable gives an entry named "*" that is listed but never extracted.
    unsigned char link[4];
    const uint32_t linkFromEnd = kCpkTrailerSize - kCpkTrailerLinkValue;
    if (r->nameBlockLength < linkFromEnd || r->nameBlockLength > kNameBufferSize ||
        at + r->nameBlockLength > af->fileSize64 ||
        !ArchiveRead(af, link, at + r->nameBlockLength - linkFromEnd, 4)) {
        out->linkValue = 0;
        out->name = NamePoolAdd(pool, "*");
    } else {
        out->linkValue = LoadU32(link);
        // The name runs up to its 0, at most to the end of the block.
        out->name = ArchiveReadName(af, at, r->nameBlockLength);
    }
    uint64_t end = at + r->nameBlockLength;
    return end > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(end);
}

uint32_t ScanRegion(ArchiveFile* af, uint32_t start, uint32_t end, uint32_t n) {
    NamePool* pool = af->listing->namePool;
    unsigned char* window = af->scanWindow;
    // A region the table says runs on past the end of the file ends with it:
    // every byte read from here on is one the file had when it was opened.
    uint64_t last = std::min<uint64_t>(end, af->fileSize64);
    const uint64_t regionLength = last > start ? last - start : 0;
    uint64_t prevEnd = 0;     // where the last block found in this region ends
    uint64_t winBase = 0;     // region position of window index 0
    uint64_t nextSearch = 0;  // region position of the next marker comparison
    memset(window + kScanWindow, 0, kScanGuard);
    // Nothing carried over yet: a new region starts with a clean slate.
    memset(af->nameBuffer, 0, kScanCarry);
    bool firstWindow = true;
    while (n < af->entryCount && winBase < regionLength) {
        uint32_t chunk = static_cast<uint32_t>(std::min<uint64_t>(regionLength - winBase, kScanWindow));
        // A read that fails stops the scan; the builder then fails the open
        // rather than list the entries found so far as if they were all.
        if (!ArchiveRead(af, window, start + winBase, chunk)) break;
        const uint32_t got = chunk;
        // Bytes past the end of the window are not data: they must not be
        // searched, nor read as a name's end.
        memset(window + got, 0, kScanGuard);

        int64_t lowest = firstWindow ? 0 : -kMarkerCarry;
        int64_t i = static_cast<int64_t>(nextSearch) - static_cast<int64_t>(winBase);
        if (i < lowest) i = lowest;
        const int64_t lastStart = static_cast<int64_t>(got) - 12;
        while (i <= lastStart) {
            i = FindMarker(window, i, lastStart);
            if (i > lastStart) break;
            ScanRecord& rec = af->scanRecords[n];
            rec.linkValue = LoadU32(window + i - (kCpkTrailerMarker - kCpkTrailerLinkValue));
            const int64_t prevEndInWindow = static_cast<int64_t>(prevEnd) - static_cast<int64_t>(winBase);
            if (LoadU32(window + i - (kCpkTrailerMarker - kCpkTrailerMark)) == kCpkFolderMark) {
                rec.kindWord = kCpkKindFolder;
                rec.packedSize = 0;
                // A folder's name starts where the previous block ended; if
                // that lies before the carried-over bytes it is out of reach.
                if (prevEndInWindow < -static_cast<int64_t>(kScanCarry)) {
                    rec.name = NamePoolAdd(pool, "*");
                } else {
                    rec.name = AddBoundedName(af, window + prevEndInWindow, window + i);
                }
            } else {
                int64_t k = i - static_cast<int64_t>(kCpkNameBackFromMarker);
                for (;;) {
                    if (static_cast<int64_t>(winBase) + k <= static_cast<int64_t>(prevEnd)) break;
                    if (!CpkIsScanNameChar(window[k])) {
                        ++k;
                        break;
                    }
                    --k;
                    if (k < -static_cast<int64_t>(kScanCarry)) {
                        k = -static_cast<int64_t>(kScanCarry);
                        break;
                    }
                }
                // A name never reaches back into the previous block.
                if (k < prevEndInWindow) k = prevEndInWindow;
                int64_t nameAt = static_cast<int64_t>(winBase) + k;
                // A marker too close behind the previous block leaves no room
                // for data; its size is 0, not a wrapped-around number.
                uint64_t packed = nameAt > static_cast<int64_t>(prevEnd) ? nameAt - prevEnd : 0;
                rec.packedSize = static_cast<uint32_t>(packed);
                rec.kindWord = packed > kCpkScanStoredAbove ? kCpkKindStored : kCpkKindCompressed;
                rec.name = AddBoundedName(af, window + k, window + i);
            }
            rec.unpackedSize = kNoSize;
            rec.dataOffset = static_cast<uint32_t>(start + prevEnd);
            ++n;
            prevEnd = winBase + static_cast<uint64_t>(i) + 12;
            nextSearch = winBase + static_cast<uint64_t>(i) + kCpkSkipAfterMarker;
            if (n >= af->entryCount) break;
            i += kCpkSkipAfterMarker;
        }
        winBase += got;
        if (winBase >= regionLength || n >= af->entryCount) break;
        memcpy(af->nameBuffer, window + kScanWindow - kScanCarry, kScanCarry);
        firstWindow = false;
    }
    return n;
}

int BuildVersion4(ArchiveFile* af, const char* archivePath) {
    ArchiveListing* listing = af->listing;
    ApplySingleSmpRule(af, archivePath);
    uint32_t n = 0;
    if (af->flags & AF_SINGLE_SMP) {
        TakeTableRecord(af, &af->scanRecords[0], &af->table[0]);
        n = 1;
    } else {
        uint32_t extra = af->entryCount > kCpkUnusedRecords ? af->entryCount - kCpkUnusedRecords : 0;
        for (uint32_t j = 0; j < extra; ++j) {
            af->pairs[j].value = kCpkUnusedRecords + j;
            af->pairs[j].offset = af->table[kCpkUnusedRecords + j].dataOffset;
        }
        if (!SortOffsetPairs(af->pairs, extra)) {
            af->error = ARCHIVE_NO_MEMORY;
            return 0;
        }
        // Positions are kept in 64 bits so that a block whose end would wrap
        // around 4 GiB ends the walk instead of sending it back to the start.
        uint64_t pos = af->scanStart;
        uint32_t j = 0;
        while (pos < af->fileSize && n < af->entryCount && af->readError == ARCHIVE_OK) {
            if (j < extra && pos < af->pairs[j].offset) {
                n = ScanRegion(af, static_cast<uint32_t>(pos), af->pairs[j].offset, n);
                pos = af->pairs[j].offset;
            } else if (j < extra) {
                const TableRecord& r = af->table[af->pairs[j].value];
                TakeTableRecord(af, &af->scanRecords[n], &r);
                pos = static_cast<uint64_t>(r.dataOffset) + r.packedSize + r.nameBlockLength;
                ++j;
                ++n;
            } else {
                n = ScanRegion(af, static_cast<uint32_t>(pos), af->fileSize, n);
                pos = af->fileSize;
            }
        }
    }

    if (af->readError != ARCHIVE_OK) return ArchiveFinishBuild(af);

    // The newest folder with each id, as ListingFindRecentFolder's backward
    // search would find it, without walking back over every node each time.
    std::unordered_map<uint32_t, ArchiveNode*> newestFolder;
    newestFolder.reserve(n + 1);
    newestFolder[0] = listing->nodes;
    uint32_t lastLink = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < n; ++i) {
        const ScanRecord& rec = af->scanRecords[i];
        bool folder = CpkKindCode(rec.kindWord) == 0;
        if (rec.linkValue != lastLink) {
            lastLink = rec.linkValue;
            auto found = newestFolder.find(rec.linkValue + (folder ? kCpkFolderLinkStep : kCpkFileLinkStep));
            listing->current = found != newestFolder.end() ? found->second : listing->nodes;
        }
        if (folder) {
            ArchiveNode* added = ListingAddFolder(listing, rec.name, rec.linkValue);
            if (added) newestFolder[rec.linkValue] = added;
        } else {
            ListingAddFile(listing, rec.name, rec.dataOffset, rec.unpackedSize, rec.packedSize,
                           CpkKindCode(rec.kindWord) == 1);
        }
    }
    return ArchiveFinishBuild(af);
}
