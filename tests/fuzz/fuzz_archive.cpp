// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the container reader and both tree builders. The first input byte
// picks the file name (bit 0: "voice.smp", which brings in the single-entry
// rule; else "voice.cpk"); the rest is the archive file. Every parsed listing
// is also saved as a cache image and loaded back, which must succeed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzScratch.h"
#include "FuzzWalk.h"
#include "archive/ArchiveFile.h"
#include "archive/IndexCache.h"

namespace {

constexpr size_t kMaxInput = 1 << 20;

void CheckCacheRoundTrip(const ArchiveListing* listing, bool version4, bool singleSmp) {
    std::string image = IndexCacheImage(listing, version4, singleSmp);
    ArchiveListing back;
    ListingInit(&back);
    CacheHeader header;
    if (!IndexCacheLoadImage((const unsigned char*)image.data(), image.size(), &back, &header)) abort();
    if (back.nodeCount != listing->nodeCount) abort();
    for (uint32_t i = 0; i < back.nodeCount; ++i) {
        const ArchiveNode& a = listing->nodes[i];
        const ArchiveNode& b = back.nodes[i];
        if (a.flags != b.flags || a.size != b.size || a.packedSize != b.packedSize ||
            a.folderId != b.folderId || a.dataOffset != b.dataOffset)
            abort();
    }
    FuzzWalkListing(&back);
    ListingFree(&back);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzUseInputLimit(argc, argv, kMaxInput);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > kMaxInput) return 0;
    std::string path = FuzzScratchFolder("fuzz-archive") + ((data[0] & 1) ? "/voice.smp" : "/voice.cpk");
    FuzzWriteFile(path, data + 1, size - 1);

    ArchiveListing listing;
    ListingInit(&listing);
    ArchiveFile af;
    if (ArchiveFileInit(&af) && ArchiveFileOpen(&af, path.c_str(), &listing)) {
        bool version4 = (af.flags & AF_TABLE32) != 0;
        if (version4) {
            BuildVersion4(&af, path.c_str());
        } else {
            BuildVersion3(&af);
        }
        FuzzWalkListing(&listing);
        CheckCacheRoundTrip(&listing, version4, (af.flags & AF_SINGLE_SMP) != 0);
    }
    ArchiveFileFree(&af);
    ListingFree(&listing);
    remove(path.c_str());
    return 0;
}
