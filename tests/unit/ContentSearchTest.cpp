// SPDX-License-Identifier: GPL-2.0-or-later
// The search in the files' text (varkel4-cli grep and the scanner under it)
// and the comparison of two archives (varkel4-cli diff).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "ArchiveTestUtil.h"
#include "cli/Commands.h"
#include "extract/ArchiveDiff.h"
#include "platform/CodePage.h"
#include "search/ContentSearch.h"
#include "text/NameEncoding.h"

namespace fs = std::filesystem;

namespace {

std::string In(unsigned codePage, const std::string& utf8) {
    std::string out;
    EXPECT_TRUE(Utf8ToCodePage(codePage, utf8.data(), utf8.size(), &out)) << utf8;
    return out;
}

std::string Utf16Le(const std::string& utf8) {
    std::string out = "\xFF\xFE";
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = (unsigned char)utf8[i];
        uint32_t cp;
        size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        for (size_t k = 1; k < n; ++k) cp = cp << 6 | ((unsigned char)utf8[i + k] & 0x3F);
        i += n;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            uint32_t hi = 0xD800 + (cp >> 10), lo = 0xDC00 + (cp & 0x3FF);
            out += (char)(hi & 0xFF), out += (char)(hi >> 8), out += (char)(lo & 0xFF), out += (char)(lo >> 8);
        } else {
            out += (char)(cp & 0xFF), out += (char)(cp >> 8);
        }
    }
    return out;
}

// Texts long enough for the detector to tell the code pages apart; each
// holds 世界 on its second line.
const std::string kChinese =
    u8"第一行：游戏的说明文字。\r\n你好世界，这是一段用来测试搜索的简体中文文本。\r\n最后一行 Hello\r\n";
const std::string kTraditional =
    u8"第一行：遊戲的說明文字。\n你好世界，這是一段用來測試搜尋的繁體中文文本。\n最後一行 hello\n";
const std::string kJapanese =
    u8"一行目：ゲームの説明です。\nこんにちは世界、これは検索のテストに使う日本語の文章です。\n";
const std::string kWide = u8"一行\r\n世界你好，宽字符的文本。\r\nHELLO again\r\n";

class Grep : public ::testing::Test {
protected:
    std::string archive;
    void SetUp() override {
        CpkTestBuilder b;
        CpkBuilderInit(&b, CPK_VERSION3);
        uint32_t texts = CpkAddFolder(&b, "texts");
        uint32_t jp = CpkAddFolder(&b, "jp", texts);
        CpkAddFile(&b, "gbk.txt", texts, In(kCodePageGbk, kChinese), CPK_COMPRESS);
        CpkAddFile(&b, "big5.ini", texts, In(kCodePageBig5, kTraditional), CPK_STORE);
        CpkAddFile(&b, "sjis.lua", jp, In(kCodePageShiftJis, kJapanese), CPK_COMPRESS);
        CpkAddFile(&b, "wide.txt", 0, Utf16Le(kWide), CPK_COMPRESS);
        // Binary, with 世界 in GBK among its bytes.
        std::string blob("\x00\x01\x02\x03", 4);
        blob += In(kCodePageGbk, u8"世界") + std::string(64, '\0');
        CpkAddFile(&b, "blob.bin", 0, blob, CPK_COMPRESS);
        archive = SaveArchive("grep.cpk", b);
        CpkBuilderFree(&b);
    }
};

