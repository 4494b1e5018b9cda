// SPDX-License-Identifier: GPL-2.0-or-later
// The entry decoder on hostile layouts: records that share one block are read
// once, entries beyond what the budget can hold are too large to unpack, and
// an archive that shrinks while it is read fails the entries past its new end
// instead of bringing the process down.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ArchiveTestUtil.h"
#include "extract/ArchiveExtractor.h"
#include "extract/EntryDecoder.h"
#include "extract/Marks.h"
#include "platform/FileView.h"
#include "platform/ViewGuard.h"

namespace fs = std::filesystem;

namespace {

// Text that LZO packs well.
std::string Text(size_t size) {
    static const char* kWords[] = {"alpha ", "beta ", "gamma ", "delta\n", "pal4 "};
    std::string out;
    for (uint32_t i = 0; out.size() < size; ++i) out += kWords[(i * 7 + i / 5) % 5];
    out.resize(size);
    return out;
}

class EntryDecoderTest : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override {
        dir = std::string("decoder-") +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    // `copies` files d<i>/f.bin whose records all point at the data of the
    // first: one compressed block of `data`.
    std::string SaveSharedBlock(uint32_t copies, const std::string& data) {
        CpkTestBuilder b;
        CpkBuilderInit(&b, CPK_VERSION3);
        std::vector<uint32_t> files;
        for (uint32_t i = 0; i < copies; ++i) {
            uint32_t folder = CpkAddFolder(&b, "d" + std::to_string(i), 0);
            files.push_back(CpkAddFile(&b, "f.bin", folder, i == 0 ? data : "x", CPK_COMPRESS));
        }
        std::string path = dir + "/shared.cpk";
        SaveArchive(path, b);
        ScopedListing first;
        EXPECT_TRUE(ParseArchive(path, first.get()));
        const ArchiveNode* block = FindNode(first.get(), "d0/f.bin");
        for (uint32_t i = 1; i < copies; ++i) {
            CpkEntryOverrides* o = CpkOverrides(&b, files[i]);
            o->dataOffset = block->dataOffset;
            o->packedSize = block->packedSize;
            o->unpackedSize = block->size;
        }
        SaveArchive(path, b);
        CpkBuilderFree(&b);
        return path;
    }
};

// Many records on one block: every one gets the block's bytes (or its
// verdict), the block is read and decompressed once, and so it is in the
// engine for any number of workers when shared data is allowed.
TEST_F(EntryDecoderTest, RecordsSharingABlockReadItOnce) {
    const std::string data = Text(300000);
    std::string archive = SaveSharedBlock(16, data);
    ScopedListing listing;
    ASSERT_TRUE(ParseArchive(archive, listing.get()));

    EntryDecoder decoder;
    ASSERT_TRUE(decoder.Open(archive.c_str()));
    std::vector<MemoryEntry> kept;
    MemorySink memory(1 << 20, &kept);
    NullSink null;
    for (EntrySink* sink : {(EntrySink*)&memory, (EntrySink*)&null}) {
        decoder.dataReads = 0;
        for (uint32_t i = 0; i < 16; ++i) {
            const ArchiveNode* node = FindNode(listing.get(), "d" + std::to_string(i) + "/f.bin");
            ASSERT_TRUE(decoder.Decode(node, sink)) << ExtractErrorText(decoder.error);
            EXPECT_EQ(decoder.learnedSize, data.size());
        }
        EXPECT_EQ(decoder.dataReads, sink == &memory ? 1u : 0u);  // the null sink knows it
    }
    ASSERT_EQ(kept.size(), 16u);
    for (const MemoryEntry& e : kept) EXPECT_EQ(e.bytes, data);

    for (uint32_t workers : {1u, 4u}) {
        ExtractOptions options;
        ExtractOptionsInit(&options);
        options.workers = workers;
        ExtractReport verified;
        ASSERT_TRUE(VerifyListing(listing.get(), archive.c_str(), &options, &verified));
        EXPECT_EQ(verified.written, 16u);
        EXPECT_EQ(verified.sharedData, 15u);
        // Allowed, the shared records are written as copies.
        options.allowSharedData = true;
        listing->current = &listing->nodes[0];
        MarkNodes(listing.get(), nullptr, 0);
        std::string out = dir + "/out" + std::to_string(workers);
        ExtractReport report;
        ASSERT_TRUE(ExtractMarkedWith(listing.get(), archive.c_str(), out.c_str(), &options,
                                      &report));
        EXPECT_EQ(report.written, 16u);
        EXPECT_EQ(report.sharedData, 15u);
        for (uint32_t i = 0; i < 16; ++i)
            EXPECT_EQ(ReadAll(out + "/d" + std::to_string(i) + "/f.bin"), data) << i;
    }
}

// A corrupt shared block fails every record on it with the same reason.
TEST_F(EntryDecoderTest, ACorruptSharedBlockFailsEveryRecord) {
    std::string archive = SaveSharedBlock(4, Text(50000));
    std::string bytes = ReadAll(archive);
    ScopedListing listing;
    ASSERT_TRUE(ParseArchive(archive, listing.get()));
    const ArchiveNode* block = FindNode(listing.get(), "d0/f.bin");
    for (uint32_t i = 8; i < 24; ++i) bytes[block->dataOffset + block->packedSize / 2 + i] ^= 0x5A;
    CpkSaveBytes(archive.c_str(), bytes);
    EntryDecoder decoder;
    ASSERT_TRUE(decoder.Open(archive.c_str()));
    std::vector<MemoryEntry> kept;
    MemorySink memory(1 << 20, &kept);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_FALSE(decoder.Decode(FindNode(listing.get(), "d" + std::to_string(i) + "/f.bin"),
                                    &memory));
        EXPECT_EQ(decoder.error, EXTRACT_CORRUPT);
    }
    EXPECT_EQ(decoder.dataReads, 1u);
    EXPECT_TRUE(kept.empty());
}

