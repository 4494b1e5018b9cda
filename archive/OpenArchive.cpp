// SPDX-License-Identifier: GPL-2.0-or-later
// Opening an archive: the cache when a valid one of this very archive exists,
// else the container, and a cache for next time.
#include "archive/OpenArchive.h"

#include <cstring>

#include "archive/IndexCache.h"
#include "platform/Path.h"

namespace {

int Refuse(ArchiveFile* af, ArchiveListing* listing, OpenResult* result) {
    result->error = af->error;
    result->systemError = af->error == ARCHIVE_CANNOT_READ ? af->systemError : 0;
    ArchiveFileFree(af);
    ListingFree(listing);
    return 0;
}

// The cache of this archive, if one was saved and still describes it.
bool LoadFromCache(ArchiveListing* listing, const char* archivePath, const ArchiveStamp& stamp,
                   OpenResult* result) {
    IndexCache cache;
    IndexCacheInit(&cache);
    bool loaded = IndexCacheLoad(&cache, archivePath, stamp, listing);
    if (loaded) {
        // The root is named after the path as it was opened now: the
        // cache may come from a program that passes names in another code
        // page (the browser's ANSI names, the CLI's UTF-8).
        listing->nodes[0].name = NamePoolAdd(listing->namePool, PathFileName(archivePath).c_str());
        result->version4 = memcmp(cache.header.magic, "cpk3", 4) != 0;
        result->singleSmp = memcmp(cache.header.magic, "smp4", 4) == 0;
        result->fromCache = true;
    }
    IndexCacheFree(&cache);
    return loaded;
}

}  // namespace

int OpenListing(ArchiveListing* listing, const char* archivePath, bool useCache,
                OpenResult* result) {
    memset(result, 0, sizeof(*result));
    // A cache folder that cannot be trusted is not used at all, neither read
    // nor written; the platform has said why.
    if (useCache && !PrepareTempFolder()) useCache = false;

    // The header and the table are read first in any case: their stamp says
    // whether a cache file describes this archive, and an archive that does
    // not open is not listed from a cache either.
    ArchiveFile af;
    if (!ArchiveFileInit(&af)) {
        af.error = ARCHIVE_NO_MEMORY;
        return Refuse(&af, listing, result);
    }
    if (!ArchiveFileOpenTable(&af, archivePath)) return Refuse(&af, listing, result);
    if (useCache && LoadFromCache(listing, archivePath, af.stamp, result)) {
        ArchiveFileFree(&af);
        return 1;
    }

    if (!ArchiveFileStartListing(&af, archivePath, listing)) return Refuse(&af, listing, result);
    int built = (af.flags & AF_TABLE32) ? BuildVersion4(&af, archivePath) : BuildVersion3(&af);
    // A listing cut short (a read failed, memory ran out) is neither shown
    // nor cached: the entries it lacks would stay missing on every later open.
    if (!built) return Refuse(&af, listing, result);
    result->version4 = (af.flags & AF_TABLE32) != 0;
    result->singleSmp = (af.flags & AF_SINGLE_SMP) != 0;
    ArchiveStamp stamp = af.stamp;
    ArchiveFileFree(&af);

    if (useCache) {
        IndexCache cache;
        IndexCacheInit(&cache);
        IndexCacheSave(&cache, archivePath, stamp, listing, result->version4, result->singleSmp);
        IndexCacheFree(&cache);
    }
    return 1;
}

std::string DefaultDestination(const std::string& archivePath, bool singleSmp) {
    return singleSmp ? PathParent(archivePath) : PathWithoutExtension(archivePath);
}
