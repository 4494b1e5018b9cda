// Writes the benchmark archives.
//   archive_make v3many OUT [ENTRIES]  version 3, ENTRIES entries (default 32,767)
//                                      in folders of 127, small compressed files
//   archive_make v4big OUT [MIB]       version 4, about MIB MiB (default 1024) in
//                                      128 stored entries that only the scan finds
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/cpkwrite/CpkTestWriter.h"

namespace {

// Cheap noise for entry data (xorshift), so that sizes are realistic and the
// scan has no runs of equal bytes to skip over.
void FillNoise(std::string* data, size_t size, uint64_t seed) {
    data->resize(size);
    uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (size_t i = 0; i + 8 <= size; i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        memcpy(&(*data)[i], &x, 8);
    }
}

int MakeV3Many(const char* out, uint32_t entries) {
    CpkBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    b.tableRoom = 32768;
    const char* words[] = {"alpha ", "beta ", "gamma ", "pal4 ", "cpk ", "delta\n"};
    uint32_t folder = 0, inFolder = 127;
    for (uint32_t i = 0; b.entries.size() < entries; ++i) {
        if (inFolder == 127) {
            folder = CpkAddFolder(&b, "dir" + std::to_string(i));
            inFolder = 0;
            continue;
        }
        std::string data;
        for (uint32_t k = 0; k < 20 + i % 200; ++k) data += words[(i * 7 + k * k) % 6];
        CpkAddFile(&b, "file" + std::to_string(i) + ".txt", folder, data,
                   i % 3 ? CPK_COMPRESS : CPK_STORE);
        ++inFolder;
    }
    std::string error;
    if (!CpkWriteFile(&b, out, &error)) {
        fprintf(stderr, "archive_make: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

int MakeV4Big(const char* out, uint32_t mib) {
    CpkBuilder b;
    CpkBuilderInit(&b, CPK_VERSION4);
    b.tableRoom = 32768;
    const uint32_t kEntries = 128;
    uint64_t each = (uint64_t)mib * 1024 * 1024 / kEntries;
    uint32_t folder = CpkAddFolder(&b, "movie");
    for (uint32_t i = 1; i < kEntries; ++i) {
        uint32_t seed = i;
        CpkAddFileSource(&b, "clip" + std::to_string(i) + ".bik", folder, each,
                         [each, seed](std::string* data, std::string*) {
                             FillNoise(data, (size_t)each, seed);
                             data->back() = '\0'; // keeps the name's first byte findable
                             return 1;
                         });
    }
    std::string error;
    if (!CpkWriteFile(&b, out, &error)) {
        fprintf(stderr, "archive_make: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && strcmp(argv[1], "v3many") == 0)
        return MakeV3Many(argv[2], argc > 3 ? (uint32_t)atoi(argv[3]) : 32767);
    if (argc >= 3 && strcmp(argv[1], "v4big") == 0)
        return MakeV4Big(argv[2], argc > 3 ? (uint32_t)atoi(argv[3]) : 1024);
    fprintf(stderr, "usage: archive_make v3many OUT [ENTRIES] | v4big OUT [MIB]\n");
    return 2;
}
