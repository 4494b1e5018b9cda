// SPDX-License-Identifier: GPL-2.0-or-later
// Writes hostile archives for the extraction engine's benchmark.
//   extract_make block OUT RECORDS MIB  version 3: RECORDS files, each in a
//                                       folder of its own, whose records all
//                                       point at one compressed block that
//                                       expands to MIB MiB of zeros
//   extract_make twochains OUT DEPTH FILES  version 3: two chains of DEPTH
//                                       folders, one inside the other, and
//                                       FILES one-byte files whose data
//                                       alternates between their bottoms
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/cpkwrite/CpkTestWriter.h"

namespace {

int MakeBlock(const char* out, uint32_t records, uint32_t mib) {
    CpkTestBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    std::vector<uint32_t> files;
    for (uint32_t i = 0; i < records; ++i) {
        uint32_t folder = CpkAddFolder(&b, "d" + std::to_string(i), 0);
        std::string data = i == 0 ? std::string((size_t)mib << 20, '\0') : std::string("x");
        files.push_back(CpkAddFile(&b, "f.bin", folder, data, CPK_COMPRESS));
    }
    CpkImage image;
    std::string error;
    if (!CpkBuildImage(&b, &image, &error)) {
        fprintf(stderr, "extract_make: %s\n", error.c_str());
        return 1;
    }
    const CpkRecord& block = image.records[files[0] - 1];
    for (uint32_t i = 1; i < records; ++i) {
        CpkEntryOverrides* o = CpkOverrides(&b, files[i]);
        o->dataOffset = block.dataOffset;
        o->packedSize = block.packedSize;
        o->unpackedSize = block.unpackedSize;
    }
    if (!CpkBuildImage(&b, &image, &error) || !CpkSaveBytes(out, image.bytes)) {
        fprintf(stderr, "extract_make: cannot write %s %s\n", out, error.c_str());
        return 1;
    }
    CpkBuilderFree(&b);
    return 0;
}

int MakeTwoChains(const char* out, uint32_t depth, uint32_t files) {
    CpkBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    b.tableRoom = 2 * depth + files + 16;
    uint32_t bottom[2] = {0, 0};
    for (int c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < depth; ++i)
            bottom[c] = CpkAddFolder(&b, c ? "b" : "a", bottom[c]);
    // Added in this order, the data alternates between the two bottoms.
    for (uint32_t i = 0; i < files; ++i)
        CpkAddFile(&b, "f" + std::to_string(i), bottom[i % 2], std::string(1, 'x'), CPK_STORE);
    std::string error;
    if (!CpkWriteFile(&b, out, &error)) {
        fprintf(stderr, "extract_make: %s\n", error.c_str());
        return 1;
    }
    CpkBuilderFree(&b);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 5 && strcmp(argv[1], "block") == 0)
        return MakeBlock(argv[2], (uint32_t)atoi(argv[3]), (uint32_t)atoi(argv[4]));
    if (argc >= 5 && strcmp(argv[1], "twochains") == 0)
        return MakeTwoChains(argv[2], (uint32_t)atoi(argv[3]), (uint32_t)atoi(argv[4]));
    fprintf(stderr, "usage: extract_make block OUT RECORDS MIB | twochains OUT DEPTH FILES\n");
    return 2;
}