// An entry whose input and output exceed what the growth budget can ever
// give fails as too large to unpack, through a view or by position; the same
// entry unpacks under the default budget.
TEST_F(EntryDecoderTest, AnEntryBeyondTheBudgetIsTooLargeToUnpack) {
    const std::string big = Text(12 << 20);
    CpkBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    CpkAddFile(&b, "small.txt", 0, Text(1000), CPK_COMPRESS);
    CpkAddFile(&b, "big.txt", 0, big, CPK_COMPRESS);
    std::string archive = SaveArchive(dir + "/big.cpk", b);
    CpkBuilderFree(&b);
    ScopedListing listing;
    ASSERT_TRUE(ParseArchive(archive, listing.get()));
    for (bool byPosition : {false, true}) {
        ExtractOptions options;
        ExtractOptionsInit(&options);
        options.workers = 2;
        options.readByPosition = byPosition;
        options.growthBudget = 2 << 20;
        ExtractReport report;
        ASSERT_TRUE(VerifyListing(listing.get(), archive.c_str(), &options, &report));
        EXPECT_EQ(report.written, 1u) << byPosition;
        ASSERT_EQ(report.failures.size(), 1u) << byPosition;
        EXPECT_EQ(report.failures[0].path, "big.txt");
        EXPECT_STREQ(ExtractErrorText(report.failures[0].error), "too large to unpack");
        options.growthBudget = 0;
        ASSERT_TRUE(VerifyListing(listing.get(), archive.c_str(), &options, &report));
        EXPECT_EQ(report.written, 2u) << byPosition;
    }
}

