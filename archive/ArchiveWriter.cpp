// SPDX-License-Identifier: GPL-2.0-or-later
// Lays out and writes CPK archives from a CpkBuilder model.
#include "archive/ArchiveWriter.h"

#include <lzo/lzo1x.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>

#include "platform/File.h"

namespace {

// The magic as the header's first word, which a hook may change.
constexpr uint32_t kMagicWord = kCpkMagic[0] | kCpkMagic[1] << 8 | kCpkMagic[2] << 16 |
                                (uint32_t)kCpkMagic[3] << 24;
constexpr uint64_t kMaxOffset = 0xFFFFFFFFull;
// The reader allocates entryCount x 32 bytes, which must fit in 32 bits.
constexpr uint32_t kMaxEntries = 0x07FFFFFF;
// lzo1x_999 packs tighter but is slow; only worth it for small entries.
constexpr size_t kSmallEntry = 64 * 1024;

void PutU32(unsigned char* p, uint32_t value) {
    p[0] = (unsigned char)(value);
    p[1] = (unsigned char)(value >> 8);
    p[2] = (unsigned char)(value >> 16);
    p[3] = (unsigned char)(value >> 24);
}

// Where the bytes go: a string for images, a file for real archives. The
// header and the table are written last, over the room kept for them at the
// start, once every offset is known.
struct Sink {
    std::string* bytes = nullptr;
    FILE* file = nullptr;
    uint64_t size = 0;
};

int SinkWrite(Sink* sink, const void* data, size_t count, std::string* error) {
    if (sink->bytes) {
        sink->bytes->append((const char*)data, count);
    } else if (count && fwrite(data, 1, count, sink->file) != count) {
        *error = "cannot write the archive";
        return 0;
    }
    sink->size += count;
    return 1;
}

// Overwrites bytes already written near the start of the output.
int SinkPatch(Sink* sink, uint64_t offset, const std::string& data, std::string* error) {
    if (sink->bytes) {
        memcpy(&(*sink->bytes)[(size_t)offset], data.data(), data.size());
        return 1;
    }
    if (fseek(sink->file, (long)offset, SEEK_SET) != 0 ||
        fwrite(data.data(), 1, data.size(), sink->file) != data.size()) {
        *error = "cannot write the archive's table";
        return 0;
    }
    return 1;
}

// An entry's place in the layout, worked out before any data is produced.
struct Plan {
    std::vector<uint32_t> order;      // handles in data order
    std::vector<uint32_t> tableIndex; // per handle - 1; version 4 fills it while writing
    std::vector<uint32_t> linkValues; // per handle - 1
    uint32_t entryCount = 0;          // version 4: known once every entry is placed
    uint32_t tableRecords = 0;        // records room is kept for
    uint32_t recordSize = 0;
    uint32_t dataStart = 0;
};

int MakePlan(const CpkBuilder* b, Plan* plan, std::string* error) {
    const uint32_t n = (uint32_t)b->entries.size();
    if (b->entries.size() > kMaxEntries) {
        *error = "too many entries for the archive format";
        return 0;
    }
    for (uint32_t h = 1; h <= n; ++h) {
        uint32_t parent = b->entries[h - 1].parent;
        if (parent != 0 && (parent > n || !b->entries[parent - 1].folder || parent == h)) {
            *error = "entry " + std::to_string(h) + " has a parent that is no folder";
            return 0;
        }
    }
    if (b->version == CPK_SINGLE_SMP && (n != 1 || b->entries[0].folder)) {
        *error = "a single-entry .smp file holds exactly one file";
        return 0;
    }

    if (b->dataOrder.empty()) {
        for (uint32_t h = 1; h <= n; ++h) plan->order.push_back(h);
    } else {
        std::vector<bool> seen(n, false);
        for (uint32_t h : b->dataOrder) {
            if (h == 0 || h > n || seen[h - 1]) {
                *error = "the data order must name every entry once";
                return 0;
            }
            seen[h - 1] = true;
        }
        if (b->dataOrder.size() != n) {
            *error = "the data order must name every entry once";
            return 0;
        }
        plan->order = b->dataOrder;
    }

    // Version-4 ids: the scan finds a folder's parent by linkValue + 1016 and
    // a file's by linkValue + 1080, and a folder's own id is its linkValue.
    // So every folder's id is its parent's id - 1016 (the root's is 0), and
    // siblings share an id; the scan takes the newest folder with an id, which
    // is the right one as long as each folder's contents follow it before the
    // next folder of the same depth, as in a depth-first layout.
    plan->linkValues.assign(n, 0);
    for (uint32_t h = 1; h <= n; ++h) {
        const CpkEntry& e = b->entries[h - 1];
        // Parents may be added after children only through dataOrder, so
        // walk up instead of relying on the add order.
        uint32_t depth = 0;
        for (uint32_t p = e.parent; p != 0 && depth <= n; p = b->entries[p - 1].parent) ++depth;
        if (depth > n) {
            *error = "the folders form a cycle";
            return 0;
        }
        uint32_t parentId = 0u - kCpkFolderLinkStep * depth;
        plan->linkValues[h - 1] = parentId - (e.folder ? kCpkFolderLinkStep : kCpkFileLinkStep);
    }

    plan->tableIndex.assign(n, kCpkNoSize);
    if (b->version == CPK_VERSION3) {
        plan->recordSize = kCpkRecordSizeV3;
        plan->entryCount = n;
        plan->tableRecords = n;
        for (uint32_t h = 1; h <= n; ++h) plan->tableIndex[h - 1] = h - 1;
    } else if (b->version == CPK_VERSION4) {
        // Which entries need a table record is known only once their data is
        // packed, so keep room for the worst case.
        plan->recordSize = kCpkRecordSizeV4;
        plan->tableRecords = n ? kCpkUnusedRecords + n : 0;
        if (plan->tableRecords > kMaxEntries) {
            *error = "too many entries for the archive format";
            return 0;
        }
    } else {
        plan->recordSize = kCpkRecordSizeV4;
        plan->entryCount = 1;
        plan->tableRecords = 1;
        plan->tableIndex[0] = 0;
    }
    plan->tableRecords = std::max(plan->tableRecords, b->tableRoom);
    uint64_t dataStart = kCpkHeaderSize + (uint64_t)plan->tableRecords * plan->recordSize;
    if (dataStart > kMaxOffset) {
        *error = "the table does not fit in 32-bit offsets";
        return 0;
    }
    plan->dataStart = (uint32_t)dataStart;

    // Refuse early what cannot fit, before writing gigabytes for nothing.
    uint64_t total = dataStart;
    for (const CpkEntry& e : b->entries) {
        uint64_t size = e.source ? e.sourceSize : e.data.size();
        if (size >= kCpkNoSize) {
            *error = "entry \"" + e.name + "\" is too large for the archive format (4 GiB)";
            return 0;
        }
        total += (e.method == CPK_COMPRESS ? size + size / 16 + 67 : size) + e.name.size() + 2 +
                 kCpkTrailerSize;
    }
    if (total > kMaxOffset) {
        *error = "the archive would exceed 4 GiB, beyond its 32-bit offsets";
        return 0;
    }
    return 1;
}

std::string NameBlock(const CpkEntry& e, uint32_t folderMark, uint32_t linkValue) {
    std::string block = e.name;
    block.push_back('\0');
    block.push_back('\0'); // the byte after the terminator; never read
    unsigned char trailer[kCpkTrailerSize] = {};
    PutU32(trailer + kCpkTrailerMark, folderMark);
    PutU32(trailer + kCpkTrailerLinkValue, linkValue);
    memcpy(trailer + kCpkTrailerMarker, kCpkRecordMarker, kCpkMarkerSize);
    block.append((const char*)trailer, sizeof trailer);
    return block;
}

// Produces the stored bytes of one entry and fills in its sizes and kind.
int PackEntry(const CpkEntry& e, bool smp, std::string* packed, CpkRecord* r,
              std::string* error) {
    if (e.folder) {
        packed->clear();
        r->kindWord = kCpkKindFolder;
        r->packedSize = 0;
        r->unpackedSize = 0;
        return 1;
    }
    std::string owned;
    const std::string* data = &e.data;
    if (e.source) {
        if (!e.source(&owned, error)) return 0;
        data = &owned;
    }
    if (data->size() >= kCpkNoSize) {
        *error = "entry \"" + e.name + "\" is too large for the archive format (4 GiB)";
        return 0;
    }
    bool store = smp || e.method == CPK_STORE || (e.method == CPK_AUTO && CpkIsStoredName(e.name));
    if (!store) {
        if (!CpkCompress(*data, packed)) {
            *error = "LZO compression failed for \"" + e.name + "\"";
            return 0;
        }
        if (e.method == CPK_AUTO && packed->size() >= data->size()) store = true;
    }
    if (store) {
        if (data == &owned) {
            packed->swap(owned);
        } else {
            *packed = *data;
        }
    }
    r->kindWord = store ? kCpkKindStored : kCpkKindCompressed;
    r->packedSize = (uint32_t)packed->size();
    r->unpackedSize = (uint32_t)(store ? packed->size() : data->size());
    return 1;
}

// Whether the scan of a version-4 data region reads this entry back as it was
// written (see CpkPlacement).
bool ScanReadsBack(const CpkEntry& e, const std::string& packed, const CpkRecord& r) {
    if (e.name.size() > 200) return false;
    if (e.folder) return true;
    if (e.name.empty()) return false;
    for (unsigned char c : e.name) {
        if (!CpkIsScanNameChar(c)) return false;
    }
    bool stored = CpkKindCode(r.kindWord) == 1;
    bool storedName = CpkIsStoredName(e.name);
    if ((stored || storedName) != (r.packedSize > kCpkScanStoredAbove || storedName)) return false;
    // LZO streams end with their end marker (a 0 byte); stored data may end
    // in anything.
    return packed.empty() || !CpkIsScanNameChar((unsigned char)packed.back());
}

std::string RecordBytes(const CpkBuilder* b, const Plan& plan, const std::vector<CpkRecord>& records) {
    std::string table((size_t)plan.tableRecords * plan.recordSize, '\0');
    // Records past entryCount stay zero: room nobody reads.
    if (b->version == CPK_VERSION4 && b->hooks) {
        size_t unused = std::min<size_t>(plan.entryCount, kCpkUnusedRecords) * plan.recordSize;
        memset(&table[0], b->hooks->UnusedRecordFill(), unused);
    }
    for (const CpkRecord& r : records) {
        if (r.tableIndex == kCpkNoSize) continue;
        unsigned char* p = (unsigned char*)&table[(size_t)r.tableIndex * plan.recordSize];
        // Both layouts share these fields; version 4 does not read the id and
        // parent id, but they are what such a record plausibly holds.
        PutU32(p + kCpkRecordId, r.id);
        PutU32(p + kCpkRecordKind, r.kindWord);
        PutU32(p + kCpkRecordParentId, r.parentId);
        PutU32(p + kCpkRecordDataOffset, r.dataOffset);
        PutU32(p + kCpkRecordPackedSize, r.packedSize);
        PutU32(p + kCpkRecordUnpackedSize, r.unpackedSize);
        PutU32(p + kCpkRecordNameBlockLength, r.nameBlockLength);
    }
    return table;
}

int Emit(const CpkBuilder* b, Sink* sink, std::vector<CpkRecord>* records, CpkImage* image,
         std::string* error) {
    Plan plan;
    if (!MakePlan(b, &plan, error)) return 0;
    const uint32_t n = (uint32_t)b->entries.size();
    records->assign(n, CpkRecord{});

    // Room for the header and table, filled in at the end.
    std::string room(plan.dataStart, '\0');
    if (!SinkWrite(sink, room.data(), room.size(), error)) return 0;

    std::string packed;
    uint32_t scanned = 0, inTable = 0;
    for (uint32_t h : plan.order) {
        const CpkEntry& e = b->entries[h - 1];
        CpkRecord& r = (*records)[h - 1];
        if (!PackEntry(e, b->version == CPK_SINGLE_SMP, &packed, &r, error)) return 0;
        if (b->version == CPK_VERSION4) {
            bool scan = e.placement == CPK_PLACE_SCAN ||
                        (e.placement == CPK_PLACE_AUTO && ScanReadsBack(e, packed, r));
            if (scan && scanned == kCpkUnusedRecords) {
                if (e.placement == CPK_PLACE_SCAN) {
                    *error = "at most 128 entries can be left to the scan";
                    return 0;
                }
                scan = false;
            }
            if (scan) {
                ++scanned;
            } else {
                plan.tableIndex[h - 1] = kCpkUnusedRecords + inTable++;
            }
        }
        uint32_t folderMark = e.folder ? kCpkFolderMark : kCpkFileMark;
        uint32_t linkValue = plan.linkValues[h - 1];
        if (b->hooks) {
            b->hooks->AdjustPacked(h, &packed);
            b->hooks->AdjustTrailer(h, &folderMark, &linkValue);
        }
        std::string block = NameBlock(e, folderMark, linkValue);
        if (sink->size + packed.size() + block.size() > kMaxOffset) {
            *error = "the archive would exceed 4 GiB, beyond its 32-bit offsets";
            return 0;
        }
        r.id = h;
        r.parentId = e.parent;
        r.dataOffset = (uint32_t)sink->size;
        r.nameBlockLength = (uint32_t)block.size();
        r.linkValue = linkValue;
        r.tableIndex = plan.tableIndex[h - 1];
        r.blockOffset = sink->size;
        r.nameOffset = sink->size + packed.size();
        if (!SinkWrite(sink, packed.data(), packed.size(), error) ||
            !SinkWrite(sink, block.data(), block.size(), error))
            return 0;
    }

    // Changes to the records touch only what the table says: the entries'
    // bytes stay where they were written.
    if (b->hooks) {
        for (uint32_t h = 1; h <= n; ++h) b->hooks->AdjustRecord(h, &(*records)[h - 1]);
    }

    if (b->version == CPK_VERSION4) {
        // Records from 128 on are all taken as table entries, so with any of
        // them the table is 128 + their number long. Without, one unused
        // record per entry keeps small archives small.
        plan.entryCount = inTable ? kCpkUnusedRecords + inTable : n;
    }
    const uint32_t fileSize = (uint32_t)sink->size;
    const uint32_t layoutWord = b->version == CPK_VERSION3 ? kCpkLayoutV3 : kCpkLayoutV4;
    // The data region starts at fileSize - recordedSize + layoutWord; real
    // archives reserve a full table, so that recordedSize is the file size.
    uint32_t recordedSize =
        b->version == CPK_VERSION3 ? fileSize : fileSize - plan.dataStart + layoutWord;

    CpkHeaderFields fields;
    fields.magic = kMagicWord;
    fields.tableOffset = kCpkHeaderSize;
    fields.layoutWord = layoutWord;
    fields.entryCount = plan.entryCount;
    fields.recordedSize = recordedSize;
    if (b->hooks) b->hooks->AdjustHeader(&fields);

    std::string head(kCpkHeaderSize, '\0');
    unsigned char* p = (unsigned char*)&head[0];
    PutU32(p + 0x00, fields.magic);
    PutU32(p + kCpkHeaderTableOffset, fields.tableOffset);
    PutU32(p + kCpkHeaderLayoutWord, fields.layoutWord);
    PutU32(p + kCpkHeaderEntryCount, fields.entryCount);
    PutU32(p + kCpkHeaderRecordedSize, fields.recordedSize);
    head += RecordBytes(b, plan, *records);
    if (!SinkPatch(sink, 0, head, error)) return 0;

    if (image) {
        image->entryCount = fields.entryCount;
        image->tableOffset = fields.tableOffset;
        image->dataStart = plan.dataStart;
        image->scanStart = fileSize - fields.recordedSize + fields.layoutWord;
    }
    return 1;
}

// A whole entry is held in memory while it is packed; in a 32-bit process a
// file of a few hundred MiB may not fit, which is a refusal, not a crash.
int EmitGuarded(const CpkBuilder* b, Sink* sink, std::vector<CpkRecord>* records, CpkImage* image,
                std::string* error) {
    try {
        return Emit(b, sink, records, image, error);
    } catch (const std::bad_alloc&) {
        *error = "not enough memory to pack an entry";
        return 0;
    }
}

} // namespace

