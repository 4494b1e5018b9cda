// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the extraction engine on whatever the reader makes of arbitrary
// archive bytes, through the engine's own loop: every file entry is read by
// the pool into memory sinks (the test command's path with the bytes kept),
// then everything is marked and written into a scratch folder, and nothing
// may land outside the destination. Same input form as fuzz_archive (the
// first byte picks the file name, bit 0: "voice.smp"), so the two share their
// seeds; with bits 1 and 2 set, three workers run instead of one; with bit 3
// the extract writes files that share their data instead of refusing them.
//
// Built for speed, so that a run tries thousands of inputs a second: the
// archive and the extracted files stay in memory (tmpfs), inputs are capped,
// and so are the growth budget and each entry's output.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "FuzzScratch.h"
#include "FuzzWalk.h"
#include "archive/OpenArchive.h"
#include "extract/ArchiveExtractor.h"
#include "extract/Marks.h"

namespace fs = std::filesystem;

namespace {

// Small inputs keep the output bound of an entry (256 times its packed size)
// within what a fuzzing run can afford.
constexpr size_t kMaxInput = 64 << 10;
// What the workers may grow by, and what one entry may take in memory.
constexpr uint64_t kGrowth = 1 << 20;
constexpr size_t kEntryCap = 2 << 20;

// Memory sinks, one per worker, each with a list of what it took that
// outlives it for the checks after the run.
class MemorySinks : public SinkMaker {
public:
    std::unique_ptr<EntrySink> Make(uint32_t worker, EntryDecoder*) override {
        return std::make_unique<MemorySink>(kEntryCap, &kept[worker]);
    }
    std::vector<MemoryEntry> kept[kMaxWorkers];
};

bool ValidFailures(const ExtractReport& report) {
    for (const ExtractFailure& f : report.failures)
        if (f.error <= EXTRACT_OK || f.error >= EXTRACT_ERROR_COUNT) return false;
    return true;
}

// Unless allowed, every file counted as sharing data is refused for it (two
// records of one path may share, so `other` can equal `path`).
bool ValidSharing(const ExtractReport& report, bool allowed) {
    uint32_t refused = 0;
    for (const ExtractFailure& f : report.failures) refused += f.error == EXTRACT_SHARED_DATA;
    return allowed ? refused == 0 : refused == report.sharedData;
}

}  // namespace

FUZZ_INPUT_LIMIT(kMaxInput)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > kMaxInput) return 0;
    const std::string& work = FuzzScratchFolder("fuzz-extract");
    std::string archive = work + ((data[0] & 1) ? "/voice.smp" : "/voice.cpk");
    FuzzWriteFile(archive, data + 1, size - 1);
    const std::string bytes((const char*)data + 1, size - 1);

    ArchiveListing listing;
    ListingInit(&listing);
    OpenResult result;
    if (!OpenListing(&listing, archive.c_str(), false, &result)) return 0;
    FuzzWalkListing(&listing);

    ExtractOptions options;
    ExtractOptionsInit(&options);
    options.workers = (data[0] & 6) == 6 ? 3 : 1;
    options.growthBudget = kGrowth;
    options.allowSharedData = (data[0] & 8) != 0;

    // The test command's loop with the bytes kept: the counts add up, every
    // failure has a reason, and what a stored entry gave is the archive's.
    {
        MemorySinks maker;
        ExtractReport report;
        if (!DecodeListing(&listing, archive.c_str(), &options, &maker, &report)) abort();
        if (report.written + report.failed + report.unfinished != report.marked) abort();
        if (!ValidFailures(report)) abort();
        uint32_t kept = 0;
        for (const std::vector<MemoryEntry>& entries : maker.kept) {
            for (const MemoryEntry& e : entries) {
                ++kept;
                const ArchiveNode* n = e.node;
                if (!(n->flags & NODE_STORED)) continue;
                if (e.bytes.size() != n->packedSize ||
                    bytes.compare(n->dataOffset, n->packedSize, e.bytes) != 0)
                    abort();
            }
        }
        if (kept != report.written) abort();
    }

    // The extract command into a box: only the destination may appear there.
    std::string box = work + "/box", out = box + "/out";
    static bool boxMade = fs::create_directories(box);
    (void)boxMade;
    listing.current = &listing.nodes[0];
    MarkNodes(&listing, nullptr, 0);
    ExtractReport report;
    if (!ExtractMarkedWith(&listing, archive.c_str(), out.c_str(), &options, &report)) abort();
    // `written` counts files on disk: an entry replaced by a later one of
    // its path is counted apart.
    if (report.written + report.replaced + report.skipped + report.failed + report.unfinished !=
        report.marked)
        abort();
    if (!ValidFailures(report) || !ValidSharing(report, options.allowSharedData)) abort();
    for (uint32_t i = 0; i < listing.nodeCount; ++i) {
        if (listing.nodes[i].flags & NODE_MARK_MASK) abort();
    }
    ListingFree(&listing);
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(box, ec)) {
        if (item.path().filename() != "out") abort();
    }
    fs::remove_all(out, ec);
    return 0;
}
