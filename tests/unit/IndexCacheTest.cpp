// SPDX-License-Identifier: GPL-2.0-or-later
// The index cache: file name, header checks, a faithful round trip, and
// refusal of files whose numbers would lead outside the listing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ArchiveTestUtil.h"
#include "archive/ArchiveFile.h"
#include "archive/ByteOrder.h"
#include "archive/IndexCache.h"
#include "archive/TypeTable.h"
#include "platform/File.h"
#include "platform/Folder.h"
#include "platform/Path.h"

namespace {

// Each test gets its own cache folder inside its working folder.
struct CacheFixture : ::testing::Test {
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        folder = PathJoin("cache-" + name, "");
        DirectoryCreate(folder.substr(0, folder.size() - 1).c_str());
        SetCacheFolderForTesting(folder);
    }
    void TearDown() override { SetCacheFolderForTesting(""); }

    std::string CachePathFor(const std::string& archive) {
        IndexCache cache;
        IndexCacheInit(&cache);
        EXPECT_TRUE(IndexCacheMakePath(&cache, archive.c_str()));
        return cache.path;
    }
    std::string folder;
};


CpkBuilder Sample(CpkVersion version) {
    CpkBuilder b;
    CpkBuilderInit(&b, version);
    uint32_t a = CpkAddFolder(&b, "a");
    CpkAddFolder(&b, "B", a);
    CpkAddFile(&b, "x.txt", a, std::string(700, 'x'));
    CpkAddFile(&b, "y.bik", 0, std::string(70, 'y'));
    CpkAddFile(&b, "z", 0, std::string(7, 'z'));
    return b;
}

// Every field of every node, with references as node indices.
std::string Dump(const ArchiveListing* l) {
    std::ostringstream out;
    auto index = [&](const ArchiveNode* n) { return n ? static_cast<long>(n - l->nodes) : -1L; };
    for (uint32_t i = 0; i < l->nodeCount; ++i) {
        const ArchiveNode& n = l->nodes[i];
        out << i << ' ' << n.flags << ' ' << n.name << ' ' << index(n.parent) << ' '
            << index(n.nextSibling) << ' ' << index(n.firstFolder) << ' ' << index(n.firstFile) << ' '
            << n.size << ' ' << n.packedSize << ' ' << n.folderId << ' ' << n.dataOffset << ' '
            << (n.type ? (n.type->extension ? n.type->extension : "<folder>") : "<none>") << '\n';
    }
    return out.str();
}

TEST(IndexCacheFormat, ByteSumHexAndFileName) {
    EXPECT_EQ(294u, ByteSum("abc", 3));
    EXPECT_EQ(0u, ByteSum("", 0));
    unsigned char header[12] = {'c', 'p', 'k', '4'};
    StoreU32(header + 4, 3);
    StoreU32(header + 8, 20);
    EXPECT_EQ(393u, ByteSum(header, 12));
    char hex[9];
    FormatHex8(0xabc, hex);
    EXPECT_STREQ("00000abc", hex);
    EXPECT_EQ("music$0000000100000abc000000ff.tmp",
              IndexCacheFileName("x/music.cpk", (1ull << 32) | 0xabc, 255));
    EXPECT_EQ("noext$00000000000000000000000a.tmp", IndexCacheFileName("noext", 0, 10));
}

TEST_F(CacheFixture, SavedListingsLoadBackBitForBit) {
    struct Case {
        CpkVersion version;
        const char* name;
        const char* magic;
    } cases[] = {{CPK_VERSION3, "v3.cpk", "cpk3"}, {CPK_VERSION4, "v4.cpk", "cpk4"}};
    for (const Case& c : cases) {
        std::string path = SaveArchive(c.name, Sample(c.version));
        ScopedListing parsed, cached;
        OpenResult first, second;
        ASSERT_TRUE(OpenListing(parsed.get(), path.c_str(), true, &first));
        EXPECT_FALSE(first.fromCache);
        ASSERT_TRUE(OpenListing(cached.get(), path.c_str(), true, &second));
        EXPECT_TRUE(second.fromCache) << c.name;
        EXPECT_EQ(first.version4, second.version4);
        EXPECT_EQ(Dump(parsed.get()), Dump(cached.get())) << c.name;
        EXPECT_EQ(0, ReadAll(CachePathFor(path)).compare(0, 4, c.magic));
    }
}

