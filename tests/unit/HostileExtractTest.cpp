// SPDX-License-Identifier: GPL-2.0-or-later
// Archives built to cost more than they hold or to reach what they should
// not: records that share their data, a ".smp" file that names a neighbour,
// an archive path that is a FIFO, an archive of folders only, names that one
// file system takes for one, and a decompressor that cannot be started.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "ArchiveTestUtil.h"
#include "LinkTestUtil.h"
#include "cli/Commands.h"
#include "extract/ArchiveExtractor.h"
#include "extract/Destination.h"
#include "extract/Marks.h"
#include "platform/CodePage.h"
#include "platform/File.h"
#include "platform/Path.h"

namespace {

ExtractReport ExtractAll(const std::string& archive, const std::string& dest, uint32_t workers,
                         bool allowShared, int* result = nullptr) {
    ScopedListing listing;
    EXPECT_TRUE(ParseArchive(archive, listing.get()));
    listing->current = listing->nodes;
    MarkNodes(listing.get(), nullptr, 0);
    ExtractOptions options;
    ExtractOptionsInit(&options);
    options.workers = workers;
    options.allowSharedData = allowShared;
    ExtractReport report;
    int ok = ExtractMarkedWith(listing.get(), archive.c_str(), dest.c_str(), &options, &report);
    if (result)
        *result = ok;
    else
        EXPECT_TRUE(ok);
    return report;
}

// The sweep on its own: ranges in offset order and, for each, the position
// of the earlier range it is refused for (-1: none).
TEST(HostileExtract, TheSweepNamesTheEarlierRecordThatHoldsTheBytes) {
    struct Range {
        uint32_t offset, size;
        int64_t holder;
    };
    struct Case {
        const char* label;
        std::vector<Range> ranges;
    } cases[] = {
        {"one block many times", {{100, 50, -1}, {100, 50, 0}, {100, 50, 0}}},
        {"a part of a block", {{100, 50, -1}, {120, 5, 0}, {149, 1, 0}}},
        {"side by side", {{100, 50, -1}, {150, 50, -1}, {200, 1, -1}}},
        {"a chain", {{0, 10, -1}, {5, 20, 0}, {15, 20, 1}, {40, 1, -1}}},
        {"a long block under short ones", {{0, 100, -1}, {10, 5, 0}, {50, 5, 0}, {99, 5, 0}}},
        {"empty records overlap nothing", {{100, 50, -1}, {100, 0, -1}, {120, 0, -1}, {150, 1, -1}}},
        {"beyond 4 GiB", {{0xFFFFFF00u, 0xFFu, -1}, {0xFFFFFF80u, 0x80u, 0}}},
    };
    for (const Case& c : cases) {
        std::vector<ArchiveNode> nodes(c.ranges.size());
        std::vector<const ArchiveNode*> order;
        for (size_t i = 0; i < c.ranges.size(); ++i) {
            nodes[i] = ArchiveNode{};
            nodes[i].dataOffset = c.ranges[i].offset;
            nodes[i].packedSize = c.ranges[i].size;
            order.push_back(&nodes[i]);
        }
        std::vector<int64_t> shared = FindSharedData(order);
        for (size_t i = 0; i < c.ranges.size(); ++i)
            EXPECT_EQ(shared[i], c.ranges[i].holder) << c.label << ", range " << i;
    }
}

// Archives whose records point into one another's data. Record 0 (d0/f.bin)
// holds the data; the others are moved onto it by offset and size. By
// default only the first record of the bytes is written, the others fail as
// sharing its data, for any number of workers; allowed, every one is written
// as a copy of its bytes and the block is read once.
TEST(HostileExtract, RecordsThatShareDataAreRefusedAfterTheFirst) {
    struct Moved {
        int32_t delta;  // from record 0's offset
        uint32_t size;  // 0: to the end of record 0's data (and so its name)
    };
    struct Case {
        const char* label;
        bool compressed;
        std::vector<Moved> others;
        uint32_t refused;
    } cases[] = {
        // The bomb, scaled down: records in folders of their own on
        // one LZO block of zeros.
        {"one compressed block", true, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}, 7},
        {"inside a stored block", false, {{10, 100}, {4000, 96}}, 2},
        // Written in place of record 0, with record 0's name block.
        {"overlapping the start", false, {{-64, 0}}, 1},
    };
    const std::string zeros(1 << 20, '\0');
    std::string text;
    for (int i = 0; text.size() < 4096; ++i) text += "line " + std::to_string(i) + "\n";
    text.resize(4096);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string& data = c.compressed ? zeros : text;
        CpkTestBuilder b;
        CpkBuilderInit(&b, CPK_VERSION3);
        std::vector<uint32_t> files;
        for (size_t i = 0; i <= c.others.size(); ++i) {
            uint32_t folder = CpkAddFolder(&b, "d" + std::to_string(i), 0);
            files.push_back(CpkAddFile(&b, "f.bin", folder, i == 0 ? data : "x",
                                       c.compressed ? CPK_COMPRESS : CPK_STORE));
        }
        // One file that shares nothing, after them all.
        CpkAddFile(&b, "alone.txt", 0, "alone");
        std::string archive = "overlap" + std::to_string(n++) + ".cpk";
        SaveArchive(archive, b);
        ScopedListing first;
        ASSERT_TRUE(ParseArchive(archive, first.get()));
        const ArchiveNode* block = FindNode(first.get(), "d0/f.bin");
        ASSERT_NE(block, nullptr);
        for (size_t i = 0; i < c.others.size(); ++i) {
            CpkEntryOverrides* o = CpkOverrides(&b, files[i + 1]);
            o->dataOffset = (uint32_t)((int64_t)block->dataOffset + c.others[i].delta);
            uint32_t size = c.others[i].size ? c.others[i].size
                                             : (uint32_t)(block->packedSize - c.others[i].delta);
            o->packedSize = size;
            o->unpackedSize = c.compressed && !c.others[i].size ? block->size : size;
        }
        CpkImage image;
        SaveArchive(archive, b, &image);
        CpkBuilderFree(&b);
        const uint32_t files_ = (uint32_t)c.others.size() + 2;

