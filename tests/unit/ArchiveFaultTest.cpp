// SPDX-License-Identifier: GPL-2.0-or-later
// The reader under faults of the disk and the memory: a read that fails
// mid-way fails the open with its reason and leaves no cache behind, and a
// sort that cannot have its memory fails instead of crawling.
#include <gtest/gtest.h>

#include <string>

#include "ArchiveTestUtil.h"
#include "archive/ArchiveFaults.h"
#include "archive/ArchiveFile.h"
#include "archive/IndexCache.h"
#include "cli/Commands.h"
#include "platform/Path.h"
#include "platform/SystemError.h"

namespace {

// The system error the failing reads report: any the system has a text for.
constexpr int kDiskFault = 5;

struct FaultScope {
    explicit FaultScope(const ArchiveFaults& faults) { SetArchiveFaultsForTesting(faults); }
    ~FaultScope() { SetArchiveFaultsForTesting(ArchiveFaults{}); }
};

struct CacheFolderScope {
    explicit CacheFolderScope(const std::string& name) {
        DirectoryCreate(name.c_str());
        SetCacheFolderForTesting(PathJoin(name, ""));
    }
    ~CacheFolderScope() { SetCacheFolderForTesting(""); }
};

// Files behind the scan's first 64 KiB window, one in a table record.
CpkBuilder ScannedBeyondTheFirstWindow() {
    CpkBuilder b;
    CpkBuilderInit(&b, CPK_VERSION4);
    uint32_t clips = CpkAddFolder(&b, "clips");
    for (int i = 0; i < 6; ++i)
        CpkAddFile(&b, "clip" + std::to_string(i) + ".dat", clips, std::string(30000, '\0'),
                   CPK_STORE);
    uint32_t listed = CpkAddFile(&b, "listed.txt", 0, std::string(800, 'l'));
    CpkGetEntry(&b, listed)->placement = CPK_PLACE_TABLE;
    return b;
}

CpkBuilder Version3Files() {
    CpkBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    uint32_t a = CpkAddFolder(&b, "a");
    for (int i = 0; i < 5; ++i) CpkAddFile(&b, "f" + std::to_string(i) + ".txt", a, "data");
    return b;
}

TEST(ArchiveFaults, AFailedReadFailsTheOpenAndIsNotCached) {
    CacheFolderScope cache("fault-cache");
    CpkImage v3, v4;
    std::string v3Path = SaveArchive("faults3.cpk", Version3Files(), &v3);
    std::string v4Path = SaveArchive("faults4.cpk", ScannedBeyondTheFirstWindow(), &v4);
    struct Case {
        const char* what;
        std::string path;
        uint64_t failFrom;
        int code;
        ArchiveError error;
    } cases[] = {
        {"version 3, a name block", v3Path, v3.records[3].nameOffset, kDiskFault,
         ARCHIVE_CANNOT_READ},
        {"version 4, the scan's second window", v4Path, v4.records[4].blockOffset, kDiskFault,
         ARCHIVE_CANNOT_READ},
        {"version 4, a table record's name", v4Path, v4.records[7].nameOffset, kDiskFault,
         ARCHIVE_CANNOT_READ},
        {"version 4, the file cut short", v4Path, v4.records[5].blockOffset, 0, ARCHIVE_CHANGED},
        {"the table", v3Path, v3.tableOffset + 10, kDiskFault, ARCHIVE_CANNOT_READ},
    };
    for (const Case& c : cases) {
        IndexCache names;
        IndexCacheInit(&names);
        ASSERT_TRUE(IndexCacheMakePath(&names, c.path.c_str()));
        FileDelete(names.path.c_str());
        {
            FaultScope faults(ArchiveFaults{c.failFrom, c.code, false});
            ScopedListing listing;
            OpenResult result;
            EXPECT_FALSE(OpenListing(listing.get(), c.path.c_str(), true, &result)) << c.what;
            EXPECT_EQ(c.error, result.error) << c.what;
            EXPECT_EQ(c.code, result.systemError) << c.what;
            EXPECT_EQ(nullptr, listing->nodes) << c.what;
            EXPECT_FALSE(FileExists(names.path.c_str()))
                << c.what << ": a short listing was cached";
            // The command line says why, in the system's words.
            Outcome o = RunCli(CmdList, {c.path});
            EXPECT_EQ(2, o.code) << c.what;
            std::string reason = c.code ? "cannot be read (" + SystemErrorText(c.code) + ")"
                                        : "the archive changed while it was read";
            EXPECT_NE(std::string::npos, o.err.find(c.path + ": " + reason)) << o.err;
        }
        // The disk works again: the whole listing, parsed, not a cache.
        ScopedListing listing;
        OpenResult result;
        ASSERT_TRUE(OpenListing(listing.get(), c.path.c_str(), true, &result)) << c.what;
        EXPECT_FALSE(result.fromCache) << c.what;
        uint32_t entries = c.path == v3Path ? 6 : 8;
        EXPECT_EQ(entries + 1, listing->nodeCount) << c.what;
    }
}

// Sorting the entries by offset needs scratch memory in proportion to their
// number; without it the open fails at once ("out of memory") rather than
// falling back to a sort that takes hours on a large archive.
TEST(ArchiveFaults, NoMemoryForTheSortFailsTheOpen) {
    CpkBuilder b3, b4;
    CpkBuilderInit(&b3, CPK_VERSION3);
    CpkBuilderInit(&b4, CPK_VERSION4);
    for (int i = 0; i < 200; ++i) {
        CpkAddFile(&b3, "f" + std::to_string(i), 0, "x");
        uint32_t h = CpkAddFile(&b4, "f" + std::to_string(i), 0, "x");
        CpkGetEntry(&b4, h)->placement = CPK_PLACE_TABLE;
    }
    for (const std::string& path : {SaveArchive("sort3.cpk", b3), SaveArchive("sort4.cpk", b4)}) {
        FaultScope faults(ArchiveFaults{UINT64_MAX, 0, true});
        ScopedListing listing;
        OpenResult result;
        EXPECT_FALSE(ParseArchive(path, listing.get(), &result)) << path;
        EXPECT_EQ(ARCHIVE_NO_MEMORY, result.error) << path;
    }
    OffsetPair pairs[100];
    for (uint32_t i = 0; i < 100; ++i) pairs[i] = OffsetPair{i, 100 - i};
    FaultScope faults(ArchiveFaults{UINT64_MAX, 0, true});
    EXPECT_FALSE(SortOffsetPairs(pairs, 100));
    EXPECT_EQ(100u, pairs[0].offset) << "the pairs stay as they were";
}

}  // namespace
