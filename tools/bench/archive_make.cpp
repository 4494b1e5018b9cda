// SPDX-License-Identifier: GPL-2.0-or-later
// Writes the benchmark archives.
//   archive_make v3many OUT [ENTRIES]  version 3, ENTRIES entries (default 32,767)
//                                      in folders of 127, small compressed files
//   archive_make v3gbk OUT [ENTRIES]   the same with GBK names, as the game's
//                                      Simplified Chinese release has
//   archive_make v4big OUT [MIB]       version 4, about MIB MiB (default 1024) in
//                                      128 stored entries that only the scan finds
//   archive_make zeros OUT RECORDS     version 3, RECORDS all-zero table records:
//                                      as many folders named "*" in the root
//   archive_make shared OUT RECORDS [NAME]
//                                      version 3, RECORDS files that all point at
//                                      one name block of NAME bytes (default 65,000)
//   archive_make types OUT FILES       version 3, FILES files with as many
//                                      distinct extensions
//   archive_make parents OUT RECORDS   version 3, RECORDS files each in a folder
//                                      of its own that never comes
//   archive_make deep OUT RECORDS      version 3: a chain of RECORDS/2 folders,
//                                      then RECORDS/4 files in folders that come
//                                      later, placed at the bottom of the chain
//   archive_make bare-chain OUT DEPTH  version 3: DEPTH folders "d", each in the
//                                      one before, and a file at the bottom
//   archive_make chain OUT FOLDERS     version 3: FOLDERS folders, each inside
//                                      the one before, each with one small file
//   archive_make siblings OUT FOLDERS  the same folders and files side by side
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

