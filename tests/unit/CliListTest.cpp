// SPDX-License-Identifier: GPL-2.0-or-later
// varkel4-cli list and pack: the listing's order and fields in text and JSON,
// the cache switch, and packing a folder tree from disk.
#include <gtest/gtest.h>
#include <lzo/lzo1x.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <fstream>
#include <string>
#include <vector>

#include "ArchiveTestUtil.h"
#include "cli/Commands.h"
#include "cli/ListFormat.h"
#include "platform/Path.h"
#include "tools/cpkwrite/CpkTestWriter.h"

namespace fs = std::filesystem;

namespace {

int RunCommand(int (*command)(int, char**), std::vector<std::string> args, std::string* out = nullptr,
               std::string* err = nullptr) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int rc = command((int)argv.size(), argv.data());
    std::string errText = testing::internal::GetCapturedStderr();
    std::string text = testing::internal::GetCapturedStdout();
    if (out) *out = text;
    if (err) *err = errText;
    return rc;
}

std::string Listing(const std::string& path, ListFormat format, const char* encoding = nullptr) {
    ScopedListing listing;
    EXPECT_TRUE(ParseArchive(path, listing.get()));
    std::string text;
    FormatListing(listing.get(), format, &text, LIST_NAMES_BYTES, encoding);
    return text;
}

void WriteFile(const fs::path& path, const std::string& data) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << data;
}

// Index cache files in a folder (the folder also holds the type table's
// probe files on Windows).
int CacheFiles(const std::string& folder) {
    int count = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        std::string name = e.path().filename().string();
        if (name.find('$') != std::string::npos) ++count;
    }
    return count;
}

} // namespace

// Folders before files, each by name without regard to case, every folder
// followed by its contents; sizes as the browser shows them.
TEST(CliList, TextFollowsTheBrowserOrder) {
    CpkBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    CpkAddFile(&b, "b.txt", 0, std::string(1000, 'b'));
    uint32_t zeta = CpkAddFolder(&b, "zeta");
    CpkAddFile(&b, "A.bik", 0, "movie");
    uint32_t alpha = CpkAddFolder(&b, "Alpha");
    CpkAddFile(&b, "x.txt", alpha, "");
    CpkAddFolder(&b, "inner", alpha);
    CpkAddFolder(&b, "beta");
    CpkAddFile(&b, "C.dat", 0, "xyz", CPK_STORE);
    CpkAddFile(&b, "deep", zeta, std::string(100, 'd'), CPK_COMPRESS);
    CpkImage image;
    std::string path = SaveArchive("order.cpk", b, &image);
    std::string packedB = std::to_string(image.records[0].packedSize);
    std::string packedDeep = std::to_string(image.records[8].packedSize);
    EXPECT_EQ("Alpha\t-\t-\tfolder\n"
              "Alpha/inner\t-\t-\tfolder\n"
              "Alpha/x.txt\t0\t--\tstored\n"
              "beta\t-\t-\tfolder\n"
              "zeta\t-\t-\tfolder\n"
              "zeta/deep\t100\t" + packedDeep + "\tlzo\n"
              "A.bik\t5\t--\tstored\n"
              "b.txt\t1000\t" + packedB + "\tlzo\n"
              "C.dat\t3\t--\tstored\n",
              Listing(path, LIST_TEXT));
}

