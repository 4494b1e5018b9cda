// SPDX-License-Identifier: GPL-2.0-or-later
// The extraction engine against archives made by the writer: the written tree
// equals the writer's model byte for byte, selections, skip-existing, failures
// that must leave existing files alone, unsafe names and path limits.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <signal.h>
#include <sys/resource.h>
#endif

#include "ArchiveTestUtil.h"
#include "extract/ArchiveExtractor.h"
#include "extract/Destination.h"
#include "extract/FileSink.h"
#include "extract/Marks.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/SystemError.h"

namespace fs = std::filesystem;

namespace {

std::string Noise(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string out(size, '\0');
    for (char& c : out) c = (char)(random() & 0xFF);
    return out;
}

// Text-like data that LZO packs a few times smaller.
std::string Text(size_t size, unsigned seed) {
    static const char* kWords[] = {"alpha ", "beta ", "gamma ", "delta\n", "pal4 ", "cpk "};
    std::mt19937 random(seed);
    std::string out;
    while (out.size() < size) out += kWords[random() % 6];
    out.resize(size);
    return out;
}


void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Every file below `dir` by its "/"-separated relative path, and every folder
// with a trailing "/".
std::map<std::string, std::string> Tree(const std::string& dir) {
    std::map<std::string, std::string> out;
    if (!fs::exists(dir)) return out;
    for (const auto& item : fs::recursive_directory_iterator(dir)) {
        std::string rel = item.path().lexically_relative(dir).generic_string();
        if (item.is_directory())
            out[rel + "/"] = "";
        else
            out[rel] = ReadAll(item.path().string());
    }
    return out;
}

// What differs between two trees, in a few words per path; "" when equal.
std::string TreeDiff(const std::map<std::string, std::string>& actual,
                     const std::map<std::string, std::string>& expected) {
    std::string out;
    for (const auto& [path, data] : expected) {
        auto it = actual.find(path);
        if (it == actual.end())
            out += "missing " + path + "\n";
        else if (it->second != data)
            out += "differs " + path + " (" + std::to_string(it->second.size()) +
                   " bytes, expected " + std::to_string(data.size()) + ")\n";
    }
    for (const auto& [path, data] : actual)
        if (!expected.count(path)) out += "unexpected " + path + "\n";
    return out;
}

std::string Native(std::string path) {
    for (char& c : path)
        if (c == '/') c = kPathSep;
    return path;
}

#define EXPECT_TREE(dir, ...) EXPECT_EQ(TreeDiff(Tree(dir), __VA_ARGS__), "")

class ExtractTest : public ::testing::Test {
protected:
    std::string dir;  // this test's folder, relative to the scratch folder