TEST_F(CacheFixture, RootOnlyListingAndSingleEntryMagic) {
    CpkBuilder empty;
    CpkBuilderInit(&empty, CPK_VERSION3);
    std::string path = SaveArchive("root.cpk", empty);
    ScopedListing a, b;
    OpenResult result;
    ASSERT_TRUE(OpenListing(a.get(), path.c_str(), true, &result));
    EXPECT_EQ(kCacheHeaderSize + kCacheNodeSize + sizeof("root.cpk"), ReadAll(CachePathFor(path)).size());
    ASSERT_TRUE(OpenListing(b.get(), path.c_str(), true, &result));
    EXPECT_TRUE(result.fromCache);
    EXPECT_EQ(Dump(a.get()), Dump(b.get()));

    CpkBuilder smp;
    CpkBuilderInit(&smp, CPK_SINGLE_SMP);
    CpkAddFile(&smp, "voice.smp", 0, std::string(300, 'v'));
    path = SaveArchive("voice.smp", smp);
    ScopedListing c, d;
    ASSERT_TRUE(OpenListing(c.get(), path.c_str(), true, &result));
    ASSERT_TRUE(OpenListing(d.get(), path.c_str(), true, &result));
    EXPECT_TRUE(result.fromCache);
    EXPECT_TRUE(result.version4) << "an smp4 cache counts as version 4";
    EXPECT_TRUE(result.singleSmp);
}

TEST_F(CacheFixture, AChangedArchiveGetsANewCacheFile) {
    std::string path = SaveArchive("touched.cpk", Sample(CPK_VERSION3));
    ScopedListing a, b;
    OpenResult result;
    ASSERT_TRUE(OpenListing(a.get(), path.c_str(), true, &result));
    std::string firstCache = CachePathFor(path);
    // Same bytes, one more byte at the end: a different size gives another name.
    std::string bytes = ReadAll(path);
    SaveBytes(path, bytes + '\0');
    ASSERT_TRUE(OpenListing(b.get(), path.c_str(), true, &result));
    EXPECT_FALSE(result.fromCache);
    EXPECT_NE(firstCache, CachePathFor(path));
    EXPECT_TRUE(FileExists(firstCache.c_str())) << "the old cache file stays";
}

// Two stored files whose names, sizes and order are given: archives built from
// equally long names and contents have the same size.
std::string TwoFiles(const std::string& path, const char* names[2], const char* data[2]) {
    CpkBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    for (int i = 0; i < 2; ++i) CpkAddFile(&b, names[i], 0, data[i], CPK_STORE);
    return SaveArchive(path, b);
}

// A cache file describes one archive: another file of the same name, size
// and time (in another folder: same table, other identity; or the same file
// rewritten in place: same identity, other table) is parsed, never listed
// with the first one's names and offsets.
TEST_F(CacheFixture, TheCacheOfAnotherArchiveIsNotBelieved) {
    namespace fs = std::filesystem;
    const char* firstNames[2] = {"a.txt", "b.txt"};
    const char* firstData[2] = {"1111", "22"};
    const char* otherNames[2] = {"x.txt", "y.txt"};
    const char* otherData[2] = {"33", "4444"};
    struct Case {
        const char* what;
        bool inPlace;            // the second archive overwrites the first's bytes
        const char** data;       // the second archive's contents
    } cases[] = {{"another folder, the same table", false, firstData},
                 {"rewritten in place, another table", true, otherData}};
    for (const Case& c : cases) {
        fs::remove_all("one");
        fs::remove_all("two");
        fs::create_directories("one");
        fs::create_directories("two");
        std::string first = TwoFiles("one/game.cpk", firstNames, firstData);
        std::string second = TwoFiles("two/game.cpk", otherNames, c.data);
        ASSERT_EQ(fs::file_size(first), fs::file_size(second)) << c.what;
        auto time = std::chrono::time_point_cast<std::chrono::seconds>(fs::last_write_time(first));
        fs::last_write_time(first, time);
        ScopedListing cachedFirst;
        OpenResult result;
        ASSERT_TRUE(OpenListing(cachedFirst.get(), first.c_str(), true, &result)) << c.what;
        if (c.inPlace) {
            std::fstream out(first, std::ios::in | std::ios::out | std::ios::binary);
            std::string bytes = ReadAll(second);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            out.close();
            second = first;
        }
        fs::last_write_time(second, time);

        ScopedListing expected, listed;
        ASSERT_TRUE(ParseArchive(second, expected.get())) << c.what;
        ASSERT_TRUE(OpenListing(listed.get(), second.c_str(), true, &result)) << c.what;
        EXPECT_FALSE(result.fromCache) << c.what;
        EXPECT_EQ(Dump(expected.get()), Dump(listed.get())) << c.what;
        EXPECT_EQ("y.txt x.txt", ChildNames(listed->nodes)) << c.what;
        // Its own cache, once written, is believed.
        ScopedListing again;
        ASSERT_TRUE(OpenListing(again.get(), second.c_str(), true, &result)) << c.what;
        EXPECT_TRUE(result.fromCache) << c.what;
        EXPECT_EQ(Dump(expected.get()), Dump(again.get())) << c.what;
    }
}