TEST_F(Grep, FindsTheTextInEveryCodePage) {
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string out;
    };
    const std::string all =
        u8"texts/gbk.txt:2:你好世界，这是一段用来测试搜索的简体中文文本。\n"
        u8"texts/big5.ini:2:你好世界，這是一段用來測試搜尋的繁體中文文本。\n"
        u8"texts/jp/sjis.lua:2:こんにちは世界、これは検索のテストに使う日本語の文章です。\n"
        u8"wide.txt:2:世界你好，宽字符的文本。\n";
    const std::vector<Case> cases = {
        // A fixed text, and the same as an expression; the binary entry
        // holds the GBK bytes but is passed over.
        {{"-F", u8"世界"}, 0, all},
        {{u8"世界"}, 0, all},
        {{u8"世.你"}, 0, u8"wide.txt:2:世界你好，宽字符的文本。\n"},
        // Expressions that only a decoded line tells: an alternation, a
        // bracket before the required text, a character that may be absent.
        {{u8"^最(后|後)|テスト$"}, 0,
         u8"texts/gbk.txt:3:最后一行 Hello\ntexts/big5.ini:3:最後一行 hello\n"},
        {{"-c", u8"[你]好世+界，這x?是"}, 0,
         "texts/gbk.txt:0\ntexts/big5.ini:1\ntexts/jp/sjis.lua:0\nwide.txt:0\n"},
        // Case: only with -i; -l names the files, -c counts in every text file.
        {{"hello"}, 0, u8"texts/big5.ini:3:最後一行 hello\n"},
        {{"-i", "-F", "hello"}, 0,
         u8"texts/gbk.txt:3:最后一行 Hello\ntexts/big5.ini:3:最後一行 hello\nwide.txt:3:HELLO again\n"},
        {{"-il", "hel+o"}, 0, "texts/gbk.txt\ntexts/big5.ini\nwide.txt\n"},
        {{"-c", "-F", u8"行"}, 0,
         "texts/gbk.txt:2\ntexts/big5.ini:2\ntexts/jp/sjis.lua:1\nwide.txt:1\n"},
        // A path limit, and -a for the binary entry.
        {{"-F", u8"世界", "texts/jp"}, 0,
         u8"texts/jp/sjis.lua:2:こんにちは世界、これは検索のテストに使う日本語の文章です。\n"},
        {{"-a", "-l", "-F", u8"世界", "blob.bin"}, 0, "blob.bin\n"},
        {{"-F", u8"世界", "blob.bin"}, 1, ""},
        // The given code page instead of each file's own.
        {{"--encoding", "big5", "-l", "-F", u8"世界", "texts"}, 0, "texts/big5.ini\n"},
        {{"--json", "-F", u8"テスト"}, 0,
         u8"{\"path\":\"texts/jp/sjis.lua\",\"line\":2,\"text\":\"こんにちは世界、これは検索のテストに使う日本語の文章です。\",\"encoding\":\"shift-jis\"}\n"},
        {{"-F", "nowhere"}, 1, ""},
        // Errors: a wrong expression, a path that is not there, no archive.
        {{"a(b"}, 2, ""},
        {{"-F", "x", "texts/none"}, 2, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // The pattern first, then the archive, then any paths.
        size_t patternAt = 0;
        while (args[patternAt][0] == '-' && args[patternAt].size() > 1) {
            if (args[patternAt] == "--encoding") ++patternAt;
            ++patternAt;
        }
        args.insert(args.begin() + (long)patternAt + 1, archive);
        Outcome o = RunCli(CmdGrep, args);
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        EXPECT_EQ(o.code, c.code) << shown << o.err;
        EXPECT_EQ(o.out, c.out) << shown;
    }
    EXPECT_EQ(RunCli(CmdGrep, {"x", "missing.cpk"}).code, 2);
    EXPECT_EQ(RunCli(CmdGrep, {"x"}).code, 2);
}

// Records pointed at the same data report the same lines (searched once);
// a record into the middle of another's data is refused, as extraction
// refuses it, and named with the file that holds the bytes; diff reads
// alike.
TEST(SharedData, RecordsOfOneDataShareTheirLinesAndOverlapsAreRefused) {
    std::string text;
    for (int i = 0; text.size() < 4096; ++i) text += "line " + std::to_string(i) + "\n";
    CpkTestBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    std::vector<uint32_t> files;
    for (int i = 0; i < 3; ++i)
        // The same name everywhere: a version-3 name block follows the data.
        files.push_back(CpkAddFile(&b, "f.txt", CpkAddFolder(&b, "d" + std::to_string(i)),
                                   i ? "x" : text, CPK_STORE));
    SaveArchive("shared.cpk", b);
    ScopedListing first;
    ASSERT_TRUE(ParseArchive("shared.cpk", first.get()));
    const ArchiveNode* block = FindNode(first.get(), "d0/f.txt");
    ASSERT_NE(block, nullptr);
    CpkOverrides(&b, files[1])->dataOffset = block->dataOffset;
    CpkOverrides(&b, files[1])->packedSize = block->packedSize;
    CpkOverrides(&b, files[2])->dataOffset = block->dataOffset + 10;
    CpkOverrides(&b, files[2])->packedSize = 100;
    SaveArchive("shared.cpk", b);
    CpkBuilderFree(&b);

    Outcome o = RunCli(CmdGrep, {"^line 17$", "shared.cpk"});
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.out, "d0/f.txt:18:line 17\nd1/f.txt:18:line 17\n");
    EXPECT_NE(o.err.find("shares its data with d0/f.txt"), std::string::npos) << o.err;
    o = RunCli(CmdGrep, {"^line 17$", "shared.cpk", "d1"});
    EXPECT_EQ(o.code, 0) << o.err;
    o = RunCli(CmdDiff, {"shared.cpk", "shared.cpk"});
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find("shares its data with d0/f.txt"), std::string::npos) << o.err;
}

