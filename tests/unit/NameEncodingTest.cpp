// SPDX-License-Identifier: GPL-2.0-or-later
// Names in the code pages of the game's releases: path scans that step over
// two-byte characters, the safe-name rule, decoding to UTF-8 with escapes,
// and the CLI's list, JSON, extract, PATH selection and cat over archives
// whose names are GBK, Big5 and Shift-JIS.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ArchiveTestUtil.h"
#include "cli/Commands.h"
#include "extract/SafeName.h"
#include "platform/CodePage.h"
#include "platform/Path.h"
#include "text/NameEncoding.h"

namespace fs = std::filesystem;

namespace {

// The characters whose second byte is a backslash or a bar.
const char kHyouSjis[] = "\x95\x5c";                         // 表
const char kSoftTxtSjis[] = "\x83\x5c\x83\x74\x83\x67.txt";  // ソフト.txt
const char kPoSjis[] = "\x83\x7c";                           // ポ
const char kKyoKouBig5[] = "\xb3\x5c\xa5\x5c";               // 許功
const char kYokuBig5[] = "\xa4\x7c";                         // 弋

const PathRules kWin932{true, kCodePageShiftJis};
const PathRules kWin950{true, kCodePageBig5};
const PathRules kWin936{true, kCodePageGbk};
const PathRules kWinBytes{true, kCodePageBytes};
const PathRules kPosix932{false, kCodePageShiftJis};

template <typename... Parts>
std::string S(const Parts&... parts) {
    std::string out;
    for (const char* p : {static_cast<const char*>(parts)...}) out += p;
    return out;
}

TEST(DoubleBytePaths, ScansNeverStopInsideACharacter) {
    struct Case {
        PathRules rules;
        std::string path, fileName, parent;
    };
    const Case cases[] = {
        {kWin932, S("D:\\data\\", kHyouSjis, ".cpk"), S(kHyouSjis, ".cpk"), "D:\\data"},
        {kWin932, S("D:\\", kHyouSjis), kHyouSjis, "D:"},
        {kWin932, S("D:\\", kHyouSjis, "\\x"), "x", S("D:\\", kHyouSjis)},
        {kWin950, S("C:\\", kKyoKouBig5, "\\a.cpk"), "a.cpk", S("C:\\", kKyoKouBig5)},
        {kWin936, S("C:\\\x81\x5c.cpk"), "\x81\x5c.cpk", "C:"},
        {kPosix932, S("/a/", kHyouSjis), kHyouSjis, "/a"},
        // A lead byte before a separator is no character: the separator counts.
        {kWin932, "a\x83/b", "b", "a\x83"},
        {kWin932, "a\x83\\\\b", "b", "a\x83\\"},
        // Read byte by byte (a single-byte code page) the trail is a backslash.
        {kWinBytes, S("D:\\data\\", kHyouSjis, ".cpk"), ".cpk", "D:\\data\\\x95"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PathFileNameWith(c.path, c.rules), c.fileName) << c.path;
        EXPECT_EQ(PathParentWith(c.path, c.rules), c.parent) << c.path;
    }

    const std::string hyouFolder = S("D:\\", kHyouSjis);
    EXPECT_EQ(PathJoinWith(hyouFolder, "x", kWin932), hyouFolder + "\\x");
    EXPECT_EQ(PathJoinWith(hyouFolder + "\\", "\\x", kWin932), hyouFolder + "\\x");
    EXPECT_EQ(PathJoinWith(hyouFolder, "x", kWinBytes), hyouFolder + "x");

    struct Trim {
        PathRules rules;
        std::string path;
        size_t kept;
    };
    const Trim trims[] = {
        {kWin932, hyouFolder, hyouFolder.size()},
        {kWin932, hyouFolder + "\\/\\", hyouFolder.size()},
        {kWin950, S("C:\\", kKyoKouBig5), 7},
        {kWinBytes, hyouFolder, hyouFolder.size() - 1},
        {kWin932, "\\\\", 0},
    };
    for (const Trim& t : trims)
        EXPECT_EQ(PathTrimmedLength(t.path.data(), t.path.size(), t.rules), t.kept) << t.path;

    EXPECT_EQ(PathSeparators(S("D:\\", kHyouSjis, "\\", kHyouSjis), kWin932),
              (std::vector<size_t>{2, 5}));
}

TEST(DoubleBytePaths, SafeNamesKeepTheirTrailBytes) {
    struct Case {
        std::string name;
        unsigned codePage;
        bool safe;
    };
    const Case cases[] = {
        {kSoftTxtSjis, kCodePageShiftJis, true},
        {kSoftTxtSjis, kCodePageBytes, false},  // 0x5C alone is a backslash
        {S(kPoSjis, ".txt"), kCodePageShiftJis, true},
        {S(kPoSjis, ".txt"), kCodePageBytes, false},  // 0x7C alone is "|"
        {kKyoKouBig5, kCodePageBig5, true},
        {kYokuBig5, kCodePageBig5, true},
        {kHyouSjis, kCodePageBig5, true},  // 95 5C is a Big5 character as well
        {kHyouSjis, kCodePageUtf8, false},
        // Separators and colons after a lead byte are no trail bytes.
        {"\x83/x", kCodePageShiftJis, false},
        {"\x83:x", kCodePageShiftJis, false},
        {"a\\b", kCodePageShiftJis, false},
        {"..", kCodePageShiftJis, false},
        {S(kHyouSjis, "."), kCodePageShiftJis, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsSafePathComponentIn(c.name.c_str(), true, c.codePage), c.safe)
            << c.name << " in " << c.codePage;
}

TEST(NameEncoding, DecodesEveryNameToADistinctText) {
    struct Case {
        const char* bytes;
        unsigned codePage;
        const char* text;
    };
    const Case cases[] = {
        {"\xd2\xf4\xc0\xd6", kCodePageGbk, "音乐"},
        {"\xd5\xbd\xb6\xb7.mp3", kCodePageGbk, "战斗.mp3"},
        {"\x81\x5c", kCodePageGbk, "乗"},
        {kSoftTxtSjis, kCodePageShiftJis, "ソフト.txt"},
        {kHyouSjis, kCodePageShiftJis, "表"},
        {"\xb6\xc5", kCodePageShiftJis, "ｶﾅ"},  // single-byte katakana
        {kKyoKouBig5, kCodePageBig5, "許功"},
        {kYokuBig5, kCodePageBig5, "弋"},
        {"caf\xc3\xa9", kCodePageUtf8, "café"},
        {"plain.txt", kCodePageGbk, "plain.txt"},
        // What does not decode is escaped, and so is "%" itself.
        {"a\x81", kCodePageGbk, "a%81"},
        {"\x81 x", kCodePageGbk, "%81 x"},
        {"\xd2\xf4\x81", kCodePageGbk, "音%81"},
        {"\x95", kCodePageShiftJis, "%95"},
        {"\xc3(", kCodePageUtf8, "%C3("},
        {"\xed\xa0\x80", kCodePageUtf8, "%ED%A0%80"},  // a surrogate
        {"50%.txt", kCodePageGbk, "50%25.txt"},
        {"%81", kCodePageGbk, "%2581"},
        // raw: the bytes as they stand.
        {"\xd2\xf4%", kCodePageBytes, "\xd2\xf4%"},
    };
    for (const Case& c : cases) {
        std::string text = DecodeName(c.bytes, c.codePage);
        EXPECT_EQ(text, c.text) << c.bytes;
        if (c.codePage != kCodePageBytes) {
            EXPECT_TRUE(IsValidUtf8(text.data(), text.size()));
        }
    }

    struct Named {
        const char* name;
        unsigned codePage;  // 1: refused
    };
    const Named names[] = {
        {"gbk", kCodePageGbk},
        {"Big5", kCodePageBig5},
        {"shift-jis", kCodePageShiftJis},
        {"SJIS", kCodePageShiftJis},
        {"utf-8", kCodePageUtf8},
        {"raw", kCodePageBytes},
        {"Auto", kCodePageAuto},
        {"latin1", 1},
        {"", 1},
    };
    for (const Named& n : names) {
        unsigned codePage = 1;
        EXPECT_EQ(NameEncodingParse(n.name, &codePage), n.codePage != 1) << n.name;
        EXPECT_EQ(codePage, n.codePage) << n.name;
    }
    // What info and list --json call them.
    for (unsigned codePage : {kCodePageGbk, kCodePageBig5, kCodePageShiftJis, kCodePageUtf8,
                              kCodePageBytes, kCodePageAuto}) {
        unsigned back = 1;
        EXPECT_TRUE(NameEncodingParse(NameEncodingName(codePage), &back)) << codePage;
        EXPECT_EQ(back, codePage);
    }
    EXPECT_STREQ(NameEncodingName(kCodePageShiftJis), "shift-jis");
    EXPECT_STREQ(NameEncodingName(1252), "");
}

// ------------------------------------------------------------------ the CLI




// One archive per code page: a folder whose name ends in a trail byte 0x5C
// (or a GBK folder), a stored and a compressed file in it, a file at the top
// whose name does not decode, and one with a "%".
struct Fixture {
    const char* encoding;
    std::string folder, file, stored;              // names as stored
    std::string folderText, fileText, storedText;  // decoded
};

const Fixture kFixtures[] = {
    {"gbk", "\xd2\xf4\xc0\xd6", "\xbe\xe7\xc7\xe9.txt", "\xd5\xbd\xb6\xb7.mp3", "音乐", "剧情.txt",
     "战斗.mp3"},
    {"big5", kKyoKouBig5, S(kYokuBig5, ".txt"), "\xb3\x5c.mp3", "許功", "弋.txt", "許.mp3"},
    {"shift-jis", kHyouSjis, kSoftTxtSjis, S(kPoSjis, ".mp3"), "表", "ソフト.txt", "ポ.mp3"},
};

const std::string kTextData(4000, 't');
const std::string kMediaData = "ID3 not really an mp3";

class NamesCli : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::path("names-") += ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The CLI on Windows passes decoded names to the wide-character API.
        SetNarrowNamesUtf8(true);
    }
    void TearDown() override {
        SetNarrowNamesUtf8(false);
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    std::string Build(const Fixture& f) {
        CpkBuilder b;
        CpkBuilderInit(&b, CPK_VERSION3);
        uint32_t folder = CpkAddFolder(&b, f.folder);
        CpkAddFile(&b, f.file, folder, kTextData, CPK_COMPRESS);
        CpkAddFile(&b, f.stored, folder, kMediaData, CPK_STORE);
        CpkAddFile(&b, "\x81 x.txt", 0, "lone lead byte", CPK_STORE);
        CpkAddFile(&b, "50%.txt", 0, "percent", CPK_STORE);
        std::string path = SaveArchive((dir / (std::string(f.encoding) + ".cpk")).string(), b);
        CpkBuilderFree(&b);
        return path;
    }
    std::string Out(const std::string& name) { return (dir / name).string(); }
};

TEST_F(NamesCli, ListJsonExtractSelectAndCatInEachCodePage) {
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.encoding);
        std::string archive = Build(f);
        const std::string enc = f.encoding;
        const std::string inFolder = f.folderText + "/" + f.fileText;
        const std::string storedPath = f.folderText + "/" + f.storedText;

