// SPDX-License-Identifier: GPL-2.0-or-later
// varkel4-cli extract, info and test: selections by path, destinations,
// summaries and exit codes.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <signal.h>
#include <unistd.h>
#endif

#include "ArchiveTestUtil.h"
#include "cli/Commands.h"
#include "platform/Path.h"
#include "platform/SystemError.h"

namespace fs = std::filesystem;

namespace {

std::string Native(std::string path) {
    for (char& c : path)
        if (c == '/') c = kPathSep;
    return path;
}



class ExtractCli : public ::testing::Test {
protected:
    fs::path dir;
    std::string archive, broken;
    void SetUp() override {
        dir = fs::path("cli-") += ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir);
        CpkTestBuilder b;
        CpkBuilderInit(&b, CPK_VERSION3);
        uint32_t a = CpkAddFolder(&b, "a");
        uint32_t sub = CpkAddFolder(&b, "b", a);
        CpkAddFile(&b, "one.txt", sub, std::string(5000, '1'), CPK_COMPRESS);
        CpkAddFile(&b, "two.txt", a, std::string(3000, '2'), CPK_COMPRESS);
        CpkAddFile(&b, "three.bik", 0, "movie", CPK_STORE);
        archive = SaveArchive((dir / "game.cpk").string(), b);
        CpkOverrides(&b, 4)->corruptData = true;
        broken = SaveArchive((dir / "broken.cpk").string(), b);
        CpkBuilderFree(&b);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
};

TEST_F(ExtractCli, WholeArchiveToItsDefaultDestination) {
    Outcome o = RunCli(CmdExtract, {"--no-cache", archive});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "3 written, 0 skipped, 0 failed\n");
    EXPECT_EQ(FileTree(dir / "game"),
              (std::vector<std::string>{"a/", "a/b/", "a/b/one.txt", "a/two.txt", "three.bik"}));
    EXPECT_EQ(ReadAll(dir / "game" / "a" / "b" / "one.txt"), std::string(5000, '1'));

    o = RunCli(CmdExtract, {"--skip-existing", archive});
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.out, "0 written, 3 skipped, 0 failed\n");
}

