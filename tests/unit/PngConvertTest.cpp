// SPDX-License-Identifier: GPL-2.0-or-later
// The PNG conversion's costs and files: each colour type the writer picks
// reads back exactly; images that claim more pixels than the archive's bytes
// of them justify are refused before they are decoded; records that share
// one block are converted once.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "ArchiveTestUtil.h"
#include "cli/Commands.h"
#include "extract/ArchiveExtractor.h"
#include "extract/Marks.h"
#include "media/Image.h"
#include "media/PngExport.h"
#include "media/PngWrite.h"
#include "tools/mediaseeds/ImageBombs.h"

using namespace media_fixture;

namespace {

// `count` colours spread over the image, each pixel from `colour(i)`.
template <typename Colour>
MediaImage Made(uint32_t width, uint32_t height, Colour colour) {
    MediaImage image;
    image.width = width;
    image.height = height;
    image.rgba.resize(4ull * width * height);
    for (uint32_t i = 0; i < width * height; ++i) {
        uint32_t c = colour(i);
        for (int k = 0; k < 4; ++k) image.rgba[4 * i + k] = (unsigned char)(c >> (24 - 8 * k));
    }
    return image;
}

TEST(MediaPngWrite, EachColourTypeReadsBackExactly) {
    struct Case {
        const char* label;
        MediaImage image;
        int depth, type;  // of the IHDR
    };
    auto grey = [](uint32_t i) { uint32_t g = (i * 7) & 0xFF; return g << 24 | g << 16 | g << 8 | 0xFF; };
    const Case cases[] = {
        {"grey", Made(37, 23, grey), 8, 0},
        {"two colours, one clear", Made(37, 23, [](uint32_t i) { return i % 3 ? 0xFF0000FFu : 0x00000000u; }), 1, 3},
        {"four colours", Made(37, 23, [](uint32_t i) { return 0x10203000u | (i % 4) << 6 | 0x3F; }), 2, 3},
        {"sixteen colours", Made(37, 23, [](uint32_t i) { return (i % 16) << 12 | 0xFF; }), 4, 3},
        {"256 colours, some translucent", Made(37, 23, [](uint32_t i) { uint32_t k = i % 256; return k << 16 | (k % 5 ? 0xFF : 0x40); }), 8, 3},
        {"grey with alpha", Made(37, 23, [](uint32_t i) { uint32_t g = i & 0xFF; return g << 24 | g << 16 | g << 8 | (i >> 8) * 64 | 7; }), 8, 4},
        {"RGB", Made(37, 23, [](uint32_t i) { return i << 8 | 0xFF; }), 8, 2},
        {"RGBA", Made(37, 23, [](uint32_t i) { return i << 8 | (i & 0x7F); }), 8, 6},
    };
    for (const Case& c : cases) {
        for (PngFilterMode filter : {PNG_FILTER_CHOOSE, PNG_FILTER_UP}) {
            for (int level : {kPngLevelFastest, kPngLevelDefault, kPngLevelSmallest}) {
                SCOPED_TRACE(std::string(c.label) + " level " + std::to_string(level));
                PngWriteOptions options;
                options.level = level;
                options.filter = filter;
                std::string png;
                ASSERT_TRUE(PngWrite(c.image, options, &png));
                ASSERT_GT(png.size(), 26u);
                EXPECT_EQ((int)(unsigned char)png[24], c.depth);
                EXPECT_EQ((int)(unsigned char)png[25], c.type);
                MediaImage back;
                MediaImageInfo info;
                ASSERT_EQ(ImageDecode((const unsigned char*)png.data(), png.size(), "x.png", &back, &info), MEDIA_OK);
                EXPECT_EQ(back.rgba, c.image.rgba);
            }
        }
    }
    std::string png;
    EXPECT_FALSE(PngWrite(MediaImage(), PngWriteOptions(), &png));
    EXPECT_TRUE(png.empty());
}

// The fixtures' zero PNG is a real one: its pixels decode.
TEST(MediaPngWrite, ZeroPngFixtureDecodes) {
    std::string png = ZeroPng(301, 7);
    MediaImage image;
    MediaImageInfo info;
    ASSERT_EQ(ImageDecode((const unsigned char*)png.data(), png.size(), "x.dds", &image, &info), MEDIA_OK);
    EXPECT_EQ(image.rgba, std::vector<unsigned char>(4 * 301 * 7, 0));
    std::string tga = RleTga(300, 5, 0x33);
    ASSERT_EQ(ImageDecode((const unsigned char*)tga.data(), tga.size(), "x.tga", &image, &info), MEDIA_OK);
    EXPECT_EQ(image.rgba[4 * 1499], 0x33);
}

struct Attack {
    const char* name;  // in folder "tex"
    std::string bytes;
    bool converts;
};

// Images that the archive's bytes cannot justify are refused with the
// reason, by `extract --convert png` and by `cat --convert png`, before
// anything is decoded; at the free size they convert.
TEST(PngConvertCosts, ImagesTheArchiveCannotJustifyAreRefused) {
    const Attack attacks[] = {
        {"bomb.dds", ZeroPng(16384, 16384), false},  // a PNG named .dds: deflated zeros, packed again
        {"bomb.tga", RleTga(16384, 16384), false},
        {"wide.tga", RleTga(4097, 4096), false},
        {"free.tga", RleTga(2048, 2048), true},  // as far beyond 64 times, but small
    };
    CpkTestBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    uint32_t tex = CpkAddFolder(&b, "tex");
    for (const Attack& a : attacks) CpkAddFile(&b, a.name, tex, a.bytes, CPK_COMPRESS);
    std::string archive = SaveArchive("bombs.cpk", b);
    CpkBuilderFree(&b);

    Outcome o = RunCli(CmdExtract, {"--no-cache", "--convert", "png", "-o", "out", archive});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "4 written, 0 skipped, 0 failed, 1 converted to PNG\n");
    for (const Attack& a : attacks) {
        SCOPED_TRACE(a.name);
        std::string png = ReadAll(std::string("out/tex/") + a.name + ".png");
        EXPECT_EQ(!png.empty(), a.converts);
        std::string note = std::string(a.name) + ": not converted to PNG: ";
        EXPECT_EQ(o.err.find(note) != std::string::npos, !a.converts) << o.err;
        Outcome cat = RunCli(CmdCat, {"--no-cache", "--convert", "png", archive, std::string("tex/") + a.name});
        EXPECT_EQ(cat.code, a.converts ? 0 : 1);
        if (!a.converts) {
            EXPECT_TRUE(cat.out.empty());
            EXPECT_NE(cat.err.find("pixels is more than its"), std::string::npos) << cat.err;
        }
#if !defined(_WIN32)
        // (The test's capture of stdout reads it as text on Windows.)
        if (a.converts) {
            EXPECT_TRUE(cat.out == png);
        }
#endif
    }
    EXPECT_NE(o.err.find("16384 x 16384 pixels is more than its"), std::string::npos) << o.err;
}

