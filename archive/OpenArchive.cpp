// Opening an archive: the cache when a valid one exists, else the container,
// and a cache for next time.
#include "archive/OpenArchive.h"

#include <cstring>

#include "archive/IndexCache.h"
#include "platform/Path.h"

int OpenListing(ArchiveListing* listing, const char* archivePath, bool useCache, OpenResult* result) {
    memset(result, 0, sizeof(*result));
    // A cache folder that cannot be trusted is not used at all, neither read
    // nor written; the platform has said why.
    if (useCache && !PrepareTempFolder()) useCache = false;
    if (useCache) {
        IndexCache cache;
        IndexCacheInit(&cache);
        if (IndexCacheLoad(&cache, archivePath, listing)) {
            // The root is named after the path as it was opened now: the
            // cache may come from an archive of the same name, time and size
            // elsewhere, or from a program that passes names in another code
            // page (the browser's ANSI names, the CLI's UTF-8).
            listing->nodes[0].name =
                NamePoolAdd(listing->namePool, PathFileName(archivePath).c_str());
            result->version4 = memcmp(cache.header.magic, "cpk3", 4) != 0;
            result->singleSmp = memcmp(cache.header.magic, "smp4", 4) == 0;
            result->fromCache = true;
            IndexCacheFree(&cache);
            return 1;
        }
        IndexCacheFree(&cache);
    }

    ArchiveFile af;
    if (!ArchiveFileInit(&af)) {
        ArchiveFileFree(&af);
        result->error = ARCHIVE_NO_MEMORY;
        return 0;
    }
    if (!ArchiveFileOpen(&af, archivePath, listing)) {
        result->error = af.error;
        ArchiveFileFree(&af);
        ListingFree(listing);
        return 0;
    }
    if (af.flags & AF_TABLE32) {
        BuildVersion4(&af, archivePath);
    } else {
        BuildVersion3(&af);
    }
    result->version4 = (af.flags & AF_TABLE32) != 0;
    result->singleSmp = (af.flags & AF_SINGLE_SMP) != 0;
    ArchiveFileFree(&af);

    if (useCache) {
        IndexCache cache;
        IndexCacheInit(&cache);
        IndexCacheSave(&cache, archivePath, listing, result->version4, result->singleSmp);
        IndexCacheFree(&cache);
    }
    return 1;
}

std::string DefaultDestination(const std::string& archivePath, bool singleSmp) {
    return singleSmp ? PathParent(archivePath) : PathWithoutExtension(archivePath);
}