// A folder per level (or all at the top) with one small file in each: the
// extraction's cost for depth against the same work spread wide.
int MakeFolders(const char* out, uint32_t folders, bool chain) {
    CpkBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    b.tableRoom = 2 * folders + 16;
    uint32_t parent = 0;
    for (uint32_t i = 0; i < folders; ++i) {
        uint32_t folder = CpkAddFolder(&b, chain ? "d" : "d" + std::to_string(i), chain ? parent : 0);
        CpkAddFile(&b, "f.txt", folder, "level " + std::to_string(i) + "\n", CPK_STORE);
        parent = folder;
    }
    std::string error;
    if (!CpkWriteFile(&b, out, &error)) {
        fprintf(stderr, "archive_make: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

int MakeV3Many(const char* out, uint32_t entries, bool gbk) {
    CpkBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    b.tableRoom = 32768;
    const char* words[] = {"alpha ", "beta ", "gamma ", "pal4 ", "cpk ", "delta\n"};
    // 角色, 场景, 音乐, 战斗, 剧情, 贴图 in GBK.
    const char* gbkWords[] = {"\xbd\xc7\xc9\xab", "\xb3\xa1\xbe\xb0", "\xd2\xf4\xc0\xd6",
                              "\xd5\xbd\xb6\xb7", "\xbe\xe7\xc7\xe9", "\xcc\xf9\xcd\xbc"};
    uint32_t folder = 0, inFolder = 127;
    for (uint32_t i = 0; b.entries.size() < entries; ++i) {
        if (inFolder == 127) {
            folder = CpkAddFolder(&b, (gbk ? gbkWords[i % 6] : "dir") + std::to_string(i));
            inFolder = 0;
            continue;
        }
        std::string data;
        for (uint32_t k = 0; k < 20 + i % 200; ++k) data += words[(i * 7 + k * k) % 6];
        CpkAddFile(&b, (gbk ? gbkWords[i % 6] : "file") + std::to_string(i) + ".txt", folder, data,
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

// A version-3 header in front of `records` raw 28-byte records.
std::string RawV3(uint32_t records) {
    std::string image(128 + (size_t)records * 28, '\0');
    const unsigned char magic[4] = {0x52, 0x53, 0x54, 0x1A};
    memcpy(&image[0], magic, 4);
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) image[at + i] = (char)(v >> (8 * i));
    };
    put(0x08, 128);        // table offset
    put(0x0C, 0x000E0080); // version-3 layout
    put(0x14, records);
    return image;
}

int Save(const std::string& image, const char* out) {
    FILE* f = fopen(out, "wb");
    if (!f || fwrite(image.data(), 1, image.size(), f) != image.size() || fclose(f) != 0) {
        fprintf(stderr, "archive_make: cannot write %s\n", out);
        return 1;
    }
    return 0;
}

int MakeZeros(const char* out, uint32_t records) { return Save(RawV3(records), out); }

int MakeShared(const char* out, uint32_t records, uint32_t nameLength) {
    std::string image = RawV3(records);
    uint32_t block = (uint32_t)image.size();
    image += std::string(nameLength, 'n');
    image += std::string(56, '\0');
    for (uint32_t i = 0; i < records; ++i) {
        size_t r = 128 + (size_t)i * 28;
        auto put = [&](size_t at, uint32_t v) {
            for (int k = 0; k < 4; ++k) image[r + at + k] = (char)(v >> (8 * k));
        };
        put(0x00, i + 1);           // id
        put(0x04, 1u << 16);        // kind 1: a stored file
        put(0x0C, block);           // data offset; no data, the name block follows
        put(0x18, nameLength + 56); // name block length
    }
    return Save(image, out);
}

int MakeParents(const char* out, uint32_t records) {
    std::string image = RawV3(records);
    for (uint32_t i = 0; i < records; ++i) {
        size_t r = 128 + (size_t)i * 28;
        auto put = [&](size_t at, uint32_t v) {
            for (int k = 0; k < 4; ++k) image[r + at + k] = (char)(v >> (8 * k));
        };
        put(0x00, i + 1);
        put(0x04, 1u << 16);
        put(0x08, 0x01000000u + i); // a parent id no record has
    }
    return Save(image, out);
}

int MakeDeep(const char* out, uint32_t records) {
    uint32_t chain = records / 2, late = (records - chain) / 2;
    std::string image = RawV3(chain + 2 * late);
    uint32_t i = 0;
    auto record = [&](uint32_t id, uint32_t kind, uint32_t parent) {
        size_t r = 128 + (size_t)i * 28;
        uint32_t fields[4] = {id, kind << 16, parent, i}; // the data offset keeps the order
        for (int f = 0; f < 4; ++f)
            for (int k = 0; k < 4; ++k) image[r + f * 4 + k] = (char)(fields[f] >> (8 * k));
        ++i;
    };
    for (uint32_t k = 1; k <= chain; ++k) record(k, 0, k - 1);
    for (uint32_t j = 0; j < late; ++j) record(0x02000000u + j, 1, 0x01000000u + j);
    for (uint32_t j = 0; j < late; ++j) record(0x01000000u + j, 0, chain);
    return Save(image, out);
}

int MakeChain(const char* out, uint32_t depth) {
    std::string image = RawV3(depth + 1);
    // Every record names itself by one shared name block "d" (the file
    // "f.txt" has its own), so the archive stays small however deep.
    uint32_t folderBlock = (uint32_t)image.size();
    image += std::string("d\0\0", 3) + std::string(kCpkTrailerSize, '\0');
    uint32_t fileBlock = (uint32_t)image.size();
    image += std::string("f.txt\0\0", 7) + std::string(kCpkTrailerSize, '\0');
    for (uint32_t i = 0; i <= depth; ++i) {
        size_t r = kCpkHeaderSize + (size_t)i * kCpkRecordSizeV3;
        bool file = i == depth;
        auto put = [&](uint32_t at, uint32_t v) {
            for (int k = 0; k < 4; ++k) image[r + at + k] = (char)(v >> (8 * k));
        };
        put(kCpkRecordId, i + 1);
        put(kCpkRecordKind, file ? kCpkKindStored : kCpkKindFolder);
        put(kCpkRecordParentId, i);
        put(kCpkRecordDataOffset, file ? fileBlock : folderBlock);
        put(kCpkRecordNameBlockLength, (file ? 7 : 3) + kCpkTrailerSize);
    }
    return Save(image, out);
}

int MakeTypes(const char* out, uint32_t files) {
    CpkBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    b.tableRoom = files + 1;
    for (uint32_t i = 0; i < files; ++i) CpkAddFile(&b, "f.e" + std::to_string(i), 0, "x", CPK_STORE);
    std::string error;
    if (!CpkWriteFile(&b, out, &error)) {
        fprintf(stderr, "archive_make: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && (strcmp(argv[1], "v3many") == 0 || strcmp(argv[1], "v3gbk") == 0))
        return MakeV3Many(argv[2], argc > 3 ? (uint32_t)atoi(argv[3]) : 32767,
                          strcmp(argv[1], "v3gbk") == 0);
    if (argc >= 3 && strcmp(argv[1], "v4big") == 0)
        return MakeV4Big(argv[2], argc > 3 ? (uint32_t)atoi(argv[3]) : 1024);
    if (argc >= 4 && strcmp(argv[1], "zeros") == 0) return MakeZeros(argv[2], (uint32_t)atoi(argv[3]));
    if (argc >= 4 && strcmp(argv[1], "shared") == 0)
        return MakeShared(argv[2], (uint32_t)atoi(argv[3]), argc > 4 ? (uint32_t)atoi(argv[4]) : 65000);
    if (argc >= 4 && strcmp(argv[1], "types") == 0) return MakeTypes(argv[2], (uint32_t)atoi(argv[3]));
    if (argc >= 4 && strcmp(argv[1], "parents") == 0) return MakeParents(argv[2], (uint32_t)atoi(argv[3]));
    if (argc >= 4 && strcmp(argv[1], "deep") == 0) return MakeDeep(argv[2], (uint32_t)atoi(argv[3]));
    if (argc >= 4 && strcmp(argv[1], "bare-chain") == 0) return MakeChain(argv[2], (uint32_t)atoi(argv[3]));
    if (argc >= 4 && strcmp(argv[1], "chain") == 0)
        return MakeFolders(argv[2], (uint32_t)atoi(argv[3]), true);
    if (argc >= 4 && strcmp(argv[1], "siblings") == 0)
        return MakeFolders(argv[2], (uint32_t)atoi(argv[3]), false);
    fprintf(stderr, "usage: archive_make v3many|v3gbk OUT [ENTRIES] | v4big OUT [MIB] |\n"
                    "       zeros OUT RECORDS |\n"
                    "       shared OUT RECORDS [NAME] | types OUT FILES | parents OUT RECORDS |\n"
                    "       deep OUT RECORDS | bare-chain OUT DEPTH | chain OUT FOLDERS |\n"
                    "       siblings OUT FOLDERS\n");
    return 2;
}
