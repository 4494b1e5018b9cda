// SPDX-License-Identifier: GPL-2.0-or-later
// DDS textures: each DXT format against hand-computed pixels, the
// uncompressed mask layouts, odd sizes, mipmaps and cube maps, and headers
// that lie about sizes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/Dds.h"
#include "media/Dxt.h"
#include "tools/mediaseeds/MediaFixtures.h"

using namespace media_fixture;

namespace {

// Compares all four channels so a failing EXPECT_EQ can print both sides through the operator<<
// below.
struct Rgba {
    int r, g, b, a;
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

std::ostream& operator<<(std::ostream& os, const Rgba& c) {
    return os << "(" << c.r << "," << c.g << "," << c.b << "," << c.a << ")";
}

// Reads pixel (x, y) from the row-major RGBA buffer at byte (y * width + x) * 4. For (3, 2) in a
// 5-wide image that is (2 * 5 + 3) * 4 = 52. The product is taken in size_t, and nothing checks
// the bounds, so callers must keep x and y inside the image.
Rgba Pixel(const MediaImage& image, uint32_t x, uint32_t y) {
    const unsigned char* p = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// Passes the string's exact length, so a test truncates a file just by shortening the string.
MediaError Decode(const std::string& file, MediaImage* image, MediaImageInfo* info) {
    return DdsDecode(Bytes(file), file.size(), image, info);
}

// Index byte 0xE4 gives pixels 0..3 the indices 0, 1, 2, 3; the other
// pixels of the block take index 0.
constexpr uint32_t kIndices0123 = 0xE4;

// Each case is one 4 x 4 block whose first row holds indices 0 to 3, so the four expected colours
// are the decoded palette. With pure red and blue endpoints, four-colour mode gives thirds: 2 *
// 255 / 3 = 170 and 85. Three-colour mode gives the half 255 / 2 = 127 and a transparent fourth
// entry. DXT5 alpha 218 is 6 * 255 / 7, 36 is 255 / 7 and 51 is 255 / 5.
TEST(MediaDds, BlockFormatsDecodeToTheirPalettes) {
    struct Case {
        const char* label;
        const char* fourCc;
        std::string block;
        Rgba expected[4];
    };
    // DXT3 alphas: pixel 0 nibble 0, pixel 1 nibble 15, pixel 2 nibble 8.
    std::string explicitAlpha("\xF0\x08\0\0\0\0\0\0", 8);
    // DXT5 indices: pixel 0 -> 0, 1 -> 1, 2 -> 2, 3 -> 7 (0xE88 in 3-bit fields).
    std::string alphaIndices("\x88\x0E\0\0\0\0", 6);
    // DXT3 nibbles scale by 17, so 8 becomes 136 and 15 becomes 255. Its colour block keeps four
    // colours even with blue <= red, so entries 2 and 3 are thirds, not transparent black.
    const Case cases[] = {
        {"DXT1 four colours (red > blue)", "DXT1", Dxt1Block(kRed565, kBlue565, kIndices0123),
         {{255, 0, 0, 255}, {0, 0, 255, 255}, {170, 0, 85, 255}, {85, 0, 170, 255}}},
        {"DXT1 three colours and transparent black (blue <= red)", "DXT1",
         Dxt1Block(kBlue565, kRed565, kIndices0123),
         {{0, 0, 255, 255}, {255, 0, 0, 255}, {127, 0, 127, 255}, {0, 0, 0, 0}}},
        {"DXT3 explicit alpha; its colours are always four", "DXT3",
         explicitAlpha + Dxt1Block(kBlue565, kRed565, kIndices0123),
         {{0, 0, 255, 0}, {255, 0, 0, 255}, {85, 0, 170, 136}, {170, 0, 85, 0}}},
        {"DXT5 eight alpha steps (255 > 0)", "DXT5",
         std::string("\xFF\x00", 2) + alphaIndices + Dxt1Block(kRed565, kRed565, 0),
         {{255, 0, 0, 255}, {255, 0, 0, 0}, {255, 0, 0, 218}, {255, 0, 0, 36}}},
        {"DXT5 six alpha steps with 0 and 255 (0 <= 255)", "DXT5",
         std::string("\x00\xFF", 2) + alphaIndices + Dxt1Block(kRed565, kRed565, 0),
         {{255, 0, 0, 0}, {255, 0, 0, 255}, {255, 0, 0, 51}, {255, 0, 0, 255}}},
        {"DXT2 reads as DXT3", "DXT2", explicitAlpha + Dxt1Block(kRed565, kRed565, 0),
         {{255, 0, 0, 0}, {255, 0, 0, 255}, {255, 0, 0, 136}, {255, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MediaImage image;
        MediaImageInfo info;
        // A 4 x 4 texture decodes to 16 pixels of 4 bytes, the 64 checked next.
        ASSERT_EQ(Decode(DdsBlockHeader(4, 4, c.fourCc) + c.block, &image, &info), MEDIA_OK);
        ASSERT_EQ(image.width, 4u);
        ASSERT_EQ(image.rgba.size(), 64u);
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(Pixel(image, i, 0), c.expected[i]) << "pixel " << i;
        // The rest of the block has index 0.
        EXPECT_EQ(Pixel(image, 3, 3), c.expected[0]);
        // The variant is the FourCC as read, so DXT2 is reported as DXT2 although it decodes like
        // DXT3.
        EXPECT_EQ(info.variant, c.fourCc);
        // Only DXT1 is expected to report no alpha, even in the case whose fourth colour is
        // transparent black.
        EXPECT_EQ(info.alpha, std::string(c.fourCc) != "DXT1");
    }
}

// Each side is padded to a multiple of 4. For 5 x 3 that is ceil(5/4) = 2 by ceil(3/4) = 1 blocks,
// 16 bytes of DXT1. The output holds only 5 * 3 * 4 = 60 bytes: columns 0 to 3 come from the red
// block, column 4 from the green one.
TEST(MediaDds, OddSizesKeepOnlyTheImagesPixels) {
    // 5 x 3: two blocks across, one down. The second block is green; only
    // its first column is part of the image.
    std::string file = DdsBlockHeader(5, 3, "DXT1") + Dxt1Block(kRed565, kRed565, 0) +
                       Dxt1Block(kGreen565, kGreen565, 0);
    MediaImage image;
    MediaImageInfo info;
    ASSERT_EQ(Decode(file, &image, &info), MEDIA_OK);
    EXPECT_EQ(image.width, 5u);
    EXPECT_EQ(image.height, 3u);
    EXPECT_EQ(image.rgba.size(), 5u * 3 * 4);
    EXPECT_EQ(Pixel(image, 3, 2), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(image, 4, 0), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(Pixel(image, 4, 2), (Rgba{0, 255, 0, 255}));

    // 1 x 1 still needs one whole block.
    EXPECT_EQ(Decode(DdsBlockHeader(1, 1, "DXT5") + std::string(15, '\0'), &image, &info),
              MEDIA_TRUNCATED);
    // A DXT5 block is 16 bytes, so 15 fail and 16 decode. The 1 x 1 output keeps one of the
    // block's 16 pixels.
    ASSERT_EQ(Decode(DdsBlockHeader(1, 1, "DXT5") + std::string(16, '\0'), &image, &info), MEDIA_OK);
    EXPECT_EQ(image.rgba.size(), 4u);
}

TEST(MediaDds, MipmapsAndCubeFacesShowTheFirstImage) {
    // 8 x 8 DXT1 with 4 levels: 4 blocks, then 1, 1, 1; the later levels are
    // blue and must not show.
    std::string top;
    for (int i = 0; i < 4; ++i) top += Dxt1Block(kRed565, kRed565, 0);
    std::string smaller = Dxt1Block(kBlue565, kBlue565, 0);
    // The levels halve from 8 x 8 to 4 x 4, 2 x 2 and 1 x 1, and each level from 4 x 4 down still
    // takes one whole 8-byte block: 4 + 1 + 1 + 1 blocks. Only the top level may show, so pixel
    // (7, 7), in the fourth top-level block, stays red.
    std::string file = DdsBlockHeader(8, 8, "DXT1", 4) + top + smaller + smaller + smaller;
    MediaImage image;
    MediaImageInfo info;
    ASSERT_EQ(Decode(file, &image, &info), MEDIA_OK);
    EXPECT_EQ(info.mipmaps, 4u);
    EXPECT_EQ(Pixel(image, 7, 7), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(MediaImageDescription(info), "DDS DXT1 \xC2\xB7 8 \xC3\x97 8 \xC2\xB7 4 mipmaps");

    // A cube map: six faces, the first (+X) shown.
    std::string cube = DdsBlockHeader(4, 4, "DXT1", 0, kCubeMapAllFaces) + Dxt1Block(kGreen565, kGreen565, 0);
    // Five blue faces follow the green +X face, six blocks in all. A blue pixel at (0, 0) would
    // mean a later face was shown.
    for (int i = 0; i < 5; ++i) cube += Dxt1Block(kBlue565, kBlue565, 0);
    ASSERT_EQ(Decode(cube, &image, &info), MEDIA_OK);
    EXPECT_TRUE(info.cubeMap);
    EXPECT_EQ(Pixel(image, 0, 0), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(MediaImageDescription(info), "DDS DXT1 \xC2\xB7 4 \xC3\x97 4 \xC2\xB7 cube map");
}

// Each case is one uncompressed pixel, read little-endian and split by the red, green, blue and
// alpha masks in that order. Each field is scaled to 8 bits, so a 4-bit 8 becomes 136 and a 5-bit
// 31 becomes 255. A zero alpha mask, as in X8R8G8B8, ignores the padding byte and gives alpha 255.
// Luminance fills red, green and blue alike.
TEST(MediaDds, MaskedLayoutsScaleEveryChannel) {
    struct Case {
        const char* name;
        uint32_t flags;
        uint32_t bits;
        uint32_t masks[4];
        std::string pixel;  // the one pixel's bytes
        Rgba expected;
    };
    const uint32_t rgba = kDdpfRgb | kDdpfAlphaPixels;
    const Case cases[] = {
        {"A8R8G8B8", rgba, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, "\x30\x20\x10\x80", {0x10, 0x20, 0x30, 0x80}},
        {"X8R8G8B8", kDdpfRgb, 32, {0xFF0000, 0xFF00, 0xFF, 0}, "\x30\x20\x10\x7F", {0x10, 0x20, 0x30, 255}},
        {"A8B8G8R8", rgba, 32, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, "\x10\x20\x30\x40", {0x10, 0x20, 0x30, 0x40}},
        {"R8G8B8", kDdpfRgb, 24, {0xFF0000, 0xFF00, 0xFF, 0}, "\x30\x20\x10", {0x10, 0x20, 0x30, 255}},
        // 0xF81F: red 31, green 0, blue 31.
        {"R5G6B5", kDdpfRgb, 16, {0xF800, 0x7E0, 0x1F, 0}, "\x1F\xF8", {255, 0, 255, 255}},
        // 0x83E0: alpha 1, red 0, green 31, blue 0.
        {"A1R5G5B5", rgba, 16, {0x7C00, 0x3E0, 0x1F, 0x8000}, "\xE0\x83", {0, 255, 0, 255}},
        // 0x7F84: alpha 7 -> 119, red 15, green 8 -> 136, blue 4 -> 68.
        {"A4R4G4B4", rgba, 16, {0xF00, 0xF0, 0xF, 0xF000}, "\x84\x7F", {255, 136, 68, 119}},
        {"L8", kDdpfLuminance, 8, {0xFF, 0, 0, 0}, "\x5A", {0x5A, 0x5A, 0x5A, 255}},
        {"A8L8", kDdpfLuminance | kDdpfAlphaPixels, 16, {0xFF, 0, 0, 0xFF00}, "\x5A\x40", {0x5A, 0x5A, 0x5A, 0x40}},
        {"A8", kDdpfAlpha, 8, {0, 0, 0, 0xFF}, "\x40", {0, 0, 0, 0x40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With a null FourCC the flags, bit count and masks describe the layout. The bit count
        // sets how many pixel bytes follow: 4, 3, 2 or 1.
        std::string file = DdsHeader(1, 1, c.flags, nullptr, c.bits, c.masks) + c.pixel;
        MediaImage image;
        MediaImageInfo info;
        ASSERT_EQ(Decode(file, &image, &info), MEDIA_OK);
        EXPECT_EQ(Pixel(image, 0, 0), c.expected);
        // The variant is named from the masks, so A8R8G8B8 and A8B8G8R8 differ only in which mask
        // holds red.
        EXPECT_EQ(info.variant, c.name);
        // One byte short of the pixel.
        file.pop_back();
        EXPECT_EQ(Decode(file, &image, &info), MEDIA_TRUNCATED);
    }
}

TEST(MediaDds, ExtendedHeaderFormats) {
    // The FourCC DX10 means an extended header follows: the 4-byte format field plus 16 more
    // bytes, 20 in all, before the blocks.
    std::string header = DdsBlockHeader(4, 4, "DX10");
    std::string bc3 = header;
    PutU32(&bc3, 77);  // BC3_UNORM
    bc3.append(16, '\0');
    // Alpha endpoints 255 and 0 with six zero index bytes give every pixel alpha index 0, so alpha
    // is 255, over a green colour block.
    bc3 += std::string("\xFF\x00", 2) + std::string(6, '\0') + Dxt1Block(kGreen565, kGreen565, 0);
    MediaImage image;
    MediaImageInfo info;
    ASSERT_EQ(Decode(bc3, &image, &info), MEDIA_OK);
    EXPECT_EQ(info.variant, "BC3");
    EXPECT_EQ(Pixel(image, 2, 2), (Rgba{0, 255, 0, 255}));

    std::string bc7 = header;
    PutU32(&bc7, 98);  // BC7: not read
    // 16 bytes finish the extended header and 16 more stand for one block. The format is refused,
    // yet info.variant is already set for the error text.
    bc7.append(16 + 16, '\0');
    EXPECT_EQ(Decode(bc7, &image, &info), MEDIA_UNSUPPORTED);
    EXPECT_EQ(info.variant, "BC7");
    EXPECT_EQ(MediaImageErrorText(MEDIA_UNSUPPORTED, info), "DDS BC7 is not supported");
    // Only two bytes of the 20-byte extended header follow, so this is truncated rather than
    // unsupported.
    EXPECT_EQ(Decode(header + "\x4D\0", &image, &info), MEDIA_TRUNCATED);
}

TEST(MediaDds, HostileHeadersGiveReasonsNotAllocations) {
    std::string good = DdsBlockHeader(4, 4, "DXT1") + Dxt1Block(kRed565, kRed565, 0);
    struct Case {
        const char* label;
        std::string file;
        MediaError expected;
    };
    std::string wrongSize = good;
    // Byte 4 starts the header-size field, just after the 4-byte magic. 123 there makes the file
    // corrupt whatever the rest holds.
    wrongSize[4] = 123;
    std::string zeroWidth = DdsBlockHeader(0, 4, "DXT1") + Dxt1Block(0, 0, 0);
    std::string noMasks = DdsHeader(1, 1, kDdpfRgb, nullptr, 32, nullptr) + "abcd";
    const uint32_t masks[4] = {0xFF0000, 0xFF00, 0xFF, 0};
    std::string oddBits = DdsHeader(1, 1, kDdpfRgb, nullptr, 12, masks) + "abcd";
    // At the 16384 limit DXT1 needs 4096 * 4096 blocks of 8 bytes, 128 MiB, but one byte is given,
    // so the header alone must show it as truncated. Sides of 16385 and 0xFFFFFFFF are too large.
    const Case cases[] = {
        {"not a DDS", "PNG data", MEDIA_UNKNOWN_FORMAT},
        {"header cut short", good.substr(0, 100), MEDIA_TRUNCATED},
        {"blocks cut short", good.substr(0, good.size() - 1), MEDIA_TRUNCATED},
        {"header size field wrong", wrongSize, MEDIA_CORRUPT},
        {"zero width", zeroWidth, MEDIA_CORRUPT},
        {"RGB without masks", noMasks, MEDIA_CORRUPT},
        {"12 bits a pixel", oddBits, MEDIA_CORRUPT},
        {"unknown FourCC", DdsBlockHeader(4, 4, "ATI3") + std::string(16, '\0'), MEDIA_UNSUPPORTED},
        // Sides at the limit with no data: refused before any allocation.
        {"16384 x 16384 without its 128 MiB", DdsBlockHeader(16384, 16384, "DXT1") + "x", MEDIA_TRUNCATED},
        {"wider than the limit", DdsBlockHeader(16385, 4, "DXT1") + std::string(8, '\0'), MEDIA_TOO_LARGE},
        {"4 G x 4 G", DdsBlockHeader(0xFFFFFFFF, 0xFFFFFFFF, "DXT5"), MEDIA_TOO_LARGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MediaImage image;
        MediaImageInfo info;
        EXPECT_EQ(Decode(c.file, &image, &info), c.expected);
        // Every refusal leaves image.rgba empty.
        EXPECT_TRUE(image.rgba.empty());
    }
    // A refused texture is still described.
    MediaImageInfo info;
    // A null image with only the 128 header bytes still fills info. A refused texture therefore
    // keeps its size and mipmap count for the description.
    EXPECT_EQ(DdsDecode(Bytes(DdsBlockHeader(20000, 300, "DXT5", 9)), 128, nullptr, &info), MEDIA_TOO_LARGE);
    EXPECT_EQ(MediaImageDescription(info), "DDS DXT5 \xC2\xB7 20000 \xC3\x97 300 \xC2\xB7 9 mipmaps");
}

TEST(MediaDds, BlockSizesCoverPartialBlocks) {
    // Sizes round each side up to whole blocks. 5 x 9 in DXT5 is 2 by 3 blocks of 16 bytes, 96
    // bytes, and 1 x 1 in DXT1 still takes one 8-byte block.
    EXPECT_EQ(DxtImageBytes(DXT_1, 1, 1), 8u);
    EXPECT_EQ(DxtImageBytes(DXT_5, 5, 9), 2u * 3 * 16);
    EXPECT_EQ(DxtImageBytes(DXT_3, 16384, 16384), 4096ull * 4096 * 16);
}

}  // namespace