// An archive cut short by another process while it is read: the entries past
// its new end fail with their reason, through a view (where touching a page
// beyond the end used to end the process) and by position, stored and
// compressed alike; an entry before the cut is still read. Where the system
// refuses to shrink a mapped file (Windows), the entries simply read.
TEST_F(EntryDecoderTest, AnArchiveCutShortWhileReadFailsTheEntriesPastItsEnd) {
    struct Case {
        bool view;
        const char* entry;
    } const kCases[] = {
        {true, "stored.bin"}, {true, "packed.txt"}, {false, "stored.bin"}, {false, "packed.txt"}};
    const std::string stored(3 << 20, 's'), packed = Text(3 << 20), first = Text(5000);
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.entry) + (c.view ? " through a view" : " by position"));
        CpkBuilder b;
        CpkBuilderInit(&b, CPK_VERSION3);
        CpkAddFile(&b, "first.txt", 0, first, CPK_COMPRESS);
        CpkAddFile(&b, "stored.bin", 0, stored, CPK_STORE);
        CpkAddFile(&b, "packed.txt", 0, packed, CPK_COMPRESS);
        std::string archive = SaveArchive(dir + "/cut.cpk", b);
        CpkBuilderFree(&b);
        ScopedListing listing;
        ASSERT_TRUE(ParseArchive(archive, listing.get()));
        const ArchiveNode* head = FindNode(listing.get(), "first.txt");
        const ArchiveNode* cut = FindNode(listing.get(), c.entry);

        EntryDecoder decoder;
        ASSERT_TRUE(decoder.Open(archive.c_str()));
        FileView view;
        FileViewInit(&view);
        if (c.view) {
            ASSERT_TRUE(FileViewOpen(&view, decoder.Archive(), decoder.ArchiveSize()));
            ASSERT_TRUE(ViewGuardAdd(&view, decoder.Archive()));
            decoder.UseView(&view);
        }
        std::vector<MemoryEntry> kept;
        MemorySink memory(8 << 20, &kept);
        ASSERT_TRUE(decoder.Decode(head, &memory));
        std::error_code refused;
        fs::resize_file(archive, cut->dataOffset + 100, refused);
        bool decoded = decoder.Decode(cut, &memory);
        if (refused) {
            EXPECT_TRUE(decoded);
        } else {
            EXPECT_FALSE(decoded);
            EXPECT_EQ(decoder.error, EXTRACT_ARCHIVE_CHANGED) << ExtractErrorText(decoder.error);
            EXPECT_STREQ(ExtractErrorText(decoder.error), "the archive changed while it was read");
        }
        ASSERT_FALSE(kept.empty());
        EXPECT_EQ(kept[0].bytes, first);
        decoder.UseView(nullptr);
        if (c.view) ViewGuardRemove(&view);
        FileViewClose(&view);
    }
}

// The same while the pool runs: the archive is cut in half as soon as the
// first file is reported. However far the workers got by then, every file is
// either written whole or fails because the archive changed, through a view
// and by position.
TEST_F(EntryDecoderTest, AnArchiveCutShortDuringExtractionFailsOnlyWhatIsGone) {
    CpkBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    std::vector<std::string> data;
    for (uint32_t i = 0; i < 48; ++i) {
        data.push_back(Text((1 << 20) + i));
        CpkAddFile(&b, "f" + std::to_string(i) + ".txt", 0, data.back(),
                   i % 3 ? CPK_COMPRESS : CPK_STORE);
    }
    std::string archive = SaveArchive(dir + "/cut.cpk", b);
    CpkBuilderFree(&b);
    const std::string whole = ReadAll(archive);
    for (bool byPosition : {false, true}) {
        SCOPED_TRACE(byPosition ? "by position" : "through a view");
        ASSERT_TRUE(CpkSaveBytes(archive.c_str(), whole));
        ScopedListing listing;
        ASSERT_TRUE(ParseArchive(archive, listing.get()));
        listing->current = &listing->nodes[0];
        MarkNodes(listing.get(), nullptr, 0);
        struct Cut {
            std::string path;
            uint64_t size;
            bool done = false;
        } cut{archive, whole.size() / 2};
        ExtractOptions options;
        ExtractOptionsInit(&options);
        options.workers = 3;
        options.readByPosition = byPosition;
        options.context = &cut;
        options.progress = [](uint32_t, uint32_t, void* c) {
            Cut* cut = (Cut*)c;
            if (cut->done) return;
            std::error_code refused;
            fs::resize_file(cut->path, cut->size, refused);
            cut->done = true;
        };
        std::string out = dir + (byPosition ? "/p" : "/v");
        ExtractReport report;
        ASSERT_TRUE(
            ExtractMarkedWith(listing.get(), archive.c_str(), out.c_str(), &options, &report));
        EXPECT_EQ(report.written + report.failed, 48u);
        for (const ExtractFailure& f : report.failures)
            EXPECT_EQ(f.error, EXTRACT_ARCHIVE_CHANGED) << f.path;
        for (uint32_t i = 0; i < 48; ++i) {
            std::string name = "f" + std::to_string(i) + ".txt";
            if (fs::exists(out + "/" + name)) {
                EXPECT_EQ(ReadAll(out + "/" + name), data[i]) << name;
            }
        }
    }
}

}  // namespace