TEST(CliList, JsonCarriesEveryFieldAndUnknownSizes) {
    CpkBuilder b;
    CpkBuilderInit(&b, CPK_VERSION4);
    uint32_t d = CpkAddFolder(&b, "d");
    CpkAddFile(&b, "scan.txt", d, std::string(500, 's'));
    uint32_t t = CpkAddFile(&b, "table.txt", d, std::string(500, 't'));
    CpkGetEntry(&b, t)->placement = CPK_PLACE_TABLE;
    CpkImage image;
    std::string path = SaveArchive("fields.cpk", b, &image);
    const CpkRecord& s = image.records[1];
    const CpkRecord& r = image.records[2];
    EXPECT_EQ("[\n"
              "  {\"path\": \"d\", \"folder\": true, \"size\": null, \"packed\": null, \"offset\": null, \"flags\": 1},\n"
              "  {\"path\": \"d/scan.txt\", \"folder\": false, \"size\": null, \"packed\": " +
                  std::to_string(s.packedSize) + ", \"offset\": " + std::to_string(s.dataOffset) +
                  ", \"flags\": 4},\n"
                  "  {\"path\": \"d/table.txt\", \"folder\": false, \"size\": 500, \"packed\": " +
                  std::to_string(r.packedSize) + ", \"offset\": " + std::to_string(r.dataOffset) +
                  ", \"flags\": 0}\n"
                  "]\n",
              Listing(path, LIST_JSON));
    EXPECT_NE(std::string::npos, Listing(path, LIST_TEXT).find("d/scan.txt\t?\t"));

    CpkBuilder empty;
    CpkBuilderInit(&empty, CPK_VERSION3);
    EXPECT_EQ("[]\n", Listing(SaveArchive("empty.cpk", empty), LIST_JSON));
    EXPECT_EQ("", Listing("empty.cpk", LIST_TEXT));
}

// Names are code-page bytes: JSON gets each byte as the code point of its
// value, text output keeps them but never lets a name break its line.
TEST(CliList, NamesWithAnyBytes) {
    struct Case {
        const char* bytes;
        const char* json;
    } cases[] = {
        {"plain.txt", "\"plain.txt\""},
        {"q\"b\\s", "\"q\\\"b\\\\s\""},
        {"\x01\t\n\x1f\x7f", "\"\\u0001\\u0009\\u000a\\u001f\\u007f\""},
        {"\xd6\xd0\xce\xc4", "\"\\u00d6\\u00d0\\u00ce\\u00c4\""}, // GBK
        {"\xe4\xb8\xad", "\"\\u00e4\\u00b8\\u00ad\""},             // UTF-8 is bytes too
    };
    for (const Case& c : cases) EXPECT_EQ(c.json, JsonQuote(c.bytes)) << c.json;

    CpkBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    CpkAddFile(&b, "line\nbreak\t\xd6\xd0", 0, "x");
    EXPECT_EQ("line?break?\xd6\xd0\t1\t--\tstored\n", Listing(SaveArchive("bytes.cpk", b), LIST_TEXT));
}

// Decoded names may hold the C1 controls U+0080-U+009F (Shift-JIS byte 0x80
// decodes to U+0080; "--encoding utf-8" passes any): a terminal may act on
// them as on ESC, so they are escaped like the C0 controls. The same bytes in
// names kept in their code page are ordinary characters (GBK C2 9B).
TEST(CliList, C1ControlsInDecodedNamesAreEscaped) {
    struct Case {
        const char* name;
        ListNames names;
        const char* text;
        const char* json;
    } cases[] = {
        {"a\xc2\x9b[2Jb", LIST_NAMES_UTF8, "a?[2Jb", "\"a\\u009b[2Jb\""},
        {"\xc2\x80\xc2\x9f\xc2\xa0", LIST_NAMES_UTF8, "??\xc2\xa0", "\"\\u0080\\u009f\xc2\xa0\""},
        {"\x1b\x7f", LIST_NAMES_UTF8, "??", "\"\\u001b\\u007f\""},
        {"\xc2\x9b", LIST_NAMES_BYTES, "\xc2\x9b", "\"\\u00c2\\u009b\""},
    };
    for (const Case& c : cases) {
        std::string text;
        AppendPrintableName(&text, c.name, c.names);
        EXPECT_EQ(c.text, text) << c.text;
        EXPECT_EQ(c.json, c.names == LIST_NAMES_UTF8 ? JsonQuoteUtf8(c.name) : JsonQuote(c.name));
    }
    CpkBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    CpkAddFile(&b, "x\xc2\x9b[31m.txt", 0, "x");
    std::string path = SaveArchive("c1.cpk", b);
    std::string out;
    EXPECT_EQ(0, RunCommand(CmdList, {"--no-cache", "--encoding", "utf-8", path}, &out));
    EXPECT_EQ("x?[31m.txt\t1\t--\tstored\n", out);
    EXPECT_EQ(0, RunCommand(CmdList, {"--no-cache", "--json", "--encoding", "utf-8", path}, &out));
    EXPECT_NE(std::string::npos, out.find("\"x\\u009b[31m.txt\"")) << out;
}