TEST_F(ExtractCli, PathsSelectLikeRows) {
    std::string out = (dir / "deep" / "er").string();
    Outcome o = RunCli(CmdExtract, {"-o", out, archive, "a\\b", "three.bik"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(FileTree(out), (std::vector<std::string>{"a/", "a/b/", "a/b/one.txt", "three.bik"}));
    o = RunCli(CmdExtract, {archive, "-o", (dir / "o2").string(), "/a/two.txt"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(FileTree(dir / "o2"), (std::vector<std::string>{"a/", "a/two.txt"}));
}

TEST_F(ExtractCli, FailuresAndBadCommandLines) {
    Outcome o = RunCli(CmdExtract, {"-o", (dir / "out").string(), broken});
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.out, "2 written, 0 skipped, 1 failed\n");
    EXPECT_NE(o.err.find(Native("a/two.txt: corrupt compressed data")), std::string::npos) << o.err;

    const std::vector<std::vector<std::string>> refused = {
        {},
        {"--bogus", archive},
        {archive, "-o"},
        {archive, "a/missing.txt"},
        {archive, "A/two.txt"},  // names are compared as stored
        {(dir / "nothere.cpk").string()},
        {(dir / "game.cpk").string() + "x"},
        {"-o", archive, archive}, // a file as destination
    };
    for (const auto& args : refused) {
        o = RunCli(CmdExtract, args);
        EXPECT_EQ(o.code, 2) << (args.empty() ? "" : args.back());
        EXPECT_TRUE(o.out.empty());
    }
    EXPECT_FALSE(fs::exists(dir / "game"));
}

TEST_F(ExtractCli, InfoAndTest) {
    Outcome o = RunCli(CmdInfo, {archive});
    EXPECT_EQ(o.code, 0);
    const std::string report =
        "CPK file version:\t3\t\nDirectorys:\t2\t\nFiles:\t3\t\nMulti medias:\t1\t\n"
        "Protected files:\t0\t\nCompressibility:\t";
    EXPECT_EQ(o.out.substr(0, report.size()), report);
    const std::string names = "\nNames:\tutf-8 (automatic; the names are ASCII)\n";
    ASSERT_GT(o.out.size(), names.size());
    EXPECT_EQ(o.out.substr(o.out.size() - names.size()), names);
    EXPECT_EQ(RunCli(CmdInfo, {}).code, 2);

    o = RunCli(CmdTest, {archive});
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.out, "3 ok, 0 failed\n");
    o = RunCli(CmdTest, {"--no-cache", broken});
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.out, "2 ok, 1 failed\n");
    EXPECT_EQ(RunCli(CmdTest, {archive, archive}).code, 2);
    EXPECT_EQ(FileTree(dir).size(), 2u);  // info and test write nothing
}

// The archive must never be the target: a single-entry ".smp" file extracts
// beside itself by default with its own name, and "-o" may point at the
// archive's folder.
TEST_F(ExtractCli, NeverWritesOverTheArchiveItReads) {
    CpkBuilder b;
    CpkBuilderInit(&b, CPK_SINGLE_SMP);
    CpkAddFile(&b, "voice.smp", 0, std::string(300, 'v'));
    std::string smp = SaveArchive((dir / "voice.smp").string(), b);
    CpkBuilderFree(&b);
    CpkBuilderInit(&b, CPK_VERSION3);
    CpkAddFile(&b, "self.cpk", 0, "payload");
    CpkAddFile(&b, "other.txt", 0, "other");
    std::string self = SaveArchive((dir / "self.cpk").string(), b);
    CpkBuilderFree(&b);
    const std::string smpBytes = ReadAll(smp), selfBytes = ReadAll(self);

    struct Case {
        std::vector<std::string> args;
        std::string summary, error;
    } cases[] = {
        {{smp}, "0 written, 0 skipped, 1 failed\n", "voice.smp: it would replace the archive"},
        {{"-o", dir.string(), self},
         "1 written, 0 skipped, 1 failed\n",
         "self.cpk: it would replace the archive being read\n"},
        {{"--skip-existing", "-o", dir.string(), self},
         "0 written, 1 skipped, 1 failed\n",
         "self.cpk: it would replace the archive"},
    };
    for (const Case& c : cases) {
        Outcome o = RunCli(CmdExtract, c.args);
        EXPECT_EQ(o.code, 1) << c.args.back();
        EXPECT_EQ(o.out, c.summary);
        EXPECT_NE(o.err.find(c.error), std::string::npos) << o.err;
        EXPECT_EQ(ReadAll(smp), smpBytes);
        EXPECT_EQ(ReadAll(self), selfBytes);
    }
    EXPECT_EQ(ReadAll(dir / "other.txt"), "other");
}

// Entry names reach the terminal only with their control bytes replaced, in
// the error lines of extract and test as in list.
TEST_F(ExtractCli, ErrorLinesShowNamesWithoutControlBytes) {
    CpkTestBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    uint32_t folder = CpkAddFolder(&b, "d\x1b[2J");
    CpkAddFile(&b, "evil\x1b]0;owned\x07\r.txt", folder, std::string(4000, 'e'), CPK_COMPRESS);
    CpkOverrides(&b, 2)->corruptData = true;
    std::string path = SaveArchive((dir / "evil.cpk").string(), b);
    CpkBuilderFree(&b);
    const std::string shown = Native("d?[2J/evil?]0;owned??.txt: corrupt compressed data");
    struct Case {
        Outcome outcome;
        std::string line;
    } cases[] = {
#if defined(_WIN32)
        // Control bytes are not allowed in Windows names at all.
        {RunCli(CmdExtract, {"-o", (dir / "out").string(), path}), "d?[2J (folder): unsafe name"},
#else
        {RunCli(CmdExtract, {"-o", (dir / "out").string(), path}), shown},
#endif
        {RunCli(CmdTest, {path}), shown},
    };
    for (const Case& c : cases) {
        const Outcome& o = c.outcome;
        EXPECT_EQ(o.code, 1);
        EXPECT_NE(o.err.find(c.line), std::string::npos) << o.err;
        for (char c : o.err + o.out) EXPECT_TRUE((unsigned char)c >= 0x20 || c == '\n') << (int)c;
    }
}

// Files below a folder that names itself as its parent belong to no folder
// the tree shows: extracting the whole archive names them as failures, as
// test and info count them.
TEST_F(ExtractCli, UnreachableFilesAreReported) {
    std::string path = SaveSelfParentedArchive((dir / "loop.cpk").string());

    for (const char* whole : {"", "/"}) {
        std::vector<std::string> args = {"-o", (dir / "out").string(), path};
        if (*whole) args.push_back(whole);
        Outcome o = RunCli(CmdExtract, args);
        EXPECT_EQ(o.code, 1);
        EXPECT_EQ(o.out, "1 written, 0 skipped, 1 failed\n");
        EXPECT_NE(o.err.find("f.txt: its folder cannot be reached from the top of the archive"),
                  std::string::npos)
            << o.err;
    }
    // A selection does not reach them, so it has nothing to report.
    Outcome o = RunCli(CmdExtract, {"-o", (dir / "sel").string(), path, "top.txt"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "1 written, 0 skipped, 0 failed\n");
    EXPECT_EQ(RunCli(CmdTest, {path}).out, "2 ok, 0 failed\n");
    EXPECT_NE(RunCli(CmdInfo, {path}).out.find("Files:\t2\t"), std::string::npos);
}

TEST_F(ExtractCli, WorkersOptionAndSystemReasons) {
    // Any number of workers gives the same summary; a bad count is refused.
    for (const char* j : {"-j1", "-j8"}) {
        fs::remove_all(dir / "out");
        Outcome o = RunCli(CmdExtract, {j, "-o", (dir / "out").string(), broken});
        EXPECT_EQ(o.code, 1) << j;
        EXPECT_EQ(o.out, "2 written, 0 skipped, 1 failed\n") << j;
        o = RunCli(CmdTest, {"-j", j + 2, broken});
        EXPECT_EQ(o.out, "2 ok, 1 failed\n") << j;
    }
    for (const char* bad : {"0", "x", "", "65", "2x"}) {
        EXPECT_EQ(RunCli(CmdExtract, {"-j", bad, archive}).code, 2) << bad;
        EXPECT_EQ(RunCli(CmdTest, {archive, std::string("-j") + bad}).code, 2) << bad;
    }
    EXPECT_EQ(RunCli(CmdTest, {archive, "-j"}).code, 2);

    // A file where a folder must go: the system's reason follows ours.
    fs::create_directories(dir / "blocked");
    std::ofstream(dir / "blocked" / "a") << "a file";
    Outcome o = RunCli(CmdExtract, {"-o", (dir / "blocked").string(), archive});
    EXPECT_EQ(o.code, 1);
    EXPECT_NE(o.err.find(": cannot create ("), std::string::npos) << o.err;
}

// Ctrl+C in the middle of a large extraction: the command stops handing out
// files, the files being written finish or lose their temporary file, the
// summary is printed and the exit code is 130. Nothing half-written remains.
// POSIX only: there a signal is sent to a process.
#if !defined(_WIN32)
volatile sig_atomic_t g_lateInterrupt = 0;
void NoteLateInterrupt(int) { g_lateInterrupt = 1; }

TEST_F(ExtractCli, InterruptLeavesNoTemporaryFiles) {
    CpkBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    // Incompressible bytes, cheaply: a 64-bit generator's words.
    std::mt19937_64 random(7);
    std::string block(4 << 20, '\0');
    for (size_t i = 0; i < block.size(); i += 8) {
        uint64_t word = random();
        memcpy(&block[i], &word, 8);
    }
    const int kFiles = 12;
    for (int i = 0; i < kFiles; ++i) {
        block[0] = (char)i;
        CpkAddFile(&b, "clip" + std::to_string(i) + ".bik", 0, block, CPK_STORE);
    }
    std::string big = SaveArchive((dir / "big.cpk").string(), b);
    CpkBuilderFree(&b);

    fs::path out = dir / "out";
    auto temporaries = [&] {
        int n = 0;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(out, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().filename().string().find(".v4tmp-") != std::string::npos) ++n;
        return n;
    };
    // The command puts back the handler it found when it ends: a signal that
    // comes later reaches this one, never the default action that would end
    // the whole test program.
    g_lateInterrupt = 0;
    struct sigaction note = {}, saved = {};
    note.sa_handler = NoteLateInterrupt;
    sigemptyset(&note.sa_mask);
    ASSERT_EQ(sigaction(SIGINT, &note, &saved), 0);
    std::atomic<bool> finished{false};
    Outcome o;
    std::thread command([&] {
        o = RunCli(CmdExtract, {"-j", "2", "-o", out.string(), big});
        finished = true;
    });
    // The signal goes once a temporary file or the first file shows that
    // writing has begun (and the command's handler is in place); new files
    // have no name at all until they are complete where the system allows.
    auto started = [&] {
        std::error_code ec;
        fs::directory_iterator it(out, ec);
        return !ec && it != fs::directory_iterator();
    };
    bool sent = false;
    while (!finished && !sent) {
        if (started()) {
            kill(getpid(), SIGINT);
            sent = true;
        }
    }
    command.join();
    sigaction(SIGINT, &saved, nullptr);
    ASSERT_TRUE(sent) << "the extraction ended before it could be interrupted";
    EXPECT_EQ(g_lateInterrupt, 0) << "the signal came after the command had ended";
    EXPECT_EQ(o.code, 130) << o.err;
    EXPECT_NE(o.err.find("interrupted"), std::string::npos) << o.err;
    EXPECT_NE(o.out.find(" written, 0 skipped, 0 failed"), std::string::npos) << o.out;
    EXPECT_EQ(temporaries(), 0);
    // Whatever was written is whole.
    int whole = 0;
    for (const std::string& name : FileTree(out)) {
        std::string data = ReadAll(out / name);
        EXPECT_EQ(data.size(), block.size()) << name;
        ++whole;
    }
    EXPECT_LT(whole, kFiles);
}
#endif

}  // namespace

namespace {

// One path twice: the summary counts the files on disk and names the entry a
// later one replaced; that is no failure.
TEST_F(ExtractCli, OnePathTwiceIsNamedAndCountedOnce) {
    CpkTestBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    CpkAddFile(&b, "dup.txt", 0, "first");
    CpkAddFile(&b, "other.txt", 0, "other");
    CpkAddFile(&b, "dup.txt", 0, "second");
    std::string twice = SaveArchive((dir / "twice.cpk").string(), b);
    CpkBuilderFree(&b);
    Outcome o = RunCli(CmdExtract, {"--no-cache", "-o", (dir / "out").string(), twice});
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.out, "2 written, 0 skipped, 0 failed\n");
    EXPECT_NE(o.err.find("dup.txt: replaced by a later entry of the same path"), std::string::npos)
        << o.err;
    EXPECT_EQ(ReadAll(dir / "out" / "dup.txt"), "second");
}

}  // namespace
