// SPDX-License-Identifier: GPL-2.0-or-later
// The variants real files showed: BC4 and BC5 textures, the alpha bit of
// 16-bit TGA, BMP bit masks in 52- and 56-byte headers, refusals that name
// what is not read, WAV lengths from the `fact` chunk and MP3 lengths from
// frames of changing bitrates.
#include <gtest/gtest.h>

#include <string>

#include "media/Image.h"
#include "media/Preview.h"
#include "media/Sound.h"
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

// One channel's 8-byte block: two end values and sixteen 3-bit indices.
std::string ChannelBlock(uint8_t a0, uint8_t a1, uint64_t indices) {
    std::string s;
    s.push_back(static_cast<char>(a0));
    s.push_back(static_cast<char>(a1));
    for (int i = 0; i < 6; ++i) s.push_back(static_cast<char>(indices >> (8 * i)));
    return s;
}

// The extended DDS header of a 4 x 4 image in DXGI format `dxgi`.
std::string Dx10Header(uint32_t dxgi) {
    std::string s = DdsBlockHeader(4, 4, "DX10");
    PutU32(&s, dxgi);
    PutU32(&s, 3);  // a 2D texture
    PutU32(&s, 0);
    PutU32(&s, 1);
    PutU32(&s, 0);
    return s;
}