// An entry whose data is corrupt is named on stderr with its reason and
// makes the exit status 2; the other files are still searched or compared.
TEST(GrepDiffErrors, ACorruptEntryIsAnErrorThatStopsNothingElse) {
    CpkTestBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    CpkAddFile(&b, "good.txt", 0, std::string(3000, 'g') + "\nfind me\n", CPK_COMPRESS);
    uint32_t bad = CpkAddFile(&b, "bad.txt", 0, std::string(3000, 'b') + "\nfind me\n",
                              CPK_COMPRESS);
    SaveArchive("sound.cpk", b);
    CpkOverrides(&b, bad)->corruptData = true;
    SaveArchive("broken.cpk", b);
    CpkBuilderFree(&b);
    Outcome o = RunCli(CmdGrep, {"-F", "find me", "broken.cpk"});
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.out, "good.txt:2:find me\n");
    EXPECT_NE(o.err.find("bad.txt: corrupt compressed data"), std::string::npos) << o.err;
    o = RunCli(CmdDiff, {"sound.cpk", "broken.cpk"});
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.out, "");
    EXPECT_NE(o.err.find("broken.cpk: bad.txt: corrupt compressed data"), std::string::npos)
        << o.err;
}

// Bytes of the pattern that straddle two characters are no hit; pieces of
// any size give the same lines; a UTF-16 unit split between pieces joins.
TEST(TextScanner, HitsOnlyWhereCharactersBeginInAnyPieces) {
    SearchPattern pattern;
    std::string reason;
    ASSERT_TRUE(SearchPatternCompile(&pattern, u8"中", true, false, &reason));
    SearchOptions options;
    SearchOptionsInit(&options);
    options.codePage = kCodePageGbk;
    // 爸邪 is B0 D6 D0 B0: D6 D0 (中) inside it, across the two characters.
    std::string text = In(kCodePageGbk, u8"爸邪\n一中\n") + In(kCodePageGbk, u8"爸邪中");
    for (size_t piece : {1, 2, 3, 7, 100}) {
        TextScanner scanner(&pattern, &options);
        scanner.Begin(nullptr, "a.txt");
        for (size_t i = 0; i < text.size(); i += piece)
            scanner.Feed((const unsigned char*)text.data() + i, std::min(piece, text.size() - i));
        scanner.End();
        ASSERT_EQ(scanner.matches.size(), 2u) << piece;
        EXPECT_EQ(scanner.matches[0].line, 2u);
        EXPECT_EQ(scanner.matches[0].text, u8"一中");
        EXPECT_EQ(scanner.matches[1].line, 3u);
        EXPECT_EQ(scanner.codePage, kCodePageGbk);
    }
    std::string wide = Utf16Le(u8"a\n𝄞中\n");
    for (size_t piece : {1, 3, 5}) {
        options.codePage = kCodePageAuto;
        TextScanner scanner(&pattern, &options);
        scanner.Begin(nullptr, "w.txt");
        for (size_t i = 0; i < wide.size(); i += piece)
            scanner.Feed((const unsigned char*)wide.data() + i, std::min(piece, wide.size() - i));
        scanner.End();
        ASSERT_EQ(scanner.matches.size(), 1u) << piece;
        EXPECT_EQ(scanner.matches[0].text, u8"𝄞中");
        EXPECT_EQ(scanner.matches[0].line, 2u);
        EXPECT_EQ(scanner.codePage, kCodePageUtf16Le);
    }
}

// A line longer than the scanner holds is searched in pieces with its own
// number; the text handed over is cut, the lines after it keep counting;
// and a file's matches are held only up to a bound.
TEST(TextScanner, LongLinesAndManyMatchesAreBounded) {
    SearchPattern pattern;
    std::string reason;
    ASSERT_TRUE(SearchPatternCompile(&pattern, "needle", true, false, &reason));
    SearchOptions options;
    SearchOptionsInit(&options);
    std::string text = "x\n" + std::string(kSearchLineLimit * 3, 'a') + "needle\nneedle\n";
    TextScanner scanner(&pattern, &options);
    scanner.Begin(nullptr, "long.txt");
    for (size_t i = 0; i < text.size(); i += 65536)
        scanner.Feed((const unsigned char*)text.data() + i, std::min<size_t>(65536, text.size() - i));
    scanner.End();
    ASSERT_EQ(scanner.matches.size(), 2u);
    EXPECT_EQ(scanner.matches[0].line, 2u);
    EXPECT_TRUE(scanner.matches[0].cut);
    EXPECT_LE(scanner.matches[0].text.size(), kSearchTextLimit);
    EXPECT_EQ(scanner.matches[1].line, 3u);
    EXPECT_EQ(scanner.matches[1].text, "needle");
    // Matches beyond what a file may hold are counted, not kept.
    std::string many;
    for (int i = 0; i < 300000; ++i) many += "needle\n";
    scanner.Begin(nullptr, "many.txt");
    scanner.Feed((const unsigned char*)many.data(), many.size());
    scanner.End();
    EXPECT_EQ(scanner.matchCount, 300000u);
    EXPECT_TRUE(scanner.truncated);
    EXPECT_LE(scanner.matches.size() * 64, kSearchKeptBytes);
    EXPECT_EQ(scanner.matches.back().line, scanner.matches.size());
}

