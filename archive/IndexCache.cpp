// SPDX-License-Identifier: GPL-2.0-or-later
// Index cache files: a parsed listing written to the cache folder and read
// back for the same, unchanged archive. A cache file is trusted only after
// every number in it has been checked: sizes, node numbers, name offsets and
// the shape of the tree.
#include "archive/IndexCache.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "archive/ByteOrder.h"
#include "archive/TypeTable.h"
#include "platform/Path.h"

namespace {

const char* const kMagics[3] = {"cpk3", "cpk4", "smp4"};

// The node flags a cache file holds; the marks and unused bits are not part
// of the format.
constexpr uint32_t kStoredFlags =
    NODE_FOLDER | NODE_STORED | NODE_NO_SIZE | NODE_BAD_NAME | NODE_PLACEHOLDER | NODE_ROOT;

bool KnownMagic(const char* magic) {
    for (const char* m : kMagics) {
        if (memcmp(magic, m, 4) == 0) return true;
    }
    return false;
}

uint32_t NodeNumber(const ArchiveListing* listing, const ArchiveNode* node) {
    return node ? static_cast<uint32_t>(node - listing->nodes) + 1 : 0;
}

// Every child stands in exactly one list, its parent is the folder that lists
// it, folder lists hold folders and file lists files, and parent chains end.
// With that, every walk over the tree ends and never meets a node twice.
bool TreeIsSound(const ArchiveNode* nodes, uint32_t count) {
    std::vector<unsigned char> listed(count, 0);
    for (uint32_t f = 0; f < count; ++f) {
        const ArchiveNode* folder = &nodes[f];
        if (!(folder->flags & NODE_FOLDER)) continue;
        for (int list = 0; list < 2; ++list) {
            const ArchiveNode* child = list == 0 ? folder->firstFolder : folder->firstFile;
            for (; child; child = child->nextSibling) {
                size_t index = static_cast<size_t>(child - nodes);
                if (listed[index]) return false;
                listed[index] = 1;
                if (child->parent != folder) return false;
                bool isFolder = (child->flags & NODE_FOLDER) != 0;
                if (isFolder != (list == 0)) return false;
            }
        }
    }
    // 0 unknown, 1 on the current chain, 2 known to reach a node without parent.
    std::vector<unsigned char> state(count, 0);
    std::vector<uint32_t> chain;
    for (uint32_t start = 0; start < count; ++start) {
        chain.clear();
        const ArchiveNode* node = &nodes[start];
        while (node && state[node - nodes] == 0) {
            state[node - nodes] = 1;
            chain.push_back(static_cast<uint32_t>(node - nodes));
            if (node->parent && !(node->parent->flags & NODE_FOLDER)) return false;
            node = node->parent;
        }
        if (node && state[node - nodes] == 1) return false;
        for (uint32_t index : chain) state[index] = 2;
    }
    return true;
}

}  // namespace

uint32_t ByteSum(const void* data, uint32_t count) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) sum += p[i];
    return sum;
}

void FormatHex8(uint32_t value, char* text) {
    static const char kDigits[] = "0123456789abcdef";
    for (int i = 7; i >= 0; --i) {
        text[i] = kDigits[value & 0xF];
        value >>= 4;
    }
    text[8] = 0;
}

std::string IndexCacheFileName(const std::string& archivePath, uint64_t writeTime, uint32_t size) {
    std::string name = PathWithoutExtension(PathFileName(archivePath));
    char hex[9];
    name += '$';
    FormatHex8(static_cast<uint32_t>(writeTime >> 32), hex);
    name += hex;
    FormatHex8(static_cast<uint32_t>(writeTime), hex);
    name += hex;
    FormatHex8(size, hex);
    name += hex;
    name += ".tmp";
    return name;
}

void IndexCacheInit(IndexCache* cache) {
    cache->path.clear();
    memset(&cache->header, 0, sizeof(cache->header));
}

void IndexCacheFree(IndexCache* cache) { cache->path.clear(); }

