// SPDX-License-Identifier: GPL-2.0-or-later
// Writes the fuzz seed corpus: small archives of every layout (with the
// fuzz_archive flag byte in front: bit 0 names the file ".smp") and the index
// cache images of their listings.
//   make_seeds <corpus folder>   ->  <folder>/fuzz_archive/*, <folder>/fuzz_cache/*
#include <cstdio>
#include <string>
#include <vector>

#include "archive/IndexCache.h"
#include "archive/OpenArchive.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "tools/cpkwrite/CpkTestWriter.h"

namespace {

struct Seed {
    std::string name;
    CpkTestBuilder builder;
    bool smp;
};

CpkTestBuilder SmallTree(CpkVersion version) {
    CpkTestBuilder b;
    CpkBuilderInit(&b, version);
    uint32_t data = CpkAddFolder(&b, "data");
    uint32_t sub = CpkAddFolder(&b, "Sub", data);
    CpkAddFile(&b, "a.txt", sub, std::string(200, 'a'));
    CpkAddFile(&b, "b.bik", data, "movie bytes");
    CpkAddFile(&b, "c.dat", data, "\x01\x02\x03", CPK_STORE);
    CpkAddFile(&b, "top.ini", 0, "[x]\ny=1\n");
    CpkAddFolder(&b, "empty");
    return b;
}

std::vector<Seed> Seeds() {
    std::vector<Seed> seeds;
    seeds.push_back({"v3_tree", SmallTree(CPK_VERSION3), false});
    seeds.push_back({"v4_tree", SmallTree(CPK_VERSION4), false});

    CpkTestBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    seeds.push_back({"v3_empty", b, false});

    b = SmallTree(CPK_VERSION3);
    b.dataOrder = {3, 2, 1, 4, 5, 6, 7}; // folders after their contents
    CpkOverrides(&b, 5)->parentId = 99; // a parent that never comes
    CpkOverrides(&b, 6)->nameBlockLength = 10; // unreadable name
    seeds.push_back({"v3_damaged", b, false});

    b = SmallTree(CPK_VERSION4);
    CpkGetEntry(&b, 3)->placement = CPK_PLACE_TABLE;
    CpkGetEntry(&b, 5)->placement = CPK_PLACE_TABLE;
    seeds.push_back({"v4_table", b, false});

    CpkBuilderInit(&b, CPK_VERSION4); // more entries than the scan may take
    uint32_t folder = 0;
    for (int i = 0; i < 140; ++i) {
        if (i % 20 == 0) folder = CpkAddFolder(&b, "d" + std::to_string(i));
        CpkAddFile(&b, "f" + std::to_string(i) + ".x", folder, std::string(i % 7, 'z'), CPK_COMPRESS);
    }
    seeds.push_back({"v4_many", b, false});

    // Past the scan's first 64 KiB window, with a marker across its edge.
    CpkBuilderInit(&b, CPK_VERSION4);
    uint32_t clips = CpkAddFolder(&b, "clips");
    for (int i = 0; i < 5; ++i) {
        std::string data(15000 + i * 911, (char)('0' + i));
        data.back() = '\0';
        CpkAddFile(&b, "clip" + std::to_string(i) + ".bik", clips, data);
    }
    seeds.push_back({"v4_windows", b, false});

    CpkBuilderInit(&b, CPK_VERSION3);
    for (const char* n : {"..", "a/b", "c\\d", "e:f", "CON", "*star"}) CpkAddFile(&b, n, 0, "x");
    seeds.push_back({"v3_names", b, false});

    CpkBuilderInit(&b, CPK_SINGLE_SMP);
    CpkAddFile(&b, "voice.smp", 0, std::string(300, 'v'));
    seeds.push_back({"smp_voice", b, true});

    // Records that share their data: two on one compressed block, one inside
    // a stored block, one after them all that shares nothing.
    CpkBuilderInit(&b, CPK_VERSION3);
    uint32_t block = CpkAddFile(&b, "block.bin", 0, std::string(4000, '\0'), CPK_COMPRESS);
    uint32_t copy = CpkAddFile(&b, "copy.bin", CpkAddFolder(&b, "d"), "x", CPK_COMPRESS);
    uint32_t stored = CpkAddFile(&b, "stored.txt", 0, std::string(300, 's'), CPK_STORE);
    uint32_t inside = CpkAddFile(&b, "inside.txt", 0, "x", CPK_STORE);
    CpkAddFile(&b, "alone.txt", 0, "alone");
    CpkImage image;
    std::string error;
    if (CpkBuildImage(&b, &image, &error)) {
        const CpkRecord& packed = image.records[block - 1];
        CpkOverrides(&b, copy)->dataOffset = packed.dataOffset;
        CpkOverrides(&b, copy)->packedSize = packed.packedSize;
        CpkOverrides(&b, copy)->unpackedSize = packed.unpackedSize;
        CpkOverrides(&b, inside)->dataOffset = image.records[stored - 1].dataOffset + 100;
        CpkOverrides(&b, inside)->packedSize = 50;
        CpkOverrides(&b, inside)->unpackedSize = 50;
        seeds.push_back({"v3_overlap", b, false});
    }
    return seeds;
}

// Hostile tables written byte by byte: what the builder would never make.
std::string RawVersion3(uint32_t records) {
    std::string image(kCpkHeaderSize + static_cast<size_t>(records) * kCpkRecordSizeV3, '\0');
    image.replace(0, 4, reinterpret_cast<const char*>(kCpkMagic), 4);
    CpkPatchU32(&image, kCpkHeaderTableOffset, kCpkHeaderSize);
    CpkPatchU32(&image, kCpkHeaderLayoutWord, kCpkLayoutV3);
    CpkPatchU32(&image, kCpkHeaderEntryCount, records);
    return image;
}

struct RawSeed {
    std::string name;
    std::string bytes;
};

std::vector<RawSeed> RawSeeds() {
    std::vector<RawSeed> seeds;
    // All-zero records: as many sibling folders named "*" in the root.
    seeds.push_back({"v3_zero_records", RawVersion3(300)});
    // Many files naming themselves by one long name block: the table claims
    // far more name bytes than the file holds.
    const uint32_t records = 40, nameLength = 2000;
    std::string shared = RawVersion3(records);
    uint32_t block = static_cast<uint32_t>(shared.size());
    for (uint32_t i = 0; i < records; ++i) {
        size_t r = kCpkHeaderSize + static_cast<size_t>(i) * kCpkRecordSizeV3;
        CpkPatchU32(&shared, r + kCpkRecordId, i + 1);
        CpkPatchU32(&shared, r + kCpkRecordKind, 1u << 16);
        CpkPatchU32(&shared, r + kCpkRecordDataOffset, block);
        CpkPatchU32(&shared, r + kCpkRecordNameBlockLength, nameLength + kCpkTrailerSize - i);
    }
    shared += std::string(nameLength, 'n') + std::string(kCpkTrailerSize, '\0');
    seeds.push_back({"v3_shared_names", shared});
    return seeds;
}

int Save(const std::string& path, const std::string& bytes) {
    if (!CpkSaveBytes(path.c_str(), bytes)) {
        fprintf(stderr, "make_seeds: cannot write %s\n", path.c_str());
        return 0;
    }
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: make_seeds <corpus folder>\n");
        return 2;
    }
    std::string root = argv[1];
    std::string archives = PathJoin(root, "fuzz_archive");
    std::string caches = PathJoin(root, "fuzz_cache");
    DirectoryCreate(root.c_str());
    DirectoryCreate(archives.c_str());
    DirectoryCreate(caches.c_str());
    for (Seed& seed : Seeds()) {
        CpkImage image;
        std::string error;
        if (!CpkBuildImage(&seed.builder, &image, &error)) {
            fprintf(stderr, "make_seeds: %s: %s\n", seed.name.c_str(), error.c_str());
            return 1;
        }
        std::string flagged = std::string(1, seed.smp ? '\x01' : '\x00') + image.bytes;
        if (!Save(PathJoin(archives, seed.name), flagged)) return 1;

        // The cache image of what the reader makes of it.
        std::string temp = PathJoin(caches, seed.smp ? "voice.smp" : "voice.cpk");
        if (!Save(temp, image.bytes)) return 1;
        ArchiveListing listing;
        ListingInit(&listing);
        OpenResult result;
        if (OpenListing(&listing, temp.c_str(), false, &result)) {
            Save(PathJoin(caches, seed.name),
                 IndexCacheImage(&listing, result.version4, result.singleSmp));
        }
        ListingFree(&listing);
        FileDelete(temp.c_str());
    }
    for (const RawSeed& seed : RawSeeds()) {
        if (!Save(PathJoin(archives, seed.name), std::string(1, '\0') + seed.bytes)) return 1;
        std::string temp = PathJoin(caches, "voice.cpk");
        if (!Save(temp, seed.bytes)) return 1;
        ArchiveListing listing;
        ListingInit(&listing);
        OpenResult result;
        if (OpenListing(&listing, temp.c_str(), false, &result)) {
            std::string image = IndexCacheImage(&listing, result.version4, result.singleSmp);
            Save(PathJoin(caches, seed.name), image);
            // The same image with extraction marks and unknown bits in every
            // node's flags, and every node named by the root's name: both are
            // for the loader to put right.
            for (uint32_t i = 0; i < listing.nodeCount; ++i) {
                size_t at = 16 + static_cast<size_t>(i) * 32;
                CpkPatchU32(&image, at, CpkReadU32(image, at) | 0xFFFF0000u | 0x60);
                CpkPatchU32(&image, at + 4, 0);
            }
            Save(PathJoin(caches, seed.name + "_marked"), image);
        }
        ListingFree(&listing);
        FileDelete(temp.c_str());
    }
    return 0;
}
