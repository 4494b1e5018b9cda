// Index cache: a parsed listing saved in the cache folder, read back in three
// reads when the same, unchanged archive is opened again.
#pragma once

#include <cstdint>
#include <string>

#include "archive/ArchiveNode.h"
#include "platform/File.h"

constexpr uint16_t kCacheVersion = 257;
constexpr uint32_t kCacheHeaderSize = 16;
constexpr uint32_t kCacheNodeSize = 32;

struct CacheHeader {
    char magic[4]; // "cpk3", "cpk4" or "smp4"
    uint32_t nodeCount;
    uint32_t namesSize;
    uint16_t version;
    uint16_t checksum;
};

struct IndexCache {
    std::string path;
    CacheHeader header;
};

uint32_t ByteSum(const void* data, uint32_t count);
// Writes the 8 lowercase hexadecimal digits of value and a terminating 0.
void FormatHex8(uint32_t value, char* text);
// The cache file's name for an archive's name, last-write time and size.
std::string IndexCacheFileName(const std::string& archivePath, uint64_t writeTime, uint32_t size);

void IndexCacheInit(IndexCache* cache);
void IndexCacheFree(IndexCache* cache);
int IndexCacheMakePath(IndexCache* cache, const char* archivePath);
// On 1 the listing is complete and header.magic tells the kind of archive.
// Any inconsistency (sizes, node numbers, name offsets, cycles) refuses the file.
int IndexCacheLoad(IndexCache* cache, const char* archivePath, ArchiveListing* listing);
int IndexCacheSave(IndexCache* cache, const char* archivePath, const ArchiveListing* listing,
                   bool version4, bool singleSmp);

// Serialisation, exposed for tests and the fuzzer: builds the file image of a
// listing, and loads a listing from an image already in memory.
std::string IndexCacheImage(const ArchiveListing* listing, bool version4, bool singleSmp);
int IndexCacheLoadImage(const unsigned char* data, size_t size, ArchiveListing* listing,
                        CacheHeader* headerOut);