// A chain of folders thousands deep gives a listing far larger than the
// archive (every line holds the whole path): it is handed out in pieces
// while the tree is walked, never held whole.
TEST(CliList, DeepChainsAreWrittenPieceByPiece) {
    const uint32_t depth = 3000;
    CpkBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    uint32_t parent = 0;
    for (uint32_t i = 0; i < depth; ++i) parent = CpkAddFolder(&b, "d", parent);
    CpkAddFile(&b, "f.txt", parent, "x");
    ScopedListing listing;
    ASSERT_TRUE(ParseArchive(SaveArchive("chain.cpk", b), listing.get()));
    for (ListFormat format : {LIST_TEXT, LIST_JSON}) {
        size_t largest = 0, total = 0, lines = 0;
        std::string last;
        ASSERT_TRUE(WriteListing(listing.get(), format, LIST_NAMES_UTF8, [&](const std::string& piece) {
            largest = std::max(largest, piece.size());
            total += piece.size();
            lines += std::count(piece.begin(), piece.end(), '\n');
            if (!piece.empty()) last = piece;
            return true;
        }));
        EXPECT_GT(total, 9000000u) << format;
        EXPECT_LT(largest, 128u * 1024) << format;
        EXPECT_EQ(format == LIST_TEXT ? depth + 1 : depth + 3, lines) << format;
        std::string bottom;
        for (uint32_t i = 0; i < depth; ++i) bottom += "d/";
        EXPECT_NE(std::string::npos, last.find(bottom + "f.txt")) << format;
    }
}

TEST(CliList, CommandUsesTheCacheUnlessTold) {
    std::string cache = (fs::current_path() / "cli-cache").string();
    fs::remove_all(cache);
    fs::create_directories(cache);
    SetCacheFolderForTesting(cache);
    CpkBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    CpkAddFile(&b, "a.txt", 0, "abc");
    std::string path = SaveArchive("cached.cpk", b);

    std::string out;
    EXPECT_EQ(0, RunCommand(CmdList, {"--no-cache", "--json", path}, &out));
    // ASCII names: read as UTF-8, whatever the system.
    EXPECT_EQ(Listing(path, LIST_JSON, "utf-8"), out);
    EXPECT_EQ(0, CacheFiles(cache));
    EXPECT_EQ(0, RunCommand(CmdList, {path}, &out));
    EXPECT_EQ("a.txt\t3\t--\tstored\n", out);
    EXPECT_EQ(1, CacheFiles(cache));
    EXPECT_EQ(0, RunCommand(CmdList, {path}, &out)); // from the cache this time
    EXPECT_EQ("a.txt\t3\t--\tstored\n", out);
    SetCacheFolderForTesting("");

    SaveBytes("not.cpk", "hello, this is not an archive at all; long enough for a header? "
                         "no, and it does not start with the magic either.................");
    std::string err;
    EXPECT_EQ(2, RunCommand(CmdList, {"--no-cache", "not.cpk"}, &out, &err));
    EXPECT_EQ("", out);
    EXPECT_EQ("varkel4-cli: not.cpk: not a CPK archive\n", err);
    EXPECT_EQ(2, RunCommand(CmdList, {"--no-cache", "missing.cpk"}));
    EXPECT_EQ(2, RunCommand(CmdList, {}));
    EXPECT_EQ(2, RunCommand(CmdList, {"--bogus", path}));
    EXPECT_EQ(2, RunCommand(CmdList, {path, path}));
}