void CpkBuilderInit(CpkBuilder* builder, CpkVersion version) {
    builder->version = version;
    builder->entries.clear();
    builder->dataOrder.clear();
    builder->tableRoom = 0;
}

void CpkBuilderFree(CpkBuilder* builder) {
    builder->entries.clear();
    builder->entries.shrink_to_fit();
    builder->dataOrder.clear();
}

static uint32_t AddEntry(CpkBuilder* builder, CpkEntry entry) {
    builder->entries.push_back(std::move(entry));
    return (uint32_t)builder->entries.size();
}

uint32_t CpkAddFolder(CpkBuilder* builder, const std::string& name, uint32_t parent) {
    CpkEntry e{};
    e.folder = true;
    e.name = name;
    e.parent = parent;
    e.method = CPK_STORE;
    return AddEntry(builder, std::move(e));
}

uint32_t CpkAddFile(CpkBuilder* builder, const std::string& name, uint32_t parent,
                    const std::string& data, CpkMethod method) {
    CpkEntry e{};
    e.folder = false;
    e.name = name;
    e.parent = parent;
    e.data = data;
    e.method = method;
    return AddEntry(builder, std::move(e));
}

uint32_t CpkAddFileSource(CpkBuilder* builder, const std::string& name, uint32_t parent,
                          uint64_t size, CpkDataSource source, CpkMethod method) {
    CpkEntry e{};
    e.folder = false;
    e.name = name;
    e.parent = parent;
    e.source = std::move(source);
    e.sourceSize = size;
    e.method = method;
    return AddEntry(builder, std::move(e));
}

