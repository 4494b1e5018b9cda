// Fuzzes the extraction engine on whatever the reader makes of arbitrary
// archive bytes: everything is marked and written into a scratch folder,
// every entry is also verified without writing, and nothing may land outside
// the destination. Same input form as fuzz_archive (the first byte picks the
// file name, bit 0: "voice.smp"), so the two share their seeds.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "FuzzWalk.h"
#include "archive/OpenArchive.h"
#include "extract/ArchiveExtractor.h"
#include "extract/Marks.h"

namespace fs = std::filesystem;

namespace {

// Small inputs keep the output bound of an entry (256 times its packed size)
// within what a fuzzing run can afford.
constexpr size_t kMaxInput = 64 << 10;

const std::string& WorkFolder() {
    static std::string folder = [] {
        const char* tmp = getenv("TMPDIR");
        std::string f = std::string(tmp && *tmp ? tmp : "/tmp") + "/varkel-fuzz-extract-" +
                        std::to_string(getpid());
        std::error_code ec;
        fs::create_directories(f + "/box", ec);
        if (ec) abort();
        return f;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > kMaxInput) return 0;
    const std::string& work = WorkFolder();
    std::string archive = work + ((data[0] & 1) ? "/voice.smp" : "/voice.cpk");
    FILE* f = fopen(archive.c_str(), "wb");
    if (!f) abort();
    fwrite(data + 1, 1, size - 1, f);
    fclose(f);

    ArchiveListing listing;
    ListingInit(&listing);
    OpenResult result;
    if (!OpenListing(&listing, archive.c_str(), false, &result)) return 0;
    FuzzWalkListing(&listing);

    // The test command's path: read every file entry without writing.
    ArchiveExtractor ex;
    if (!ExtractorInit(&ex) || !ExtractorOpenArchive(&ex, archive.c_str())) abort();
    for (uint32_t i = 1; i < listing.nodeCount; ++i)
        if (!(listing.nodes[i].flags & NODE_FOLDER)) ExtractorVerifyFile(&ex, &listing.nodes[i]);
    ExtractorFree(&ex);

    std::string box = work + "/box", out = box + "/out";
    listing.current = &listing.nodes[0];
    MarkNodes(&listing, nullptr, 0);
    ExtractReport report;
    if (!ExtractMarked(&listing, archive.c_str(), out.c_str(), false, nullptr, nullptr, &report))
        abort();
    if (report.written + report.skipped + report.failed != report.marked) abort();
    for (uint32_t i = 0; i < listing.nodeCount; ++i)
        if (listing.nodes[i].flags & NODE_MARK_MASK) abort();
    // Only the destination may have appeared in the box.
    for (const auto& item : fs::directory_iterator(box))
        if (item.path().filename() != "out") abort();
    ListingFree(&listing);

    std::error_code ec;
    fs::remove_all(out, ec);
    return 0;
}