#if !defined(_WIN32)
// A cache folder others can write to is not used; the CLI says so once per
// run, and not at all when told not to use a cache.
TEST(CliList, SaysOnceThatTheCacheFolderIsNotUsed) {
    std::string cache = (fs::current_path() / "cli-loose-cache").string();
    fs::remove_all(cache);
    fs::create_directories(cache);
    fs::permissions(cache, fs::perms::all);
    SetCacheFolderForTesting(cache);
    CliReportCacheProblems();
    CpkBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    CpkAddFile(&b, "a.txt", 0, "abc");
    std::string path = SaveArchive("loose.cpk", b);

    std::string out, err;
    EXPECT_EQ(0, RunCommand(CmdList, {"--no-cache", path}, &out, &err));
    EXPECT_EQ("", err);
    EXPECT_EQ(0, RunCommand(CmdList, {path}, &out, &err));
    EXPECT_EQ("a.txt\t3\t--\tstored\n", out);
    EXPECT_EQ("varkel4-cli: the cache folder " + cache + " is writable by other users; working without a cache\n",
              err);
    EXPECT_EQ(0, RunCommand(CmdList, {path}, &out, &err));
    EXPECT_EQ("", err) << "said once";
    EXPECT_EQ("a.txt\t3\t--\tstored\n", out);
    EXPECT_EQ(0, CacheFiles(cache));
    SetCacheWarning(nullptr);
    SetCacheFolderForTesting("");
}
#endif

TEST(CliPack, PacksAFolderTreeThatListsBack) {
    fs::path root = fs::current_path() / "pack-src";
    fs::remove_all(root);
    std::string text(20000, 'p');
    std::string noise;
    std::mt19937 rng(3);
    for (int i = 0; i < 2000; ++i) noise.push_back((char)rng());
    WriteFile(root / "top.txt", text);
    WriteFile(root / "Movies" / "intro.bik", text);
    WriteFile(root / "Movies" / "deeper" / "noise.bin", noise);
    WriteFile(root / "empty.dat", "");
    fs::create_directories(root / "nothing");
    // An earlier run's output inside the tree is not packed into the new one.
    std::string out = (root / "out.cpk").string();
    WriteFile(out, "stale");

    std::string stdoutText;
    ASSERT_EQ(0, RunCommand(CmdPack, {root.string(), out}, &stdoutText));
    EXPECT_NE(std::string::npos, stdoutText.find("3 folders, 4 files")) << stdoutText;
    ScopedListing listing;
    ASSERT_TRUE(ParseArchive(out, listing.get()));
    ArchiveNode* top = FindNode(listing.get(), "top.txt");
    ASSERT_NE(nullptr, top);
    EXPECT_EQ("Movies\t-\t-\tfolder\n"
              "Movies/deeper\t-\t-\tfolder\n"
              "Movies/deeper/noise.bin\t2000\t--\tstored\n"
              "Movies/intro.bik\t20000\t--\tstored\n"
              "nothing\t-\t-\tfolder\n"
              "empty.dat\t0\t--\tstored\n"
              "top.txt\t20000\t" + std::to_string(top->packedSize) + "\tlzo\n",
              Listing(out, LIST_TEXT));

    // The compressed file's bytes decode back to the original.
    std::ifstream in(out, std::ios::binary);
    std::string packed(top->packedSize, '\0');
    in.seekg(top->dataOffset);
    in.read(&packed[0], packed.size());
    std::string unpacked(text.size(), '\0');
    lzo_uint length = unpacked.size();
    ASSERT_EQ(LZO_E_OK, lzo1x_decompress_safe((const unsigned char*)packed.data(), packed.size(),
                                              (unsigned char*)&unpacked[0], &length, nullptr));
    EXPECT_EQ(text, unpacked);
}

TEST(CliPack, RefusesBadCommandLines) {
    EXPECT_EQ(2, RunCommand(CmdPack, {}));
    EXPECT_EQ(2, RunCommand(CmdPack, {"only-one"}));
    EXPECT_EQ(2, RunCommand(CmdPack, {"no-such-folder", "x.cpk"}));
    EXPECT_FALSE(fs::exists("x.cpk"));
    fs::create_directories("some-folder");
    EXPECT_EQ(2, RunCommand(CmdPack, {"some-folder", "no-such-folder/x.cpk"}));
}
