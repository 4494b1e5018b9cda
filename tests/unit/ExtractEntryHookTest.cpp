// SPDX-License-Identifier: GPL-2.0-or-later
// The extraction's entry and output hooks, which a progress window reads on
// the workers' threads: every file begins and ends once, on a worker,
// whatever the number of workers, every byte written is told, and a stop
// raised from the hook ends the run with whole files only.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "ArchiveTestUtil.h"
#include "extract/ArchiveExtractor.h"
#include "extract/Marks.h"

namespace {

// Forty files give four workers enough entries to overlap, and leave files still unhandled when
// the stop test raises its flag after the fifth end.
constexpr int kFiles = 40;

// Names run from f100.bin to f139.bin, so the stop test can recover the index: "f107.bin" gives
// atoi("107.bin") = 107, minus 100 is 7.
std::string Name(int i) { return "f" + std::to_string(100 + i) + ".bin"; }
// Sizes and letters differ per file: i = 2 gives 3202 bytes of 'C'. A file that is truncated or
// swapped with another therefore fails the content check.
std::string Data(int i) { return std::string(3000 + 101 * i, static_cast<char>('A' + i % 26)); }

std::string SaveManyFiles() {
    CpkTestBuilder builder;
    CpkBuilderInit(&builder, CPK_VERSION3);
    for (int i = 0; i < kFiles; ++i)
        CpkAddFile(&builder, Name(i), 0, Data(i), i % 3 ? CPK_COMPRESS : CPK_STORE);
    std::string path = SaveArchive("many.cpk", builder);
    CpkBuilderFree(&builder);
    return path;
}

// Shared by all hook calls on the worker threads. The map is guarded by the mutex, and the
// counters are atomic. A stopAfter of -1 never equals the end count, which starts at 1.
struct Seen {
    std::mutex mutex;
    std::map<const ArchiveNode*, int> state;  // 1 begun, 2 ended
    bool twice = false;
    std::atomic<uint64_t> bytes{0};
    std::atomic<uint64_t> written{0};
    std::atomic<int> ended{0};
    std::atomic<bool> stop{false};
    int stopAfter = -1;
};

// operator[] inserts 0 for a node not yet seen. A begin therefore expects 0 and an end expects 1.
// A second begin, an end without a begin, or a second end sets the twice flag.
void OnEntry(const ArchiveNode* node, bool done, void* context) {
    Seen* seen = static_cast<Seen*>(context);
    {
        std::lock_guard<std::mutex> lock(seen->mutex);
        int& state = seen->state[node];
        if (state != (done ? 1 : 0)) seen->twice = true;
        state = done ? 2 : 1;
    }
    if (!done) return;
    // Bytes are counted from the entry's listed size at its end, so the total can be checked
    // against the data the archive was built from.
    seen->bytes += node->size;
    // When the fifth file ends, the flag is raised. The second test points options.stop at this
    // flag, so the extraction sees its own hook ask it to stop.
    if (++seen->ended == seen->stopAfter) seen->stop = true;
}

void OnWritten(uint64_t bytes, void* context) { static_cast<Seen*>(context)->written += bytes; }

TEST(ExtractEntryHook, EveryFileBeginsAndEndsOnceForAnyNumberOfWorkers) {
    std::string archive = SaveManyFiles();
    uint64_t total = 0;
    for (int i = 0; i < kFiles; ++i) total += Data(i).size();
    for (uint32_t workers : {1u, 4u}) {
        ScopedListing listing;
        ASSERT_TRUE(ParseArchive(archive, listing.get()));
        MarkNodes(listing.get(), nullptr, 0);
        Seen seen;
        ExtractOptions options;
        ExtractOptionsInit(&options);
        options.workers = workers;
        options.entry = OnEntry;
        options.written = OnWritten;
        options.context = &seen;
        ExtractReport report;
        // Each worker count gets its own destination, so the second run never finds files left by
        // the first.
        std::string out = "out" + std::to_string(workers);
        ASSERT_TRUE(
            ExtractMarkedWith(listing.get(), archive.c_str(), out.c_str(), &options, &report));
        EXPECT_EQ(report.written, static_cast<uint32_t>(kFiles));
        EXPECT_FALSE(seen.twice);
        EXPECT_EQ(seen.state.size(), static_cast<size_t>(kFiles));
        for (const auto& entry : seen.state) EXPECT_EQ(entry.second, 2);
        EXPECT_EQ(seen.bytes.load(), total);
        // Every byte that went out was told, stored or decompressed.
        EXPECT_EQ(seen.written.load(), total);
    }
}

// After the stop, files already handed out may finish while the rest count as unfinished, so
// written plus unfinished must equal all forty.
TEST(ExtractEntryHook, AStopFromTheHookLeavesWholeFilesAndNoTemporaryOnes) {
    std::string archive = SaveManyFiles();
    ScopedListing listing;
    ASSERT_TRUE(ParseArchive(archive, listing.get()));
    MarkNodes(listing.get(), nullptr, 0);
    Seen seen;
    seen.stopAfter = 5;
    ExtractOptions options;
    ExtractOptionsInit(&options);
    options.workers = 4;
    options.entry = OnEntry;
    options.context = &seen;
    options.stop = &seen.stop;
    ExtractReport report;
    ASSERT_TRUE(ExtractMarkedWith(listing.get(), archive.c_str(), "out", &options, &report));
    EXPECT_TRUE(report.interrupted);
    EXPECT_GT(report.unfinished, 0u);
    EXPECT_EQ(report.written + report.unfinished, static_cast<uint32_t>(kFiles));
    size_t onDisk = 0;
    for (const auto& file : std::filesystem::directory_iterator("out")) {
        std::string name = file.path().filename().string();
        int i = std::atoi(name.c_str() + 1) - 100;
        // Each name on disk must parse back to a valid index and hold exactly that file's data, so
        // no partial or temporary file remains.
        ASSERT_TRUE(i >= 0 && i < kFiles && name == Name(i)) << name;
        EXPECT_EQ(ReadAll(file.path()), Data(i)) << name;
        ++onDisk;
    }
    EXPECT_EQ(onDisk, report.written);
}

}  // namespace