CpkEntry* CpkGetEntry(CpkBuilder* builder, uint32_t handle) {
    if (handle == 0 || handle > builder->entries.size()) return nullptr;
    return &builder->entries[handle - 1];
}

int CpkBuildImage(const CpkBuilder* builder, CpkImage* image, std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    image->bytes.clear();
    Sink sink;
    sink.bytes = &image->bytes;
    return EmitGuarded(builder, &sink, &image->records, image, error);
}

int CpkWriteFile(const CpkBuilder* builder, const char* path, std::string* error,
                 std::vector<CpkRecord>* records) {
    std::string ignored;
    if (!error) error = &ignored;
    // Refuse what cannot be written before touching the disk.
    Plan plan;
    if (!MakePlan(builder, &plan, error)) return 0;
    // Written beside the target and moved over it at the end, so that a
    // failure half-way (a source that cannot be read, a full disk) leaves an
    // existing archive of that name as it was.
    std::string part = std::string(path) + ".part";
    FILE* file = fopen(part.c_str(), "wb");
    if (!file) {
        *error = std::string("cannot create the file: ") + strerror(errno);
        return 0;
    }
    Sink sink;
    sink.file = file;
    std::vector<CpkRecord> local;
    int ok = EmitGuarded(builder, &sink, records ? records : &local, nullptr, error);
    if (fclose(file) != 0 && ok) {
        *error = "cannot write the archive";
        ok = 0;
    }
    if (ok && !FileReplace(part.c_str(), path)) {
        *error = "cannot replace the file";
        ok = 0;
    }
    if (!ok) FileDelete(part.c_str());
    return ok;
}

