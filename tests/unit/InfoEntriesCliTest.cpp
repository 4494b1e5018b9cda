// SPDX-License-Identifier: GPL-2.0-or-later
// `varkel4-cli info ARCHIVE PATH...`: what the preview says of each entry,
// as tab-separated lines and as JSON; PATHs that name nothing; the
// statistics as JSON.
#include <gtest/gtest.h>

#include <string>

#include "ArchiveTestUtil.h"
#include "cli/Commands.h"
#include "tools/mediaseeds/MediaFixtures.h"

using namespace media_fixture;

namespace {

// Mono 22,050 Hz IMA ADPCM whose `fact` chunk gives 392,490 samples
// (17.8 s), with only two blocks of data.
std::string AdpcmWav() {
    // IMA ADPCM packs each 256-byte mono block into 505 samples ((256 - 4) * 2 + 1), so the 512
    // data bytes hold only 1,010 samples. The duration the preview gives can therefore come only
    // from the `fact` count: 392,490 / 22,050 = 17.8 s. The fmt fields in order are format tag,
    // channels, rate, byte rate, block align, bits, extra size and samples per block.
    std::string body = "WAVEfmt ";
    PutU32(&body, 20);
    PutU16(&body, 0x11);
    PutU16(&body, 1);
    PutU32(&body, 22050);
    PutU32(&body, 11100);
    PutU16(&body, 256);
    PutU16(&body, 4);
    PutU16(&body, 2);
    PutU16(&body, 505);
    body += "fact";
    PutU32(&body, 4);
    PutU32(&body, 392490);
    body += "data";
    PutU32(&body, 512);
    body.append(512, '\x11');
    // The RIFF size covers everything after it: 4 + 8 + 20 + 12 + 8 + 512 = 564 bytes of body, so
    // the whole entry is 572 bytes, the size both tests expect for sound/voice.wav.
    std::string s = "RIFF";
    PutU32(&s, static_cast<uint32_t>(body.size()));
    return s + body;
}

// SetUp writes two archives that differ only in the data of sound/voice.wav. The tests read
// `archive` for the normal findings and `broken` for an entry that fails to unpack.
class InfoEntriesCli : public ::testing::Test {
protected:
    std::string archive, broken;
    void SetUp() override {
        CpkTestBuilder b;
        CpkBuilderInit(&b, CPK_VERSION3);
        uint32_t tex = CpkAddFolder(&b, "tex");
        uint32_t sound = CpkAddFolder(&b, "sound");
        // 8 x 4 DXT5 with 4 mipmaps; a BC7 texture, not read.
        std::string dxt5 = DdsBlockHeader(8, 4, "DXT5", 4) + std::string(2 * 16, '\0');
        std::string bc7 = DdsBlockHeader(4, 4, "DX10");
        // These five words form the DX10 extension header after the block header. The expected
        // output reads its format as BC7, and 128 + 20 + 16 gives the 164 bytes listed for
        // tex/b.dds; tex/a.dds is 128 + 32 = 160.
        for (uint32_t v : {98u, 3u, 0u, 1u, 0u}) PutU32(&bc7, v);
        bc7.append(16, '\0');
        CpkAddFile(&b, "a.dds", tex, dxt5, CPK_COMPRESS);
        CpkAddFile(&b, "b.dds", tex, bc7, CPK_STORE);
        CpkAddFile(&b, "voice.wav", sound, AdpcmWav(), CPK_COMPRESS);
        CpkAddFile(&b, "theme.mp3", sound, Mp3Frames(kMp3Header128k, kMp3Frame128k, 100), CPK_STORE);
        CpkAddFile(&b, "notes.txt", 0, "plain words\n", CPK_STORE);
        archive = SaveArchive("game.cpk", b);
        // `archive` is saved before the override is set, so only the second save carries the
        // corrupted data.
        CpkOverrides(&b, 5)->corruptData = true;  // sound/voice.wav
        broken = SaveArchive("broken.cpk", b);
        CpkBuilderFree(&b);
    }
};

TEST_F(InfoEntriesCli, LinesSayWhatThePreviewSays) {
    // Lines come out in argument order, and each path is echoed as given, backslash included.
    // "tex" and "/" name folders. The tex total is 160 + 164 = 324, and the root total is 324 +
    // 572 + 41,700 + 12 = 42,608.
    Outcome o = RunCli(CmdInfo, {archive, "tex/a.dds", "tex\\b.dds", "sound/voice.wav",
                                 "sound/theme.mp3", "notes.txt", "tex", "/"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.err, "");
    // The two separators are spelled as UTF-8 byte escapes so the expected text does not depend on
    // the source file's encoding.
    const std::string dot = " \xC2\xB7 ", times = " \xC3\x97 ";
    // The mp3 is 100 frames of 417 bytes. At 1,152 samples a frame and 44.1 kHz that plays about
    // 2.6 s, shown as 0:03.
    EXPECT_EQ(o.out,
              "tex/a.dds\timage\t160\tDDS DXT5" + dot + "8" + times + "4" + dot + "4 mipmaps\n" +
                  "tex\\b.dds\timage\t164\tDDS BC7" + dot + "4" + times +
                  "4 (cannot be shown: DDS BC7 is not supported)\n" +
                  "sound/voice.wav\tsound\t572\tWAV IMA ADPCM" + dot + "1 channel" + dot + "22,050 Hz" +
                  dot + "4-bit" + dot + "0:18\n" +
                  "sound/theme.mp3\tsound\t41700\tMP3 MPEG-1 Layer III" + dot + "2 channels" + dot +
                  "44,100 Hz" + dot + "128 kbit/s" + dot + "0:03\n" +
                  "notes.txt\ttext\t12\tText" + dot + "ASCII\n" +
                  "tex\tfolder\t-\t0 folders, 2 files, 324 bytes\n" +
                  "/\tfolder\t-\t2 folders, 5 files, 42,608 bytes\n");
}

TEST_F(InfoEntriesCli, JsonGivesEveryFinding) {
    // In JSON the reason BC7 cannot be shown moves out of the description into "error". The
    // bitrate is the byte rate times 8: 11,100 * 8 = 88,800.
    Outcome o = RunCli(CmdInfo, {"--json", archive, "sound/voice.wav", "tex/b.dds", "tex"});
    EXPECT_EQ(o.code, 0) << o.err;
    const std::string dot = " \xC2\xB7 ", times = " \xC3\x97 ";
    EXPECT_EQ(o.out,
              "[\n"
              "  {\"path\": \"sound/voice.wav\", \"kind\": \"sound\", \"size\": 572, \"description\": "
              "\"WAV IMA ADPCM" + dot + "1 channel" + dot + "22,050 Hz" + dot + "4-bit" + dot +
                  "0:18\", \"error\": null, \"format\": \"WAV\", \"codec\": \"IMA ADPCM\", "
                  "\"channels\": 1, \"sampleRate\": 22050, \"bitsPerSample\": 4, \"bitrate\": 88800, "
                  "\"variableBitrate\": false, \"durationMs\": 17800, \"durationEstimated\": false},\n"
                  "  {\"path\": \"tex/b.dds\", \"kind\": \"image\", \"size\": 164, \"description\": "
                  "\"DDS BC7" + dot + "4" + times + "4\", \"error\": \"DDS BC7 is not supported\", "
                  "\"format\": \"DDS\", \"variant\": \"BC7\", \"width\": 4, \"height\": 4, "
                  "\"mipmaps\": 0, \"cubeMap\": false, \"alpha\": false},\n"
                  "  {\"path\": \"tex\", \"kind\": \"folder\", \"size\": 324, \"folders\": 0, "
                  "\"files\": 2, \"description\": \"0 folders, 2 files, 324 bytes\", \"error\": null}\n"
                  "]\n");
}

TEST_F(InfoEntriesCli, PathsThatNameNothingAndTheStatistics) {
    // The others are still described; the exit status says one was missing.
    Outcome o = RunCli(CmdInfo, {archive, "nothing.txt", "notes.txt", "tex/a.dds/deeper"});
    // Status 2 marks a path that names nothing. A path that goes below a file, such as
    // tex/a.dds/deeper, counts as one.
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.out, "notes.txt\ttext\t12\tText \xC2\xB7 ASCII\n");
    EXPECT_EQ(o.err,
              "varkel4-cli: info: nothing.txt: no such file or folder in the archive\n"
              "varkel4-cli: info: tex/a.dds/deeper: no such file or folder in the archive\n");
    o = RunCli(CmdInfo, {"--json", archive, "nothing.txt"});
    EXPECT_EQ(o.code, 2);
    // When no path is found, JSON still prints a valid empty array.
    EXPECT_EQ(o.out, "[]\n");

    // An entry whose data does not unpack: said in its line, exit status 1.
    o = RunCli(CmdInfo, {"--no-cache", broken, "sound/voice.wav", "notes.txt"});
    EXPECT_EQ(o.code, 1);
    // The kind falls back to binary when the data cannot be unpacked. Only the prefix is checked
    // because the reason that follows is not fixed here.
    const std::string failed = "sound/voice.wav\tbinary\t572\t(cannot be shown: ";
    EXPECT_EQ(o.out.substr(0, failed.size()), failed);
    EXPECT_EQ(o.out.substr(o.out.find('\n') + 1), "notes.txt\ttext\t12\tText \xC2\xB7 ASCII\n");

    // With no paths, info prints the archive statistics. "stored": 3 counts the three files added
    // with CPK_STORE.
    o = RunCli(CmdInfo, {"--json", archive});
    EXPECT_EQ(o.code, 0);
    const std::string counts =
        "{\"version\": 3, \"folders\": 2, \"files\": 5, \"stored\": 3, \"unsized\": 0, ";
    EXPECT_EQ(o.out.substr(0, counts.size()), counts);
    // 21 is the length of the expected tail, newline included.
    EXPECT_EQ(o.out.substr(o.out.size() - 21), "\"encoding\": \"utf-8\"}\n");
}

}  // namespace