// Damage done to a valid cache image; each must be refused.
struct Damage {
    const char* what;
    void (*apply)(std::string* image);
};

void Patch(std::string* image, size_t offset, uint32_t value) { CpkPatchU32(image, offset, value); }
void FixChecksum(std::string* image) {
    unsigned char* p = reinterpret_cast<unsigned char*>(&(*image)[0]);
    StoreU16(p + 14, static_cast<uint16_t>(ByteSum(p, 12)));
}
size_t NodeAt(uint32_t index, uint32_t field) {
    return kCacheHeaderSize + index * kCacheNodeSize + field * 4;
}

// The stamp a saved cache file carries.
ArchiveStamp StampOf(const std::string& cacheFile) {
    std::string bytes = ReadAll(cacheFile);
    ScopedListing l;
    CacheHeader header{};
    EXPECT_TRUE(IndexCacheLoadImage(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                    l.get(), &header));
    return header.stamp;
}

TEST_F(CacheFixture, DamagedCacheFilesAreRefusedAndTheArchiveIsParsed) {
    std::string path = SaveArchive("damaged.cpk", Sample(CPK_VERSION3));
    ScopedListing parsed;
    OpenResult result;
    ASSERT_TRUE(OpenListing(parsed.get(), path.c_str(), true, &result));
    const std::string cachePath = CachePathFor(path);
    const ArchiveStamp stamp = StampOf(cachePath);
    const std::string good = IndexCacheImage(parsed.get(), false, false, &stamp);
    ASSERT_EQ(good, ReadAll(cachePath));
    // Nodes: 0 root, then by data offset: 1 a, 2 B, 3 x.txt, 4 y.bik, 5 z.
    const uint32_t count = parsed->nodeCount;

    Damage damages[] = {
        {"one byte longer", [](std::string* i) { *i += '\0'; }},
        {"one byte shorter", [](std::string* i) { i->pop_back(); }},
        {"version 256", [](std::string* i) { i->at(12) = 0; FixChecksum(i); }},
        {"wrong checksum", [](std::string* i) { i->at(14) ^= 1; }},
        {"unknown magic", [](std::string* i) { i->at(0) = 'x'; FixChecksum(i); }},
        {"parent beyond the nodes", [](std::string* i) { Patch(i, NodeAt(3, 2), 99); }},
        {"name offset beyond the names", [](std::string* i) { Patch(i, NodeAt(1, 1), 0x10000); }},
        {"name offset inside another name", [](std::string* i) { Patch(i, NodeAt(1, 1), 1); }},
        {"last name not terminated", [](std::string* i) { i->back() = 'q'; }},
        {"sibling list loops", [](std::string* i) { Patch(i, NodeAt(5, 3), 6); }},
        {"node listed twice", [](std::string* i) { Patch(i, NodeAt(1, 5), 5); }},
        {"folders inside each other", [](std::string* i) {
             Patch(i, NodeAt(2, 4), 2);  // B lists a (a already lists B)
             Patch(i, NodeAt(1, 2), 3);  // a's parent is B
             Patch(i, NodeAt(0, 4), 0);  // the root no longer lists a
         }},
        {"file in a folder list", [](std::string* i) { Patch(i, NodeAt(0, 4), 4); }},
        {"root is a file", [](std::string* i) { Patch(i, NodeAt(0, 0), 0x80); }},
        {"second root", [](std::string* i) { Patch(i, NodeAt(5, 0), 0x80); }},
    };
    for (const Damage& d : damages) {
        std::string image = good;
        d.apply(&image);
        ScopedListing direct;
        EXPECT_FALSE(IndexCacheLoadImage(reinterpret_cast<const unsigned char*>(image.data()),
                                         image.size(), direct.get(), nullptr))
            << d.what;
        EXPECT_EQ(nullptr, direct->nodes) << d.what;

        SaveBytes(cachePath, image);
        ScopedListing reopened;
        ASSERT_TRUE(OpenListing(reopened.get(), path.c_str(), true, &result)) << d.what;
        EXPECT_FALSE(result.fromCache) << d.what;
        EXPECT_EQ(count, reopened->nodeCount) << d.what;
        EXPECT_EQ(good, ReadAll(cachePath)) << d.what << ": the parse writes a good cache again";
    }
}