TEST(MediaVariants, Bc4AndBc5Decode) {
    // Pixel 0 takes end value 0 (index 0), pixel 1 end value 1, pixel 2 the
    // first step between them (index 2), pixel 3 index 7: 255 when the first
    // end value is the smaller.
    const uint64_t indices = 0 | 1 << 3 | 2 << 6 | 7 << 9;
    struct Case {
        const char* label;
        std::string file;
        const char* variant;
        std::string first4;  // RGBA of the top row's four pixels
    };
    std::string grey = ChannelBlock(0xE0, 0x20, indices);     // 8 steps: 0xE0 x 6/7 + 0x20 / 7 ...
    std::string small = ChannelBlock(0x10, 0x60, indices);    // 6 steps, then 0 and 255
    std::string minus = ChannelBlock(0x81, 0x7F, 0 | 1 << 3);  // signed: -127 and 127
    const Case cases[] = {
        {"ATI1", DdsBlockHeader(4, 4, "ATI1") + grey, "ATI1",
         std::string("\xE0\xE0\xE0\xFF" "\x20\x20\x20\xFF" "\xC4\xC4\xC4\xFF" "\x3B\x3B\x3B\xFF", 16)},
        {"BC4U, first end value smaller", DdsBlockHeader(4, 4, "BC4U") + small, "BC4U",
         std::string("\x10\x10\x10\xFF" "\x60\x60\x60\xFF" "\x20\x20\x20\xFF" "\xFF\xFF\xFF\xFF", 16)},
        {"BC4S", DdsBlockHeader(4, 4, "BC4S") + minus, "BC4S",
         std::string("\x01\x01\x01\xFF" "\xFF\xFF\xFF\xFF", 8) + std::string("\x01\x01\x01\xFF", 4) +
             std::string("\x01\x01\x01\xFF", 4)},
        {"ATI2: red, then green, no blue", DdsBlockHeader(4, 4, "ATI2") + grey + small, "ATI2",
         std::string("\xE0\x10\0\xFF" "\x20\x60\0\xFF" "\xC4\x20\0\xFF" "\x3B\xFF\0\xFF", 16)},
        {"DXGI BC4_UNORM", Dx10Header(80) + grey, "BC4",
         std::string("\xE0\xE0\xE0\xFF" "\x20\x20\x20\xFF" "\xC4\xC4\xC4\xFF" "\x3B\x3B\x3B\xFF", 16)},
        {"DXGI BC5_UNORM", Dx10Header(83) + small + grey, "BC5",
         std::string("\x10\xE0\0\xFF" "\x60\x20\0\xFF" "\x20\xC4\0\xFF" "\xFF\x3B\0\xFF", 16)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MediaImage image;
        MediaImageInfo info;
        ASSERT_EQ(Decode(c.file, "t.dds", &image, &info), MEDIA_OK);
        EXPECT_EQ(info.variant, c.variant);
        EXPECT_FALSE(info.alpha);
        EXPECT_EQ(Pixels(image).substr(0, 16), c.first4);
    }
    // A 6 x 5 BC5 texture needs 2 x 2 blocks of 16 bytes.
    MediaImage image;
    MediaImageInfo info;
    std::string bc5 = DdsBlockHeader(6, 5, "ATI2") + std::string(3 * 16, '\0');
    EXPECT_EQ(Decode(bc5, "t.dds", &image, &info), MEDIA_TRUNCATED);
    EXPECT_EQ(Decode(bc5 + std::string(16, '\0'), "t.dds", &image, &info), MEDIA_OK);
}

std::string Jpeg() {
    std::string flat, jpeg;
    for (int i = 0; i < 16 * 16; ++i) flat += "\x80\x80\x80";
    stbi_write_jpg_to_func(
        [](void* context, void* data, int size) {
            static_cast<std::string*>(context)->append(static_cast<const char*>(data),
                                                        static_cast<size_t>(size));
        },
        &jpeg, 16, 16, 3, flat.data(), 90);
    return jpeg;
}

// A BMP of `headerSize` bytes of info header (the masks, if any, in it or
// after it as `masks` says), `bits` a pixel, compression `compression`,
// `width` x 1, and the given pixel bytes.
std::string Bmp(uint32_t headerSize, uint16_t bits, uint32_t compression, uint32_t width,
                const std::string& masks, const std::string& pixels) {
    std::string s = "BM";
    uint32_t offset = 14 + headerSize + (headerSize == 40 ? static_cast<uint32_t>(masks.size()) : 0);
    PutU32(&s, offset + static_cast<uint32_t>(pixels.size()));
    PutU32(&s, 0);
    PutU32(&s, offset);
    PutU32(&s, headerSize);
    PutU32(&s, width);
    PutU32(&s, 1);
    PutU16(&s, 1);
    PutU16(&s, bits);
    PutU32(&s, compression);
    PutU32(&s, static_cast<uint32_t>(pixels.size()));
    s.append(16, '\0');  // resolution, colours used and important
    s += masks;
    s.resize(offset, '\0');
    return s + pixels;
}

std::string Masks(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
    std::string s;
    for (uint32_t m : {r, g, b, a}) PutU32(&s, m);
    return s;
}

TEST(MediaVariants, RefusalsNameTheVariant) {
    std::string bc7 = Dx10Header(98) + std::string(16, '\0');
    std::string fourCc113 = DdsHeader(4, 4, kDdpfFourCc, nullptr, 0, nullptr);
    fourCc113[84] = 113;
    std::string jpegInBmp = Bmp(40, 24, 4, 2, "", std::string(8, '\0'));
    std::string os2 = Bmp(40, 24, 0, 2, "", std::string(8, '\0'));
    os2[14] = 64;  // the 64-byte header of OS/2 2.x
    std::string lossless = Jpeg();
    lossless[lossless.find("\xFF\xC0")+ 1] = '\xC3';
    std::string twelveBit = Jpeg();
    twelveBit[twelveBit.find("\xFF\xC0") + 4] = 12;
    struct Case {
        const char* label;
        std::string file;
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {"DDS BC7", bc7, "a.dds", "DDS BC7 is not supported"},
        {"DDS numeric format", fourCc113 + std::string(128, '\0'), "a.dds",
         "DDS A16B16G16R16 float is not supported"},
        {"DDS unknown FourCC", DdsBlockHeader(4, 4, "ZZZ9") + std::string(16, '\0'), "a.dds",
         "DDS ZZZ9 is not supported"},
        {"BMP holding a JPEG", jpegInBmp, "a.bmp", "BMP 24-bit JPEG is not supported"},
        {"BMP with an OS/2 header", os2, "a.bmp", "BMP with a 64-byte header is not supported"},
        {"JPEG lossless", lossless, "a.jpg", "JPEG lossless is not supported"},
        {"JPEG 12-bit", twelveBit, "a.jpg", "JPEG baseline 12-bit is not supported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MediaPreview preview;
        MediaPreviewMake(Bytes(c.file), c.file.size(), c.file.size(), c.name, &preview);
        EXPECT_EQ(preview.kind, MEDIA_KIND_IMAGE);
        EXPECT_EQ(preview.error, MEDIA_UNSUPPORTED);
        EXPECT_EQ(MediaPreviewErrorText(preview), c.text);
    }
    // Other failures keep their general reasons.
    MediaImageInfo info;
    info.format = "PNG";
    EXPECT_EQ(MediaImageErrorText(MEDIA_TRUNCATED, info), "the file ends before its data");
}

TEST(MediaVariants, TgaSixteenBitKeepsItsAlphaBit) {
    // A1R5G5B5: opaque red (0xFC00), clear blue (0x001F).
    std::string red("\x00\xFC", 2), clearBlue("\x1F\x00", 2), clearRed("\x00\x7C", 2);
    std::string opaqueRedClearBlue("\xFF\0\0\xFF" "\0\0\xFF\0", 8);
    struct Case {
        const char* label;
        std::string file;
        std::string rgba;
        bool alpha;
    };
    const Case cases[] = {
        {"raw, top-down, one alpha bit", TgaHeader(2, 2, 1, 16, 0x21) + red + clearBlue,
         opaqueRedClearBlue, true},
        // Rows from the bottom: the second row stored is the top one.
        {"RLE, bottom-up", TgaHeader(10, 1, 2, 16, 0x01) + "\x01" + clearBlue + red,
         opaqueRedClearBlue, true},
        {"RLE run, then a raw pixel", TgaHeader(10, 3, 1, 16, 0x21) + "\x81" + clearBlue + '\0' + red,
         std::string("\0\0\xFF\0" "\0\0\xFF\0" "\xFF\0\0\xFF", 12), true},
        // Every alpha bit clear: a writer that never set them; opaque.
        {"all alpha bits clear", TgaHeader(2, 2, 1, 16, 0x21) + clearRed + clearBlue,
         std::string("\xFF\0\0\xFF" "\0\0\xFF\xFF", 8), true},
        // No alpha bits in the header: the top bit means nothing.
        {"no alpha bits", TgaHeader(2, 2, 1, 16, 0x20) + red + clearBlue,
         std::string("\xFF\0\0\xFF" "\0\0\xFF\xFF", 8), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MediaImage image;
        MediaImageInfo info;
        ASSERT_EQ(Decode(c.file, "a.tga", &image, &info), MEDIA_OK);
        EXPECT_EQ(Pixels(image), c.rgba);
        EXPECT_EQ(info.alpha, c.alpha);
    }
}

TEST(MediaVariants, BmpMasksInLongerHeaders) {
    std::string argb = Masks(0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000u);
    std::string pixels32("\x00\x00\xFF\xFF" "\xFF\x00\x00\x40", 8);  // BGRA: red, blue at 1/4
    std::string expected32("\xFF\0\0\xFF" "\0\0\xFF\x40", 8);
    // A1R5G5B5: opaque red, clear green.
    std::string pixels16("\x00\xFC" "\xE0\x03", 4);
    std::string expected16("\xFF\0\0\xFF" "\0\xFF\0\0", 8);
    struct Case {
        const char* label;
        std::string file;
        std::string rgba;
    };
    const Case cases[] = {
        {"56-byte header, 32-bit bitfields", Bmp(56, 32, 3, 2, argb, pixels32), expected32},
        {"56-byte header, A1R5G5B5", Bmp(56, 16, 3, 2, Masks(0x7C00, 0x03E0, 0x001F, 0x8000), pixels16),
         expected16},
        {"52-byte header, R5G6B5", Bmp(52, 16, 3, 2, Masks(0xF800, 0x07E0, 0x001F, 0).substr(0, 12),
                                       std::string("\x00\xF8" "\x1F\x00", 4)),
         std::string("\xFF\0\0\xFF" "\0\0\xFF\xFF", 8)},
        {"40-byte header and four masks", Bmp(40, 32, 6, 2, argb, pixels32), expected32},
        {"56-byte header, no compression", Bmp(56, 24, 0, 1, argb, std::string("\xFF\0\0\0", 4)),
         std::string("\0\0\xFF\xFF", 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MediaImage image;
        MediaImageInfo info;
        ASSERT_EQ(Decode(c.file, "a.bmp", &image, &info), MEDIA_OK);
        EXPECT_EQ(Pixels(image), c.rgba);
    }
    MediaImage image;
    MediaImageInfo info;
    EXPECT_EQ(Decode(Bmp(56, 32, 3, 2, argb, pixels32).substr(0, 60), "a.bmp", &image, &info),
              MEDIA_TRUNCATED);
}

// A BMP of `width` x `height` with the palette black, red, green, blue and
// the given run-length encoded data (RLE8 or RLE4).
std::string RleBmp(bool eight, int32_t width, int32_t height, const std::string& codes) {
    std::string palette("\0\0\0\0" "\0\0\xFF\0" "\0\xFF\0\0" "\xFF\0\0\0", 16);
    std::string s = "BM";
    PutU32(&s, 14 + 40 + 16 + static_cast<uint32_t>(codes.size()));
    PutU32(&s, 0);
    PutU32(&s, 14 + 40 + 16);
    PutU32(&s, 40);
    PutU32(&s, static_cast<uint32_t>(width));
    PutU32(&s, static_cast<uint32_t>(height));
    PutU16(&s, 1);
    PutU16(&s, eight ? 8 : 4);
    PutU32(&s, eight ? 1 : 2);
    PutU32(&s, static_cast<uint32_t>(codes.size()));
    PutU32(&s, 0);
    PutU32(&s, 0);
    PutU32(&s, 4);  // colours used
    PutU32(&s, 0);
    return s + palette + codes;
}

TEST(MediaVariants, RunLengthEncodedBmpDecodes) {
    const std::string k("\0\0\0\xFF", 4), r("\xFF\0\0\xFF", 4), g("\0\xFF\0\xFF", 4),
        b("\0\0\xFF\xFF", 4), clear(4, '\0');
    struct Case {
        const char* label;
        std::string file;
        std::string rgba;  // top row first
    };
    const Case cases[] = {
        // Bottom row: a run of 3 red, line end; top row: 3 literal indices
        // (padded to an even count of bytes), bitmap end.
        {"RLE8 runs and literals", RleBmp(true, 3, 2, std::string("\x03\x01\0\0" "\0\x03\x02\x03\x00\0" "\0\x01", 12)),
         g + b + k + r + r + r},
        // A jump of one right and one up over the rest of the bottom row;
        // what it passes over stays clear.
        {"RLE8 jump", RleBmp(true, 2, 2, std::string("\x01\x03" "\0\x02\x00\x01" "\x01\x02" "\0\x01", 10)),
         clear + g + b + clear},
        // RLE4: a run alternates its two indices; a literal of 3 takes 2
        // bytes and is padded to 4.
        {"RLE4 runs and literals", RleBmp(false, 3, 2, std::string("\x03\x12\0\0" "\0\x03\x30\x10\0\0" "\0\x01", 12)),
         b + k + r + r + g + r},
        {"top-down RLE8", RleBmp(true, 1, -2, std::string("\x01\x01\0\0\x01\x03\0\x01", 8)), r + b},
        // The data ends early: the rest stays clear.
        {"cut short", RleBmp(true, 2, 1, std::string("\x01\x02", 2)), g + clear},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MediaImage image;
        MediaImageInfo info;
        ASSERT_EQ(Decode(c.file, "a.bmp", &image, &info), MEDIA_OK);
        EXPECT_EQ(Pixels(image), c.rgba);
    }
    MediaImage image;
    MediaImageInfo info;
    // 16,000 x 16,000 from a few bytes: refused before any allocation.
    EXPECT_EQ(Decode(RleBmp(true, 16000, 16000, "\0\x01"), "a.bmp", &image, &info), MEDIA_TRUNCATED);
    EXPECT_EQ(info.variant, "RLE8");
    EXPECT_TRUE(image.rgba.empty());
}

// An IMA ADPCM WAV: mono 22,050 Hz, blocks of 256 bytes holding 505
// samples each; the byte rate claims a quarter of the real one, as broken
// writers do. `fact` (when not 0) gives the length in samples, before or
// after the data.
std::string AdpcmWav(uint32_t fact, bool factAfterData, uint32_t blocks) {
    std::string fmt = "fmt ";
    PutU32(&fmt, 20);
    PutU16(&fmt, 0x11);
    PutU16(&fmt, 1);
    PutU32(&fmt, 22050);
    PutU32(&fmt, 11100 / 4);
    PutU16(&fmt, 256);
    PutU16(&fmt, 4);
    PutU16(&fmt, 2);  // extra bytes
    PutU16(&fmt, 505);
    std::string factChunk;
    if (fact) {
        factChunk = "fact";
        PutU32(&factChunk, 4);
        PutU32(&factChunk, fact);
    }
    std::string data = "data";
    PutU32(&data, blocks * 256);
    data.append(blocks * 256, '\x11');
    std::string body = "WAVE" + fmt + (factAfterData ? data + factChunk : factChunk + data);
    std::string s = "RIFF";
    PutU32(&s, static_cast<uint32_t>(body.size()));
    return s + body;
}

TEST(MediaVariants, CompressedWavLengthFromFact) {
    struct Case {
        const char* label;
        std::string file;
        uint64_t durationMs;
    };
    const Case cases[] = {
        {"fact before the data", AdpcmWav(392490, false, 2), 392490ull * 1000 / 22050},
        {"fact after the data", AdpcmWav(392490, true, 2), 392490ull * 1000 / 22050},
        // No fact: whole blocks of 505 samples.
        {"no fact", AdpcmWav(0, false, 40), 40ull * 505 * 1000 / 22050},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MediaSound sound;
        ASSERT_EQ(WavRead(Bytes(c.file), c.file.size(), c.file.size(), &sound), MEDIA_OK);
        EXPECT_STREQ(sound.codec, "IMA ADPCM");
        EXPECT_EQ(sound.durationMs, c.durationMs);
    }
    // PCM keeps its length from the data's bytes, whatever a fact says.
    std::string pcm = Wav(1, 8000, 8, 8000, 8000);
    pcm.insert(36, std::string("fact\x04\0\0\0\x01\0\0\0", 12));
    MediaSound sound;
    ASSERT_EQ(WavRead(Bytes(pcm), pcm.size(), pcm.size(), &sound), MEDIA_OK);
    EXPECT_EQ(sound.durationMs, 1000u);
}

TEST(MediaVariants, VariableBitrateMp3WithoutHeaderCountsFrames) {
    // 128 kbit/s frames of 417 bytes and 320 kbit/s frames of 1,044 bytes,
    // 1,152 samples each at 44,100 Hz, and no Xing or VBRI header.
    const char header320[4] = {'\xFF', '\xFB', '\xE0', '\x00'};
    std::string vbr;
    for (int i = 0; i < 10; ++i)
        vbr += Mp3Frames(kMp3Header128k, kMp3Frame128k, 1) + Mp3Frames(header320, 1044, 2);
    const uint64_t exact = 30ull * 1152 * 1000 / 44100;
    struct Case {
        const char* label;
        std::string file;
        uint64_t entrySize;
        uint64_t durationMs;
        bool estimated;
    };
    // A stretch of junk in the middle is passed over to the next frame.
    std::string junk = vbr.substr(0, 5 * 2505) + std::string(300, '\x55') + vbr.substr(5 * 2505);
    const Case cases[] = {
        {"whole file", vbr, vbr.size(), exact, false},
        {"junk in the middle", junk, junk.size(), exact, false},
        // Only the first third was read: the rest is taken to be like it.
        {"start of a longer file", vbr.substr(0, 3 * 2505), vbr.size(), exact, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MediaSound sound;
        ASSERT_EQ(Mp3Read(Bytes(c.file), c.file.size(), c.entrySize, &sound), MEDIA_OK);
        EXPECT_EQ(sound.durationMs, c.durationMs);
        EXPECT_EQ(sound.durationEstimated, c.estimated);
        EXPECT_TRUE(sound.variableBitrate);
        // (10 x 417 + 20 x 1,044) bytes in 30 frames: 255.7 kbit/s.
        EXPECT_EQ(sound.bitrate / 1000, 255u);
    }
}

}  // namespace