        Outcome o = RunCli(CmdList, {"--encoding", enc, archive});
        ASSERT_EQ(o.code, 0) << o.err;
        std::vector<std::string> lines;
        std::stringstream text(o.out);
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        ASSERT_EQ(lines.size(), 5u) << o.out;
        EXPECT_EQ(lines[0], f.folderText + "\t-\t-\tfolder");
        EXPECT_EQ(lines[1].substr(0, inFolder.size() + 6), inFolder + "\t4000\t");
        EXPECT_EQ(lines[2], storedPath + "\t21\t--\tstored");
        EXPECT_EQ(lines[3], "%81 x.txt\t14\t--\tstored");
        EXPECT_EQ(lines[4], "50%25.txt\t7\t--\tstored");

        o = RunCli(CmdList, {"--json", "--encoding=" + enc, archive});
        ASSERT_EQ(o.code, 0) << o.err;
        EXPECT_TRUE(IsValidUtf8(o.out.data(), o.out.size()));
        EXPECT_NE(o.out.find("\"path\": \"" + inFolder + "\""), std::string::npos) << o.out;
        EXPECT_NE(o.out.find("\"path\": \"%81 x.txt\""), std::string::npos) << o.out;

        // Everything, under the decoded names.
        std::string all = Out(enc + "-all");
        o = RunCli(CmdExtract, {"--encoding", enc, "-o", all, archive});
        ASSERT_EQ(o.code, 0) << o.err;
        EXPECT_EQ(o.out, "4 written, 0 skipped, 0 failed\n");
        std::vector<std::string> expected = {"%81 x.txt", "50%25.txt", f.folderText + "/", inFolder,
                                             storedPath};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(FileTree(all), expected);
        EXPECT_EQ(ReadAll(fs::u8path(all + "/" + inFolder)), kTextData);

