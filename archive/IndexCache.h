// SPDX-License-Identifier: GPL-2.0-or-later
// Index cache: a parsed listing saved in the cache folder, read back in three
// reads when the same, unchanged archive is opened again.
#pragma once

#include <cstdint>
#include <string>

#include "archive/ArchiveFile.h"
#include "archive/ArchiveNode.h"
#include "platform/File.h"

constexpr uint16_t kCacheVersion = 258;
// 16 bytes of the header's own fields, then the stamp of the archive the
// listing was read from: identity (volume, index), size, write time and
// fingerprint, 8 bytes each.
constexpr uint32_t kCacheHeaderSize = 56;
constexpr uint32_t kCacheStampAt = 16;
constexpr uint32_t kCacheNodeSize = 32;

struct CacheHeader {
    char magic[4]; // "cpk3", "cpk4" or "smp4"
    uint32_t nodeCount;
    uint32_t namesSize;
    uint16_t version;
    uint16_t checksum;  // of the 12 bytes in front of the version
    ArchiveStamp stamp;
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
// A cache file of another archive (its stamp differs from `stamp`, the one
// of the archive as it was opened now) is a miss, and so is any
// inconsistency (sizes, node numbers, name offsets, cycles).
int IndexCacheLoad(IndexCache* cache, const char* archivePath, const ArchiveStamp& stamp,
                   ArchiveListing* listing);
// Saves the complete listing of the archive that `stamp` describes.
int IndexCacheSave(IndexCache* cache, const char* archivePath, const ArchiveStamp& stamp,
                   const ArchiveListing* listing, bool version4, bool singleSmp);

// Serialisation, exposed for tests and the fuzzer: builds the file image of a
// listing, and loads a listing from an image already in memory (whatever its
// stamp, which *headerOut gives).
std::string IndexCacheImage(const ArchiveListing* listing, bool version4, bool singleSmp,
                            const ArchiveStamp* stamp = nullptr);
int IndexCacheLoadImage(const unsigned char* data, size_t size, ArchiveListing* listing,
                        CacheHeader* headerOut);
