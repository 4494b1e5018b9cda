// Fuzzes the extraction engine on whatever the reader makes of arbitrary
// archive bytes: every file entry is verified without writing, then
// everything is marked and written into a scratch folder, and nothing may
// land outside the destination. Same input form as fuzz_archive (the first
// byte picks the file name, bit 0: "voice.smp"), so the two share their seeds.
//
// Built for speed, so that a run tries thousands of inputs a second: one
// extractor (and its 4 MiB work buffer) lives for the whole run, the archive
// and the extracted files stay in memory (tmpfs), and inputs are capped.
// Inputs whose first byte has bits 1 and 2 set go through the whole extract
// command (ExtractMarked, with an extractor of its own) instead of the loop
// below, which does what it does with the long-lived extractor.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "FuzzScratch.h"
#include "FuzzWalk.h"
#include "archive/OpenArchive.h"
#include "extract/ArchiveExtractor.h"
#include "extract/Destination.h"
#include "extract/FileSink.h"
#include "extract/Marks.h"

namespace fs = std::filesystem;

namespace {

// Small inputs keep the output bound of an entry (256 times its packed size)
// within what a fuzzing run can afford.
constexpr size_t kMaxInput = 64 << 10;

EntryDecoder* Decoder() {
    static EntryDecoder decoder;
    return &decoder;
}

// ExtractMarked's work with the long-lived extractor: folders first, then the
// marked files by data offset; the counts must add up.
void ExtractWith(EntryDecoder* decoder, ArchiveListing* listing, const char* out) {
    ExtractReport report;
    ExtractReportInit(&report);
    uint32_t count = 0;
    OffsetPair* pairs = CollectMarkedFiles(listing, &count);
    Destination dest;
    DestinationOpen(&dest, out, listing, nullptr, decoder->Archive(), &report);
    DestinationCreateFolders(&dest, &listing->nodes[0], pairs, count, &report);
    FileSink sink(&dest, false, 0);
    for (uint32_t k = 0; k < count; ++k) {
        ArchiveNode* node = reinterpret_cast<ArchiveNode*>(pairs[k].value);
        if (decoder->Decode(node, &sink)) {
            ++report.written;
        } else {
            ++report.failed;
            if (decoder->error == EXTRACT_OK || decoder->error >= EXTRACT_ERROR_COUNT) abort();
        }
    }
    if (report.written + report.failed != count) abort();
    DestinationClose(&dest);
    FreeMarkedFiles(pairs);
    ClearMarks(listing);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzUseInputLimit(argc, argv, kMaxInput);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > kMaxInput) return 0;
    const std::string& work = FuzzScratchFolder("fuzz-extract");
    std::string archive = work + ((data[0] & 1) ? "/voice.smp" : "/voice.cpk");
    FuzzWriteFile(archive, data + 1, size - 1);

    ArchiveListing listing;
    ListingInit(&listing);
    OpenResult result;
    if (!OpenListing(&listing, archive.c_str(), false, &result)) return 0;
    FuzzWalkListing(&listing);

    // The test command's path: read every file entry without writing.
    EntryDecoder* decoder = Decoder();
    if (!decoder->Open(archive.c_str())) abort();
    NullSink check;
    for (uint32_t i = 1; i < listing.nodeCount; ++i) {
        if (!(listing.nodes[i].flags & NODE_FOLDER)) decoder->Decode(&listing.nodes[i], &check);
    }

    std::string box = work + "/box", out = box + "/out";
    static bool boxMade = fs::create_directories(box);
    (void)boxMade;
    listing.current = &listing.nodes[0];
    MarkNodes(&listing, nullptr, 0);
    if ((data[0] & 6) == 6) {
        ExtractReport report;
        if (!ExtractMarked(&listing, archive.c_str(), out.c_str(), false, nullptr, nullptr, &report))
            abort();
        if (report.written + report.skipped + report.failed != report.marked) abort();
    } else {
        ExtractWith(decoder, &listing, out.c_str());
    }
    for (uint32_t i = 0; i < listing.nodeCount; ++i) {
        if (listing.nodes[i].flags & NODE_MARK_MASK) abort();
    }
    ListingFree(&listing);
    // Only the destination may have appeared in the box.
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(box, ec)) {
        if (item.path().filename() != "out") abort();
    }
    fs::remove_all(out, ec);
    return 0;
}