bool CpkIsStoredName(const std::string& name) {
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.size() - dot < 4) return false;
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? (char)(c + 32) : c; };
    std::string ext;
    for (size_t i = dot; i < dot + 4; ++i) ext.push_back(lower(name[i]));
    return ext == ".bik" || ext == ".mp3";
}

int CpkCompress(const std::string& data, std::string* packed) {
    static bool ready = lzo_init() == LZO_E_OK;
    if (!ready) return 0;
    const size_t bound = data.size() + data.size() / 16 + 64 + 3;
    packed->resize(bound);
    lzo_uint outLength = bound;
    int rc;
    if (data.size() <= kSmallEntry) {
        std::unique_ptr<unsigned char[]> work(new unsigned char[LZO1X_999_MEM_COMPRESS]);
        rc = lzo1x_999_compress((const unsigned char*)data.data(), data.size(),
                                (unsigned char*)&(*packed)[0], &outLength, work.get());
    } else {
        std::unique_ptr<unsigned char[]> work(new unsigned char[LZO1X_1_MEM_COMPRESS]);
        rc = lzo1x_1_compress((const unsigned char*)data.data(), data.size(),
                              (unsigned char*)&(*packed)[0], &outLength, work.get());
    }
    if (rc != LZO_E_OK) return 0;
    packed->resize(outLength);
    return 1;
}