int IndexCacheMakePath(IndexCache* cache, const char* archivePath) {
    FileReader archive;
    FileReaderInit(&archive);
    if (!FileOpenRead(&archive, archivePath)) return 0;
    uint64_t writeTime = 0, size = 0;
    int ok = FileGetWriteTime(&archive, &writeTime) && FileGetSize(&archive, &size);
    FileClose(&archive);
    if (!ok) return 0;
    const std::string& folder = CacheFolder();
    if (folder.empty()) return 0;  // no folder we may use
    cache->path = folder + IndexCacheFileName(archivePath, writeTime, static_cast<uint32_t>(size));
    return 1;
}

namespace {

void StoreStamp(unsigned char* p, const ArchiveStamp& s) {
    StoreU64(p + 0, s.volume);
    StoreU64(p + 8, s.index);
    StoreU64(p + 16, s.size);
    StoreU64(p + 24, s.writeTime);
    StoreU64(p + 32, s.fingerprint);
}

ArchiveStamp LoadStamp(const unsigned char* p) {
    ArchiveStamp s;
    s.known = true;
    s.volume = LoadU64(p + 0);
    s.index = LoadU64(p + 8);
    s.size = LoadU64(p + 16);
    s.writeTime = LoadU64(p + 24);
    s.fingerprint = LoadU64(p + 32);
    return s;
}

}  // namespace

std::string IndexCacheImage(const ArchiveListing* listing, bool version4, bool singleSmp,
                            const ArchiveStamp* stamp) {
    // Names are written in node order, each once per node; nodes that share
    // one stored name (a listing loaded from a cache file) share it in the
    // file too, so a listing never saves larger than it was loaded.
    std::vector<uint32_t> offsets(listing->nodeCount);
    std::unordered_map<const char*, uint32_t> written;
    uint64_t namesSize = 0;
    for (uint32_t i = 0; i < listing->nodeCount; ++i) {
        const char* name = listing->nodes[i].name;
        if (namesSize > 0xFFFFFFFFull) return std::string();  // beyond the format
        // Empty names (placeholders share one) cost a byte each and are
        // written per node, as a parsed listing always had them.
        if (name[0] != 0) {
            auto found = written.find(name);
            if (found != written.end()) {
                offsets[i] = found->second;
                continue;
            }
            written.emplace(name, static_cast<uint32_t>(namesSize));
        }
        offsets[i] = static_cast<uint32_t>(namesSize);
        namesSize += strlen(name) + 1;
    }
    if (namesSize > 0xFFFFFFFFull) return std::string();
    std::string image;
    image.resize(kCacheHeaderSize + static_cast<size_t>(listing->nodeCount) * kCacheNodeSize +
                 static_cast<size_t>(namesSize));
    unsigned char* out = reinterpret_cast<unsigned char*>(&image[0]);
    memcpy(out, singleSmp ? "smp4" : (version4 ? "cpk4" : "cpk3"), 4);
    StoreU32(out + 4, listing->nodeCount);
    StoreU32(out + 8, static_cast<uint32_t>(namesSize));
    StoreU16(out + 12, kCacheVersion);
    StoreU16(out + 14, static_cast<uint16_t>(ByteSum(out, 12)));
    if (stamp) StoreStamp(out + kCacheStampAt, *stamp);

    unsigned char* record = out + kCacheHeaderSize;
    char* names = reinterpret_cast<char*>(record + static_cast<size_t>(listing->nodeCount) * kCacheNodeSize);
    for (uint32_t i = 0; i < listing->nodeCount; ++i, record += kCacheNodeSize) {
        const ArchiveNode& n = listing->nodes[i];
        bool folder = (n.flags & NODE_FOLDER) != 0;
        memcpy(names + offsets[i], n.name, strlen(n.name) + 1);
        StoreU32(record + 0, n.flags & kStoredFlags);
        StoreU32(record + 4, offsets[i]);
        StoreU32(record + 8, NodeNumber(listing, n.parent));
        StoreU32(record + 12, NodeNumber(listing, n.nextSibling));
        StoreU32(record + 16, folder ? NodeNumber(listing, n.firstFolder) : n.size);
        StoreU32(record + 20, folder ? NodeNumber(listing, n.firstFile) : n.packedSize);
        StoreU32(record + 24, 0);  // type: rebuilt from the name on load
        StoreU32(record + 28, folder ? n.folderId : n.dataOffset);
    }
    return image;
}