    void SetUp() override {
        dir = std::string("extract-") +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    std::string In(const std::string& rel) const { return PathJoin(dir, Native(rel)); }

    std::string Save(const CpkBuilder& builder, CpkImage* image = nullptr) {
        return SaveArchive(In("test.cpk"), builder, image);
    }

    // Marks `selected` (paths, or the folder `current` when empty) and runs
    // the extract command into `dest`.
    ExtractReport Run(ArchiveListing* listing, const std::string& archive, const std::string& dest,
                      std::vector<std::string> selected = {}, bool skip = false,
                      const std::string& current = "") {
        listing->current = FindNode(listing, current);
        std::vector<ArchiveNode*> rows;
        for (const std::string& s : selected) {
            rows.push_back(FindNode(listing, s));
            EXPECT_NE(rows.back(), nullptr) << s;
        }
        MarkNodes(listing, rows.data(), (uint32_t)rows.size());
        ExtractReport report;
        EXPECT_TRUE(
            ExtractMarked(listing, archive.c_str(), dest.c_str(), skip, nullptr, nullptr, &report));
        for (uint32_t i = 0; i < listing->nodeCount; ++i)
            EXPECT_EQ(listing->nodes[i].flags & NODE_MARK_MASK, 0u) << "marks left behind";
        return report;
    }

    // The whole archive with a given number of workers.
    ExtractReport RunWorkers(ArchiveListing* listing, const std::string& archive,
                             const std::string& dest, uint32_t workers, bool skip = false,
                             uint64_t growthBudget = 0, bool byPosition = false) {
        listing->current = &listing->nodes[0];
        MarkNodes(listing, nullptr, 0);
        ExtractOptions options;
        ExtractOptionsInit(&options);
        options.workers = workers;
        options.skipExisting = skip;
        options.growthBudget = growthBudget;
        options.readByPosition = byPosition;
        ExtractReport report;
        EXPECT_TRUE(ExtractMarkedWith(listing, archive.c_str(), dest.c_str(), &options, &report));
        return report;
    }
};

std::string FailureText(const ExtractReport& report) {
    std::string out;
    for (const ExtractFailure& f : report.failures)
        out += f.path + (f.folder ? "/" : "") + ": " + ExtractErrorText(f.error) + "\n";
    return out;
}

// A tree with stored and compressed entries, an empty file, an empty folder
// and data placed in another order than the names.
struct ModelTree {
    CpkBuilder builder;
    std::map<std::string, std::string> expected;  // as Tree() reports it
    explicit ModelTree(CpkVersion version) {
        CpkBuilderInit(&builder, version);
        // Depth first, as version-4 archives must be laid out.
        uint32_t a = CpkAddFolder(&builder, "a");
        uint32_t b = CpkAddFolder(&builder, "b", a);
        Add("a/b/text.txt", b, Text(300000, 1), CPK_COMPRESS);
        Add("a/b/small.dat", b, Text(100, 3), CPK_COMPRESS);
        CpkAddFolder(&builder, "empty", a);
        Add("a/movie.bik", a, Noise(70000, 2), CPK_AUTO);
        Add("top.txt", 0, Text(5000, 4), CPK_AUTO);
        Add("empty.txt", 0, "", CPK_STORE);
        Add("raw.bin", 0, Noise(3000, 5), CPK_STORE);
        expected["a/"] = expected["a/b/"] = expected["a/empty/"] = "";
        // Data in another order than the names, where the layout allows it.
        if (version == CPK_VERSION3) builder.dataOrder = {8, 1, 5, 2, 4, 3, 6, 7, 9};
    }
    ~ModelTree() { CpkBuilderFree(&builder); }
    void Add(const std::string& path, uint32_t parent, const std::string& data, CpkMethod method) {
        CpkAddFile(&builder, path.substr(path.rfind('/') + 1), parent, data, method);
        expected[path] = data;
    }
};

TEST_F(ExtractTest, WholeArchiveEqualsTheModel) {
    for (CpkVersion version : {CPK_VERSION3, CPK_VERSION4}) {
        ModelTree model(version);
        std::string archive = Save(model.builder);
        ScopedListing listing;
        ASSERT_TRUE(ParseArchive(archive, listing.get()));
        std::string dest = In(version == CPK_VERSION3 ? "out3" : "out4");
        ExtractReport report = Run(listing.get(), archive, dest);
        EXPECT_EQ(report.written, 6u);
        EXPECT_EQ(report.failed + report.skipped, 0u) << FailureText(report);
        EXPECT_TREE(dest, model.expected);
        // Scanned entries carry no size; extraction learns it.
        ArchiveNode* text = FindNode(listing.get(), "a/b/text.txt");
        EXPECT_EQ(text->size, 300000u);
        EXPECT_FALSE(text->flags & NODE_NO_SIZE);

        // A second run replaces every file in place.
        report = Run(listing.get(), archive, dest);
        EXPECT_EQ(report.written, 6u);
        EXPECT_TREE(dest, model.expected);
    }
}

TEST_F(ExtractTest, SelectionsWriteOnlyWhatWasChosen) {
    ModelTree model(CPK_VERSION3);
    std::string archive = Save(model.builder);
    struct Case {
        const char* label;
        const char* current;
        std::vector<std::string> selected;
        std::vector<std::string> expected;
    } cases[] = {
        {"nothing selected in a/b", "a/b", {}, {"a/", "a/b/", "a/b/text.txt", "a/b/small.dat"}},
        {"one file in a/b", "a/b", {"a/b/small.dat"}, {"a/", "a/b/", "a/b/small.dat"}},
        {"an empty folder with a file", "", {"a/empty", "raw.bin"}, {"a/", "a/empty/", "raw.bin"}},
        {"only an empty folder: it and its parent", "a", {"a/empty"}, {"a/", "a/empty/"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        ScopedListing listing;
        ASSERT_TRUE(ParseArchive(archive, listing.get()));
        std::string dest = In("sel" + std::to_string(n++));
        Run(listing.get(), archive, dest, c.selected, false, c.current);
        std::map<std::string, std::string> expected;
        for (const std::string& p : c.expected) expected[p] = model.expected[p];
        EXPECT_TREE(dest, expected) << c.label;
        EXPECT_EQ(fs::exists(dest), !c.expected.empty()) << c.label;
    }
}

TEST_F(ExtractTest, SkipExistingLeavesFilesAndSizesAlone) {
    ModelTree model(CPK_VERSION4);
    std::string archive = Save(model.builder);
    ScopedListing listing;
    ASSERT_TRUE(ParseArchive(archive, listing.get()));
    std::string dest = In("out");
    fs::create_directories(In("out/a/b"));
    WriteText(In("out/a/b/text.txt"), "mine");
    ExtractReport report = Run(listing.get(), archive, dest, {}, true);
    EXPECT_EQ(report.skipped, 1u);
    EXPECT_EQ(report.written, 5u);
    EXPECT_EQ(ReadAll(In("out/a/b/text.txt")), "mine");
    EXPECT_TRUE(FindNode(listing.get(), "a/b/text.txt")->flags & NODE_NO_SIZE);

    report = Run(listing.get(), archive, dest, {}, false);
    EXPECT_EQ(report.written, 6u);
    EXPECT_EQ(ReadAll(In("out/a/b/text.txt")), model.expected["a/b/text.txt"]);
}

TEST_F(ExtractTest, AFolderInTheWayFailsOnlyThatFile) {
    ModelTree model(CPK_VERSION3);
    std::string archive = Save(model.builder);
    for (bool skip : {false, true}) {
        ScopedListing listing;
        ASSERT_TRUE(ParseArchive(archive, listing.get()));
        std::string dest = In(skip ? "skip" : "noskip");
        fs::create_directories(In((skip ? "skip" : "noskip") + std::string("/top.txt/inner")));
        ExtractReport report = Run(listing.get(), archive, dest, {}, skip);
        EXPECT_EQ(report.failed, 1u);
        EXPECT_EQ(report.written, 5u);
        ASSERT_EQ(report.failures.size(), 1u);
        EXPECT_EQ(report.failures[0].path, "top.txt");
        EXPECT_EQ(report.failures[0].error, EXTRACT_FOLDER_IN_WAY);
        EXPECT_TRUE(
            fs::is_directory(In((skip ? "skip" : "noskip") + std::string("/top.txt/inner"))));
    }
}

// A file where a folder must go: that folder and what is below it fail, the
// rest of the tree is still written.
TEST_F(ExtractTest, AFileInTheWayOfAFolderFailsOnlyItsSubtree) {
    ModelTree model(CPK_VERSION3);
    std::string archive = Save(model.builder);
    ScopedListing listing;
    ASSERT_TRUE(ParseArchive(archive, listing.get()));
    std::string dest = In("out");
    fs::create_directories(In("out/a"));
    WriteText(In("out/a/b"), "a file");
    ExtractReport report = Run(listing.get(), archive, dest);
    EXPECT_EQ(report.written, 4u);
    EXPECT_EQ(report.failed, 2u);
    std::map<std::string, ExtractError> errors;
    for (const ExtractFailure& f : report.failures)
        errors[f.path + (f.folder ? "/" : "")] = f.error;
    EXPECT_EQ(errors, (std::map<std::string, ExtractError>{
                          {Native("a/b") + "/", EXTRACT_CREATE_FAILED},
                          {Native("a/b/text.txt"), EXTRACT_FOLDER_FAILED},
                          {Native("a/b/small.dat"), EXTRACT_FOLDER_FAILED}}));
    // The folder failed in a call of the system, which said why; the files
    // below it were never tried.
    for (const ExtractFailure& f : report.failures) {
        if (f.folder)
            EXPECT_NE(SystemErrorText(f.systemError), "") << f.path;
        else
            EXPECT_EQ(f.systemError, 0) << f.path;
    }
    EXPECT_EQ(ReadAll(In("out/a/b")), "a file");
    EXPECT_TRUE(fs::is_directory(In("out/a/empty")));
}

// A failed entry never harms the file it would have replaced, and leaves no
// temporary file behind.
TEST_F(ExtractTest, FailedEntriesKeepExistingFiles) {
    CpkTestBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    uint32_t corrupt = CpkAddFile(&b, "corrupt.txt", 0, Text(50000, 7), CPK_COMPRESS);
    CpkOverrides(&b, corrupt)->corruptData = true;
    CpkAddFile(&b, "good.txt", 0, Text(20000, 8), CPK_COMPRESS);
    CpkAddFile(&b, "tail.bin", 0, Noise(100000, 9), CPK_STORE);  // cut short below
    CpkImage image;
    std::string archive = Save(b, &image);
    ScopedListing listing;
    ASSERT_TRUE(ParseArchive(archive, listing.get()));
    // The archive loses the end of its last entry after it was listed.
    fs::resize_file(archive, image.records[2].dataOffset + 5000);

    std::string dest = In("out");
    fs::create_directories(dest);
    WriteText(In("out/corrupt.txt"), "old corrupt");
    WriteText(In("out/tail.bin"), "old tail");
    ExtractReport report = Run(listing.get(), archive, dest);
    EXPECT_EQ(report.written, 1u);
    EXPECT_EQ(report.failed, 2u);
    std::map<std::string, ExtractError> errors;
    for (const ExtractFailure& f : report.failures) errors[f.path] = f.error;
    EXPECT_EQ(errors["corrupt.txt"], EXTRACT_CORRUPT);
    EXPECT_EQ(errors["tail.bin"], EXTRACT_OUTSIDE_ARCHIVE);
    EXPECT_TREE(dest, (std::map<std::string, std::string>{{"corrupt.txt", "old corrupt"},
                                                          {"good.txt", Text(20000, 8)},
                                                          {"tail.bin", "old tail"}}));
    CpkBuilderFree(&b);
}

// A write that fails midway (here: a file-size limit, as a full disk would)
// fails the file and keeps the existing one. POSIX only: Windows has no
// per-process file-size limit to provoke it with.
#if !defined(_WIN32)
TEST_F(ExtractTest, FailedWritesKeepExistingFiles) {
    CpkBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    CpkAddFile(&b, "stored.bik", 0, Noise(3 << 20, 17), CPK_STORE);
    CpkAddFile(&b, "packed.txt", 0, Text(3 << 20, 18), CPK_COMPRESS);
    CpkAddFile(&b, "small.txt", 0, "fits", CPK_STORE);
    std::string archive = Save(b);
    CpkBuilderFree(&b);
    ScopedListing listing;
    ASSERT_TRUE(ParseArchive(archive, listing.get()));
    std::string dest = In("out");
    fs::create_directories(dest);
    WriteText(In("out/stored.bik"), "old stored");
    WriteText(In("out/packed.txt"), "old packed");

    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    limited.rlim_cur = 1 << 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    ExtractReport report = Run(listing.get(), archive, dest);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(report.written, 1u);
    EXPECT_EQ(report.failed, 2u);
    for (const ExtractFailure& f : report.failures) {
        EXPECT_EQ(f.error, EXTRACT_WRITE_FAILED) << f.path;
        EXPECT_EQ(f.systemError, EFBIG) << f.path;
    }
    EXPECT_TREE(dest, (std::map<std::string, std::string>{{"stored.bik", "old stored"},
                                                          {"packed.txt", "old packed"},
                                                          {"small.txt", "fits"}}));
}
#endif

TEST_F(ExtractTest, OutputLargerThanPlannedStillExtracts) {
    CpkBuilder b;
    CpkBuilderInit(&b, CPK_VERSION4);
    // Far better than four to one, and scanned: no recorded size.
    CpkAddFile(&b, "zeros.dat", 0, std::string(3 << 20, '\0'), CPK_COMPRESS);
    std::string archive = Save(b);
    CpkBuilderFree(&b);

    CpkTestBuilder v3;
    CpkBuilderInit(&v3, CPK_VERSION3);
    // Recorded sizes that lie: too small, and absurdly large.
    uint32_t small = CpkAddFile(&v3, "small.txt", 0, Text(200000, 10), CPK_COMPRESS);
    CpkOverrides(&v3, small)->unpackedSize = 10;
    uint32_t large = CpkAddFile(&v3, "large.txt", 0, Text(5000, 11), CPK_COMPRESS);
    CpkOverrides(&v3, large)->unpackedSize = 0xFFFFFFF0u;
    std::string archive3 = SaveArchive(In("lies.cpk"), v3);
    CpkBuilderFree(&v3);

    ScopedListing listing;
    ASSERT_TRUE(ParseArchive(archive, listing.get()));
    ArchiveNode* zeros = FindNode(listing.get(), "zeros.dat");
    ASSERT_TRUE(zeros->flags & NODE_NO_SIZE);
    ASSERT_LT(zeros->packedSize * 4ull, 3u << 20);
    ExtractReport report = Run(listing.get(), archive, In("out"));
    EXPECT_EQ(report.written, 1u) << FailureText(report);
    EXPECT_EQ(ReadAll(In("out/zeros.dat")), std::string(3 << 20, '\0'));
    EXPECT_EQ(zeros->size, 3u << 20);
    EXPECT_FALSE(zeros->flags & NODE_NO_SIZE);

    ScopedListing lies;
    ASSERT_TRUE(ParseArchive(archive3, lies.get()));
    report = Run(lies.get(), archive3, In("out3"));
    EXPECT_EQ(report.written, 2u) << FailureText(report);
    EXPECT_EQ(ReadAll(In("out3/small.txt")), Text(200000, 10));
    EXPECT_EQ(ReadAll(In("out3/large.txt")), Text(5000, 11));
}

TEST_F(ExtractTest, LargeEntriesStreamAndGrowTheBuffer) {
    CpkBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    std::string stored = Noise(10000000, 12);
    std::string text = Text(6 << 20, 13);
    CpkAddFile(&b, "big.bik", 0, stored, CPK_STORE);
    CpkAddFile(&b, "big.txt", 0, text, CPK_COMPRESS);
    std::string archive = Save(b);
    CpkBuilderFree(&b);
    ScopedListing listing;
    ASSERT_TRUE(ParseArchive(archive, listing.get()));

    EntryDecoder decoder;
    ASSERT_TRUE(decoder.Open(archive.c_str()));
    std::string dest = In("out");
    fs::create_directories(dest);
    // The sink writes below a destination whose folders are ready.
    listing->current = listing->nodes;
    MarkNodes(listing.get(), nullptr, 0);
    uint32_t count = 0;
    OffsetPair* pairs = nullptr;
    ASSERT_TRUE(CollectMarkedFiles(listing.get(), &pairs, &count));
    Destination target;
    ASSERT_TRUE(DestinationOpen(&target, dest.c_str(), listing.get(), archive.c_str(),
                                decoder.Archive(), nullptr));
    DestinationCreateFolders(&target, &listing->nodes[0], pairs, count, nullptr);
    FreeMarkedFiles(pairs);
    FileSink sink(&target, false, 0);
    ASSERT_TRUE(decoder.Decode(FindNode(listing.get(), "big.bik"), &sink));
    EXPECT_EQ(decoder.Buffer().Capacity(), kWorkBufferSize);  // stored data passes in chunks
    ArchiveNode* big = FindNode(listing.get(), "big.txt");
    ASSERT_TRUE(decoder.Decode(big, &sink));
    EXPECT_EQ(decoder.Buffer().Capacity(), (size_t)big->packedSize + big->size);
    EXPECT_EQ(ReadAll(In("out/big.bik")), stored);
    EXPECT_EQ(ReadAll(In("out/big.txt")), text);
    DestinationClose(&target);
}

// Names that would reach outside the destination, or that the archive could
// not name, fail alone; nothing lands beside the destination.
TEST_F(ExtractTest, UnsafeNamesNeverLeaveTheDestination) {
    CpkBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    uint32_t up = CpkAddFolder(&b, "..");
    CpkAddFile(&b, "escaped.txt", up, "x", CPK_STORE);
    uint32_t sub = CpkAddFolder(&b, "sub");
    const char* badFiles[] = {"..", ".", "a\\b.txt", "c:d.txt", "e/f.txt", "*lost.txt"};
    for (const char* name : badFiles) CpkAddFile(&b, name, sub, "bad", CPK_STORE);
    CpkAddFile(&b, "fine.txt", sub, "fine", CPK_STORE);
    std::string archive = Save(b);
    CpkBuilderFree(&b);
    ScopedListing listing;
    ASSERT_TRUE(ParseArchive(archive, listing.get()));

    std::string dest = In("box/out");
    fs::create_directories(dest);
    ExtractReport report = Run(listing.get(), archive, dest);
    EXPECT_EQ(report.written, 1u) << FailureText(report);
    EXPECT_EQ(Tree(In("box")), (std::map<std::string, std::string>{
                                   {"out/", ""}, {"out/sub/", ""}, {"out/sub/fine.txt", "fine"}}));
    EXPECT_FALSE(fs::exists(In("escaped.txt")));
    std::map<std::string, ExtractError> errors;
    for (const ExtractFailure& f : report.failures)
        errors[f.path + (f.folder ? "/" : "")] = f.error;
    EXPECT_EQ(errors["../"], EXTRACT_UNSAFE_NAME);
    EXPECT_EQ(errors[Native("../escaped.txt")], EXTRACT_FOLDER_FAILED);
    EXPECT_EQ(errors[Native("sub/*lost.txt")], EXTRACT_BAD_NAME);
    EXPECT_EQ(errors[Native("sub/c:d.txt")], EXTRACT_UNSAFE_NAME);
    EXPECT_EQ(report.failed, 7u);
}

TEST_F(ExtractTest, PathsBeyondThePlatformLimitFailWhole) {
    std::string dest = In("out");
    fs::create_directories(dest);
    // Folders up to about 100 characters short of the limit, then a file
    // name that carries the path past it.
    size_t length = fs::absolute(dest).string().size();
    CpkBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    uint32_t parent = 0;
    while (length + 51 < kMaxPath - 100) {
        parent = CpkAddFolder(&b, std::string(50, 'f'), parent);
        length += 51;
    }
    // At most about 160 characters: still a valid name on every file system.
    CpkAddFile(&b, std::string(kMaxPath - length + 10, 'n'), parent, "long", CPK_STORE);
    CpkAddFile(&b, "short.txt", parent, "short", CPK_STORE);
    std::string archive = Save(b);
    CpkBuilderFree(&b);
    ScopedListing listing;
    ASSERT_TRUE(ParseArchive(archive, listing.get()));
    // An absolute destination, as the browser and the CLI give it.
    std::string absolute = fs::absolute(dest).string();
    ExtractReport report = Run(listing.get(), archive, absolute);
#if defined(_WIN32)
    EXPECT_EQ(report.written, 1u) << FailureText(report);
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].error, EXTRACT_PATH_TOO_LONG);
    for (const auto& [path, data] : Tree(dest)) EXPECT_EQ(path.find("nnn"), std::string::npos);
#else
    // Reached through the handles of its folders, a path longer than the
    // system takes in one piece is no limit here.
    EXPECT_EQ(report.written, 2u) << FailureText(report);
#endif
}

// A chain deeper than the documented limit (or, on Windows, longer than the
// path limit): its folder that crosses the limit fails once, with the reason,
// and the files below it follow; everything above is written. The walk is
// linear in the depth.
TEST_F(ExtractTest, DeepChainsFailOnceAtTheLimit) {
    CpkBuilder b;
    CpkBuilderInit(&b, CPK_VERSION4);
    uint32_t parent = 0;
    for (uint32_t depth = 1; depth <= kMaxFolderDepth + 2; ++depth) {
        parent = CpkAddFolder(&b, "d", parent);
        CpkAddFile(&b, "f", parent, "x", CPK_STORE);
    }
    std::string archive = Save(b);
    CpkBuilderFree(&b);
    ScopedListing listing;
    ASSERT_TRUE(ParseArchive(archive, listing.get()));
    ExtractReport report = Run(listing.get(), archive, In("out"));
    ASSERT_FALSE(report.failures.empty());
    EXPECT_TRUE(report.failures[0].folder);
    EXPECT_EQ(report.failures[0].error, EXTRACT_PATH_TOO_LONG);
    size_t folderFailures = 0;
    for (const ExtractFailure& f : report.failures) {
        if (f.folder)
            ++folderFailures;
        else  // below the folder that failed; or, at the path limit, itself too long
            EXPECT_TRUE(f.error == EXTRACT_FOLDER_FAILED || f.error == EXTRACT_PATH_TOO_LONG);
    }
    EXPECT_EQ(folderFailures, 1u);
    EXPECT_EQ(report.written + report.failed, kMaxFolderDepth + 2);
#if !defined(_WIN32)
    EXPECT_EQ(report.written, kMaxFolderDepth);
#endif
}

// A target that fits the limit while a temporary name beside it would not:
// the temporary file goes to the destination itself instead.
TEST_F(ExtractTest, TemporaryFilesFindRoomNearTheLimit) {
    std::string dest = fs::absolute(In("out")).string();
    fs::create_directories(dest);
    // Folders that bring the path to 5 characters short of the limit, room
    // for "/x" but not for "/.v4tmp-0".
    size_t remaining = kMaxPath - 5 - dest.size();
    CpkBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    uint32_t parent = 0;
    std::string folders;
    while (remaining > 202) {
        parent = CpkAddFolder(&b, std::string(200, 'f'), parent);
        folders += "/" + std::string(200, 'f');
        remaining -= 201;
    }
    parent = CpkAddFolder(&b, std::string(remaining - 1, 'g'), parent);
    folders += "/" + std::string(remaining - 1, 'g');
    CpkAddFile(&b, "x", parent, Text(3000, 16), CPK_COMPRESS);
    std::string archive = Save(b);
    CpkBuilderFree(&b);
    ScopedListing listing;
    ASSERT_TRUE(ParseArchive(archive, listing.get()));
    ExtractReport report = Run(listing.get(), archive, dest);
    EXPECT_EQ(report.written, 1u) << FailureText(report);
    EXPECT_EQ(ReadAll(dest + Native(folders + "/x")), Text(3000, 16));
    EXPECT_EQ(Tree(dest).size(), 1 + std::count(folders.begin(), folders.end(), '/'))
        << "leftovers";
}

TEST_F(ExtractTest, AMissingArchiveWritesNothingAndClearsMarks) {
    ModelTree model(CPK_VERSION3);
    std::string archive = Save(model.builder);
    ScopedListing listing;
    ASSERT_TRUE(ParseArchive(archive, listing.get()));
    fs::remove(archive);
    MarkNodes(listing.get(), nullptr, 0);
    ExtractReport report;
    EXPECT_FALSE(ExtractMarked(listing.get(), archive.c_str(), In("out").c_str(), false, nullptr,
                               nullptr, &report));
    EXPECT_TRUE(report.archiveUnreadable);
    EXPECT_FALSE(fs::exists(In("out")));
    for (uint32_t i = 0; i < listing->nodeCount; ++i)
        EXPECT_EQ(listing->nodes[i].flags & NODE_MARK_MASK, 0u);
}

// Whatever the number of workers, progress comes on the calling thread, once
// for every file, in increasing positions.
TEST_F(ExtractTest, ProgressCountsEveryFileOnce) {
    ModelTree model(CPK_VERSION3);
    std::string archive = Save(model.builder);
    struct Calls {
        std::thread::id caller;
        std::vector<std::pair<uint32_t, uint32_t>> seen;
        bool elsewhere = false;
    };
    for (uint32_t workers : {0u, 1u, 3u, 8u}) {
        ScopedListing listing;
        ASSERT_TRUE(ParseArchive(archive, listing.get()));
        MarkNodes(listing.get(), nullptr, 0);
        Calls calls;
        calls.caller = std::this_thread::get_id();
        ExtractOptions options;
        ExtractOptionsInit(&options);
        options.workers = workers;
        options.context = &calls;
        options.progress = [](uint32_t k, uint32_t n, void* c) {
            Calls* calls = (Calls*)c;
            calls->seen.push_back({k, n});
            if (std::this_thread::get_id() != calls->caller) calls->elsewhere = true;
        };
        options.wait = [](void* c) {
            Calls* calls = (Calls*)c;
            if (std::this_thread::get_id() != calls->caller) calls->elsewhere = true;
        };
        ExtractReport report;
        ASSERT_TRUE(ExtractMarkedWith(listing.get(), archive.c_str(),
                                      In("out" + std::to_string(workers)).c_str(), &options,
                                      &report));
        EXPECT_FALSE(calls.elsewhere) << workers;
        ASSERT_EQ(calls.seen.size(), 6u) << workers;
        for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(calls.seen[k], std::make_pair(k, 6u));
    }
}

// A stop raised before the command hands out nothing: every file is
// unfinished, no file or temporary file is written, the marks are cleared.
TEST_F(ExtractTest, AStopBeforeTheStartWritesNoFile) {
    ModelTree model(CPK_VERSION3);
    std::string archive = Save(model.builder);
    ScopedListing listing;
    ASSERT_TRUE(ParseArchive(archive, listing.get()));
    MarkNodes(listing.get(), nullptr, 0);
    std::atomic<bool> stop{true};
    ExtractOptions options;
    ExtractOptionsInit(&options);
    options.workers = 4;
    options.stop = &stop;
    ExtractReport report;
    ASSERT_TRUE(
        ExtractMarkedWith(listing.get(), archive.c_str(), In("out").c_str(), &options, &report));
    EXPECT_TRUE(report.interrupted);
    EXPECT_EQ(report.unfinished, 6u);
    EXPECT_EQ(report.written + report.failed + report.skipped, 0u);
    for (const auto& [path, data] : Tree(In("out"))) EXPECT_EQ(path.back(), '/') << path;
    for (uint32_t i = 0; i < listing->nodeCount; ++i)
        EXPECT_EQ(listing->nodes[i].flags & NODE_MARK_MASK, 0u);
}

// Everything one run tells: the report and the nodes' sizes afterwards.
std::string ReportText(const ExtractReport& report, ArchiveListing* listing) {
    std::string out = std::to_string(report.marked) + " marked, " +
                      std::to_string(report.written) + " written, " +
                      std::to_string(report.skipped) + " skipped, " +
                      std::to_string(report.failed) + " failed, " +
                      std::to_string(report.unfinished) + " unfinished\n" + FailureText(report);
    for (uint32_t i = 0; i < listing->nodeCount; ++i) {
        const ArchiveNode& n = listing->nodes[i];
        out += std::to_string(n.size) + (n.flags & NODE_NO_SIZE ? "?" : "") + " ";
    }
    return out;
}

// A randomized archive: nested folders (two of one name side by side),
// stored and compressed entries in a shuffled data order, names repeated in a
// folder and differing only in case, entries above one worker's budget, one
// without a recorded size, one corrupt, one unsafe and one unreadable name.
// One, two and eight workers leave the same tree, the same report and the
// same learned sizes; of two entries on one path the one further back in the
// archive is on disk.
TEST_F(ExtractTest, AnyNumberOfWorkersGivesTheSameResult) {
    std::mt19937 random(20261217);
    CpkTestBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    std::vector<uint32_t> folders = {0};
    std::vector<uint32_t> handles;
    for (int i = 0; i < 14; ++i) {
        uint32_t parent = folders[random() % folders.size()];
        folders.push_back(CpkAddFolder(&b, "d" + std::to_string(i % 9), parent));
        handles.push_back(folders.back());
    }
    uint32_t twinA = CpkAddFolder(&b, "twin", 0), twinB = CpkAddFolder(&b, "twin", 0);
    handles.push_back(twinA);
    handles.push_back(twinB);
    auto add = [&](const std::string& name, uint32_t parent, const std::string& data,
                   CpkMethod method) {
        handles.push_back(CpkAddFile(&b, name, parent, data, method));
        return handles.back();
    };
    for (int i = 0; i < 160; ++i) {
        uint32_t parent = folders[random() % folders.size()];
        // Few names per folder, so that some repeat.
        std::string name = "f" + std::to_string(random() % 12) + (i % 3 ? ".txt" : ".bik");
        size_t size = random() % 3 == 0 ? random() % 400000 : random() % 5000;
        bool text = random() % 2;
        std::string data = text ? Text(size, 100 + i) : Noise(size, 100 + i);
        add(name, parent, data, random() % 2 ? CPK_STORE : CPK_COMPRESS);
    }
    add("same.txt", twinA, Text(1000, 1), CPK_COMPRESS);
    add("same.txt", twinB, Text(2000, 2), CPK_STORE);
    add("Case.txt", 0, "upper", CPK_STORE);
    add("case.txt", 0, "lower", CPK_STORE);
    // Entries that need most of the small growth budget the test gives the
    // workers (input and output together): each waits for others to give
    // growth back; the one without a size also grows while it decompresses.
    add("large1.dat", 0, Noise(5 << 20, 3), CPK_COMPRESS);
    add("large2.txt", folders[1], Text(7 << 20, 4), CPK_COMPRESS);
    uint32_t unsized = add("unsized.txt", folders[2], Text(6 << 20, 5), CPK_COMPRESS);
    CpkOverrides(&b, unsized)->unpackedSize = 0xFFFFFFFFu;
    uint32_t corrupt = add("corrupt.txt", folders[3], Text(50000, 6), CPK_COMPRESS);
    CpkOverrides(&b, corrupt)->corruptData = true;
    add("..", folders[4], "unsafe", CPK_STORE);
    add("*lost", folders[5], "unreadable", CPK_STORE);
    // Folders keep their places in front; the files' data is shuffled.
    b.dataOrder = handles;
    std::shuffle(b.dataOrder.begin() + 16, b.dataOrder.end(), random);
    std::string archive = Save(b);
    CpkBuilderFree(&b);

    std::string firstReport, firstSkipReport, firstVerifyReport;
    std::map<std::string, std::string> firstTree;
    // Each worker count through a view of the archive, and reading by
    // position (as the 32-bit build does with big archives).
    const std::pair<uint32_t, bool> kRuns[] = {{1, false}, {1, true}, {2, false}, {2, true}, {8, false}, {8, true}};
    for (auto [workers, byPosition] : kRuns) {
        SCOPED_TRACE(std::to_string(workers) + (byPosition ? " by position" : " through a view"));
        ScopedListing listing;
        ASSERT_TRUE(ParseArchive(archive, listing.get()));
        std::string dest = In("out" + std::to_string(workers) + (byPosition ? "p" : "v"));
        const uint64_t kBudget = 7 << 20;
        // Verification first: it leaves the unsized entry's size unknown.
        ExtractOptions verifyOptions;
        ExtractOptionsInit(&verifyOptions);
        verifyOptions.workers = workers;
        verifyOptions.growthBudget = kBudget;
        verifyOptions.readByPosition = byPosition;
        ExtractReport verified;
        ASSERT_TRUE(VerifyListing(listing.get(), archive.c_str(), &verifyOptions, &verified));
        std::string verifyText = ReportText(verified, listing.get());
        ExtractReport report =
            RunWorkers(listing.get(), archive, dest, workers, false, kBudget, byPosition);
        std::string text = ReportText(report, listing.get());
        std::map<std::string, std::string> tree = Tree(dest);
        // Run again over the tree with skip-existing: every file that was
        // written is passed over, the others are tried again.
        std::string skipText = ReportText(
            RunWorkers(listing.get(), archive, dest, workers, true, kBudget, byPosition),
            listing.get());
        EXPECT_EQ(TreeDiff(Tree(dest), tree), "");
        if (workers == 1 && !byPosition) {
            EXPECT_EQ(verified.failed, 1u) << verifyText;  // the corrupt entry
            EXPECT_EQ(verified.written, 169u) << verifyText;
            firstVerifyReport = verifyText;
            EXPECT_GT(report.written, 100u);
            EXPECT_EQ(report.failed, 3u) << text;
            EXPECT_EQ(report.marked, 170u);
            for (uint32_t i = 1; i < listing->nodeCount; ++i) {
                if (strcmp(listing->nodes[i].name, "unsized.txt") != 0) continue;
                EXPECT_EQ(listing->nodes[i].size, 6u << 20);
                EXPECT_FALSE(listing->nodes[i].flags & NODE_NO_SIZE);
            }
            firstReport = text;
            firstSkipReport = skipText;
            firstTree = tree;
            // Of the files on one path the one with the highest data offset
            // is on disk: its length tells which it is (stored entries, and
            // names the reader takes for stored ones, are copied as packed).
            std::map<std::string, std::pair<uint32_t, uint32_t>> last;  // offset, length
            for (uint32_t i = 1; i < listing->nodeCount; ++i) {
                const ArchiveNode* n = &listing->nodes[i];
                if (n->flags & (NODE_FOLDER | NODE_BAD_NAME)) continue;
                std::string path = NodeArchivePath(n);
                for (char& c : path)
                    if (c == kPathSep) c = '/';
                if (!tree.count(path)) continue;
                auto& entry = last[path];
                uint32_t length = (n->flags & NODE_STORED) ? n->packedSize : n->size;
                if (n->dataOffset >= entry.first) entry = {n->dataOffset, length};
            }
            for (const auto& [path, entry] : last) EXPECT_EQ(tree[path].size(), entry.second) << path;
        } else {
            EXPECT_EQ(verifyText, firstVerifyReport);
            EXPECT_EQ(text, firstReport);
            EXPECT_EQ(skipText, firstSkipReport);
            EXPECT_EQ(TreeDiff(tree, firstTree), "");
        }
    }
}

TEST_F(ExtractTest, VerifyReadsWithoutWriting) {
    CpkTestBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    CpkAddFile(&b, "ok.txt", 0, Text(40000, 14), CPK_COMPRESS);
    uint32_t bad = CpkAddFile(&b, "bad.txt", 0, Text(40000, 15), CPK_COMPRESS);
    CpkOverrides(&b, bad)->corruptData = true;
    std::string archive = Save(b);
    CpkBuilderFree(&b);
    ScopedListing listing;
    ASSERT_TRUE(ParseArchive(archive, listing.get()));
    EntryDecoder decoder;
    ASSERT_TRUE(decoder.Open(archive.c_str()));
    NullSink sink;
    EXPECT_TRUE(decoder.Decode(FindNode(listing.get(), "ok.txt"), &sink));
    EXPECT_FALSE(decoder.Decode(FindNode(listing.get(), "bad.txt"), &sink));
    EXPECT_EQ(decoder.error, EXTRACT_CORRUPT);
    EXPECT_EQ(Tree(dir).size(), 1u);  // the archive alone
}

}  // namespace