int CpkAddDirectory(CpkBuilder* builder, const std::string& dir, uint32_t parent,
                    std::string* error, const std::string& skipPath) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path skip = skipPath.empty() ? fs::path() : fs::path(skipPath);
    std::vector<fs::directory_entry> items;
    for (fs::directory_iterator it(fs::path(dir), ec), end; !ec && it != end; it.increment(ec))
        items.push_back(*it);
    if (ec) {
        *error = "cannot read folder " + dir + ": " + ec.message();
        return 0;
    }
    std::sort(items.begin(), items.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
        return a.path().filename().string() < b.path().filename().string();
    });
    // Folders first, each followed by its contents: the depth-first layout
    // that version-4 scans rebuild, and the order real archives use.
    for (const fs::directory_entry& item : items) {
        if (item.is_symlink(ec) || !item.is_directory(ec)) continue;
        uint32_t folder = CpkAddFolder(builder, item.path().filename().string(), parent);
        if (!CpkAddDirectory(builder, item.path().string(), folder, error, skipPath)) return 0;
    }
    for (const fs::directory_entry& item : items) {
        if (item.is_directory(ec) || !item.is_regular_file(ec)) continue;
        if (!skip.empty() && fs::equivalent(item.path(), skip, ec)) continue;
        uint64_t size = item.file_size(ec);
        if (ec) {
            *error = "cannot read " + item.path().string() + ": " + ec.message();
            return 0;
        }
        std::string path = item.path().string();
        CpkAddFileSource(builder, item.path().filename().string(), parent, size,
                         [path](std::string* data, std::string* err) {
                             std::ifstream in(path, std::ios::binary | std::ios::ate);
                             std::streamoff length = in ? (std::streamoff)in.tellg() : -1;
                             if (length < 0 || (uint64_t)length >= kCpkNoSize) {
                                 *err = length < 0 ? "cannot read " + path
                                                   : path + " is too large for the archive format";
                                 return 0;
                             }
                             data->resize((size_t)length);
                             in.seekg(0);
                             if (length && !in.read(&(*data)[0], length)) {
                                 *err = "cannot read " + path;
                                 return 0;
                             }
                             return 1;
                         });
    }
    return 1;
}
