// SPDX-License-Identifier: GPL-2.0-or-later
// The archive writer: the bytes it lays down, checked against the container
// layout directly, and archives of every kind read back by the reader.
#include <gtest/gtest.h>
#include <lzo/lzo1x.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "ArchiveTestUtil.h"
#include "archive/ArchiveFile.h"
#include "tools/cpkwrite/CpkTestWriter.h"

namespace {

std::string Unpack(const std::string& packed, size_t size) {
    std::string out(size + 64, '\0');
    lzo_uint length = out.size();
    int rc = lzo1x_decompress_safe((const unsigned char*)packed.data(), packed.size(),
                                   (unsigned char*)&out[0], &length, nullptr);
    if (rc != LZO_E_OK) return "<lzo error " + std::to_string(rc) + ">";
    out.resize(length);
    return out;
}

std::string EntryPath(const CpkBuilder& b, uint32_t handle) {
    std::string path = b.entries[handle - 1].name;
    for (uint32_t p = b.entries[handle - 1].parent; p; p = b.entries[p - 1].parent)
        path = b.entries[p - 1].name + "/" + path;
    return path;
}

// One text per entry: "path/" for folders, else path, flags, size, packed
// size and offset. What the reader must report, worked out from the model and
// from where the writer put things.
std::vector<std::string> ModelRows(const CpkBuilder& b, const CpkImage& image) {
    std::vector<std::string> rows;
    for (uint32_t h = 1; h <= b.entries.size(); ++h) {
        const CpkEntry& e = b.entries[h - 1];
        const CpkRecord& r = image.records[h - 1];
        if (e.folder) {
            rows.push_back(EntryPath(b, h) + "/");
            continue;
        }
        bool scanned = b.version == CPK_VERSION4 && r.tableIndex == kCpkNoSize;
        bool storedName = CpkIsStoredName(e.name);
        bool stored = storedName || (scanned ? r.packedSize > kCpkScanStoredAbove
                                             : (r.kindWord >> 16) == 1);
        uint32_t size = scanned ? kNoSize : r.unpackedSize;
        uint32_t flags = (stored ? (uint32_t)NODE_STORED : 0u) | (size == kNoSize ? (uint32_t)NODE_NO_SIZE : 0u);
        rows.push_back(EntryPath(b, h) + " " + std::to_string(flags) + " " + std::to_string(size) +
                       " " + std::to_string(r.packedSize) + " " + std::to_string(r.dataOffset));
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CollectRows(const ArchiveNode* folder, const std::string& prefix, std::vector<std::string>* rows) {
    for (const ArchiveNode* c = folder->firstFolder; c; c = c->nextSibling) {
        EXPECT_EQ(folder, c->parent) << c->name;
        rows->push_back(prefix + c->name + "/");
        CollectRows(c, prefix + c->name + "/", rows);
    }
    for (const ArchiveNode* c = folder->firstFile; c; c = c->nextSibling) {
        EXPECT_EQ(folder, c->parent) << c->name;
        rows->push_back(prefix + c->name + " " + std::to_string(c->flags) + " " +
                        std::to_string(c->size) + " " + std::to_string(c->packedSize) + " " +
                        std::to_string(c->dataOffset));
    }
}

std::vector<std::string> ListingRows(const ArchiveListing* listing) {
    std::vector<std::string> rows;
    CollectRows(listing->nodes, "", &rows);
    std::sort(rows.begin(), rows.end());
    return rows;
}

// A seeded tree, laid out depth-first (each folder followed by its contents)
// as the version-4 scan needs. Files of every sort: compressible, random
// (not worth compressing), stored by extension, empty.
CpkBuilder RandomTree(CpkVersion version, unsigned seed, uint32_t entries) {
    CpkBuilder b;
    CpkBuilderInit(&b, version);
    std::mt19937 rng(seed);
    const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
    const char* kExts[] = {".txt", ".dds", ".bik", ".MP3", ".x", ""};
    auto name = [&] {
        std::string n;
        for (int i = 1 + rng() % 12; i > 0; --i) n.push_back(kChars[rng() % (sizeof kChars - 1)]);
        return n;
    };
    std::vector<uint32_t> open{0}; // folders still taking children, innermost last
    while (b.entries.size() < entries) {
        uint32_t parent = open.back();
        uint32_t roll = rng() % 10;
        if (roll < 2 && open.size() < 6) {
            open.push_back(CpkAddFolder(&b, name(), parent));
        } else if (roll < 3 && open.size() > 1) {
            open.pop_back();
        } else {
            std::string data;
            uint32_t sort = rng() % 4, size = rng() % 3000;
            for (uint32_t i = 0; i < size; ++i)
                data.push_back(sort == 0 ? (char)rng() : "abcab\n"[i % 6]);
            if (sort == 3) data.clear();
            CpkAddFile(&b, name() + kExts[rng() % 6], parent, data);
        }
    }
    return b;
}

int Parse(const std::string& path, ArchiveListing* listing, ArchiveError* error = nullptr) {
    OpenResult result;
    int ok = ParseArchive(path, listing, &result);
    if (error) *error = result.error;
    return ok;
}

} // namespace

TEST(CpkWrite, Version3BytesFollowTheContainerLayout) {
    CpkBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    uint32_t data = CpkAddFolder(&b, "Data");
    std::string text(5000, 'q');
    uint32_t txt = CpkAddFile(&b, "a.txt", data, text);
    uint32_t bik = CpkAddFile(&b, "Intro.BIK", 0, text); // stored by extension
    std::mt19937 rng(7);
    std::string noise;
    for (int i = 0; i < 300; ++i) noise.push_back((char)rng());
    uint32_t raw = CpkAddFile(&b, "n.dat", data, noise); // compression does not help
    CpkImage image;
    std::string error;
    ASSERT_TRUE(CpkBuildImage(&b, &image, &error)) << error;
    const std::string& f = image.bytes;

    EXPECT_EQ(std::string("RST\x1a", 4), f.substr(0, 4));
    EXPECT_EQ(128u, CpkReadU32(f, 0x08));
    EXPECT_EQ(kCpkLayoutV3, CpkReadU32(f, 0x0C));
    EXPECT_EQ(4u, CpkReadU32(f, 0x14));
    EXPECT_EQ(f.size(), CpkReadU32(f, 0x2C));
    EXPECT_EQ(128u + 4 * 28, image.dataStart);

    for (uint32_t h = 1; h <= 4; ++h) {
        const CpkRecord& r = image.records[h - 1];
        const CpkEntry& e = b.entries[h - 1];
        size_t at = 128 + (h - 1) * 28;
        EXPECT_EQ(r.id, CpkReadU32(f, at));
        EXPECT_EQ(r.kindWord, CpkReadU32(f, at + 4));
        EXPECT_EQ(e.parent ? image.records[e.parent - 1].id : 0u, CpkReadU32(f, at + 8));
        EXPECT_EQ(r.dataOffset, CpkReadU32(f, at + 12));
        EXPECT_EQ(r.packedSize, CpkReadU32(f, at + 16));
        EXPECT_EQ(r.unpackedSize, CpkReadU32(f, at + 20));
        EXPECT_EQ(e.name.size() + 58, CpkReadU32(f, at + 24));
        // Name block right after the data: name, 0, one byte, 56-byte trailer.
        size_t name = r.dataOffset + r.packedSize;
        EXPECT_EQ(e.name, f.substr(name, e.name.size()));
        EXPECT_EQ('\0', f[name + e.name.size()]);
        size_t trailer = name + e.name.size() + 2;
        EXPECT_EQ(e.folder, CpkReadU32(f, trailer + 32) == kCpkFolderMark) << e.name;
        EXPECT_EQ(std::string((const char*)kCpkRecordMarker, 12), f.substr(trailer + 44, 12));
    }
    EXPECT_EQ(0u, image.records[data - 1].kindWord >> 16);
    EXPECT_EQ(0u, image.records[data - 1].packedSize);
    EXPECT_EQ(2u, image.records[txt - 1].kindWord >> 16);
    EXPECT_EQ(1u, image.records[bik - 1].kindWord >> 16);
    EXPECT_EQ(1u, image.records[raw - 1].kindWord >> 16);
    // The last block ends the file.
    const CpkRecord& last = image.records[raw - 1];
    EXPECT_EQ(f.size(), last.dataOffset + last.packedSize + last.nameBlockLength);

    const CpkRecord& t = image.records[txt - 1];
    EXPECT_LT(t.packedSize, text.size());
    EXPECT_EQ(text, Unpack(f.substr(t.dataOffset, t.packedSize), t.unpackedSize));
    const CpkRecord& s = image.records[raw - 1];
    EXPECT_EQ(noise, f.substr(s.dataOffset, s.packedSize));
}

TEST(CpkWrite, ReservedTableRoomPutsTheDataAtTheLayoutWord) {
    for (CpkVersion version : {CPK_VERSION3, CPK_VERSION4}) {
        CpkBuilder b;
        CpkBuilderInit(&b, version);
        b.tableRoom = 32768;
        CpkAddFile(&b, "a.txt", 0, "abc");
        CpkImage image;
        ASSERT_TRUE(CpkBuildImage(&b, &image, nullptr));
        uint32_t layout = version == CPK_VERSION3 ? kCpkLayoutV3 : kCpkLayoutV4;
        EXPECT_EQ(layout, image.dataStart);
        EXPECT_EQ(image.bytes.size(), CpkReadU32(image.bytes, 0x2C));
        EXPECT_EQ(layout, image.records[0].dataOffset);
    }
}

// The writer's whole purpose: whatever tree it is given, the reader lists
// exactly that tree, with the sizes and offsets the writer chose.
TEST(CpkWrite, ReaderListsTheModelTree) {
    struct Case {
        CpkVersion version;
        unsigned seed;
        uint32_t entries;
    } cases[] = {
        {CPK_VERSION3, 1, 40},  {CPK_VERSION3, 2, 400}, {CPK_VERSION4, 3, 40},
        {CPK_VERSION4, 4, 128}, {CPK_VERSION4, 5, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("version " + std::to_string(c.version) + " seed " + std::to_string(c.seed));
        CpkBuilder b = RandomTree(c.version, c.seed, c.entries);
        CpkImage image;
        std::string path = SaveArchive("model.cpk", b, &image);
        ScopedListing listing;
        ASSERT_TRUE(Parse(path, listing.get()));
        EXPECT_EQ(c.entries + 1, listing->nodeCount);
        EXPECT_EQ(ModelRows(b, image), ListingRows(listing.get()));
    }
}

TEST(CpkWrite, Version4LeavesUpTo128EntriesToTheScan) {
    CpkBuilder b = RandomTree(CPK_VERSION4, 9, 300);
    CpkImage image;
    ASSERT_TRUE(CpkBuildImage(&b, &image, nullptr));
    uint32_t scanned = 0, table = 0;
    for (const CpkRecord& r : image.records) ++(r.tableIndex == kCpkNoSize ? scanned : table);
    EXPECT_EQ(128u, scanned);
    EXPECT_EQ(128u + table, image.entryCount);
    EXPECT_EQ(image.dataStart, image.scanStart);
    // Table records sit from index 128 on; the ones before carry nothing.
    for (const CpkRecord& r : image.records) {
        if (r.tableIndex == kCpkNoSize) continue;
        size_t at = image.tableOffset + (size_t)r.tableIndex * 32;
        EXPECT_GE(r.tableIndex, 128u);
        EXPECT_EQ(r.dataOffset, CpkReadU32(image.bytes, at + 12));
        EXPECT_EQ(r.nameBlockLength, CpkReadU32(image.bytes, at + 24));
    }
}

// Entries the scan would misread go to the table on their own, and come back
// right; forced to the scan they come back as the scan sees them.
TEST(CpkWrite, Version4PlacesWhatTheScanWouldMisread) {
    struct Case {
        const char* name;
        std::string data;
        CpkMethod method;
    } cases[] = {
        {"with-dash.txt", std::string(400, 'a'), CPK_AUTO},   // '-' is no name character
        {"plain.dat", "ends in a letter", CPK_STORE},         // stored, last byte a name character
        {"random.dat", std::string("\x01\x02\x03\x04", 4), CPK_AUTO}, // stored: read as compressed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (CpkPlacement placement : {CPK_PLACE_AUTO, CPK_PLACE_SCAN}) {
            CpkBuilder b;
            CpkBuilderInit(&b, CPK_VERSION4);
            uint32_t folder = CpkAddFolder(&b, "f");
            CpkAddFile(&b, "before.txt", folder, std::string(300, 'b'));
            uint32_t h = CpkAddFile(&b, c.name, folder, c.data, c.method);
            CpkGetEntry(&b, h)->placement = placement;
            CpkImage image;
            std::string path = SaveArchive("misread.cpk", b, &image);
            ScopedListing listing;
            ASSERT_TRUE(Parse(path, listing.get()));
            bool inTable = image.records[h - 1].tableIndex != kCpkNoSize;
            if (placement == CPK_PLACE_AUTO) {
                EXPECT_TRUE(inTable);
                EXPECT_EQ(ModelRows(b, image), ListingRows(listing.get()));
            } else {
                // Missing, or stored/compressed or sized other than written.
                EXPECT_FALSE(inTable);
                const CpkRecord& r = image.records[h - 1];
                ArchiveNode* node = FindNode(listing.get(), std::string("f/") + c.name);
                bool written = (r.kindWord >> 16) == 1;
                EXPECT_TRUE(!node || ((node->flags & NODE_STORED) != 0) != written ||
                            node->packedSize != r.packedSize);
            }
        }
    }
}

TEST(CpkWrite, SingleEntrySmpFile) {
    CpkBuilder b;
    CpkBuilderInit(&b, CPK_SINGLE_SMP);
    std::string voice(7000, 'v');
    CpkAddFile(&b, "voice.SMP", 0, voice);
    CpkImage image;
    std::string path = SaveArchive("voice.SMP", b, &image);
    const CpkRecord& r = image.records[0];
    EXPECT_EQ(1u, image.entryCount);
    EXPECT_EQ(image.dataStart, image.scanStart);
    EXPECT_EQ(image.scanStart, r.dataOffset);
    EXPECT_EQ(voice, image.bytes.substr(r.dataOffset, r.packedSize)); // always stored
    EXPECT_EQ(std::string("voice.SMP") + '\0', image.bytes.substr(image.bytes.size() - 67, 10));

    ScopedListing listing;
    OpenResult result;
    ASSERT_TRUE(ParseArchive(path, listing.get(), &result));
    EXPECT_TRUE(result.singleSmp);
    EXPECT_EQ(std::vector<std::string>{"voice.SMP 2 7000 7000 " + std::to_string(r.dataOffset)},
              ListingRows(listing.get()));
}

TEST(CpkWrite, RefusesModelsItCannotWrite) {
    CpkBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    uint32_t file = CpkAddFile(&b, "a", 0, "x");
    CpkAddFile(&b, "b", file, "x"); // a file as parent
    CpkImage image;
    std::string error;
    EXPECT_FALSE(CpkBuildImage(&b, &image, &error));
    EXPECT_NE(std::string::npos, error.find("parent")) << error;

    CpkBuilderInit(&b, CPK_SINGLE_SMP);
    CpkAddFile(&b, "a.smp", 0, "x");
    CpkAddFile(&b, "b.smp", 0, "x");
    EXPECT_FALSE(CpkBuildImage(&b, &image, &error));

    CpkBuilderInit(&b, CPK_VERSION3);
    CpkAddFileSource(&b, "huge.bin", 0, 0x100000000ull, [](std::string*, std::string*) { return 1; });
    EXPECT_FALSE(CpkBuildImage(&b, &image, &error));
    EXPECT_NE(std::string::npos, error.find("4 GiB")) << error;

    CpkBuilderInit(&b, CPK_VERSION3);
    for (int i = 0; i < 3; ++i)
        CpkAddFileSource(&b, "big.bin", 0, 0x60000000, [](std::string*, std::string*) { return 1; });
    EXPECT_FALSE(CpkBuildImage(&b, &image, &error)) << "3 x 1.5 GiB must not be attempted";

    CpkBuilderInit(&b, CPK_VERSION4);
    for (int i = 0; i < 129; ++i) {
        uint32_t h = CpkAddFile(&b, "f" + std::to_string(i), 0, "x");
        CpkGetEntry(&b, h)->placement = CPK_PLACE_SCAN;
    }
    EXPECT_FALSE(CpkBuildImage(&b, &image, &error));
}

// Damage the writer's knobs produce, and what the reader makes of it. The
// reader's own tests cover the version-3 record faults; these are the ones
// that need the writer's layout to show.
TEST(CpkWrite, MalformedKnobs) {
    auto base = [](CpkVersion version) {
        CpkTestBuilder b;
        CpkBuilderInit(&b, version);
        uint32_t d = CpkAddFolder(&b, "d");
        CpkAddFile(&b, "one.txt", d, std::string(2000, '1'));
        CpkAddFile(&b, "two.txt", d, std::string(2000, '2'));
        return b;
    };
    // Two records naming the same block: both entries are listed with it.
    {
        CpkTestBuilder b = base(CPK_VERSION3);
        CpkImage first;
        ASSERT_TRUE(CpkBuildImage(&b, &first, nullptr));
        CpkEntryOverrides& o = *CpkOverrides(&b, 3);
        o.dataOffset = first.records[1].dataOffset;
        o.packedSize = first.records[1].packedSize;
        o.nameBlockLength = first.records[1].nameBlockLength;
        std::string path = SaveArchive("shared.cpk", b);
        ScopedListing listing;
        ASSERT_TRUE(Parse(path, listing.get()));
        std::string row = "d/one.txt 0 " + std::to_string(first.records[2].unpackedSize) + " " +
                          std::to_string(first.records[1].packedSize) + " " +
                          std::to_string(first.records[1].dataOffset);
        EXPECT_EQ((std::vector<std::string>{"d/", row, row}), ListingRows(listing.get()));
    }
    // Names no extraction may use unchecked are listed as they are.
    {
        CpkBuilder b;
        CpkBuilderInit(&b, CPK_VERSION3);
        const char* names[] = {"..", "a/b", "c\\d", "e:f", "CON", "nul.txt"};
        for (const char* n : names) CpkAddFile(&b, n, 0, "data");
        CpkImage image;
        std::string path = SaveArchive("names.cpk", b, &image);
        ScopedListing listing;
        ASSERT_TRUE(Parse(path, listing.get()));
        EXPECT_EQ(ModelRows(b, image), ListingRows(listing.get()));
    }
    // Corrupt LZO data leaves the listing alone but no longer decodes.
    {
        CpkTestBuilder b = base(CPK_VERSION3);
        CpkOverrides(&b, 2)->corruptData = true;
        CpkImage image;
        std::string path = SaveArchive("corrupt.cpk", b, &image);
        const CpkRecord& r = image.records[1];
        EXPECT_EQ('<', Unpack(image.bytes.substr(r.dataOffset, r.packedSize), r.unpackedSize)[0]);
        ScopedListing listing;
        ASSERT_TRUE(Parse(path, listing.get()));
        EXPECT_EQ(ModelRows(b, image), ListingRows(listing.get()));
    }
    // Version 4: a recorded size that puts the scan start past the end finds
    // nothing; a linkValue naming no folder puts the entry at the top level.
    {
        CpkTestBuilder b = base(CPK_VERSION4);
        b.header.recordedSize = 0;
        std::string path = SaveArchive("late.cpk", b);
        ScopedListing listing;
        ASSERT_TRUE(Parse(path, listing.get()));
        EXPECT_EQ(1u, listing->nodeCount);
    }
    {
        CpkTestBuilder b = base(CPK_VERSION4);
        CpkOverrides(&b, 3)->linkValue = 12345;
        CpkImage image;
        std::string path = SaveArchive("stray.cpk", b, &image);
        ScopedListing listing;
        ASSERT_TRUE(Parse(path, listing.get()));
        EXPECT_EQ("d/ two.txt", ChildNames(listing->nodes));
        EXPECT_EQ("one.txt", ChildNames(FindNode(listing.get(), "d")));
    }
    // Version 4 cut short inside the last name block (with the recorded size
    // adjusted, or the scan start would move back by the cut): the scan lists
    // what it found up to there.
    {
        CpkTestBuilder b = base(CPK_VERSION4);
        CpkImage image;
        ASSERT_TRUE(CpkBuildImage(&b, &image, nullptr));
        size_t cut = image.bytes.size() - (image.records[2].nameOffset + 5);
        image.bytes.resize(image.bytes.size() - cut);
        CpkPatchU32(&image.bytes, 0x2C, CpkReadU32(image.bytes, 0x2C) - (uint32_t)cut);
        std::string path = SaveBytes("cut.cpk", image.bytes);
        ScopedListing listing;
        ASSERT_TRUE(Parse(path, listing.get()));
        std::vector<std::string> rows = ListingRows(listing.get());
        ASSERT_EQ(2u, rows.size()) << testing::PrintToString(rows);
        EXPECT_EQ("d/", rows[0]);
        EXPECT_EQ(0u, rows[1].find("d/one.txt ")) << rows[1];
    }
}

// A test builder is its own hooks: every copy writes with its own knobs,
// also once the original is gone, a fresh start drops them, and without
// knobs it writes what the plain writer writes.
TEST(CpkWrite, TestBuilderCopiesKeepTheirOwnKnobs) {
    auto bytes = [](const CpkBuilder& b) {
        CpkImage image;
        EXPECT_TRUE(CpkBuildImage(&b, &image, nullptr));
        return image.bytes;
    };
    // The magic and the first record's id, as written.
    auto knobs = [&](const CpkBuilder& b) {
        std::string image = bytes(b);
        return std::make_pair(CpkReadU32(image, 0), CpkReadU32(image, kCpkHeaderSize));
    };
    CpkBuilder plain;
    CpkBuilderInit(&plain, CPK_VERSION3);
    CpkAddFile(&plain, "a.txt", 0, "aaaa");
    CpkTestBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    CpkAddFile(&b, "a.txt", 0, "aaaa");
    EXPECT_EQ(bytes(plain), bytes(b));
    const auto unchanged = knobs(plain);

    b.header.magic = 1;
    CpkOverrides(&b, 1)->id = 10;
    {
        CpkTestBuilder c = b;
        c.header.magic = 2;
        CpkOverrides(&c, 1)->id = 20;
        CpkTestBuilder d;
        d = c;
        CpkOverrides(&d, 1)->id = 30;
        EXPECT_EQ(std::make_pair(1u, 10u), knobs(b));
        EXPECT_EQ(std::make_pair(2u, 20u), knobs(c));
        EXPECT_EQ(std::make_pair(2u, 30u), knobs(d));
        b = d;
    }
    EXPECT_EQ(std::make_pair(2u, 30u), knobs(b));
    EXPECT_EQ(nullptr, CpkOverrides(&b, 2));

    CpkBuilderInit(&b, CPK_VERSION3);
    CpkAddFile(&b, "a.txt", 0, "aaaa");
    EXPECT_EQ(unchanged, knobs(b));
    EXPECT_EQ(bytes(plain), bytes(b));
}

// A write that fails half-way (here a source that cannot be read) leaves an
// archive already at the target as it was, and nothing beside it.
TEST(CpkWrite, FailedFileWriteKeepsWhatWasThere) {
    ASSERT_TRUE(CpkSaveBytes("keep.cpk", "old archive"));
    CpkBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    CpkAddFile(&b, "fine.txt", 0, "fine");
    CpkAddFileSource(&b, "gone.txt", 0, 10, [](std::string*, std::string* error) {
        *error = "cannot read gone.txt";
        return 0;
    });
    std::string error;
    EXPECT_FALSE(CpkWriteFile(&b, "keep.cpk", &error));
    EXPECT_EQ("cannot read gone.txt", error);
    FILE* f = fopen("keep.cpk", "rb");
    ASSERT_NE(nullptr, f);
    char text[32] = {};
    EXPECT_EQ(11u, fread(text, 1, sizeof text, f));
    fclose(f);
    EXPECT_STREQ("old archive", text);
    EXPECT_EQ(nullptr, fopen("keep.cpk.part", "rb"));

    CpkBuilderInit(&b, CPK_VERSION3);
    CpkAddFile(&b, "fine.txt", 0, "fine");
    std::vector<CpkRecord> records;
    ASSERT_TRUE(CpkWriteFile(&b, "keep.cpk", &error, &records));
    ScopedListing listing;
    ASSERT_TRUE(Parse("keep.cpk", listing.get()));
    EXPECT_EQ(std::vector<std::string>{"fine.txt 2 4 4 " + std::to_string(records[0].dataOffset)},
              ListingRows(listing.get()));
}