        // A PATH typed as it reads, with either separator.
        std::string one = Out(enc + "-one");
        o = RunCli(CmdExtract, {"--encoding", enc, "-o", one, archive,
                                        f.folderText + "\\" + f.storedText});
        ASSERT_EQ(o.code, 0) << o.err;
        EXPECT_EQ(FileTree(one), (std::vector<std::string>{f.folderText + "/", storedPath}));
        o = RunCli(CmdExtract,
                           {"--encoding", enc, "-o", one, archive, "%81 x.txt", "50%25.txt"});
        EXPECT_EQ(o.code, 0) << o.err;

        // cat: compressed and stored entries byte for byte.
        o = RunCli(CmdCat, {"--encoding", enc, archive, inFolder});
        EXPECT_EQ(o.code, 0) << o.err;
        EXPECT_EQ(o.out, kTextData);
        o = RunCli(CmdCat, {archive, "--encoding", enc, storedPath});
        EXPECT_EQ(o.code, 0) << o.err;
        EXPECT_EQ(o.out, kMediaData);

        // The raw bytes match nothing once names are decoded, and decode
        // nothing with raw.
        EXPECT_EQ(
            RunCli(CmdCat, {"--encoding", enc, archive, f.folder + "/" + f.file}).code, 2);
        o = RunCli(CmdList, {"--json", "--encoding", "raw", archive});
        EXPECT_NE(o.out.find("\"path\": \"50%.txt\""), std::string::npos) << o.out;
        EXPECT_NE(o.out.find("\\u0081 x.txt"), std::string::npos) << o.out;
    }
}

