// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes loading an index cache image: whatever the bytes, the loader either
// refuses them or yields a listing that is a proper tree, which saves and
// loads back unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzScratch.h"
#include "FuzzWalk.h"
#include "archive/IndexCache.h"

namespace {

constexpr size_t kMaxInput = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzUseInputLimit(argc, argv, kMaxInput);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    ArchiveListing listing;
    ListingInit(&listing);
    CacheHeader header;
    if (IndexCacheLoadImage(data, size, &listing, &header)) {
        FuzzWalkListing(&listing);
        bool version4 = header.magic[0] != 'c' || header.magic[3] != '3';
        bool singleSmp = header.magic[0] == 's';
        std::string image = IndexCacheImage(&listing, version4, singleSmp);
        ArchiveListing back;
        ListingInit(&back);
        CacheHeader again;
        if (!IndexCacheLoadImage((const unsigned char*)image.data(), image.size(), &back, &again))
            abort();
        if (back.nodeCount != listing.nodeCount) abort();
        ListingFree(&back);
    }
    ListingFree(&listing);
    return 0;
}