int IndexCacheLoadImage(const unsigned char* data, size_t size, ArchiveListing* listing,
                        CacheHeader* headerOut) {
    if (size < kCacheHeaderSize) return 0;
    CacheHeader h;
    memcpy(h.magic, data, 4);
    h.nodeCount = LoadU32(data + 4);
    h.namesSize = LoadU32(data + 8);
    h.version = LoadU16(data + 12);
    h.checksum = LoadU16(data + 14);
    h.stamp = LoadStamp(data + kCacheStampAt);
    if (!KnownMagic(h.magic) || h.version != kCacheVersion ||
        h.checksum != static_cast<uint16_t>(ByteSum(data, 12))) {
        return 0;
    }
    uint64_t expected = kCacheHeaderSize + static_cast<uint64_t>(h.nodeCount) * kCacheNodeSize + h.namesSize;
    if (expected != size) return 0;
    // Every node needs a name, and every name must end inside the area.
    if (h.nodeCount == 0 || h.namesSize == 0) return 0;
    const unsigned char* records = data + kCacheHeaderSize;
    const char* names = reinterpret_cast<const char*>(records + static_cast<size_t>(h.nodeCount) * kCacheNodeSize);
    if (names[h.namesSize - 1] != 0) return 0;

    ArchiveNode* nodes = static_cast<ArchiveNode*>(calloc(h.nodeCount, sizeof(ArchiveNode)));
    NamePool* pool = new (std::nothrow) NamePool;
    if (!nodes || !pool || !NamePoolInit(pool)) {
        free(nodes);
        delete pool;
        return 0;
    }
    // The names area is copied once and every node's name points into the
    // copy: what the names cost is what the file holds, however many nodes
    // share (or overlap in) one long name.
    const char* nameCopy = NamePoolAddBlock(pool, names, h.namesSize);
    if (!nameCopy) {
        free(nodes);
        NamePoolFree(pool);
        delete pool;
        return 0;
    }
    TypeTable* types = nullptr;
    auto refuse = [&]() {
        free(nodes);
        NamePoolFree(pool);
        delete pool;
        if (types) TypeTableFree(types);
        return 0;
    };
    auto node = [&](uint32_t number, ArchiveNode** out) {
        if (number > h.nodeCount) return false;
        *out = number ? &nodes[number - 1] : nullptr;
        return true;
    };
    for (uint32_t i = 0; i < h.nodeCount; ++i) {
        const unsigned char* r = records + static_cast<size_t>(i) * kCacheNodeSize;
        ArchiveNode& n = nodes[i];
        // Only the bits a listing is built with are taken; extraction marks and
        // anything else a tampered file carries would widen what a later
        // extraction writes.
        n.flags = LoadU32(r + 0) & kStoredFlags;
        uint32_t nameOffset = LoadU32(r + 4);
        // A name starts at the start of the area or right after another
        // name's 0: offsets into the middle of a name would let overlapping
        // names cost far more, once saved again, than the file holds.
        if (nameOffset >= h.namesSize || (nameOffset > 0 && names[nameOffset - 1] != 0)) {
            return refuse();
        }
        n.name = nameCopy + nameOffset;
        if (!node(LoadU32(r + 8), &n.parent) || !node(LoadU32(r + 12), &n.nextSibling)) return refuse();
        if (n.flags & NODE_FOLDER) {
            if (!node(LoadU32(r + 16), &n.firstFolder) || !node(LoadU32(r + 20), &n.firstFile)) {
                return refuse();
            }
            n.folderId = LoadU32(r + 28);
        } else {
            n.size = LoadU32(r + 16);
            n.packedSize = LoadU32(r + 20);
            n.dataOffset = LoadU32(r + 28);
        }
        // Only node 0 is the root, and it is a folder without a parent.
        bool root = (n.flags & NODE_ROOT) != 0;
        if (root != (i == 0)) return refuse();
        if (i == 0 && (!(n.flags & NODE_FOLDER) || n.parent)) return refuse();
    }
    if (!TreeIsSound(nodes, h.nodeCount)) return refuse();

    types = TypeTableInit();
    if (!types) return refuse();
    for (uint32_t i = 0; i < h.nodeCount; ++i) {
        ArchiveNode& n = nodes[i];
        if (n.flags & NODE_ROOT) {
            n.type = nullptr;
        } else if (n.flags & NODE_FOLDER) {
            n.type = types->folderEntry;
        } else {
            n.type = TypeTableLookup(types, n.name);
        }
    }
    ListingAttach(listing, nodes, h.nodeCount, pool, types);
    if (headerOut) *headerOut = h;
    return 1;
}

