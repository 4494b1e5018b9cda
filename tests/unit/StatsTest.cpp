// SPDX-License-Identifier: GPL-2.0-or-later
// Archive statistics and the info report built from them.
#include <gtest/gtest.h>

#include <string>

#include "archive/ArchiveNode.h"
#include "extract/ArchiveStats.h"
#include "text/LanguageTable.h"

namespace {

struct FileSpec {
    uint32_t size;
    uint32_t packed;
    bool stored;
};

// A listing of `folders` empty folders and the given files, all in the root.
struct StatsListing {
    ArchiveListing listing;
    StatsListing(uint32_t folders, std::initializer_list<FileSpec> files) {
        ListingInit(&listing);
        EXPECT_TRUE(ListingCreateRoot(&listing, "stats.cpk", folders + (uint32_t)files.size()));
        for (uint32_t i = 0; i < folders; ++i) ListingAddFolder(&listing, "f", i + 1);
        for (const FileSpec& f : files)
            ListingAddFile(&listing, "x.dat", 0, f.size, f.packed, f.stored);
        ListingFinish(&listing);
    }
    ~StatsListing() { ListingFree(&listing); }
};

ArchiveStats Stats(const StatsListing& l, bool version4 = false) {
    ArchiveStats s;
    ComputeArchiveStats(&s, &l.listing, version4);
    return s;
}

TEST(Stats, CountsAndCompressibility) {
    StatsListing mixed(2, {{1000, 1000, true}, {kNoSize, 77, false}, {3000, 500, false}});
    ArchiveStats s = Stats(mixed, true);
    EXPECT_EQ(s.version, 4u);
    EXPECT_EQ(s.folderCount, 2u);
    EXPECT_EQ(s.fileCount, 3u);
    EXPECT_EQ(s.storedCount, 1u);
    EXPECT_EQ(s.noSizeCount, 1u);
    EXPECT_EQ(s.compressibility, 1500u * 100 / 4000);

    struct Case {
        const char* label;
        StatsListing* listing;
        uint32_t expected;
    };
    StatsListing folders(3, {});
    StatsListing noSize(0, {{kNoSize, 10, false}});
    StatsListing tiny(0, {{10000, 50, false}});
    StatsListing worse(0, {{100, 101, false}});
    // Sums that would wrap in 32 bits: 3 x 3 GiB unpacked, 3 x 1.5 GiB packed.
    StatsListing huge(
        0, {{3u << 30, 3u << 29, false}, {3u << 30, 3u << 29, false}, {3u << 30, 3u << 29, false}});
    for (const Case& c : {Case{"folders only", &folders, 0}, Case{"no sizes", &noSize, 0},
                          Case{"under 1 %", &tiny, 0}, Case{"incompressible", &worse, 101},
                          Case{"large sums", &huge, 50}})
        EXPECT_EQ(Stats(*c.listing).compressibility, c.expected) << c.label;
    EXPECT_EQ(Stats(folders).version, 3u);
}

TEST(Stats, InfoReportExpansion) {
    ArchiveStats s{4, 12, 3456, 0, 100, 45};
    LanguageTable english;
    ASSERT_TRUE(LanguageTableLoadBuiltIn(&english, kLanguageEnglish));
    EXPECT_EQ(ExpandInfoReport(LanguageTableString(&english, kStrInfoTemplate), &s),
              "CPK file version:\t4\t\nDirectorys:\t12\t\nFiles:\t3,456\t\nMulti medias:\t100\t\n"
              "Protected files:\t0\t\nCompressibility:\t45%");
    s.compressibility = 0;
    EXPECT_EQ(ExpandInfoReport("$c%", &s), "\t?%");
    // Unknown letters vanish with their "$" and add no TAB; a bare "$" ends it.
    EXPECT_EQ(ExpandInfoReport("a$xb$", &s), "ab");
    // The text stops once it holds 255 bytes, a value added whole.
    std::string filler(254, '.');
    EXPECT_EQ(ExpandInfoReport((filler + "$f tail").c_str(), &s), filler + "\t3,456");

    // The shipped templates stay below the limit with the largest values.
    ArchiveStats max{4, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    for (int id : {kLanguageEnglish, kLanguageSimplifiedChinese, kLanguageTraditionalChinese,
                   kLanguageJapanese}) {
        LanguageTable table;
        ASSERT_TRUE(LanguageTableLoadBuiltIn(&table, id));
        std::string text = ExpandInfoReport(LanguageTableString(&table, kStrInfoTemplate), &max);
        EXPECT_LT(text.size(), 255u) << id;
        EXPECT_EQ(text.substr(text.size() - 15), "\t4,294,967,295%") << id;
    }
}

}  // namespace
