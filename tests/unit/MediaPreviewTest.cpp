// SPDX-License-Identifier: GPL-2.0-or-later
// The preview as the pane asks for it: which kind an entry is taken for, its
// description line, text and its encoding, the hex dump, and entries that
// were not read whole.
#include <gtest/gtest.h>

#include <string>

#include "media/Preview.h"
#include "tools/mediaseeds/MediaFixtures.h"

using namespace media_fixture;

namespace {

// Passes the whole string, with the entry size set to entrySize, or to the string's length when
// entrySize is 0. A larger entrySize stands for an entry of which only these bytes were read.
MediaPreview Make(const std::string& data, const char* name, uint64_t entrySize = 0) {
    MediaPreview preview;
    MediaPreviewMake(Bytes(data), data.size(), entrySize ? entrySize : data.size(), name, &preview);
    return preview;
}

TEST(MediaPreview, EachKindIsRecognised) {
    std::string dxt5 = DdsBlockHeader(4, 4, "DXT5") + std::string(16, '\0');
    std::string binary("\x01\x02\x00\x03\xFE", 5);
    std::string controls = "key=value\n" + std::string(3, '\x02') + std::string(400, 'a');
    struct Case {
        const char* label;
        std::string data;
        const char* name;
        MediaKind kind;
        MediaError error;
        const char* description;
    };
    // Content decides the kind first, so an MP3 named .dat is sound, while text that merely begins
    // like a signature stays text. The name settles only bytes the content leaves open: the
    // controls string is text as .ini but hex as .bin. Damaged files keep their kind, and a
    // damaged DDS keeps its header's description.
    const Case cases[] = {
        {"DDS", dxt5, "t/a.dds", MEDIA_KIND_IMAGE, MEDIA_OK, "DDS DXT5 \xC2\xB7 4 \xC3\x97 4"},
        {"damaged DDS", dxt5.substr(0, 140), "a.dds", MEDIA_KIND_IMAGE, MEDIA_TRUNCATED,
         "DDS DXT5 \xC2\xB7 4 \xC3\x97 4"},
        {"TGA", TgaHeader(3, 1, 1, 8, 0) + "\x10", "a.tga", MEDIA_KIND_IMAGE, MEDIA_OK,
         "TGA grey 8-bit \xC2\xB7 1 \xC3\x97 1"},
        {"WAV", Wav(1, 8000, 8, 8000, 8000), "v.wav", MEDIA_KIND_SOUND, MEDIA_OK,
         "WAV PCM \xC2\xB7 1 channel \xC2\xB7 8,000 Hz \xC2\xB7 8-bit \xC2\xB7 0:01"},
        {"damaged WAV", Wav(1, 0, 8, 10, 10), "v.wav", MEDIA_KIND_SOUND, MEDIA_CORRUPT, "WAV sound"},
        {"MP3 named otherwise", Mp3Frames(kMp3Header128k, kMp3Frame128k, 3), "m.dat", MEDIA_KIND_SOUND,
         MEDIA_OK, nullptr},
        {"Bink", BinkHeader("BIKi", 320, 240, 30, 30, 1), "a.bik", MEDIA_KIND_VIDEO, MEDIA_OK, nullptr},
        {"damaged Bink", std::string("BIKi\0\0\0\0", 8), "a.bik", MEDIA_KIND_VIDEO, MEDIA_TRUNCATED,
         "Bink video"},
        {"text by content", "[main]\r\nx=1\r\n", "a.cfgx", MEDIA_KIND_TEXT, MEDIA_OK, "unknown 8-bit text"},
        {"UTF-16 text with NULs", std::string("\xFF\xFEh\0i\0", 6), "a.dat", MEDIA_KIND_TEXT, MEDIA_OK,
         "UTF-16LE text"},
        {"a few control bytes in an .ini", controls, "a.ini", MEDIA_KIND_TEXT, MEDIA_OK, nullptr},
        {"the same bytes under another name", controls, "a.bin", MEDIA_KIND_HEX, MEDIA_OK, "binary data"},
        {"NUL bytes", binary, "a.txt", MEDIA_KIND_HEX, MEDIA_OK, "binary data"},
        {"empty text file", "", "a.txt", MEDIA_KIND_TEXT, MEDIA_OK, nullptr},
        // Text that starts like a signature.
        {"text starting with BIKe", "BIKe ride to the lake, then home by the old bridge.\n", "diary.txt",
         MEDIA_KIND_TEXT, MEDIA_OK, nullptr},
        {"text starting with DDS", "DDS notes: the sky box is 512 x 512 and has mipmaps.\n"
         "The water uses DXT5; everything else DXT1.\n", "notes", MEDIA_KIND_TEXT, MEDIA_OK, nullptr},
        {"empty file", "", "a", MEDIA_KIND_HEX, MEDIA_OK, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MediaPreview p = Make(c.data, c.name);
        EXPECT_EQ(p.kind, c.kind);
        EXPECT_EQ(p.error, c.error);
        if (c.description) {
            EXPECT_EQ(p.description, c.description);
        }
        // A failure still shows the first bytes.
        if (c.error != MEDIA_OK) {
            EXPECT_FALSE(p.hex.empty());
        }
    }
}

TEST(MediaPreview, TextKeepsItsEncodingAndAtMostOneMebibyte) {
    // The byte-order mark is dropped from the text and sets the encoding.
    MediaPreview p = Make("\xEF\xBB\xBFhello", "a.txt");
    EXPECT_EQ(p.text.encoding, TEXT_UTF8);
    EXPECT_EQ(p.text.bytes, "hello");
    EXPECT_EQ(p.description, "UTF-8 text");

    // After the 2-byte mark 5 bytes remain. Only 4 are kept, so no half unit reaches the caller.
    p = Make(std::string("\xFE\xFF\0h\0i\0", 7), "a.txt");
    EXPECT_EQ(p.text.encoding, TEXT_UTF16BE);
    EXPECT_EQ(p.text.bytes, std::string("\0h\0i", 4));  // whole units only

    // GBK bytes: left to the caller's code page.
    p = Make("\xC4\xE3\xBA\xC3\n", "a.lua");
    EXPECT_EQ(p.text.encoding, TEXT_8BIT);
    EXPECT_EQ(p.text.bytes, "\xC4\xE3\xBA\xC3\n");

    // Longer text is cut to exactly kMediaTextLimit bytes and flagged as cut.
    std::string big(kMediaTextLimit + 10, 'x');
    p = Make(big, "big.txt");
    EXPECT_EQ(p.text.bytes.size(), kMediaTextLimit);
    EXPECT_TRUE(p.text.cut);
}

TEST(MediaPreview, HexDumpLayout) {
    // Each line holds an 8-digit hex offset, then 16 bytes in hex with an extra space after the
    // eighth, then the bytes between bars with non-printing ones as dots. A short last line is
    // padded so its bars line up. A full line is 79 characters with its newline.
    std::string data("DDS |\x00\x01\x7F\x80\xFF" "0123456789", 20);
    EXPECT_EQ(MediaHexDump(Bytes(data), data.size()),
              "00000000  44 44 53 20 7c 00 01 7f  80 ff 30 31 32 33 34 35  |DDS |.....012345|\n"
              "00000010  36 37 38 39                                       |6789|\n");
    std::string large(kMediaHexLimit + 100, '\x01');
    std::string dump = MediaHexDump(Bytes(large), large.size());
    // Only kMediaHexLimit bytes are dumped, 16 a line, so the last line starts at 0000fff0 and the
    // size is the line count times 79.
    EXPECT_EQ(dump.size(), kMediaHexLimit / 16 * 79);
    EXPECT_EQ(dump.substr(dump.size() - 79, 10), "0000fff0  ");
    // A length of 0 gives an empty dump.
    EXPECT_EQ(MediaHexDump(Bytes(large), 0), "");
}

TEST(MediaPreview, EntryNotReadWholeIsDescribedNotDecoded) {
    // The first 64 KiB of a 100 MiB texture: its header says what it is.
    std::string start = DdsBlockHeader(8192, 8192, "DXT1", 14) + std::string(kMediaHexLimit - 128, '\0');
    // Exactly kMediaHexLimit bytes are given of an entry said to be 100 MiB. Such a partial entry
    // is reported as too large, not truncated, and gets no pixels. Its header still gives the
    // description.
    MediaPreview p = Make(start, "big.dds", 100ull << 20);
    EXPECT_EQ(p.kind, MEDIA_KIND_IMAGE);
    EXPECT_EQ(p.error, MEDIA_TOO_LARGE);
    EXPECT_TRUE(p.image.rgba.empty());
    EXPECT_EQ(p.description, "DDS DXT1 \xC2\xB7 8192 \xC3\x97 8192 \xC2\xB7 14 mipmaps");

    // A sound's duration comes from the whole entry's size, at the rate of
    // the frames that are there (417 bytes for 1,152 samples).
    p = Make(Mp3Frames(kMp3Header128k, kMp3Frame128k, 4), "long.mp3", 16000000);
    EXPECT_EQ(p.kind, MEDIA_KIND_SOUND);
    // Four 417-byte frames set the rate. 16,000,000 / 417 is about 38,369 frames of 1,152 samples
    // at 44,100 Hz, about 1,002,300 ms. The ull keeps the product in 64 bits.
    EXPECT_EQ(p.sound.durationMs, 16000000ull * 1152 * 1000 / 417 / 44100);
    EXPECT_TRUE(p.sound.durationEstimated);
}

}  // namespace