// Flag bits that are not part of the format (extraction marks, unused bits)
// are dropped on load: a tampered cache must not widen what a later
// extraction writes. The stored bits come back as they were.
TEST_F(CacheFixture, LoadKeepsOnlyTheStoredFlagBits) {
    std::string path = SaveArchive("marks.cpk", Sample(CPK_VERSION3));
    ScopedListing parsed;
    OpenResult result;
    ASSERT_TRUE(OpenListing(parsed.get(), path.c_str(), false, &result));
    std::string image = IndexCacheImage(parsed.get(), false, false);
    const uint32_t extra[] = {NODE_MARK_FILE, NODE_MARK_FOLDER, 0x80000000u, 0x20, 0x40, 0x100, 0xFF00};
    for (uint32_t i = 0; i < parsed->nodeCount; ++i) {
        uint32_t flags = CpkReadU32(image, NodeAt(i, 0));
        Patch(&image, NodeAt(i, 0), flags | extra[i % 7] | (i == 0 ? 0xFFFF0000u : 0u));
    }
    ScopedListing loaded;
    ASSERT_TRUE(IndexCacheLoadImage(reinterpret_cast<const unsigned char*>(image.data()), image.size(),
                                    loaded.get(), nullptr));
    EXPECT_EQ(Dump(parsed.get()), Dump(loaded.get()));
    // The writer does not store marks either.
    const std::string clean = IndexCacheImage(parsed.get(), false, false);
    parsed->nodes[1].flags |= NODE_MARK_FOLDER;
    parsed->nodes[3].flags |= NODE_MARK_FILE;
    EXPECT_EQ(clean, IndexCacheImage(parsed.get(), false, false));
}

// The file written for a one-file archive, spelled out field by field.
TEST_F(CacheFixture, FileLayoutOfASmallListing) {
    CpkBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    CpkAddFile(&b, "a.txt", 0, std::string(40, 'a'));
    CpkImage image;
    std::string path = SaveArchive("t.cpk", b, &image);
    ScopedListing listing;
    OpenResult result;
    ASSERT_TRUE(OpenListing(listing.get(), path.c_str(), true, &result));
    const CpkRecord& r = image.records[0];

    std::string expected;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) expected += static_cast<char>(v >> (8 * i));
    };
    expected += "cpk3";
    u32(2);   // nodes
    u32(12);  // "t.cpk\0a.txt\0"
    uint32_t sum = 0;
    for (char c : expected) sum += static_cast<unsigned char>(c);
    expected += '\x02';  // version 258
    expected += '\x01';
    expected += static_cast<char>(sum & 0xFF);
    expected += static_cast<char>((sum >> 8) & 0xFF);
    // The stamp: the archive's identity, size and time as the system tells
    // them, and the fingerprint of its header and table.
    FileIdentity id{};
    ASSERT_TRUE(FileIdentityOfPath(path.c_str(), &id));
    FileReader reader;
    FileReaderInit(&reader);
    ASSERT_TRUE(FileOpenRead(&reader, path.c_str()));
    uint64_t time = 0;
    ASSERT_TRUE(FileGetWriteTime(&reader, &time));
    FileClose(&reader);
    const ArchiveStamp stamp = StampOf(CachePathFor(path));
    EXPECT_NE(0u, stamp.fingerprint);
    for (uint64_t v : {id.volume, id.index, uint64_t{image.bytes.size()}, time, stamp.fingerprint}) {
        u32(static_cast<uint32_t>(v));
        u32(static_cast<uint32_t>(v >> 32));
    }
    // Root: flags, name offset, parent, next, first folder, first file (node 2),
    // type, folder id.
    for (uint32_t v : {0x81u, 0u, 0u, 0u, 0u, 2u, 0u, 0u}) u32(v);
    // The file: name at 6, parent node 1, size, packed size, data offset.
    for (uint32_t v : {0u, 6u, 1u, 0u, r.unpackedSize, r.packedSize, 0u, r.dataOffset}) u32(v);
    expected += std::string("t.cpk\0a.txt\0", 12);
    EXPECT_EQ(expected, ReadAll(CachePathFor(path)));
}

TEST_F(CacheFixture, NoCacheNeitherReadsNorWrites) {
    std::string path = SaveArchive("nocache.cpk", Sample(CPK_VERSION3));
    ScopedListing listing;
    OpenResult result;
    ASSERT_TRUE(OpenListing(listing.get(), path.c_str(), false, &result));
    EXPECT_FALSE(FileExists(CachePathFor(path).c_str()));
}

}  // namespace