// Many files over three workers: every file reported once, in data order,
// on the calling thread; a raised stop leaves the rest unfinished.
TEST(ContentSearch, ThreadedSearchDeliversEveryFileInOrder) {
    CpkTestBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    for (int i = 0; i < 60; ++i)
        CpkAddFile(&b, "f" + std::to_string(i) + ".txt", 0,
                   std::string(1000 + i * 97, 'x') + (i % 3 ? "\nneedle here\n" : "\n"),
                   i % 2 ? CPK_COMPRESS : CPK_STORE);
    std::string path = SaveArchive("many.cpk", b);
    CpkBuilderFree(&b);
    ScopedListing listing;
    ASSERT_TRUE(ParseArchive(path, listing.get()));
    std::vector<const ArchiveNode*> files;
    CollectSearchFiles(listing.get(), nullptr, 0, &files);
    ASSERT_EQ(files.size(), 60u);

    struct Collect : SearchReceiver {
        std::vector<uint32_t> offsets;
        uint64_t matches = 0;
        void Match(const SearchMatch& m) override {
            ++matches;
            EXPECT_EQ(m.text, "needle here");
        }
        void File(const SearchFileResult& f) override { offsets.push_back(f.node->dataOffset); }
    } collect;
    SearchPattern pattern;
    std::string reason;
    ASSERT_TRUE(SearchPatternCompile(&pattern, "needle", true, false, &reason));
    SearchOptions options;
    SearchOptionsInit(&options);
    options.workers = 3;
    SearchReport report;
    ExtractError why;
    int systemError;
    ASSERT_TRUE(SearchArchive(path.c_str(), files, pattern, options, &collect, &report, &why,
                              &systemError));
    EXPECT_EQ(report.searched, 60u);
    EXPECT_EQ(report.matchingFiles, 40u);
    EXPECT_EQ(collect.matches, 40u);
    ASSERT_EQ(collect.offsets.size(), 60u);
    EXPECT_TRUE(std::is_sorted(collect.offsets.begin(), collect.offsets.end()));

    std::atomic<bool> stop{true};
    options.stop = &stop;
    Collect stopped;
    ASSERT_TRUE(SearchArchive(path.c_str(), files, pattern, options, &stopped, &report, &why,
                              &systemError));
    EXPECT_TRUE(report.interrupted);
    EXPECT_EQ(report.unfinished, 60u);
    EXPECT_EQ(stopped.offsets.size(), 60u);
}

TEST(Diff, OneOfEachChangeAndAnArchiveAgainstItself) {
    auto build = [](const std::string& path, bool newer) {
        CpkTestBuilder b;
        CpkBuilderInit(&b, CPK_VERSION3);
        uint32_t a = CpkAddFolder(&b, "a");
        CpkAddFile(&b, "same.txt", a, std::string(3000, 's'), CPK_COMPRESS);
        CpkAddFile(&b, "edit.txt", a, newer ? std::string(500, 'e') + "!" : std::string(500, 'e'),
                   CPK_COMPRESS);
        if (newer) {
            // Moved, and stored now instead of compressed: the content decides.
            CpkAddFile(&b, "moved.dat", 0, std::string(2000, 'm'), CPK_STORE);
            CpkAddFile(&b, "new.txt", a, "fresh", CPK_STORE);
        } else {
            CpkAddFile(&b, "old.dat", a, std::string(2000, 'm'), CPK_COMPRESS);
            CpkAddFile(&b, "gone.txt", 0, "bye", CPK_STORE);
        }
        std::string saved = SaveArchive(path, b);
        CpkBuilderFree(&b);
        return saved;
    };
    std::string before = build("old.cpk", false), after = build("new.cpk", true);
    Outcome o = RunCli(CmdDiff, {before, after});
    EXPECT_EQ(o.code, 1) << o.err;
    EXPECT_EQ(o.out,
              "M a/edit.txt (500 -> 501)\n"
              "+ a/new.txt (5)\n"
              "- gone.txt (3)\n"
              "R a/old.dat -> moved.dat (2000)\n");
    o = RunCli(CmdDiff, {"--json", after, before});
    EXPECT_EQ(o.code, 1);
    EXPECT_NE(o.out.find("{\"change\":\"moved\",\"old\":\"moved.dat\",\"new\":\"a/old.dat\","
                         "\"oldSize\":2000,\"newSize\":2000}"),
              std::string::npos)
        << o.out;
    o = RunCli(CmdDiff, {"-j", "3", before, before});
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(RunCli(CmdDiff, {before}).code, 2);
    EXPECT_EQ(RunCli(CmdDiff, {before, "missing.cpk"}).code, 2);
}

}  // namespace
