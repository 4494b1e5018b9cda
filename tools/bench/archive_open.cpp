// SPDX-License-Identifier: GPL-2.0-or-later
// Times opening an archive through the shared opening sequence.
//   archive_open parse FILE REPEAT   parse the container each time (no cache)
//   archive_open cache FILE REPEAT   load the index cache each time (written
//                                    first if missing)
//   archive_open names FILE REPEAT   choose the code page of the names of the
//                                    archive (opened once) each time
// Prints: mode, fastest and median time in milliseconds, node count, and the
// process's peak resident memory in KiB.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/resource.h>

#include "archive/OpenArchive.h"
#include "text/CodePageDetect.h"
#include "text/NameEncoding.h"

namespace {

// The code page is chosen REPEAT times from the names of one listing.
int TimeNameChoice(const char* path, int repeat) {
    ArchiveListing listing;
    ListingInit(&listing);
    OpenResult result;
    if (!OpenListing(&listing, path, false, &result)) {
        fprintf(stderr, "archive_open: %s: %s\n", path, ArchiveErrorText(result.error));
        return 1;
    }
    std::vector<double> times;
    unsigned codePage = 0;
    for (int i = 0; i < repeat; ++i) {
        auto start = std::chrono::steady_clock::now();
        codePage = ChooseListingCodePage(&listing, kCodePageAuto, 1252).codePage;
        auto end = std::chrono::steady_clock::now();
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    printf("names %.3f %.3f %u %s\n", times.front(), times[times.size() / 2], listing.nodeCount,
           NameEncodingName(codePage));
    ListingFree(&listing);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && strcmp(argv[1], "names") == 0)
        return TimeNameChoice(argv[2], std::max(1, atoi(argv[3])));
    if (argc != 4 || (strcmp(argv[1], "parse") != 0 && strcmp(argv[1], "cache") != 0)) {
        fprintf(stderr, "usage: archive_open parse|cache|names FILE REPEAT\n");
        return 2;
    }
    bool cache = strcmp(argv[1], "cache") == 0;
    const char* path = argv[2];
    int repeat = std::max(1, atoi(argv[3]));
    uint32_t nodes = 0;
    if (cache) {
        // Make sure a cache exists, then that loads really come from it.
        ArchiveListing listing;
        ListingInit(&listing);
        OpenResult result;
        if (!OpenListing(&listing, path, true, &result)) {
            fprintf(stderr, "archive_open: %s: %s\n", path, ArchiveErrorText(result.error));
            return 1;
        }
        ListingFree(&listing);
    }
    std::vector<double> times;
    for (int i = 0; i < repeat; ++i) {
        ArchiveListing listing;
        ListingInit(&listing);
        OpenResult result;
        auto start = std::chrono::steady_clock::now();
        int ok = OpenListing(&listing, path, cache, &result);
        auto end = std::chrono::steady_clock::now();
        if (!ok || result.fromCache != cache) {
            fprintf(stderr, "archive_open: %s: %s\n", path,
                    ok ? "the cache was not used" : ArchiveErrorText(result.error));
            return 1;
        }
        nodes = listing.nodeCount;
        ListingFree(&listing);
        times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(times.begin(), times.end());
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    printf("%s %.3f %.3f %u %ld\n", argv[1], times.front(), times[times.size() / 2], nodes,
           usage.ru_maxrss);
    return 0;
}