TEST_F(NamesCli, InfoAndTestTakeTheOption) {
    std::string archive = Build(kFixtures[2]);
    Outcome o = RunCli(CmdTest, {"--encoding", "sjis", archive});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "4 ok, 0 failed\n");
    o = RunCli(CmdInfo, {"--encoding=big5", archive});
    EXPECT_EQ(o.code, 0) << o.err;
    for (auto command : {CmdList, CmdExtract, CmdInfo, CmdTest, CmdCat}) {
        o = RunCli(command, {"--encoding", "latin1", archive, "x"});
        EXPECT_EQ(o.code, 2);
        EXPECT_NE(o.err.find("unknown encoding \"latin1\""), std::string::npos) << o.err;
        EXPECT_EQ(RunCli(command, {archive, "x", "--encoding"}).code, 2);
    }
}

// Without --encoding (or with "auto") each archive's names are read in the
// code page they were written in, on any system, and list --json and info
// say which; a name that decodes in none keeps its escapes.
TEST_F(NamesCli, TheCodePageIsChosenFromTheNames) {
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.encoding);
        std::string archive = Build(f);
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{archive}, {"--encoding=auto", archive}}) {
            Outcome o = RunCli(CmdList, args);
            ASSERT_EQ(o.code, 0) << o.err;
            EXPECT_EQ(o.out.substr(0, o.out.find('\n')), f.folderText + "\t-\t-\tfolder");
            EXPECT_NE(o.out.find("\n%81 x.txt\t"), std::string::npos) << o.out;
        }
        const std::string encoding = f.encoding;
        Outcome o = RunCli(CmdList, {"--json", archive});
        EXPECT_NE(o.out.find("\"path\": \"" + f.folderText + "/" + f.fileText + "\""),
                  std::string::npos)
            << o.out;
        EXPECT_NE(o.out.find("\"flags\": 1, \"encoding\": \"" + encoding + "\"}"),
                  std::string::npos)
            << o.out;
        o = RunCli(CmdInfo, {archive});
        EXPECT_NE(o.out.find("\nNames:\t" + encoding + " (automatic;"), std::string::npos)
            << o.out;
        o = RunCli(CmdInfo, {"--encoding", encoding, archive});
        EXPECT_NE(o.out.find("\nNames:\t" + encoding + "\n"), std::string::npos) << o.out;
        o = RunCli(CmdList, {"--json", "--encoding", "raw", archive});
        EXPECT_NE(o.out.find("\"encoding\": \"raw\"}"), std::string::npos) << o.out;
    }

    // A one-name archive, and the same name again: the same choice.
    for (int again = 0; again < 2; ++again) {
        CpkBuilder b;
        CpkBuilderInit(&b, CPK_VERSION3);
        CpkAddFile(&b, "\xd2\xf4\xc0\xd6.mp3", 0, "music", CPK_STORE);  // 音乐.mp3
        std::string archive = SaveArchive(Out("one.cpk"), b);
        CpkBuilderFree(&b);
        Outcome o = RunCli(CmdList, {"--no-cache", archive});
        EXPECT_EQ(o.out, "音乐.mp3\t5\t--\tstored\n");
    }
}

