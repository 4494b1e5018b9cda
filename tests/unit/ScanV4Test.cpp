// SPDX-License-Identifier: GPL-2.0-or-later
// Version-4 archives: entries found by scanning the data region for the
// trailer marker, table records from index 128 on, and the single-entry
// ".smp" rule.
#include <gtest/gtest.h>

#include <random>

#include "ArchiveTestUtil.h"
#include "archive/ArchiveFile.h"

namespace {

std::string Noise(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string out(size, '\0');
    // Bytes that are never name characters, so the name search stops at the data.
    for (char& c : out) c = static_cast<char>(0x80 + random() % 0x70);
    return out;
}

TEST(ScanV4, RebuildsTheTreeFromTrailers) {
    CpkBuilder b;
    CpkBuilderInit(&b, CPK_VERSION4);
    uint32_t music = CpkAddFolder(&b, "music");
    CpkAddFile(&b, "theme.mp3", music, Noise(700, 1));
    uint32_t sub = CpkAddFolder(&b, "sub", music);
    CpkAddFile(&b, "deep.txt", sub, std::string(4000, 'd'));
    CpkAddFile(&b, "readme.txt", 0, std::string(900, 'r'));
    uint32_t listed = CpkAddFile(&b, "listed.txt", 0, std::string(800, 'l'));
    CpkGetEntry(&b, listed)->placement = CPK_PLACE_TABLE;
    CpkImage image;
    std::string path = SaveArchive("v4.cpk", b, &image);

    ScopedListing listing;
    OpenResult result;
    ASSERT_TRUE(ParseArchive(path, listing.get(), &result));
    EXPECT_TRUE(result.version4);
    EXPECT_FALSE(result.singleSmp);
    EXPECT_EQ("music/ listed.txt readme.txt", ChildNames(listing->nodes));
    EXPECT_EQ("sub/ theme.mp3", ChildNames(FindNode(listing.get(), "music")));

    ExpectFilesAsWritten(listing.get(), image,
                         {{"music/theme.mp3", 2, NODE_STORED | NODE_NO_SIZE},
                          {"music/sub/deep.txt", 4, NODE_NO_SIZE},
                          {"readme.txt", 5, NODE_NO_SIZE},
                          {"listed.txt", 6, 0}});  // a table record keeps its recorded size
    // A scanned folder's id is its own link value.
    EXPECT_EQ(image.records[0].linkValue, FindNode(listing.get(), "music")->folderId);
}

TEST(ScanV4, LargeScannedFilesCountAsStored) {
    struct Case {
        uint32_t size;
        bool stored;
    } cases[] = {{0x400000, false}, {0x400001, true}};
    for (const Case& c : cases) {
        CpkBuilder b;
        CpkBuilderInit(&b, CPK_VERSION4);
        uint32_t f = CpkAddFile(&b, "big.dat", 0, Noise(c.size, 2), CPK_STORE);
        CpkGetEntry(&b, f)->placement = CPK_PLACE_SCAN;
        std::string path = SaveArchive("big.cpk", b);
        ScopedListing listing;
        ASSERT_TRUE(ParseArchive(path, listing.get()));
        ArchiveNode* node = FindNode(listing.get(), "big.dat");
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(c.size, node->packedSize);
        EXPECT_EQ(c.stored, (node->flags & NODE_STORED) != 0) << c.size;
    }
}

// Places the first entry's marker at `target` bytes into the data region by
// sizing the file in front of it.
std::string ArchiveWithMarkerAt(const char* name, int64_t target, const std::string& fileName) {
    auto build = [&](size_t size, CpkImage* image) {
        CpkBuilder b;
        CpkBuilderInit(&b, CPK_VERSION4);
        uint32_t f = CpkAddFile(&b, fileName, 0, Noise(size, 3), CPK_STORE);
        CpkGetEntry(&b, f)->placement = CPK_PLACE_SCAN;
        CpkAddFile(&b, "next.txt", 0, std::string(300, 'x'));
        return SaveArchive(name, b, image);
    };
    CpkImage image;
    build(1000, &image);
    const CpkRecord& r = image.records[0];
    int64_t marker = static_cast<int64_t>(r.nameOffset + r.nameBlockLength - 12 - image.scanStart);
    return build(static_cast<size_t>(1000 + target - marker), &image);
}

TEST(ScanV4, FindsEntriesAcrossWindowBoundaries) {
    std::string longName = "a_rather_long_file_name_that_spans_the_window_edge.dat";
    struct Case {
        const char* what;
        int64_t markerAt;
    } cases[] = {
        {"marker split across two windows", 65536 - 6},
        {"marker right at the next window", 65536},
        {"name begins in the previous window", 65536 + 20},
        {"marker ends the first window", 65536 - 12},
    };
    for (const Case& c : cases) {
        std::string path = ArchiveWithMarkerAt("edge.cpk", c.markerAt, longName);
        ScopedListing listing;
        ASSERT_TRUE(ParseArchive(path, listing.get())) << c.what;
        EXPECT_EQ("next.txt " + longName, ChildNames(listing->nodes)) << c.what;
    }
}

TEST(ScanV4, StopsAtTheEntryCount) {
    CpkTestBuilder b;
    CpkBuilderInit(&b, CPK_VERSION4);
    for (const char* name : {"one.txt", "two.txt", "three.txt"}) CpkAddFile(&b, name, 0, std::string(200, 'z'));
    b.header.entryCount = 2;
    std::string path = SaveArchive("count.cpk", b);
    ScopedListing listing;
    ASSERT_TRUE(ParseArchive(path, listing.get()));
    EXPECT_EQ("two.txt one.txt", ChildNames(listing->nodes));
}

TEST(ScanV4, DamagedTableRecordsBecomeStarEntries) {
    for (uint32_t length : {0u, 15u, 65808u + 1}) {
        CpkTestBuilder b;
        CpkBuilderInit(&b, CPK_VERSION4);
        uint32_t f = CpkAddFile(&b, "listed.txt", 0, std::string(100, 'l'));
        CpkGetEntry(&b, f)->placement = CPK_PLACE_TABLE;
        CpkOverrides(&b, f)->nameBlockLength = length;
        std::string path = SaveArchive("damaged.cpk", b);
        ScopedListing listing;
        ASSERT_TRUE(ParseArchive(path, listing.get())) << length;
        ArchiveNode* star = FindNode(listing.get(), "*");
        ASSERT_NE(nullptr, star) << length;
        EXPECT_TRUE(star->flags & NODE_BAD_NAME);
    }
}

// The ".smp" entry runs from the start of the data region (which the header
// places) to the name block at the end of the file. A region said to start
// behind the name block leaves no data: its size is 0, not the difference
// wrapped around to nearly 4 GiB.
TEST(ScanV4, SmpDataRegionStartingTooLateHoldsNoData) {
    // The name block of "voice.smp" takes 67 bytes.
    for (uint32_t late : {0u, 1u, 66u}) {
        CpkTestBuilder b;
        CpkBuilderInit(&b, CPK_SINGLE_SMP);
        CpkAddFile(&b, "voice.smp", 0, Noise(300, 5));
        // The region starts at fileSize - recordedSize + layoutWord: `late`
        // bytes in front of the end of the file.
        b.header.recordedSize = kCpkLayoutV4 + late;
        std::string path = SaveArchive("voice.smp", b);
        ScopedListing listing;
        OpenResult result;
        ASSERT_TRUE(ParseArchive(path, listing.get(), &result)) << late;
        ASSERT_TRUE(result.singleSmp);
        const ArchiveNode* entry = listing->nodes[0].firstFile;
        ASSERT_NE(nullptr, entry);
        EXPECT_EQ(0u, entry->packedSize) << late;
        EXPECT_EQ(0u, entry->size) << late;
        EXPECT_STREQ("*", entry->name) << late << ": its name block is not in the file";
    }
}

TEST(ScanV4, SingleEntrySmpRule) {
    struct Case {
        const char* fileName;
        CpkVersion version;
        int entries;
        bool single;
    } cases[] = {
        {"voice.SMP", CPK_SINGLE_SMP, 1, true},
        {"voice.smp", CPK_VERSION4, 2, false},
        {"voice.smp", CPK_VERSION3, 1, false},
    };
    for (const Case& c : cases) {
        CpkBuilder b;
        CpkBuilderInit(&b, c.version);
        for (int i = 0; i < c.entries; ++i) {
            CpkAddFile(&b, i == 0 ? c.fileName : "other.txt", 0, Noise(5000 + i, 4), CPK_STORE);
        }
        CpkImage image;
        std::string path = SaveArchive(c.fileName, b, &image);
        ScopedListing listing;
        OpenResult result;
        ASSERT_TRUE(ParseArchive(path, listing.get(), &result)) << c.fileName;
        EXPECT_EQ(c.single, result.singleSmp) << c.fileName;
        if (c.single) {
            ArchiveNode* node = FindNode(listing.get(), c.fileName);
            ASSERT_NE(nullptr, node);
            EXPECT_EQ(NODE_STORED, node->flags);
            EXPECT_EQ(5000u, node->size);
            EXPECT_EQ(5000u, node->packedSize);
            EXPECT_EQ(image.scanStart, node->dataOffset);
            EXPECT_EQ(DefaultDestination("x/voice.SMP", true), "x");
        }
    }
}

}  // namespace
