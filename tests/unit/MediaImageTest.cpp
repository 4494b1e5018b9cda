// SPDX-License-Identifier: GPL-2.0-or-later
// The formats other than DDS (each TGA kind, PNG, BMP, GIF, JPEG), the size
// checks in front of their readers, which format a file is taken for, and the
// PNG writer.
#include <gtest/gtest.h>

#include <string>

#include "media/Image.h"
#include "tools/mediaseeds/MediaFixtures.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

using namespace media_fixture;

namespace {

std::string Pixels(const MediaImage& image) {
    return std::string(image.rgba.begin(), image.rgba.end());
}

MediaError Decode(const std::string& file, const char* name, MediaImage* image,
                  MediaImageInfo* info) {
    return ImageDecode(Bytes(file), file.size(), name, image, info);
}

// Red, green / blue, white as RGBA, top row first.
const std::string kQuad("\xFF\0\0\xFF" "\0\xFF\0\xFF" "\0\0\xFF\xFF" "\xFF\xFF\xFF\xFF", 16);

TEST(MediaTga, EveryKindDecodes) {
    struct Case {
        const char* label;
        std::string file;
        std::string rgba;
        const char* variant;
    };
    std::string bgrRed("\0\0\xFF", 3), bgrGreen("\0\xFF\0", 3), bgrBlue("\xFF\0\0", 3);
    std::string map = bgrRed + bgrGreen;  // entry 0 red, entry 1 green
    std::string redGreen2x1 = std::string("\xFF\0\0\xFF" "\0\xFF\0\xFF", 8);
    std::string grey("\0\0\0\xFF" "\x40\x40\x40\xFF" "\x80\x80\x80\xFF" "\xFF\xFF\xFF\xFF", 16);
    const Case cases[] = {
        // Rows from the bottom (descriptor bit 5 clear): blue, white first.
        {"true-colour 24-bit, bottom-up", TgaHeader(2, 2, 2, 24, 0) + bgrBlue + "\xFF\xFF\xFF" + bgrRed + bgrGreen,
         kQuad, "true-colour 24-bit"},
        {"true-colour 32-bit with alpha, top-down",
         TgaHeader(2, 2, 1, 32, 0x28) + std::string("\0\0\xFF\x80" "\xFF\0\0\x10", 8),
         std::string("\xFF\0\0\x80" "\0\0\xFF\x10", 8), "true-colour 32-bit"},
        {"32-bit whose unused alpha bytes are 0 is opaque",
         TgaHeader(2, 2, 1, 32, 0x20) + std::string("\0\0\xFF\0" "\xFF\0\0\0", 8),
         std::string("\xFF\0\0\xFF" "\0\0\xFF\xFF", 8), "true-colour 32-bit"},
        {"true-colour 16-bit", TgaHeader(2, 1, 1, 16, 0x20) + std::string("\x00\x7C", 2),
         std::string("\xFF\0\0\xFF", 4), "true-colour 16-bit"},
        {"grey", TgaHeader(3, 2, 2, 8, 0x20) + std::string("\x00\x40\x80\xFF", 4), grey, "grey 8-bit"},
        {"colour-mapped", TgaHeader(1, 2, 1, 8, 0x20, 2, 24) + map + std::string("\0\1", 2), redGreen2x1,
         "colour-mapped 8-bit"},
        // A run of two red, then two raw pixels.
        {"RLE true-colour", TgaHeader(10, 2, 2, 24, 0x20) + "\x81" + bgrRed + "\x01" + bgrBlue + "\xFF\xFF\xFF",
         std::string("\xFF\0\0\xFF" "\xFF\0\0\xFF", 8) + kQuad.substr(8), "true-colour RLE 24-bit"},
        {"RLE colour-mapped", TgaHeader(9, 2, 1, 8, 0x20, 2, 24) + map + std::string("\x00\x00\x00\x01", 4),
         redGreen2x1, "colour-mapped RLE 8-bit"},
        {"RLE grey", TgaHeader(11, 2, 2, 8, 0x20) + std::string("\x01\x00\x40\x81\x80", 5),
         grey.substr(0, 8) + std::string("\x80\x80\x80\xFF" "\x80\x80\x80\xFF", 8), "grey RLE 8-bit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MediaImage image;
        MediaImageInfo info;
        ASSERT_EQ(Decode(c.file, "tex/a.TGA", &image, &info), MEDIA_OK);
        EXPECT_EQ(Pixels(image), c.rgba);
        EXPECT_EQ(info.variant, c.variant);
        EXPECT_STREQ(info.format, "TGA");
    }
}

TEST(MediaTga, ShortAndOversizedFilesAreRefused) {
    std::string bgr("\0\0\xFF", 3);
    struct Case {
        const char* label;
        std::string file;
        MediaError expected;
    };
    const Case cases[] = {
        {"header cut short", TgaHeader(2, 2, 2, 24, 0).substr(0, 10), MEDIA_TRUNCATED},
        {"pixels cut short", TgaHeader(2, 2, 2, 24, 0) + bgr + bgr + bgr, MEDIA_TRUNCATED},
        {"colour map cut short", TgaHeader(1, 2, 1, 8, 0, 200, 24) + bgr, MEDIA_TRUNCATED},
        // 128 pixels a packet at most: 4 packets cannot make 1000 x 1000.
        {"RLE claiming far more than its packets", TgaHeader(10, 1000, 1000, 24, 0) + std::string(16, '\xFF'),
         MEDIA_TRUNCATED},
        {"wider than the limit", TgaHeader(2, 20000, 1, 8, 0) + std::string(20000, '\0'), MEDIA_TOO_LARGE},
        {"empty colour map", TgaHeader(1, 1, 1, 8, 0) + "\0", MEDIA_UNKNOWN_FORMAT},
        {"not an image type", TgaHeader(5, 1, 1, 8, 0) + "\0", MEDIA_UNKNOWN_FORMAT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MediaImage image;
        MediaImageInfo info;
        EXPECT_EQ(Decode(c.file, "a.tga", &image, &info), c.expected);
        EXPECT_TRUE(image.rgba.empty());
    }
}

// A PNG of `image`, written by the module under test.
std::string Png(const MediaImage& image) {
    std::string png;
    EXPECT_TRUE(ImageEncodePng(image, &png));
    return png;
}

MediaImage Quad() {
    MediaImage image;
    image.width = 2;
    image.height = 2;
    image.rgba.assign(kQuad.begin(), kQuad.end());
    image.rgba[7] = 0x40;  // green half transparent
    return image;
}

void PutU32BE(std::string* s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*s)[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

TEST(MediaPng, WrittenPngReadsBackUnchanged) {
    MediaImage quad = Quad();
    std::string png = Png(quad);
    MediaImage back;
    MediaImageInfo info;
    ASSERT_EQ(Decode(png, "x.bin", &back, &info), MEDIA_OK);
    EXPECT_EQ(back.rgba, quad.rgba);
    // Four colours, one translucent: a palette of 2-bit indices.
    EXPECT_EQ(MediaImageDescription(info), "PNG palette 2-bit \xC2\xB7 2 \xC3\x97 2");
    EXPECT_TRUE(info.alpha);

    MediaImage empty;
    std::string out;
    EXPECT_FALSE(ImageEncodePng(empty, &out));
}

TEST(MediaPng, DamagedAndLyingFilesAreRefused) {
    MediaImage big;
    ASSERT_EQ(MediaImageAllocate(&big, 64, 64), MEDIA_OK);
    for (size_t i = 0; i < big.rgba.size(); ++i) big.rgba[i] = static_cast<unsigned char>(i * 7);
    std::string png = Png(big);
    // IHDR's width and height are big-endian at offsets 16 and 20.
    std::string claims16000 = png;
    PutU32BE(&claims16000, 16, 16000);
    PutU32BE(&claims16000, 20, 16000);
    std::string claims20000 = png;
    PutU32BE(&claims20000, 16, 20000);
    struct Case {
        const char* label;
        std::string file;
        MediaError expected;
    };
    const Case cases[] = {
        {"cut in half", png.substr(0, png.size() / 2), MEDIA_TRUNCATED},
        {"data chunk cut short", png.substr(0, png.size() - 20), MEDIA_TRUNCATED},
        {"signature only", png.substr(0, 8), MEDIA_TRUNCATED},
        {"16000 x 16000 from a few hundred bytes", claims16000, MEDIA_TRUNCATED},
        {"wider than the limit", claims20000, MEDIA_TOO_LARGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MediaImage image;
        MediaImageInfo info;
        EXPECT_EQ(Decode(c.file, "a.png", &image, &info), c.expected);
        EXPECT_TRUE(image.rgba.empty());
    }
    // Every pixel is there and only the end chunk is missing: shown.
    MediaImage image;
    MediaImageInfo info;
    EXPECT_EQ(Decode(png.substr(0, png.size() - 12), "a.png", &image, &info), MEDIA_OK);
    EXPECT_EQ(image.rgba, big.rgba);
}

void AppendTo(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

TEST(MediaImageFormats, BmpGifAndJpegDecode) {
    // A 2 x 2 24-bit BMP: rows from the bottom, BGR, padded to 4 bytes.
    std::string bmp = "BM";
    PutU32(&bmp, 14 + 40 + 16);
    PutU32(&bmp, 0);
    PutU32(&bmp, 14 + 40);
    PutU32(&bmp, 40);
    PutU32(&bmp, 2);
    PutU32(&bmp, 2);
    PutU16(&bmp, 1);
    PutU16(&bmp, 24);
    bmp.append(24, '\0');
    bmp += std::string("\xFF\0\0" "\xFF\xFF\xFF" "\0\0" "\0\0\xFF" "\0\xFF\0" "\0\0", 16);
    MediaImage image;
    MediaImageInfo info;
    ASSERT_EQ(Decode(bmp, "a.dat", &image, &info), MEDIA_OK);
    EXPECT_EQ(Pixels(image), kQuad);
    EXPECT_STREQ(info.format, "BMP");
    // Run-length encoding (compression 1) is for 8-bit bitmaps only.
    std::string rle = bmp;
    rle[30] = 1;
    EXPECT_EQ(Decode(rle, "a.bmp", &image, &info), MEDIA_CORRUPT);
    EXPECT_EQ(info.variant, "RLE8");

    // One white pixel: a two-colour table and the LZW codes clear, 0, end.
    std::string gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xFF\xFF\xFF\x00\x00\x00"
                    ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;", 35);
    ASSERT_EQ(Decode(gif, "a.gif", &image, &info), MEDIA_OK);
    EXPECT_EQ(Pixels(image), std::string("\xFF\xFF\xFF\xFF", 4));
    // The same pixel claiming a 16000 x 16000 screen and frame.
    std::string hugeGif = gif;
    for (size_t at : {6u, 8u, 23u, 25u}) hugeGif[at] = '\x80', hugeGif[at + 1] = '\x3E';
    EXPECT_EQ(Decode(hugeGif, "a.gif", &image, &info), MEDIA_TRUNCATED);

    // JPEG is lossy: a flat colour comes back within a few steps.
    std::string flat;
    for (int i = 0; i < 16 * 16; ++i) flat += "\xC0\x40\x20";
    std::string jpeg;
    ASSERT_TRUE(stbi_write_jpg_to_func(AppendTo, &jpeg, 16, 16, 3, flat.data(), 100));
    ASSERT_EQ(Decode(jpeg, "a.jpg", &image, &info), MEDIA_OK);
    ASSERT_EQ(image.width, 16u);
    for (size_t i = 0; i < image.rgba.size(); i += 4) {
        EXPECT_NEAR(image.rgba[i], 0xC0, 4);
        EXPECT_NEAR(image.rgba[i + 1], 0x40, 4);
        EXPECT_NEAR(image.rgba[i + 2], 0x20, 4);
        EXPECT_EQ(image.rgba[i + 3], 255);
    }
    EXPECT_STREQ(info.format, "JPEG");
    EXPECT_EQ(Decode(jpeg.substr(0, 20), "a.jpg", &image, &info), MEDIA_TRUNCATED);
    // A first segment whose length reaches past the end of the file.
    std::string longSegment = jpeg.substr(0, 200);
    longSegment[4] = '\x7F';
    EXPECT_NE(Decode(longSegment, "a.jpg", &image, &info), MEDIA_OK);
    // A Huffman table whose code counts add up to 16 x 255 symbols, where
    // 256 fit: refused before the decoder could write past its table.
    std::string overfull = jpeg;
    size_t table = overfull.find("\xFF\xC4");
    ASSERT_NE(table, std::string::npos);
    for (size_t i = 0; i < 16; ++i) overfull[table + 5 + i] = '\xFF';
    EXPECT_EQ(Decode(overfull, "a.jpg", &image, &info), MEDIA_CORRUPT);
    // The same after the last scan, where nothing reads it: the image shows.
    std::string lateTable = jpeg;
    lateTable.insert(jpeg.size() - 2, std::string("\xFF\xC4\x00\x13\x00", 5) + std::string(16, '\xFF'));
    EXPECT_EQ(Decode(lateTable, "a.jpg", &image, &info), MEDIA_OK);
}

TEST(MediaImageFormats, SniffedByContentTgaByName) {
    std::string tga = TgaHeader(2, 1, 1, 24, 0) + "abc";
    std::string dds = DdsBlockHeader(4, 4, "DXT1");
    struct Case {
        std::string data;
        const char* name;
        ImageFormat expected;
    };
    const Case cases[] = {
        {dds, "x.tga", IMAGE_DDS},
        {"\x89PNG\r\n\x1a\n....", "x.dds", IMAGE_PNG},
        {"\xFF\xD8\xFF\xE0", nullptr, IMAGE_JPEG},
        {"GIF87a......", "x", IMAGE_GIF},
        {"BM" + std::string(20, '\x01'), "x", IMAGE_BMP},
        {tga, "a.tga", IMAGE_TGA},
        {tga, "a.tga.bak", IMAGE_NONE},
        {tga, nullptr, IMAGE_NONE},
        {"plain text", "readme.tga", IMAGE_NONE},
        {"", "empty.tga", IMAGE_NONE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ImageSniff(Bytes(c.data), c.data.size(), c.name), c.expected)
            << (c.name ? c.name : "(no name)") << " " << c.data.substr(0, 4);
    }
}

}  // namespace
