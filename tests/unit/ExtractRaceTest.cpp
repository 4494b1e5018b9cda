// SPDX-License-Identifier: GPL-2.0-or-later
// Extraction while the destination changes under it, and targets that land
// on one file: what is written must stay below the destination, and the
// report must count the files that are there.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <stdio.h>
#endif

#include "ArchiveTestUtil.h"
#include "LinkTestUtil.h"
#include "extract/ArchiveExtractor.h"
#include "extract/Marks.h"
#include "platform/Path.h"

namespace {

class ExtractRace : public ::testing::Test {
public:
    std::string dir;

    void SetUp() override {
        dir = std::string("race-") +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        RemoveTree(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { RemoveTree(dir); }
    std::string In(const std::string& rel) const { return PathJoin(dir, Native(rel)); }

    ExtractReport Run(const std::string& archive, const std::string& dest, uint32_t workers) {
        ScopedListing listing;
        EXPECT_TRUE(ParseArchive(archive, listing.get()));
        listing->current = listing->nodes;
        MarkNodes(listing.get(), nullptr, 0);
        ExtractOptions options;
        ExtractOptionsInit(&options);
        options.workers = workers;
        ExtractReport report;
        EXPECT_TRUE(
            ExtractMarkedWith(listing.get(), archive.c_str(), dest.c_str(), &options, &report));
        return report;
    }
};

#if defined(__linux__) && defined(RENAME_EXCHANGE)
// Another process swaps a folder of the destination with a link to a folder
// outside, over and over, while eight workers write into it: nothing outside
// may change, whichever name the folder has when a file is written.
TEST_F(ExtractRace, AFolderSwappedForALinkNeverLetsWritesOut) {
    constexpr int kFiles = 2000;
    CpkBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    uint32_t sub = CpkAddFolder(&b, "sub");
    for (int i = 0; i < kFiles; ++i)
        CpkAddFile(&b, "f" + std::to_string(i), sub, "archive data", CPK_STORE);
    std::string archive = SaveArchive(In("race.cpk"), b);
    CpkBuilderFree(&b);
    // The outside folder holds files of the same names: the first write that
    // escapes replaces one.
    fs::create_directories(In("outside"));
    for (int i = 0; i < kFiles; ++i) WriteText(In("outside/f" + std::to_string(i)), "outside");
    auto untouched = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(In("outside"))) {
            names.push_back(entry.path().filename().string());
            if (ReadAll(entry.path()) != "outside") return false;
        }
        return names.size() == (size_t)kFiles;
    };
    const std::string dest = In("out");
    const std::string subPath = In("out/sub"), linkPath = In("out/lnk");
    auto start = std::chrono::steady_clock::now();
    int runs = 0;
    while (runs < 3 || std::chrono::steady_clock::now() - start < std::chrono::seconds(2)) {
        RemoveTree(dest);
        fs::create_directories(In("out/sub"));
        fs::create_directory_symlink(fs::absolute(In("outside")), linkPath);
        std::atomic<bool> done{false};
        std::thread racer([&] {
            while (!done.load())
                renameat2(AT_FDCWD, subPath.c_str(), AT_FDCWD, linkPath.c_str(), RENAME_EXCHANGE);
        });
        ExtractReport report = Run(archive, dest, 8);
        done = true;
        racer.join();
        EXPECT_EQ(report.written + report.failed, (uint32_t)kFiles);
        ASSERT_TRUE(untouched()) << "run " << runs << ": a write escaped the destination";
        if (++runs >= 20) break;
    }
}
#endif

// Two entries of one path: the later one is what stays, the report counts
// one file on disk and names the entry it replaced, for any number of
// workers.
TEST_F(ExtractRace, OnePathTwiceCountsTheFileOnce) {
    CpkBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    uint32_t folder = CpkAddFolder(&b, "docs");
    CpkAddFile(&b, "a.txt", folder, "a");
    CpkAddFile(&b, "dup.txt", folder, "first");
    CpkAddFile(&b, "b.txt", folder, "b");
    CpkAddFile(&b, "dup.txt", folder, "second");
    CpkAddFile(&b, "c.txt", 0, "c");
    CpkAddFile(&b, "d.txt", 0, "d");
    std::string archive = SaveArchive(In("dup.cpk"), b);
    CpkBuilderFree(&b);
    for (uint32_t workers : {1u, 8u}) {
        SCOPED_TRACE(workers);
        RemoveTree(In("out"));
        ExtractReport report = Run(archive, In("out"), workers);
        EXPECT_EQ(report.written, 5u);
        EXPECT_EQ(report.replaced, 1u);
        EXPECT_EQ(report.failed, 0u);
        EXPECT_EQ(report.replacedPaths, std::vector<std::string>{Native("docs/dup.txt")});
        EXPECT_EQ(FileTree(In("out")).size(), 6u);  // docs/ and five files
        EXPECT_EQ(ReadAll(In("out/docs/dup.txt")), "second");
        // A second run replaces what the first wrote: that is no entry of
        // this run replaced by another.
        report = Run(archive, In("out"), workers);
        EXPECT_EQ(report.written, 5u);
        EXPECT_EQ(report.replaced, 1u);
    }
}

// A single-entry ".smp" file names its entry in its last bytes, whatever its
// own name: extracted into its own folder, the entry takes the file's stem,
// and the neighbour the name block names stays as it is.
TEST_F(ExtractRace, ASmpNeverNamesANeighbour) {
    CpkBuilder b;
    CpkBuilderInit(&b, CPK_SINGLE_SMP);
    // As long as "voice.smp", so the name block has the size the rule reads.
    CpkAddFile(&b, "notes.txt", 0, std::string(300, 'v'));
    std::string smp = SaveArchive(In("voice.smp"), b);
    CpkBuilderFree(&b);
    WriteText(In("notes.txt"), "the user's notes");
    ExtractReport report = Run(smp, dir, 1);
    EXPECT_EQ(report.written, 1u);
    EXPECT_EQ(ReadAll(In("notes.txt")), "the user's notes");
    EXPECT_EQ(ReadAll(In("voice.txt")), std::string(300, 'v'));
    // Elsewhere the entry keeps its own name.
    report = Run(smp, In("elsewhere"), 1);
    EXPECT_EQ(report.written, 1u);
    EXPECT_EQ(ReadAll(In("elsewhere/notes.txt")), std::string(300, 'v'));
}

#if defined(_WIN32)
// On Windows a short name (LONGNA~1.TXT, or Wine's hashed form) and the long
// name it stands for are one file, and so are two names that differ in the
// case of letters beyond ASCII: two entries with such names must go to one
// worker in order, so eight workers leave what one leaves and the report
// counts one file.
TEST_F(ExtractRace, NamesTheSystemTakesForOneAreOneTarget) {
    const std::string longName = "Long Entry Name.txt";
    fs::create_directories(In("probe"));
    WriteText(In("probe/" + longName), "probe");
    char shortPath[MAX_PATH] = "";
    DWORD n = GetShortPathNameA(In("probe/" + longName).c_str(), shortPath, MAX_PATH);
    std::string shortName = n > 0 && n < MAX_PATH ? PathFileName(shortPath) : std::string();
    struct Case {
        std::string first, second;
    };
    std::vector<Case> cases;
    if (!shortName.empty() && shortName != longName) cases.push_back({longName, shortName});
    // A and a with diaeresis in code page 1252.
    if (GetACP() == 1252) cases.push_back({"\xC4rger.txt", "\xE4rger.txt"});
    if (cases.empty()) GTEST_SKIP() << "no short names and no code page 1252 here";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        CpkBuilder b;
        CpkBuilderInit(&b, CPK_VERSION3);
        uint32_t folder = CpkAddFolder(&b, "d");
        CpkAddFile(&b, c.first, folder, "first");
        // Enough other files between the two that eight workers take them
        // apart unless they are grouped.
        for (int i = 0; i < 200; ++i) CpkAddFile(&b, "f" + std::to_string(i), folder, "filler");
        CpkAddFile(&b, c.second, folder, "second");
        std::string archive = SaveArchive(In("alias.cpk"), b);
        CpkBuilderFree(&b);
        for (uint32_t workers : {1u, 8u, 8u, 8u}) {
            SCOPED_TRACE(workers);
            RemoveTree(In("out"));
            ExtractReport report = Run(archive, In("out"), workers);
            EXPECT_EQ(report.failed, 0u);
            EXPECT_EQ(report.replaced, 1u);
            EXPECT_EQ(report.written, 201u);
            EXPECT_EQ(ReadAll(In("out/d/" + c.first)), "second");
        }
    }
}
#endif

}  // namespace