        for (uint32_t workers : {1u, 4u}) {
            SCOPED_TRACE(workers);
            std::string out = "out-" + std::to_string(n) + "-" + std::to_string(workers);
            ExtractReport report = ExtractAll(archive, out, workers, false);
            EXPECT_EQ(report.written, files_ - c.refused);
            EXPECT_EQ(report.failed, c.refused);
            EXPECT_EQ(report.sharedData, c.refused);
            EXPECT_EQ(report.failures.size(), c.refused);
            for (const ExtractFailure& f : report.failures) {
                EXPECT_EQ(f.error, EXTRACT_SHARED_DATA) << f.path << ": " << ExtractFailureText(f);
                EXPECT_FALSE(f.other.empty()) << f.path;
                EXPECT_NE(f.other, f.path);
                EXPECT_EQ(ExtractFailureText(f),
                          "shares its data with " + f.other + ": possible archive bomb");
            }
            EXPECT_EQ(ReadAll(out + "/alone.txt"), "alone");
            // The bytes written are those of the archive once, not once per
            // record.
            uint64_t bytes = 0;
            for (const auto& item : fs::recursive_directory_iterator(out))
                if (item.is_regular_file()) bytes += item.file_size();
            EXPECT_LE(bytes, data.size() + 64 + 5);

            // Allowed: every record is written, each a copy of its bytes.
            out += "-allowed";
            report = ExtractAll(archive, out, workers, true);
            EXPECT_EQ(report.written, files_);
            EXPECT_EQ(report.failed, 0u);
            EXPECT_EQ(report.sharedData, c.refused);
            if (c.compressed) {
                for (size_t i = 0; i <= c.others.size(); ++i)
                    EXPECT_EQ(ReadAll(out + "/d" + std::to_string(i) + "/f.bin"), data) << i;
            }
        }
        // test reads such data all the same and counts the records.
        ScopedListing listing;
        ASSERT_TRUE(ParseArchive(archive, listing.get()));
        ExtractOptions options;
        ExtractOptionsInit(&options);
        ExtractReport verified;
        ASSERT_TRUE(VerifyListing(listing.get(), archive.c_str(), &options, &verified));
        EXPECT_EQ(verified.sharedData, c.refused);
    }

    // The command line: the reason with the path of the record that holds
    // the bytes, the count, the option.
    Outcome o = RunCli(CmdExtract, {"--no-cache", "-o", "cli", "overlap0.cpk"});
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.out, "2 written, 0 skipped, 7 failed\n");
    EXPECT_NE(o.err.find("d1" + std::string(1, kPathSep) +
                         "f.bin: shares its data with d0" + std::string(1, kPathSep) +
                         "f.bin: possible archive bomb\n"),
              std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find("7 files share their data with another"), std::string::npos) << o.err;
    o = RunCli(CmdExtract, {"--no-cache", "--allow-shared-data", "-o", "cli2", "overlap0.cpk"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "9 written, 0 skipped, 0 failed\n");
    o = RunCli(CmdTest, {"--no-cache", "overlap0.cpk"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "9 ok, 0 failed\n");
    EXPECT_NE(o.err.find("7 files share their data with another"), std::string::npos) << o.err;
}

// A single-entry ".smp" file chooses the extension of the name its entry
// takes beside it: extracted into its own folder, a file already at that
// name is kept and counted as skipped.
TEST(HostileExtract, ASmpKeepsTheNeighbourItWouldReplace) {
    CpkBuilder b;
    CpkBuilderInit(&b, CPK_SINGLE_SMP);
    // As long as "voice.smp", so the name block has the size the rule reads.
    CpkAddFile(&b, "notes.cpk", 0, std::string(300, 'v'));
    std::string smp = SaveArchive("voice.smp", b);
    CpkBuilderFree(&b);
    ASSERT_TRUE(CpkSaveBytes("voice.cpk", "the neighbour"));
    ExtractReport report = ExtractAll(smp, ".", 1, false);
    EXPECT_EQ(report.skipped, 1u);
    EXPECT_EQ(report.written, 0u);
    EXPECT_EQ(report.failed, 0u);
    EXPECT_EQ(ReadAll("voice.cpk"), "the neighbour");
    // With nothing there it is written; elsewhere under its own name, and
    // there an existing file is replaced as any entry's.
    fs::remove("voice.cpk");
    report = ExtractAll(smp, ".", 1, false);
    EXPECT_EQ(report.written, 1u);
    EXPECT_EQ(ReadAll("voice.cpk"), std::string(300, 'v'));
    fs::create_directories("elsewhere");
    ASSERT_TRUE(CpkSaveBytes("elsewhere/notes.cpk", "old"));
    report = ExtractAll(smp, "elsewhere", 1, false);
    EXPECT_EQ(report.written, 1u);
    EXPECT_EQ(ReadAll("elsewhere/notes.cpk"), std::string(300, 'v'));
}

#if !defined(_WIN32)
// An archive path that is a FIFO: every command refuses it at once instead
// of waiting in open() for a writer. Should one wait all the same, a writer
// comes after a while and the test fails instead of hanging.
TEST(HostileExtract, AFifoIsNoArchive) {
    ASSERT_EQ(mkfifo("pipe.cpk", 0600), 0);
    std::atomic<bool> done{false}, released{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 200 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        while (!done) {
            int fd = open("pipe.cpk", O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                released = true;
                close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    FileReader reader;
    FileReaderInit(&reader);
    EXPECT_FALSE(FileOpenRead(&reader, "pipe.cpk"));
    FileClose(&reader);
    int (*commands[])(int, char**) = {CmdList, CmdInfo, CmdTest, CmdExtract};
    for (auto command : commands) {
        Outcome o = RunCli(command, {"--no-cache", "pipe.cpk"});
        EXPECT_EQ(o.code, 2) << o.err;
        EXPECT_NE(o.err.find("pipe.cpk"), std::string::npos) << o.err;
    }
    done = true;
    watchdog.join();
    EXPECT_FALSE(released) << "an open of the FIFO waited for a writer";
    EXPECT_FALSE(fs::exists("pipe")) << "no destination is made for it";
}
#endif

// An archive of folders only, and a selection of folders only: the marked
// folders are created and counted, a second run creates none.
TEST(HostileExtract, FoldersOnlyAreCreatedAndCounted) {
    CpkBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    uint32_t a = CpkAddFolder(&b, "a");
    CpkAddFolder(&b, "b", a);
    CpkAddFolder(&b, "c");
    std::string archive = SaveArchive("folders.cpk", b);
    CpkBuilderFree(&b);
    ExtractReport report = ExtractAll(archive, "out", 2, false);
    EXPECT_EQ(report.marked, 0u);
    EXPECT_EQ(report.foldersCreated, 3u);
    EXPECT_EQ(FileTree("out"), (std::vector<std::string>{"a/", "a/b/", "c/"}));
    report = ExtractAll(archive, "out", 2, false);
    EXPECT_EQ(report.foldersCreated, 0u);
    Outcome o = RunCli(CmdExtract, {"--no-cache", "-o", "cli", "folders.cpk", "a"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "0 written, 0 skipped, 0 failed, 2 folders created\n");
    EXPECT_EQ(FileTree("cli"), (std::vector<std::string>{"a/", "a/b/"}));
}

// Names that differ only in the case of letters whose two cases take a
// different number of UTF-8 bytes (U+023A and U+2C65) are one file on a
// file system that ignores case: they must share a target key, so that one
// worker writes both in order.
TEST(HostileExtract, CasePairsOfDifferentLengthsShareATarget) {
    // The names are UTF-8; on Windows the platform layer is told so for the
    // test (a case-insensitive file system is where the keys matter most).
    struct Utf8Names {
        bool was = NarrowNamesUtf8();
        Utf8Names() { SetNarrowNamesUtf8(true); }
        ~Utf8Names() { SetNarrowNamesUtf8(was); }
    } utf8Names;
    ASSERT_EQ(NarrowCodePage(), kCodePageUtf8);
    CpkBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    uint32_t d = CpkAddFolder(&b, "d");
    CpkAddFile(&b, "\xC8\xBA.txt", d, "upper");
    CpkAddFile(&b, "\xE2\xB1\xA5.txt", d, "lower");
    CpkAddFile(&b, "\xE2\xB1\xA5x.txt", d, "other");
    std::string archive = SaveArchive("case.cpk", b);
    CpkBuilderFree(&b);
    ScopedListing listing;
    ASSERT_TRUE(ParseArchive(archive, listing.get()));
    listing->current = listing->nodes;
    MarkNodes(listing.get(), nullptr, 0);
    OffsetPair* pairs = nullptr;
    uint32_t count = 0;
    ASSERT_TRUE(CollectMarkedFiles(listing.get(), &pairs, &count));
    Destination dest;
    FolderInit(&dest.root);
    ASSERT_TRUE(DestinationOpen(&dest, "out", listing.get(), archive.c_str(), nullptr, nullptr));
    DestinationCreateFolders(&dest, listing->nodes, pairs, count, nullptr);
    std::string upper = DestinationTargetKey(&dest, FindNode(listing.get(), "d/\xC8\xBA.txt"));
    std::string lower =
        DestinationTargetKey(&dest, FindNode(listing.get(), "d/\xE2\xB1\xA5.txt"));
    std::string other =
        DestinationTargetKey(&dest, FindNode(listing.get(), "d/\xE2\xB1\xA5x.txt"));
    EXPECT_EQ(upper, lower);
    EXPECT_NE(upper, other);
    DestinationClose(&dest);
    FreeMarkedFiles(pairs);
    ClearMarks(listing.get());
}

bool FailToStart() { return false; }

// A decompressor that cannot be started says so, not "out of memory".
TEST(HostileExtract, ADecompressorThatCannotStartSaysSo) {
    CpkBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    CpkAddFile(&b, "a.txt", 0, "a");
    std::string archive = SaveArchive("a.cpk", b);
    CpkBuilderFree(&b);
    DecoderStarter previous = SetDecoderStarter(FailToStart);
    int ok = 1;
    ExtractReport report = ExtractAll(archive, "out", 1, false, &ok);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(report.archiveUnreadable);
    ASSERT_FALSE(report.failures.empty());
    EXPECT_EQ(report.failures.back().error, EXTRACT_DECODER_FAILED);
    Outcome o = RunCli(CmdExtract, {"--no-cache", "-o", "cli", "a.cpk"});
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.err, "varkel4-cli: a.cpk: the decompressor could not be started\n");
    o = RunCli(CmdTest, {"--no-cache", "a.cpk"});
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.err, "varkel4-cli: a.cpk: the decompressor could not be started\n");
    SetDecoderStarter(previous);
    report = ExtractAll(archive, "out", 1, false);
    EXPECT_EQ(report.written, 1u);
}

}  // namespace
