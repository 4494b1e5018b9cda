// SPDX-License-Identifier: GPL-2.0-or-later
// `--convert png`: extract writes each DDS and TGA texture as NAME.png beside
// its raw bytes, with known pixels read back from the PNG; textures that
// cannot be converted are noted and still written raw; an entry of the PNG's
// name is never replaced; cat writes one image as PNG.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ArchiveTestUtil.h"
#include "cli/Commands.h"
#include "media/Image.h"
#include "platform/Path.h"
#include "text/ExtractTexts.h"
#include "tools/mediaseeds/MediaFixtures.h"

namespace fs = std::filesystem;
using namespace media_fixture;

namespace {

// 5 x 3 DXT1: a red block, then a green one of which one column shows.
const std::string kDds = DdsBlockHeader(5, 3, "DXT1") + Dxt1Block(kRed565, kRed565, 0) +
                         Dxt1Block(kGreen565, kGreen565, 0);
// 2 x 2 grey RLE TGA: 0x00, 0x40 raw, then a run of two 0x80.
const std::string kTga = TgaHeader(11, 2, 2, 8, 0x20) + std::string("\x01\x00\x40\x81\x80", 5);

std::string Rgba(std::initializer_list<unsigned> pixels) {
    std::string s;
    for (unsigned p : pixels)
        for (int shift = 24; shift >= 0; shift -= 8) s += (char)((p >> shift) & 0xFF);
    return s;
}

const std::string kDdsPixels = Rgba({0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0x00FF00FF,
                                     0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0x00FF00FF,
                                     0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0x00FF00FF});
const std::string kTgaPixels = Rgba({0x000000FF, 0x404040FF, 0x808080FF, 0x808080FF});

// The pixels of a PNG file, read back with the decoders (stb).
std::string PngPixels(const std::string& png, uint32_t* width = nullptr) {
    MediaImage image;
    MediaImageInfo info;
    EXPECT_EQ(ImageDecode(Bytes(png), png.size(), "x.png", &image, &info), MEDIA_OK);
    EXPECT_STREQ(info.format, "PNG");
    if (width) *width = image.width;
    return std::string(image.rgba.begin(), image.rgba.end());
}

class MediaExportCli : public ::testing::Test {
protected:
    fs::path dir;
    std::string archive;
    void SetUp() override {
        dir = fs::path("media-cli-") += ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir);
        CpkTestBuilder b;
        CpkBuilderInit(&b, CPK_VERSION3);
        uint32_t tex = CpkAddFolder(&b, "tex");
        CpkAddFile(&b, "a.dds", tex, kDds, CPK_COMPRESS);
        CpkAddFile(&b, "B.TGA", tex, kTga, CPK_STORE);
        CpkAddFile(&b, "cut.dds", tex, kDds.substr(0, 140), CPK_COMPRESS);
        // An entry already has the name a conversion would take.
        CpkAddFile(&b, "taken.dds", tex, kDds, CPK_STORE);
        CpkAddFile(&b, "taken.dds.png", tex, "the archive's own bytes", CPK_STORE);
        CpkAddFile(&b, "notes.txt", 0, "not an image", CPK_STORE);
        archive = SaveArchive((dir / "game.cpk").string(), b);
        CpkBuilderFree(&b);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
};

TEST_F(MediaExportCli, ExtractWritesTexturesAsPngBesideTheRawBytes) {
    for (const char* workers : {"1", "4"}) {
        SCOPED_TRACE(workers);
        fs::path out = dir / (std::string("out") + workers);
        Outcome o = RunCli(CmdExtract, {"--no-cache", "--convert", "png", "-j", workers, "-o", out.string(), archive});
        EXPECT_EQ(o.code, 0) << o.err;
        EXPECT_EQ(o.out, "6 written, 0 skipped, 0 failed, 2 converted to PNG\n");
        EXPECT_EQ(o.err,
                  "varkel4-cli: warning: tex" + std::string(1, kPathSep) +
                      "cut.dds: not converted to PNG: the file ends before its data\n"
                      "varkel4-cli: warning: tex" + std::string(1, kPathSep) +
                      "taken.dds: not converted to PNG: the archive has an entry named taken.dds.png\n");
        EXPECT_EQ(FileTree(out),
                  (std::vector<std::string>{"notes.txt", "tex/", "tex/B.TGA", "tex/B.TGA.png", "tex/a.dds",
                                            "tex/a.dds.png", "tex/cut.dds", "tex/taken.dds",
                                            "tex/taken.dds.png"}));
        // The raw bytes are written as always, whatever the conversion did.
        EXPECT_EQ(ReadAll(out / "tex" / "a.dds"), kDds);
        EXPECT_EQ(ReadAll(out / "tex" / "cut.dds"), kDds.substr(0, 140));
        EXPECT_EQ(ReadAll(out / "tex" / "taken.dds.png"), "the archive's own bytes");
        uint32_t width = 0;
        EXPECT_EQ(PngPixels(ReadAll(out / "tex" / "a.dds.png"), &width), kDdsPixels);
        EXPECT_EQ(width, 5u);
        EXPECT_EQ(PngPixels(ReadAll(out / "tex" / "B.TGA.png")), kTgaPixels);
    }

    // Without the option nothing but the raw bytes.
    fs::path plain = dir / "plain";
    Outcome o = RunCli(CmdExtract, {"--no-cache", "-o", plain.string(), archive, "tex/a.dds"});
    EXPECT_EQ(o.out, "1 written, 0 skipped, 0 failed\n");
    EXPECT_EQ(FileTree(plain), (std::vector<std::string>{"tex/", "tex/a.dds"}));

    // Kept files keep their PNGs too.
    fs::path out = dir / "out1";
    fs::remove(out / "tex" / "B.TGA.png");
    o = RunCli(CmdExtract, {"--no-cache", "--skip-existing", "--convert=png", "-o", out.string(), archive});
    EXPECT_EQ(o.out, "0 written, 6 skipped, 0 failed, 0 converted to PNG\n");
    EXPECT_FALSE(fs::exists(out / "tex" / "B.TGA.png"));
}

TEST_F(MediaExportCli, PngThatCannotBeWrittenLeavesTheRawFile) {
    // A folder stands where the PNG would go.
    fs::path out = dir / "out";
    fs::create_directories(out / "tex" / "a.dds.png");
    Outcome o = RunCli(CmdExtract, {"--no-cache", "--convert", "png", "-o", out.string(), archive, "tex/a.dds"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "1 written, 0 skipped, 0 failed, 0 converted to PNG\n");
    EXPECT_EQ(o.err, "varkel4-cli: warning: tex" + std::string(1, kPathSep) + "a.dds: not converted to PNG: a.dds.png: " +
                         ExtractErrorText(EXTRACT_FOLDER_IN_WAY) + "\n");
    EXPECT_EQ(ReadAll(out / "tex" / "a.dds"), kDds);
    EXPECT_EQ(FileTree(out), (std::vector<std::string>{"tex/", "tex/a.dds", "tex/a.dds.png/"}));
}

TEST_F(MediaExportCli, CatWritesOneImageAsPng) {
    Outcome o = RunCli(CmdCat, {"--no-cache", "--convert", "png", archive, "tex/a.dds"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.err, "");
#if !defined(_WIN32)
    // (The test's capture of stdout reads it as text on Windows.)
    EXPECT_EQ(PngPixels(o.out), kDdsPixels);
#endif

    o = RunCli(CmdCat, {"--no-cache", "--convert", "png", archive, "tex/cut.dds"});
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "varkel4-cli: cat: tex/cut.dds: cannot be converted to PNG: the file ends before its data\n");
    o = RunCli(CmdCat, {"--no-cache", "--convert", "png", archive, "notes.txt"});
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.out, "");

    o = RunCli(CmdCat, {"--convert", "jpg", archive, "tex/a.dds"});
    EXPECT_EQ(o.code, 2);
    EXPECT_NE(o.err.find("--convert takes png"), std::string::npos) << o.err;
}

}  // namespace
