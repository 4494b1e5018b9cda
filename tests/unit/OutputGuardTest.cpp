// SPDX-License-Identifier: GPL-2.0-or-later
// Extraction against a hostile destination: folder links planted on the way,
// the archive itself at a target's name, temporary files of a run that was
// killed, names the file system refuses. Also the platform pieces below the
// guard (links, file identity, folder chains).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "ArchiveTestUtil.h"
#include "LinkTestUtil.h"
#include "extract/ArchiveExtractor.h"
#include "extract/Marks.h"
#include "extract/OutputGuard.h"
#include "extract/SafeName.h"
#include "platform/File.h"
#include "platform/Folder.h"
#include "platform/Path.h"

namespace {


// The names in a folder, sorted.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string FailureText(const ExtractReport& report) {
    std::string out;
    for (const ExtractFailure& f : report.failures)
        out += f.path + (f.folder ? std::string(1, kPathSep) : "") + ": " +
               ExtractErrorText(f.error) + "\n";
    return out;
}

class OutputGuard : public ::testing::Test {
public:
    std::string dir;

    void SetUp() override {
        dir =
            std::string("guard-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        RemoveTree(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { RemoveTree(dir); }
    std::string In(const std::string& rel) const { return PathJoin(dir, Native(rel)); }

    // Extracts the whole archive into `dest`.
    ExtractReport Run(const std::string& archive, const std::string& dest, bool skip = false) {
        ScopedListing listing;
        ExtractReport report;
        EXPECT_TRUE(ParseArchive(archive, listing.get()));
        listing->current = listing->nodes;
        MarkNodes(listing.get(), nullptr, 0);
        EXPECT_TRUE(ExtractMarked(listing.get(), archive.c_str(), dest.c_str(), skip, nullptr,
                                  nullptr, &report));
        return report;
    }
};

// ------------------------------------------------------------ platform

TEST_F(OutputGuard, IdentityFollowsTheFileNotItsName) {
    WriteText(In("a"), "same");
    WriteText(In("c"), "same");
    fs::create_hard_link(In("a"), In("b"));
    FileIdentity a, b, c, read;
    ASSERT_TRUE(FileIdentityOfPath(In("a").c_str(), &a));
    ASSERT_TRUE(FileIdentityOfPath(In("b").c_str(), &b));
    ASSERT_TRUE(FileIdentityOfPath(In("c").c_str(), &c));
    EXPECT_TRUE(FileIdentityEqual(a, b));
    EXPECT_FALSE(FileIdentityEqual(a, c));
    FileReader reader;
    FileReaderInit(&reader);
    EXPECT_FALSE(FileIdentityOfReader(&reader, &read));
    ASSERT_TRUE(FileOpenRead(&reader, In("b").c_str()));
    ASSERT_TRUE(FileIdentityOfReader(&reader, &read));
    FileClose(&reader);
    EXPECT_TRUE(FileIdentityEqual(read, a));
    EXPECT_FALSE(FileIdentityOfPath(In("missing").c_str(), &read));
#if !defined(_WIN32)
    // A link is a file of its own: replacing it leaves its target alone.
    // (Wine shows a Unix link to a file as the file, so there a link to
    // the archive counts as the archive: refused, which is safe.)
    ASSERT_TRUE(MakeFileLink(In("a"), In("link")));
    ASSERT_TRUE(FileIdentityOfPath(In("link").c_str(), &read));
    EXPECT_FALSE(FileIdentityEqual(read, a));
#endif
}

// Temporary names carry a prefix no entry may have, in any letter case, so a
// clean-up can tell them from every file an archive could have written.
TEST(OutputGuardNames, TemporaryNamesAreNeverEntryNames) {
    struct Case {
        const char* name;
        bool temp;
    } cases[] = {
        {".v4tmp-0", true},        {".v4tmp-1f-2-3", true}, {".V4TMP-7", true},
        {".v4Tmp-", true},         {".x.v4tmp-0", false},   {".x.txt.v4tmp-5", false},
        {"v4tmp-3", false},        {"..v4tmp-3", false},    {".v4tmp", false},
        {"x", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsTempName(c.name), c.temp) << c.name;
        for (bool windows : {false, true})
            EXPECT_EQ(IsSafePathComponentWith(c.name, windows), !c.temp) << c.name;
    }
}

// ------------------------------------------------------------ extraction

// One archive and one prepared destination per case: what the run reports
// and what must hold on disk afterwards.
struct DestinationCase {
    const char* label;
    std::function<void(CpkBuilder*)> build;
    std::function<bool(OutputGuard*)> prepare;  // false: it could not be prepared
    const char* dest;                           // where to extract, "out" or else
    std::string failures;
    uint32_t written;
    std::function<void(OutputGuard*)> check;
};

// Each case in a folder of its own below the test's.
void RunDestinationCases(OutputGuard* t, const std::vector<DestinationCase>& cases) {
    const std::string top = t->dir;
    int n = 0;
    for (const DestinationCase& c : cases) {
        SCOPED_TRACE(c.label);
        t->dir = PathJoin(top, std::to_string(n++));
        fs::create_directories(t->dir);
        CpkBuilder builder;
        CpkBuilderInit(&builder, CPK_VERSION3);
        c.build(&builder);
        std::string archive = SaveArchive(t->In("test.cpk"), builder);
        CpkBuilderFree(&builder);
        std::string before = ReadAll(archive);
        if (!c.prepare(t)) {
            ADD_FAILURE() << "the destination could not be prepared";
            continue;
        }
        ExtractReport report = t->Run(archive, t->In(c.dest));
        EXPECT_EQ(FailureText(report), Native(c.failures));
        EXPECT_EQ(report.written, c.written);
        EXPECT_EQ(ReadAll(archive), before) << "the archive must stay intact";
        c.check(t);
    }
    t->dir = top;
}

// Whether this system lets the test make folder links (checked up front, so a
// test that needs them skips before it does anything).
bool FolderLinksCanBeMade(OutputGuard* t) {
    fs::create_directories(t->In("probe/target"));
    bool made = MakeFolderLink(t->In("probe/target"), t->In("probe/link"));
    RemoveTree(t->In("probe"));
    return made;
}

TEST_F(OutputGuard, HostileDestinationsWithLinks) {
    if (!FolderLinksCanBeMade(this))
        GTEST_SKIP() << "this system does not let the test make links";
    const std::string victim = "victim, must stay";
    std::vector<DestinationCase> cases = {
        {"a folder link in the destination",
         [](CpkBuilder* b) {
             uint32_t d = CpkAddFolder(b, "dir");
             CpkAddFile(b, "x.txt", d, "payload");
             CpkAddFile(b, "top.txt", 0, "top");
         },
         [&](OutputGuard* t) {
             fs::create_directories(t->In("elsewhere"));
             WriteText(t->In("elsewhere/x.txt"), victim);
             fs::create_directories(t->In("out"));
             return MakeFolderLink(t->In("elsewhere"), t->In("out/dir"));
         },
         "out",
         "dir/: a folder on its path is a link\ndir/x.txt: its folder could not be created\n", 1,
         [&](OutputGuard* t) {
             EXPECT_EQ(ReadAll(t->In("elsewhere/x.txt")), victim);
             EXPECT_EQ(Names(t->In("elsewhere")), std::vector<std::string>{"x.txt"});
             EXPECT_EQ(ReadAll(t->In("out/top.txt")), "top");
         }},
        {"a folder link deeper down, nothing created through it",
         [](CpkBuilder* b) {
             uint32_t a = CpkAddFolder(b, "a");
             uint32_t l = CpkAddFolder(b, "l", a);
             uint32_t n = CpkAddFolder(b, "new", l);
             CpkAddFile(b, "x.txt", n, "payload");
         },
         [&](OutputGuard* t) {
             fs::create_directories(t->In("elsewhere"));
             fs::create_directories(t->In("out/a"));
             return MakeFolderLink(t->In("elsewhere"), t->In("out/a/l"));
         },
         "out",
         "a/l/: a folder on its path is a link\na/l/new/x.txt: its folder could not be created\n",
         0, [&](OutputGuard* t) { EXPECT_TRUE(fs::is_empty(t->In("elsewhere"))); }},
        {"the destination itself may be a link",
         [](CpkBuilder* b) {
             uint32_t d = CpkAddFolder(b, "dir");
             CpkAddFile(b, "x.txt", d, "payload");
         },
         [&](OutputGuard* t) {
             fs::create_directories(t->In("real"));
             return MakeFolderLink(t->In("real"), t->In("chosen"));
         },
         "chosen", "", 1,
         [&](OutputGuard* t) { EXPECT_EQ(ReadAll(t->In("real/dir/x.txt")), "payload"); }},
        {"a link at the file's own name is replaced, not written through",
         [](CpkBuilder* b) { CpkAddFile(b, "x.txt", 0, "payload"); },
         [&](OutputGuard* t) {
             WriteText(t->In("victim.txt"), victim);
             fs::create_directories(t->In("out"));
             return MakeFileLink(t->In("victim.txt"), t->In("out/x.txt"));
         },
         "out", "", 1,
         [&](OutputGuard* t) {
             EXPECT_EQ(ReadAll(t->In("victim.txt")), victim);
             EXPECT_FALSE(fs::is_symlink(t->In("out/x.txt")));
             EXPECT_EQ(ReadAll(t->In("out/x.txt")), "payload");
         }},
    };
    RunDestinationCases(this, cases);
}

TEST_F(OutputGuard, HostileDestinations) {
    const std::string longName(300, 'n');
    std::vector<DestinationCase> cases = {
        {"an entry with the archive's own name, beside it",
         [](CpkBuilder* b) {
             CpkAddFile(b, "test.cpk", 0, "payload");
             CpkAddFile(b, "other.txt", 0, "other");
         },
         [](OutputGuard*) { return true; }, ".",
         "test.cpk: it would replace the archive being read\n", 1,
         [&](OutputGuard* t) { EXPECT_EQ(ReadAll(t->In("other.txt")), "other"); }},
        {"a hard link to the archive at the entry's name",
         [](CpkBuilder* b) { CpkAddFile(b, "alias.cpk", 0, "payload"); },
         [&](OutputGuard* t) {
             fs::create_directories(t->In("out"));
             fs::create_hard_link(t->In("test.cpk"), t->In("out/alias.cpk"));
             return true;
         },
         "out", "alias.cpk: it would replace the archive being read\n", 0, [](OutputGuard*) {}},
        {"a name the file system refuses as too long",
         [&](CpkBuilder* b) {
             CpkAddFile(b, longName, 0, "payload");
             CpkAddFile(b, "ok.txt", 0, "ok");
         },
         [](OutputGuard*) { return true; }, "out",
#if defined(_WIN32)
         longName + ": destination path too long\n",
#else
         longName + ": name too long for the file system\n",
#endif
         1,
         [&](OutputGuard* t) {
             // Nothing half-done stays behind.
             EXPECT_EQ(Names(t->In("out")), std::vector<std::string>{"ok.txt"});
         }},
        {"a folder name the file system refuses as too long",
         [&](CpkBuilder* b) { CpkAddFile(b, "x.txt", CpkAddFolder(b, longName), "payload"); },
         [](OutputGuard*) { return true; }, "out",
#if defined(_WIN32)
         longName + "/: destination path too long\n" +
#else
         longName + "/: name too long for the file system\n" +
#endif
             longName + "/x.txt: its folder could not be created\n",
         0, [](OutputGuard*) {}},
    };
    RunDestinationCases(this, cases);
}

// The temporary files of a run that was killed go when a later run writes the
// same targets; everything else that looks like them stays.
TEST_F(OutputGuard, LeftoversOfADeadRunAreRemoved) {
    CpkBuilder builder;
    CpkBuilderInit(&builder, CPK_VERSION3);
    uint32_t sub = CpkAddFolder(&builder, "sub");
    CpkAddFile(&builder, "y.txt", sub, "why");
    CpkAddFile(&builder, "x.txt", 0, "ex");
    std::string archive = SaveArchive(In("test.cpk"), builder);
    CpkBuilderFree(&builder);

    fs::create_directories(In("out/sub"));
    fs::create_directories(In("out/other"));
    // Ours: exactly the form the sink gives its temporary files.
    const char* leftovers[] = {"out/.v4tmp-7-0-1", "out/.v4tmp-1f-0-3", "out/sub/.v4tmp-0-a-ffffffff"};
    // Not provably ours: names an archive may hold, a user's own file with
    // the prefix, names of nearly the form, and a folder this run does not
    // write to.
    const char* kept[] = {"out/.x.txt.v4tmp-7", "out/v4tmp-3", "out/x.v4tmp-3",
                          "out/.v4tmp-x", "out/.v4tmp-7", "out/.V4TMP-2f-0-3",
                          "out/.v4tmp-1-2-3-4", "out/.v4tmp-1-2-", "out/.v4tmp-123456789-0-0",
                          "out/other/.v4tmp-1-0-0"};
    for (const char* p : leftovers) WriteText(In(p), "half a file");
    for (const char* p : kept) WriteText(In(p), "not ours");
    fs::create_directories(In("out/.v4tmp-9-0-0"));  // a folder is never removed
    // The temporary file of a run that is still writing.
    FileWriter live;
    FileWriterInit(&live);
    ASSERT_TRUE(FileCreateNew(&live, In("out/.v4tmp-8-0-0").c_str()));

    ExtractReport report = Run(archive, In("out"));
    EXPECT_EQ(report.written, 2u) << FailureText(report);
    EXPECT_EQ(ReadAll(In("out/x.txt")), "ex");
    for (const char* p : leftovers) EXPECT_FALSE(fs::exists(In(p))) << p;
    for (const char* p : kept) EXPECT_EQ(ReadAll(In(p)), "not ours") << p;
    EXPECT_TRUE(fs::is_directory(In("out/.v4tmp-9-0-0")));
    EXPECT_TRUE(fs::exists(In("out/.v4tmp-8-0-0")));

    // Once its writer has gone, a skipping run removes it too.
    FileWriterClose(&live);
    report = Run(archive, In("out"), true);
    EXPECT_EQ(report.skipped, 2u);
    EXPECT_FALSE(fs::exists(In("out/.v4tmp-8-0-0")));
}

// Entries whose names look like temporary files are ordinary files: written,
// kept by later runs, never confused with the work of another entry; an
// entry with the temporary prefix itself is refused.
TEST_F(OutputGuard, EntriesNamedLikeTemporaryFilesAreOrdinaryFiles) {
    const std::string big(3 << 20, 'x');
    CpkBuilder builder;
    CpkBuilderInit(&builder, CPK_VERSION3);
    CpkAddFile(&builder, "x", 0, big);
    CpkAddFile(&builder, ".x.v4tmp-0", 0, "twenty-one bytes here");
    CpkAddFile(&builder, ".x.v4tmp-5", 0, "five");
    CpkAddFile(&builder, ".v4tmp-1", 0, "refused");
    std::string archive = SaveArchive(In("test.cpk"), builder);
    CpkBuilderFree(&builder);
    for (uint32_t workers : {1u, 2u, 4u}) {
        SCOPED_TRACE(workers);
        RemoveTree(In("out"));
        ScopedListing listing;
        ASSERT_TRUE(ParseArchive(archive, listing.get()));
        listing->current = listing->nodes;
        MarkNodes(listing.get(), nullptr, 0);
        ExtractOptions options;
        ExtractOptionsInit(&options);
        options.workers = workers;
        ExtractReport report;
        ASSERT_TRUE(ExtractMarkedWith(listing.get(), archive.c_str(), In("out").c_str(), &options,
                                      &report));
        EXPECT_EQ(report.written, 3u);
        EXPECT_EQ(FailureText(report), ".v4tmp-1: unsafe name\n");
        EXPECT_EQ(ReadAll(In("out/x")), big);
        EXPECT_EQ(ReadAll(In("out/.x.v4tmp-0")), "twenty-one bytes here");
        EXPECT_EQ(ReadAll(In("out/.x.v4tmp-5")), "five");

        // Only x again: the others stay.
        ScopedListing again;
        ASSERT_TRUE(ParseArchive(archive, again.get()));
        ArchiveNode* x = FindNode(again.get(), "x");
        ASSERT_NE(x, nullptr);
        again->current = again->nodes;
        MarkNodes(again.get(), &x, 1);
        ASSERT_TRUE(ExtractMarkedWith(again.get(), archive.c_str(), In("out").c_str(), &options,
                                      &report));
        EXPECT_EQ(report.written, 1u);
        EXPECT_EQ(Names(In("out")), (std::vector<std::string>{".x.v4tmp-0", ".x.v4tmp-5", "x"}));
        EXPECT_EQ(ReadAll(In("out/x")), big);
    }
}

#if !defined(_WIN32)
// A real process that dies while it holds a temporary file: its file stays
// while it lives and goes with the next run after it was killed.
TEST_F(OutputGuard, AKilledWriterLeavesNothingForTheNextRun) {
    CpkBuilder builder;
    CpkBuilderInit(&builder, CPK_VERSION3);
    CpkAddFile(&builder, "x.txt", 0, "ex");
    std::string archive = SaveArchive(In("test.cpk"), builder);
    CpkBuilderFree(&builder);
    fs::create_directories(In("out"));
    std::string temp = In("out/.v4tmp-3-0-0");

    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FileWriter out;
        FileWriterInit(&out);
        char ok = FileCreateNew(&out, temp.c_str()) && FileWriteAll(&out, "half", 4) ? 1 : 0;
        if (write(ready[1], &ok, 1) != 1) _exit(1);
        for (;;) pause();
    }
    close(ready[1]);
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    close(ready[0]);
    ASSERT_EQ(ok, 1);

    Run(archive, In("out"));
    EXPECT_TRUE(fs::exists(temp)) << "the writer is alive";
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ExtractReport report = Run(archive, In("out"));
    EXPECT_EQ(report.written, 1u);
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_EQ(ReadAll(In("out/x.txt")), "ex");
}
#endif

// Another extraction into the same destination sweeps its folders for the
// temporary files of killed runs while this one writes: a file this run is
// still writing, or has finished but not yet renamed, is never taken for a
// leftover. Half the files replace existing ones (the temporary-file way),
// half are new; the sweeps run all along, as fast as they can.
TEST_F(OutputGuard, SweepsOfAnotherRunLoseNothing) {
    const int kFolders = 3, kPerFolder = 300;
    CpkBuilder builder;
    CpkBuilderInit(&builder, CPK_VERSION3);
    std::vector<std::string> paths;
    for (int f = 0; f < kFolders; ++f) {
        uint32_t folder = CpkAddFolder(&builder, "d" + std::to_string(f));
        for (int i = 0; i < kPerFolder; ++i) {
            std::string name = "f" + std::to_string(i) + ".txt";
            CpkAddFile(&builder, name, folder, "data " + name);
            paths.push_back("out/d" + std::to_string(f) + "/" + name);
        }
    }
    std::string archive = SaveArchive(In("test.cpk"), builder);
    CpkBuilderFree(&builder);
    for (size_t i = 0; i < paths.size(); i += 2) {
        fs::create_directories(fs::path(In(paths[i])).parent_path());
        WriteText(In(paths[i]), "old");
    }
    WriteText(In("out/d0/.v4tmp-x"), "the user's own");

    std::atomic<bool> done{false};
    ExtractReport report;
    std::thread writer([&] {
        report = Run(archive, In("out"));
        done = true;
    });
    uint32_t swept = 0;
    while (!done)
        for (int f = 0; f < kFolders; ++f) {
            FolderHandle folder;
            if (!FolderOpen(&folder, In("out/d" + std::to_string(f)).c_str())) continue;
            swept += RemoveLeftoverTemps(&folder);
            FolderClose(&folder);
        }
    writer.join();
    EXPECT_EQ(report.failed, 0u) << FailureText(report);
    EXPECT_EQ(report.written, paths.size());
    EXPECT_EQ(swept, 0u);
    for (const std::string& p : paths)
        EXPECT_EQ(ReadAll(In(p)), "data " + fs::path(p).filename().string()) << p;
    EXPECT_EQ(ReadAll(In("out/d0/.v4tmp-x")), "the user's own");
}

#if !defined(_WIN32)
// Many workers under a low limit of open handles: the workers' open folders
// are sized from the limit, and a worker that meets it anyway gives folders
// back and goes on. Run in a child process, whose limit is its own.
TEST_F(OutputGuard, ManyWorkersUnderALowHandleLimitWriteEverything) {
    const int kFolders = 600, kPerFolder = 4;
    CpkBuilder builder;
    CpkBuilderInit(&builder, CPK_VERSION3);
    for (int f = 0; f < kFolders; ++f) {
        uint32_t folder = CpkAddFolder(&builder, "e", CpkAddFolder(&builder, "d" + std::to_string(f)));
        for (int i = 0; i < kPerFolder; ++i)
            CpkAddFile(&builder, "f" + std::to_string(i), folder,
                       "x" + std::to_string(f * kPerFolder + i));
    }
    std::string archive = SaveArchive(In("test.cpk"), builder);
    CpkBuilderFree(&builder);
    ScopedListing listing;
    ASSERT_TRUE(ParseArchive(archive, listing.get()));
    listing->current = listing->nodes;
    MarkNodes(listing.get(), nullptr, 0);
    std::string out = In("out");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct rlimit limit = {512, 512};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(3);
        ExtractOptions options;
        ExtractOptionsInit(&options);
        options.workers = 64;
        ExtractReport report;
        if (!ExtractMarkedWith(listing.get(), archive.c_str(), out.c_str(), &options, &report))
            _exit(2);
        _exit(report.failed == 0 && report.written == (uint32_t)(kFolders * kPerFolder) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(out)) files += entry.is_regular_file();
    EXPECT_EQ(files, kFolders * kPerFolder);
}
#endif

TEST_F(OutputGuard, UnreachableFilesAreReportedOnce) {
    // A folder that names itself as its parent, with a file below it.
    std::string archive = SaveSelfParentedArchive(In("loop.cpk"));
    ScopedListing listing;
    ASSERT_TRUE(ParseArchive(archive, listing.get()));
    ExtractReport report;
    ExtractReportInit(&report);
    EXPECT_EQ(ReportUnreachableFiles(listing.get(), &report), 1u);
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].error, EXTRACT_UNREACHABLE);
    EXPECT_EQ(PathFileName(report.failures[0].path), "f.txt");
    EXPECT_EQ(report.failed, 1u);
    EXPECT_EQ(report.marked, 1u);

    // Marked all the same, the file fails alone: its parents go round in a
    // circle and never reach the top.
    ArchiveNode* lost = nullptr;
    for (uint32_t i = 1; i < listing->nodeCount; ++i)
        if (!(listing->nodes[i].flags & NODE_FOLDER) &&
            std::string(listing->nodes[i].name) == "f.txt")
            lost = &listing->nodes[i];
    ASSERT_NE(lost, nullptr);
    lost->flags |= NODE_MARK_FILE;
    ASSERT_TRUE(ExtractMarked(listing.get(), archive.c_str(), In("out").c_str(), false, nullptr,
                              nullptr, &report));
    EXPECT_EQ(report.failed, 1u);
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].error, EXTRACT_FOLDER_FAILED);
    EXPECT_EQ(PathFileName(report.failures[0].path), "f.txt");

    // A sound archive has none.
    CpkBuilder b;
    CpkBuilderInit(&b, CPK_VERSION4);
    CpkAddFile(&b, "f.txt", CpkAddFolder(&b, "a"), "abc");
    archive = SaveArchive(In("sound.cpk"), b);
    CpkBuilderFree(&b);
    ScopedListing sound;
    ASSERT_TRUE(ParseArchive(archive, sound.get()));
    EXPECT_EQ(ReportUnreachableFiles(sound.get(), nullptr), 0u);
}

}  // namespace