// Counts the conversions a PngConverter makes.
class CountingConverter : public PngConverter {
public:
    using PngConverter::PngConverter;
    bool Convert(const ArchiveNode* node, const unsigned char* data, size_t size, std::string* out,
                 std::string* reason) override {
        ++conversions;
        return PngConverter::Convert(node, data, size, out, reason);
    }
    std::atomic<int> conversions{0};
};

// Four records in four folders on one texture block, shared data allowed:
// converted once, the same PNG written beside each, for any number of
// workers.
TEST(PngConvertCosts, RecordsSharingABlockAreConvertedOnce) {
    const std::string texture = RleTga(512, 300, 0x55);
    CpkTestBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    std::vector<uint32_t> files;
    for (int i = 0; i < 4; ++i)
        files.push_back(CpkAddFile(&b, "t.tga", CpkAddFolder(&b, "d" + std::to_string(i)),
                                   i ? std::string("x") : texture, CPK_COMPRESS));
    CpkImage image;
    SaveArchive("shared.cpk", b, &image);
    const CpkRecord& block = image.records[files[0] - 1];
    for (int i = 1; i < 4; ++i) {
        CpkEntryOverrides* o = CpkOverrides(&b, files[i]);
        o->dataOffset = block.dataOffset;
        o->packedSize = block.packedSize;
        o->unpackedSize = block.unpackedSize;
    }
    std::string archive = SaveArchive("shared.cpk", b);
    CpkBuilderFree(&b);

    for (uint32_t workers : {1u, 4u}) {
        SCOPED_TRACE(workers);
        ScopedListing listing;
        ASSERT_TRUE(ParseArchive(archive, listing.get()));
        CountingConverter converter(listing.get());
        ExtractOptions options;
        ExtractOptionsInit(&options);
        options.workers = workers;
        options.converter = &converter;
        options.allowSharedData = true;
        listing->current = &listing->nodes[0];
        MarkNodes(listing.get(), nullptr, 0);
        std::string out = "out" + std::to_string(workers);
        ExtractReport report;
        ASSERT_TRUE(ExtractMarkedWith(listing.get(), archive.c_str(), out.c_str(), &options, &report));
        EXPECT_EQ(report.written, 4u);
        EXPECT_EQ(report.converted, 4u);
        EXPECT_EQ(converter.conversions.load(), 1);
        std::string first = ReadAll(out + "/d0/t.tga.png");
        EXPECT_FALSE(first.empty());
        for (int i = 1; i < 4; ++i) EXPECT_EQ(ReadAll(out + "/d" + std::to_string(i) + "/t.tga.png"), first) << i;
    }
}

// A conversion needs its memory leased whole: with a budget below what one
// image takes it is refused, not squeezed in.
TEST(PngConvertCosts, AConversionLargerThanTheBudgetIsRefused) {
    CpkTestBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    CpkAddFile(&b, "t.tga", 0, RleTga(1024, 1024), CPK_COMPRESS);
    std::string archive = SaveArchive("big.cpk", b);
    CpkBuilderFree(&b);
    ScopedListing listing;
    ASSERT_TRUE(ParseArchive(archive, listing.get()));
    PngConverter converter(listing.get());
    ExtractOptions options;
    ExtractOptionsInit(&options);
    options.converter = &converter;
    options.convertBudget = ConvertMemory(1024, 1024) - 1;
    listing->current = &listing->nodes[0];
    MarkNodes(listing.get(), nullptr, 0);
    ExtractReport report;
    ASSERT_TRUE(ExtractMarkedWith(listing.get(), archive.c_str(), "out", &options, &report));
    EXPECT_EQ(report.written, 1u);
    EXPECT_EQ(report.converted, 0u);
    ASSERT_EQ(report.notConverted.size(), 1u);
    EXPECT_NE(report.notConverted[0].reason.find("too large to convert"), std::string::npos);
}

}  // namespace
