// SPDX-License-Identifier: GPL-2.0-or-later
// What a 32-bit process holds back so that its address space does not run
// out: a smaller growth budget, no view of a big archive, no view larger than
// the address space. Every test states the figures for both pointer sizes;
// the 32-bit ones are checked by the 32-bit build's tests (under 32-bit Wine).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "ArchiveTestUtil.h"
#include "extract/ArchiveExtractor.h"
#include "extract/Budget.h"
#include "extract/Marks.h"
#include "platform/File.h"
#include "platform/FileView.h"

namespace {

constexpr bool kSmallAddressSpace = sizeof(void*) < 8;
constexpr uint64_t kMiB = 1 << 20;

// Incompressible bytes, cheaply: a 64-bit generator's words.
std::string Noise(size_t size, unsigned seed) {
    std::mt19937_64 random(seed);
    std::string bytes(size, '\0');
    for (size_t i = 0; i + 8 <= size; i += 8) {
        uint64_t word = random();
        std::memcpy(&bytes[i], &word, 8);
    }
    return bytes;
}

TEST(AddressSpace, TheGrowthBudgetIsAQuarterOfASmallAddressSpace) {
    EXPECT_EQ(kGrowthBudget, kSmallAddressSpace ? 256 * kMiB : 1024 * kMiB + 64 * kMiB);
    Budget budget(0);
    EXPECT_EQ(budget.Total(), kGrowthBudget);
}

TEST(AddressSpace, OnlySmallArchivesAreViewedInASmallAddressSpace) {
    EXPECT_EQ(kViewLimitSmallAddressSpace, 64 * kMiB);
    struct Case {
        uint64_t size;
        bool viewed;
    } const kCases[] = {
        {1, true},
        {64 * kMiB, true},
        {64 * kMiB + 1, !kSmallAddressSpace},
        {(4096 + 1) * kMiB, !kSmallAddressSpace},
    };
    for (const Case& c : kCases) EXPECT_EQ(ArchiveViewWanted(c.size), c.viewed) << c.size;
}

// A view that would not fit the address space is refused before the system
// is asked: the caller reads by position.
TEST(AddressSpace, AViewLargerThanTheAddressSpaceIsRefused) {
    SaveBytes("small.bin", std::string(4096, 'v'));
    FileReader reader;
    FileReaderInit(&reader);
    ASSERT_TRUE(FileOpenRead(&reader, "small.bin"));
    FileView view;
    FileViewInit(&view);
    EXPECT_FALSE(FileViewOpen(&view, &reader, 0));
    ASSERT_TRUE(FileViewOpen(&view, &reader, 4096));
    EXPECT_EQ(view.data[4095], 'v');
    FileViewClose(&view);
    if (kSmallAddressSpace) {
        FileViewInit(&view);
        EXPECT_FALSE(FileViewOpen(&view, &reader, (4096 + 1) * kMiB));
        EXPECT_EQ(view.data, nullptr);
    }
    FileClose(&reader);
}

// An archive above the view limit: the 32-bit build reads it by position,
// the 64-bit one through a view, with the same files as the result.
TEST(AddressSpace, AnArchiveAboveTheViewLimitExtractsWhole) {
    const size_t kPart = 22 * kMiB;
    CpkBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    std::vector<std::string> parts;
    for (unsigned i = 0; i < 3; ++i) {
        parts.push_back(Noise(kPart, 40 + i));
        CpkAddFile(&b, "part" + std::to_string(i) + ".bik", 0, parts.back(), CPK_STORE);
    }
    CpkAddFile(&b, "small.txt", 0, std::string(100000, 's'), CPK_COMPRESS);
    std::string archive = SaveArchive("big.cpk", b);
    CpkBuilderFree(&b);
    ASSERT_GT(std::filesystem::file_size(archive), kViewLimitSmallAddressSpace);

    ScopedListing listing;
    ASSERT_TRUE(ParseArchive(archive, listing.get()));
    listing->current = &listing->nodes[0];
    MarkNodes(listing.get(), nullptr, 0);
    ExtractOptions options;
    ExtractOptionsInit(&options);
    options.workers = 2;
    ExtractReport report;
    ASSERT_TRUE(ExtractMarkedWith(listing.get(), archive.c_str(), "out", &options, &report));
    EXPECT_EQ(report.written, 4u);
    EXPECT_EQ(report.failed, 0u);
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_TRUE(ReadAll("out/part" + std::to_string(i) + ".bik") == parts[i]) << i;
    EXPECT_EQ(ReadAll("out/small.txt"), std::string(100000, 's'));
}

}  // namespace