// Shift-JIS as Windows reads it has two codes for some characters (≒ is
// 81 E0 and, in the NEC row, 87 90): both entries must still be written.
TEST_F(NamesCli, EntriesThatDecodeAlikeStayApart) {
    CpkBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    CpkAddFile(&b, "\x81\xe0.txt", 0, "jis", CPK_STORE);
    CpkAddFile(&b, "\x87\x90.txt", 0, "nec", CPK_STORE);
    std::string archive = SaveArchive(Out("twins.cpk"), b);
    CpkBuilderFree(&b);
    Outcome o = RunCli(CmdExtract, {"--encoding", "sjis", "-o", Out("twins"), archive});
    EXPECT_EQ(o.code, 0) << o.err;
    std::vector<std::string> files = FileTree(Out("twins"));
    ASSERT_EQ(files.size(), 2u);
    std::string contents;
    for (const std::string& name : files) {
        EXPECT_TRUE(name == "≒.txt" || name == "%81%E0.txt" || name == "%87%90.txt") << name;
        contents += ReadAll(fs::u8path(Out("twins") + "/" + name));
    }
    std::sort(contents.begin(), contents.end());
    std::string expected = "jisnec";
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(contents, expected);
}

TEST_F(NamesCli, CatExitCodes) {
    CpkTestBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    uint32_t folder = CpkAddFolder(&b, "f");
    CpkAddFile(&b, "bad.txt", folder, std::string(3000, 'b'), CPK_COMPRESS);
    CpkOverrides(&b, 2)->corruptData = true;
    std::string archive = SaveArchive(Out("c.cpk"), b);
    CpkBuilderFree(&b);

    struct Case {
        std::vector<std::string> args;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {{archive, "f/bad.txt"}, 1, "f/bad.txt: corrupt compressed data"},
        {{archive, "f/none.txt"}, 2, "f/none.txt: no such file in the archive"},
        {{archive, "f"}, 2, "f: is a folder, not a file"},
        {{archive}, 2, "usage:"},
        {{archive, "f", "g"}, 2, "one entry at a time"},
        {{Out("missing.cpk"), "f/bad.txt"}, 2, "No such file or directory"},
    };
    for (const Case& c : cases) {
        Outcome o = RunCli(CmdCat, c.args);
        EXPECT_EQ(o.code, c.code) << c.args.back();
        EXPECT_NE(o.err.find(c.message), std::string::npos) << o.err;
    }
}

TEST_F(NamesCli, SystemErrorsSayWhy) {
    fs::create_directories(dir / "folder.cpk");
    struct Case {
        std::string archive;
        const char* reason;
    };
    const Case cases[] = {
        {Out("missing.cpk"), "No such file or directory"},
        {Out("folder.cpk"), "Is a directory"},
    };
    for (const Case& c : cases) {
        for (auto command : {CmdList, CmdExtract, CmdInfo, CmdTest}) {
            Outcome o = RunCli(command, {"--no-cache", c.archive});
            EXPECT_EQ(o.code, 2);
            EXPECT_NE(o.err.find(c.archive + ": " + c.reason), std::string::npos) << o.err;
        }
    }
}

// A cache found for another path (same base name, time and size) must not
// lend its root name: the root is named after the path opened now.
TEST_F(NamesCli, RootTakesTheNameOfThePathOpened) {
    SetCacheFolderForTesting(Out("cache"));
    fs::create_directories(dir / "cache");
    std::string first = Build(kFixtures[0]);
    // The same file under a second name: its cache is this file's.
    std::string second = Out("gbk.dat");
    fs::create_hard_link(first, second);
    for (const std::string& path : {first, second}) {
        ScopedListing listing;
        OpenResult result;
        ASSERT_TRUE(OpenListing(listing.get(), path.c_str(), true, &result));
        EXPECT_EQ(result.fromCache, path == second);
        EXPECT_EQ(std::string(listing->nodes[0].name), PathFileName(path));
    }
    SetCacheFolderForTesting("");
}

}  // namespace
