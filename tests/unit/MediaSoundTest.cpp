// SPDX-License-Identifier: GPL-2.0-or-later
// What the preview tells of sounds and videos from their headers: WAV
// chunks, MP3 frame headers and VBR frame counts, Bink headers.
#include <gtest/gtest.h>

#include <string>

#include "media/Bink.h"
#include "media/Sound.h"
#include "tools/mediaseeds/MediaFixtures.h"

using namespace media_fixture;

namespace {

// Passes the fixture's bytes to WavRead as the part read so far; an entrySize of 0 makes the entry
// exactly as long as the file, and a larger value says only the start of a longer entry was read.
MediaError ReadWav(const std::string& file, MediaSound* sound, uint64_t entrySize = 0) {
    return WavRead(Bytes(file), file.size(), entrySize ? entrySize : file.size(), sound);
}

TEST(MediaWav, HeaderGivesFormatAndDuration) {
    MediaSound sound;
    // 8,000 Hz mono 8-bit: 8,000 bytes a second, 12,000 bytes of data.
    ASSERT_EQ(ReadWav(Wav(1, 8000, 8, 12000, 12000), &sound), MEDIA_OK);
    EXPECT_EQ(sound.channels, 1u);
    EXPECT_EQ(sound.sampleRate, 8000u);
    EXPECT_EQ(sound.bitsPerSample, 8u);
    // 12,000 bytes at 8,000 bytes a second gives 1,500 ms, which the description shows as 0:02.
    EXPECT_EQ(sound.durationMs, 1500u);
    EXPECT_STREQ(sound.codec, "PCM");
    EXPECT_EQ(MediaSoundDescription(sound),
              "WAV PCM \xC2\xB7 1 channel \xC2\xB7 8,000 Hz \xC2\xB7 8-bit \xC2\xB7 0:02");

    // A data length beyond the file: what is there plays.
    ASSERT_EQ(ReadWav(Wav(2, 44100, 16, 176400 * 10, 176400 / 2), &sound), MEDIA_OK);
    // The byte rate is 2 × 44,100 × 2 = 176,400, so the 88,200 bytes present give 500 ms, even
    // though the chunk claims 10 seconds.
    EXPECT_EQ(sound.durationMs, 500u);
    // Only the start was read: the data chunk's length counts, up to the
    // entry's end.
    ASSERT_EQ(ReadWav(Wav(2, 44100, 16, 176400 * 10, 100), &sound, 44 + 176400 * 3), MEDIA_OK);
    // The entry holds 176,400 × 3 bytes past the 44-byte header, so 3,000 ms is counted even
    // though only 100 bytes of data were read.
    EXPECT_EQ(sound.durationMs, 3000u);

    // An odd-length chunk before "fmt " is padded to an even length.
    std::string padded = Wav(1, 8000, 8, 800, 800);
    // The inserted chunk goes right after "WAVE": "LIST", a length of 3, "abc" and one pad byte,
    // 12 bytes in all; 800 bytes at 8,000 a second give 100 ms.
    padded.insert(12, std::string("LIST\x03\0\0\0abc\0", 12));
    ASSERT_EQ(ReadWav(padded, &sound), MEDIA_OK);
    EXPECT_EQ(sound.durationMs, 100u);

    // Format tag 0x11 with 4 bits a sample is reported by name rather than as PCM.
    ASSERT_EQ(ReadWav(Wav(2, 22050, 4, 0, 0, 0x11), &sound), MEDIA_OK);
    EXPECT_STREQ(sound.codec, "IMA ADPCM");
}

TEST(MediaWav, DamagedHeadersGiveReasons) {
    std::string good = Wav(1, 8000, 8, 100, 100);
    std::string noRate = Wav(1, 0, 8, 100, 100);
    std::string dataFirst = good;
    // Offset 12 is the first chunk's ID, so the data chunk is met with no format known yet.
    dataFirst.replace(12, 4, "junk");  // the "fmt " chunk becomes unknown
    std::string shortFmt = good;
    // Offset 16 is the low byte of the fmt chunk's length.
    shortFmt[16] = 8;  // fmt chunk of 8 bytes
    struct Case {
        const char* label;
        std::string file;
        MediaError expected;
    };
    // A file cut inside fmt, or one that ends right after it at byte 36, is truncated rather than
    // corrupt.
    const Case cases[] = {
        {"not RIFF WAVE", "RIFF\0\0\0\0AVI LIST", MEDIA_UNKNOWN_FORMAT},
        {"cut inside fmt", good.substr(0, 30), MEDIA_TRUNCATED},
        {"no data chunk", good.substr(0, 36), MEDIA_TRUNCATED},
        {"data before fmt", dataFirst, MEDIA_CORRUPT},
        {"zero sample rate", noRate, MEDIA_CORRUPT},
        {"fmt chunk too short", shortFmt, MEDIA_CORRUPT},
    };
    for (const Case& c : cases) {
        MediaSound sound;
        EXPECT_EQ(ReadWav(c.file, &sound), c.expected) << c.label;
    }
}

// Unlike ReadWav, the entry is always the whole file.
MediaError ReadMp3(const std::string& file, MediaSound* sound) {
    return Mp3Read(Bytes(file), file.size(), file.size(), sound);
}

TEST(MediaMp3, FrameHeadersGiveFormatAndDuration) {
    MediaSound sound;
    // 20 frames of 128 kbit/s: 20 x 1,152 samples, counted.
    std::string cbr = Mp3Frames(kMp3Header128k, kMp3Frame128k, 20);
    ASSERT_EQ(ReadMp3(cbr, &sound), MEDIA_OK);
    EXPECT_STREQ(sound.codec, "MPEG-1 Layer III");
    EXPECT_EQ(sound.channels, 2u);
    EXPECT_EQ(sound.sampleRate, 44100u);
    EXPECT_EQ(sound.bitrate, 128000u);
    // 23,040,000 / 44,100 truncates to 522 ms, and durationEstimated stays false because every
    // frame was counted.
    EXPECT_EQ(sound.durationMs, 20u * 1152 * 1000 / 44100);
    EXPECT_FALSE(sound.durationEstimated);

    // An ID3v2 tag of 0x101 bytes in front, and an ID3v1 tag behind, are not audio.
    std::string tagged = std::string("ID3\x03\0\0\0\0\x02\x01", 10) + std::string(0x101, 'x') + cbr +
                         "TAG" + std::string(125, ' ');
    // The ID3v2 size bytes 0x02 0x01 are seven bits each: 2 × 128 + 1 = 0x101. The 128-byte "TAG"
    // block at the end adds no frames.
    ASSERT_EQ(ReadMp3(tagged, &sound), MEDIA_OK);
    EXPECT_EQ(sound.durationMs, 20u * 1152 * 1000 / 44100);

    // A Xing header after the 32 bytes of stereo side information: 1,000
    // frames of 1,152 samples.
    std::string vbr = cbr;
    // Xing flags 0x00000001 mark the frame count as present, and the count is 0x3E8 = 1,000;
    // 1,152,000,000 / 44,100 gives 26,122 ms, shown as 0:26.
    vbr.replace(4 + 32, 12, std::string("Xing\0\0\0\x01\0\0\x03\xE8", 12));
    ASSERT_EQ(ReadMp3(vbr, &sound), MEDIA_OK);
    EXPECT_EQ(sound.durationMs, 1000u * 1152 * 1000 / 44100);
    EXPECT_FALSE(sound.durationEstimated);
    EXPECT_EQ(MediaSoundDescription(sound),
              "MP3 MPEG-1 Layer III \xC2\xB7 2 channels \xC2\xB7 44,100 Hz \xC2\xB7 128 kbit/s \xC2\xB7 0:26");

    // MPEG-2 Layer III, 64 kbit/s, 22,050 Hz, mono: 72 x 64000 / 22050 = 208 bytes.
    const char mono[4] = {'\xFF', '\xF3', '\x80', '\xC0'};
    ASSERT_EQ(ReadMp3(Mp3Frames(mono, 208, 3), &sound), MEDIA_OK);
    EXPECT_STREQ(sound.codec, "MPEG-2 Layer III");
    EXPECT_EQ(sound.channels, 1u);
    EXPECT_EQ(sound.sampleRate, 22050u);
}

// Without the name, the bytes must open with at least two frames in a row to be taken as MP3.
TEST(MediaMp3, SniffWantsTwoFramesUnlessNamed) {
    std::string two = Mp3Frames(kMp3Header128k, kMp3Frame128k, 2);
    std::string one = Mp3Frames(kMp3Header128k, kMp3Frame128k, 1);
    std::string late = std::string(300, '\x01') + two;
    struct Case {
        const char* label;
        const std::string& data;
        bool byName;
        bool expected;
    };
    const Case cases[] = {
        {"two frames", two, false, true},
        {"a lone frame header", one, false, false},
        {"a lone frame header, named .mp3", one, true, true},
        {"frames after junk", late, false, false},
        {"frames after junk, named .mp3", late, true, true},
    };
    for (const Case& c : cases) EXPECT_EQ(Mp3Sniff(Bytes(c.data), c.data.size(), c.byName), c.expected) << c.label;
    std::string tagOnly("ID3\x03\0\0\0\0\0\0", 10);
    // An ID3v2 tag header alone is enough for the sniff, even with no frame after it.
    EXPECT_TRUE(Mp3Sniff(Bytes(tagOnly), tagOnly.size(), false));

    MediaSound sound;
    // Bytes with no frame sync anywhere are corrupt, not truncated.
    EXPECT_EQ(ReadMp3(std::string(1000, '\x01'), &sound), MEDIA_CORRUPT);
    // The tag claims 0x10 × 128 = 2,048 bytes but only "short" follows, so the file is truncated.
    EXPECT_EQ(ReadMp3(std::string("ID3\x03\0\0\0\0\x10\0", 10) + "short", &sound), MEDIA_TRUNCATED);
}

TEST(MediaBink, HeaderGivesSizeFramesAndRate) {
    MediaVideo video;
    // 300 frames at 15 / 1 fps give 20 seconds, shown as 0:20.
    std::string bik = BinkHeader("BIKi", 640, 480, 300, 15, 1);
    ASSERT_EQ(BinkRead(Bytes(bik), bik.size(), &video), MEDIA_OK);
    EXPECT_EQ(video.width, 640u);
    EXPECT_EQ(video.frames, 300u);
    EXPECT_EQ(MediaVideoDescription(video),
              "Bink video \xC2\xB7 640 \xC3\x97 480 \xC2\xB7 300 frames \xC2\xB7 15 fps \xC2\xB7 0:20");
    // A rate of 30,000 / 1,001 prints as 29.97 fps; a count of 1 gives the singular "frame".
    std::string bk2 = BinkHeader("KB2j", 1280, 720, 1, 30000, 1001);
    ASSERT_EQ(BinkRead(Bytes(bk2), bk2.size(), &video), MEDIA_OK);
    EXPECT_EQ(MediaVideoDescription(video),
              "Bink 2 video \xC2\xB7 1280 \xC3\x97 720 \xC2\xB7 1 frame \xC2\xB7 29.97 fps \xC2\xB7 0:00");

    struct Case {
        const char* label;
        std::string file;
        MediaError expected;
    };
    // A zero rate divisor, a zero width and a width of 100,000 are all corrupt, while a wrong
    // fourth byte after "BIK" makes the format unknown.
    const Case cases[] = {
        {"cut short", bik.substr(0, 40), MEDIA_TRUNCATED},
        {"no frame rate", BinkHeader("BIKb", 640, 480, 10, 15, 0), MEDIA_CORRUPT},
        {"no width", BinkHeader("BIKb", 0, 480, 10, 15, 1), MEDIA_CORRUPT},
        {"absurd size", BinkHeader("BIKb", 100000, 480, 10, 15, 1), MEDIA_CORRUPT},
        {"not Bink", BinkHeader("BIK1", 640, 480, 10, 15, 1), MEDIA_UNKNOWN_FORMAT},
    };
    for (const Case& c : cases) EXPECT_EQ(BinkRead(Bytes(c.file), c.file.size(), &video), c.expected) << c.label;
}

}  // namespace