int IndexCacheLoad(IndexCache* cache, const char* archivePath, const ArchiveStamp& stamp,
                   ArchiveListing* listing) {
    if (!stamp.known || !IndexCacheMakePath(cache, archivePath)) return 0;
    FileReader file;
    FileReaderInit(&file);
    if (!FileOpenRead(&file, cache->path.c_str())) return 0;
    uint64_t size = 0;
    unsigned char header[kCacheHeaderSize];
    if (!FileGetSize(&file, &size) || size < kCacheHeaderSize || size > 0xFFFFFFFFull ||
        !FileReadAt(&file, header, 0, kCacheHeaderSize)) {
        FileClose(&file);
        return 0;
    }
    // The header is checked before the rest is read, so a stray large file
    // with our name, or the cache of another archive of this name, size and
    // time, costs nothing.
    uint64_t expected = kCacheHeaderSize + static_cast<uint64_t>(LoadU32(header + 4)) * kCacheNodeSize +
                        LoadU32(header + 8);
    if (expected != size || !ArchiveStampEqual(LoadStamp(header + kCacheStampAt), stamp)) {
        FileClose(&file);
        return 0;
    }
    unsigned char* image = static_cast<unsigned char*>(malloc(static_cast<size_t>(size)));
    int ok = image && FileReadAt(&file, image, 0, static_cast<uint32_t>(size));
    FileClose(&file);
    if (ok) ok = IndexCacheLoadImage(image, static_cast<size_t>(size), listing, &cache->header);
    free(image);
    // What was checked is what was loaded, even if the file changed between
    // the two reads.
    if (ok && !ArchiveStampEqual(cache->header.stamp, stamp)) {
        ListingFree(listing);
        ok = 0;
    }
    return ok;
}

int IndexCacheSave(IndexCache* cache, const char* archivePath, const ArchiveStamp& stamp,
                   const ArchiveListing* listing, bool version4, bool singleSmp) {
    if (!stamp.known || !IndexCacheMakePath(cache, archivePath)) return 0;
    std::string image = IndexCacheImage(listing, version4, singleSmp, &stamp);
    if (image.empty()) return 0;
    memcpy(&cache->header, image.data(), 4);
    // The file is written under a new name of its own (created exclusively,
    // so nothing planted at that name, a link least of all, is written
    // through) and then moved over the cache name in one step: a reader never
    // sees half a file, and a link at the cache name is replaced, not followed.
    FileWriter file;
    FileWriterInit(&file);
    std::string temp;
    for (uint32_t attempt = 0;; ++attempt) {
        if (attempt == 16) return 0;
        char hex[9];
        FormatHex8(ProcessNumber() + attempt * 0x10000u, hex);
        temp = cache->path + ".new-" + hex;
        if (FileCreateNew(&file, temp.c_str())) break;
    }
    int ok = FileWriteAll(&file, image.data(), image.size());
    ok = FileWriterClose(&file) && ok;
    if (ok) ok = FileReplace(temp.c_str(), cache->path.c_str());
    if (!ok) FileDelete(temp.c_str());
    return ok;
}
