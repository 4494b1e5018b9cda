// SPDX-License-Identifier: GPL-2.0-or-later
// Reading version-3 archives: header checks, the tree built from the table,
// and entries whose records are damaged.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ArchiveTestUtil.h"
#include "archive/ArchiveFile.h"
#include "archive/TypeTable.h"

namespace {

// top.txt, intro.bik, a/, a/b/, a/b/deep.dat, a/note.txt, empty/
CpkBuilder SampleTree() {
    // Handles count from 1 in the order of adding, so here top.txt is 1, intro.bik 2, a 3, b 4,
    // deep.dat 5, note.txt 6 and empty 7; seven entries and the root make the 8 nodes checked
    // below.
    CpkBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    CpkAddFile(&b, "top.txt", 0, std::string(3000, 't'));
    CpkAddFile(&b, "intro.bik", 0, std::string(100, 'v'), CPK_COMPRESS);
    uint32_t a = CpkAddFolder(&b, "a");
    uint32_t ab = CpkAddFolder(&b, "b", a);
    CpkAddFile(&b, "deep.dat", ab, "0123456789", CPK_STORE);
    CpkAddFile(&b, "note.txt", a, std::string(500, 'n'));
    CpkAddFolder(&b, "empty");
    return b;
}

TEST(ArchiveReader, BuildsTheTreeOfAVersion3Archive) {
    CpkBuilder b = SampleTree();
    CpkImage image;
    std::string path = SaveArchive("tree.cpk", b, &image);
    ScopedListing listing;
    OpenResult result;
    ASSERT_TRUE(ParseArchive(path, listing.get(), &result));
    EXPECT_FALSE(result.version4);
    EXPECT_EQ(8u, listing->nodeCount);
    // The root node takes the archive's file name, and a fresh listing starts with the root as its
    // current node.
    EXPECT_STREQ("tree.cpk", listing->nodes[0].name);
    EXPECT_EQ(listing->nodes, listing->current);
    // The entries were added as top.txt, intro.bik, a, empty, yet the children come out in name
    // order, with folders first as ChildNames lists them.
    EXPECT_EQ("a/ empty/ intro.bik top.txt", ChildNames(listing->nodes));
    EXPECT_EQ("b/ note.txt", ChildNames(FindNode(listing.get(), "a")));

    // The record for each handle is image.records[handle - 1], so top.txt is checked against
    // records[0].
    ExpectFilesAsWritten(listing.get(), image,
                         {{"top.txt", 1, 0},
                          {"intro.bik", 2, NODE_STORED},  // by its name, whatever the record says
                          {"a/b/deep.dat", 5, NODE_STORED},
                          {"a/note.txt", 6, 0}});
    ArchiveNode* a = FindNode(listing.get(), "a");
    // Folder a is handle 3, so records[2]: its node keeps that record's id as folderId, the value
    // its children's parentId refers to.
    EXPECT_EQ(image.records[2].id, a->folderId);
    EXPECT_EQ(listing->types->folderEntry, a->type);
    // Only the root has no type; a folder entry gets the type table's folder type.
    EXPECT_EQ(nullptr, listing->nodes[0].type);
}

TEST(ArchiveReader, RefusesWhatIsNotAnArchiveWithAReason) {
    CpkBuilder b = SampleTree();
    CpkImage image;
    std::string error;
    // The image is built only in memory; every case patches or cuts its own copy of these bytes.
    ASSERT_TRUE(CpkBuildImage(&b, &image, &error));
    struct Case {
        const char* what;
        size_t offset;  // patched u32, or the length to cut the file to
        uint32_t value;
        bool cut;
        ArchiveError error;
    } cases[] = {
        {"magic", 0, 0x1A545353, false, ARCHIVE_NOT_CPK},
        {"layout low bits", 0x0C, 0x000E0081, false, ARCHIVE_BAD_LAYOUT},
        {"layout zero", 0x0C, 0, false, ARCHIVE_BAD_LAYOUT},
        {"entry count", 0x14, 0x10000000, false, ARCHIVE_TABLE_OUTSIDE},
        {"table offset", 0x08, 0xFFFFFF00, false, ARCHIVE_TABLE_OUTSIDE},
        {"no header", 127, 0, true, ARCHIVE_TOO_SHORT},
        {"empty file", 0, 0, true, ARCHIVE_TOO_SHORT},
    };
    // Each case starts again from the intact image, so exactly one field is damaged at a time, and
    // all cases overwrite the same bad.cpk.
    for (const Case& c : cases) {
        std::string bytes = image.bytes;
        if (c.cut) {
            // Cutting to 127 bytes leaves no whole header and cutting to 0 leaves an empty file;
            // both must give ARCHIVE_TOO_SHORT rather than a read error.
            bytes.resize(c.offset);
        } else {
            CpkPatchU32(&bytes, c.offset, c.value);
        }
        std::string path = SaveBytes("bad.cpk", bytes);
        ScopedListing listing;
        OpenResult result;
        EXPECT_FALSE(ParseArchive(path, listing.get(), &result)) << c.what;
        EXPECT_EQ(c.error, result.error) << c.what;
        // A refused archive leaves the listing without nodes, so ListingFree has nothing to
        // release.
        EXPECT_EQ(nullptr, listing->nodes) << c.what;
    }
    ScopedListing listing;
    OpenResult result;
    // A file that cannot be opened is a read failure, not a short archive.
    EXPECT_FALSE(ParseArchive("does-not-exist.cpk", listing.get(), &result));
    EXPECT_EQ(ARCHIVE_CANNOT_READ, result.error);
}

// A table of 2^27 records would need 4 GiB: refused as too large to hold,
// never read in a cut-short 32-bit read. The file is sparse, so it costs
// nothing on disk.
TEST(ArchiveReader, ATableTooLargeForMemoryIsRefused) {
    CpkTestBuilder b;
    CpkBuilderInit(&b, CPK_VERSION4);
    // 0x08000000 is 2^27 records with none actually added; at 4 GiB for the table that is 32 bytes
    // a record.
    b.header.entryCount = 0x08000000;
    std::string path = SaveArchive("huge.cpk", b);
    FILE* file = fopen(path.c_str(), "r+b");
    ASSERT_NE(nullptr, file);
    // Grow the file past 4 GiB + 128 bytes by writing its last byte.
    ASSERT_EQ(0, fseeko64(file, 0x100000080LL, SEEK_SET));
    // Writing the empty string's one terminating zero byte at 0x100000080 makes the file
    // 0x100000081 bytes long without filling the space before it.
    ASSERT_EQ(1u, fwrite("", 1, 1, file));
    fclose(file);
    ScopedListing listing;
    OpenResult result;
    // The file is grown so the table lies inside it; the refusal must therefore come from the
    // memory check, not ARCHIVE_TABLE_OUTSIDE.
    EXPECT_FALSE(ParseArchive(path, listing.get(), &result));
    EXPECT_EQ(ARCHIVE_NO_MEMORY, result.error);
    // The multi-gigabyte sparse file is removed at once instead of being left in the test's
    // folder.
    remove(path.c_str());
}

TEST(ArchiveReader, NoEntriesGivesTheRootAlone) {
    CpkBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    std::string path = SaveArchive("empty.cpk", b);
    ScopedListing listing;
    ASSERT_TRUE(ParseArchive(path, listing.get()));
    EXPECT_EQ(1u, listing->nodeCount);
    // A folder without children gives an empty string, not a lone space.
    EXPECT_EQ("", ChildNames(listing->nodes));
}

TEST(ArchiveReader, UnreadableNamesBecomeStarEntries) {
    // Each damaged name block gives an entry named "*" that stays listed.
    struct Case {
        const char* what;
        uint32_t nameBlockLength;
        bool beyondEnd;
    } cases[] = {
        {"below the trailer", 55, false},
        {"larger than the name buffer", 65808 + 57, false},
        {"past the end of the file", 0, true},
    };
    // A fresh builder per case, so only one record is damaged at a time.
    for (const Case& c : cases) {
        CpkTestBuilder b;
        CpkBuilderInit(&b, CPK_VERSION3);
        uint32_t bad = CpkAddFile(&b, "bad.txt", 0, "data");
        CpkAddFile(&b, "good.txt", 0, "data");
        if (c.beyondEnd) {
            // An offset near 2 GiB puts the entry's name block past the end of the small file.
            CpkOverrides(&b, bad)->dataOffset = 0x7FFFFFF0;
        } else {
            CpkOverrides(&b, bad)->nameBlockLength = c.nameBlockLength;
        }
        std::string path = SaveArchive("names.cpk", b);
        ScopedListing listing;
        // Damaged names never fail the whole parse; the entry is kept under the name "*".
        ASSERT_TRUE(ParseArchive(path, listing.get())) << c.what;
        ArchiveNode* star = FindNode(listing.get(), "*");
        ASSERT_NE(nullptr, star) << c.what;
        EXPECT_TRUE(star->flags & NODE_BAD_NAME) << c.what;
        // The entry after the damaged one must still get its own name.
        EXPECT_NE(nullptr, FindNode(listing.get(), "good.txt")) << c.what;
    }
}

TEST(ArchiveReader, NamesReadAheadTogetherAreEachEntrysOwn) {
    // Names of neighbouring small entries are read in one go: entries whose
    // data sizes cross the read-ahead's gap and size limits, one whose name
    // block is damaged in the middle of a run, and the ones after it, must
    // each still get exactly their own name.
    const size_t sizes[] = {0, 1, 40, 4000, 4097, 5000, 0, 70000, 3, 65000, 2, 2};
    CpkTestBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    std::vector<std::string> names;
    for (size_t i = 0; i < sizeof sizes / sizeof sizes[0]; ++i) {
        // By i % 3 the names grow by 0, 20 or 40 'x', so name blocks differ in length: entry 4,
        // for one, is "entry4" with 20 'x' and ".dat".
        names.push_back("entry" + std::to_string(i) + std::string(i % 3 * 20, 'x') + ".dat");
        // Filling each entry with its own letter keeps neighbouring data blocks distinct.
        CpkAddFile(&b, names.back().c_str(), 0, std::string(sizes[i], char('a' + i)), CPK_STORE);
    }
    uint32_t damaged = CpkAddFile(&b, "damaged.dat", 0, "dd", CPK_STORE);
    // The damaged entry follows the twelve sized entries, with twin.dat and after.dat right behind
    // it in the same run.
    CpkOverrides(&b, damaged)->nameBlockLength = 55;
    CpkAddFile(&b, "twin.dat", 0, "tt", CPK_STORE);
    CpkAddFile(&b, "after.dat", 0, "aa", CPK_STORE);
    std::string path = SaveArchive("ahead.cpk", b);
    ScopedListing listing;
    ASSERT_TRUE(ParseArchive(path, listing.get()));
    for (size_t i = 0; i < names.size(); ++i) {
        ArchiveNode* node = FindNode(listing.get(), names[i].c_str());
        ASSERT_NE(nullptr, node) << names[i];
        // Sizes are checked as well as names, so a node that took a neighbour's name would show a
        // wrong size here.
        EXPECT_EQ(sizes[i], node->size) << names[i];
    }
    EXPECT_NE(nullptr, FindNode(listing.get(), "twin.dat"));
    EXPECT_NE(nullptr, FindNode(listing.get(), "after.dat"));
    ArchiveNode* star = FindNode(listing.get(), "*");
    ASSERT_NE(nullptr, star);
    EXPECT_TRUE(star->flags & NODE_BAD_NAME);
}

TEST(ArchiveReader, FoldersFoundLateOrNeverByParentId) {
    CpkTestBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    uint32_t late = CpkAddFolder(&b, "late");
    uint32_t inside = CpkAddFile(&b, "inside.txt", late, "abc");
    uint32_t orphan = CpkAddFile(&b, "orphan.txt", 0, "xyz");
    // No folder has id 0xBEEF, so orphan.txt's parent is never found.
    CpkOverrides(&b, orphan)->parentId = 0xBEEF;
    // The folder's block comes after its content's, so its record is read last.
    b.dataOrder = {inside, orphan, late};
    std::string path = SaveArchive("late.cpk", b);
    ScopedListing listing;
    ASSERT_TRUE(ParseArchive(path, listing.get()));
    EXPECT_EQ("late/", ChildNames(listing->nodes)) << "one folder, not two; the orphan is hidden";
    EXPECT_EQ("inside.txt", ChildNames(FindNode(listing.get(), "late")));
    // The orphan still exists, in a placeholder that never joined the tree.
    int placeholders = 0;
    for (uint32_t i = 0; i < listing->nodeCount; ++i) {
        ArchiveNode& n = listing->nodes[i];
        if (n.flags & NODE_PLACEHOLDER) {
            // Every placeholder carries exactly the folder and placeholder flags, whichever id it
            // stands for.
            EXPECT_EQ(NODE_FOLDER | NODE_PLACEHOLDER, n.flags);
            if (n.folderId == 0xBEEF) {
                ++placeholders;
                // A placeholder has no record of its own and so an empty name.
                EXPECT_STREQ("", n.name);
                EXPECT_EQ("orphan.txt", ChildNames(&n));
            }
        }
    }
    // Only the placeholder for 0xBEEF is counted; exactly one must hold the orphan.
    EXPECT_EQ(1, placeholders);
}

TEST(ArchiveReader, AFolderThatNamesItselfAsParentStaysOutOfTheTree) {
    CpkTestBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    uint32_t loop = CpkAddFolder(&b, "loop");
    CpkAddFile(&b, "f.txt", loop, "abc");
    // The folder's id and parentId are both 77, so its parent is itself.
    CpkOverrides(&b, loop)->id = 77;
    CpkOverrides(&b, loop)->parentId = 77;
    // Handle 2 is f.txt, pointed at the looping folder by its id.
    CpkOverrides(&b, 2)->parentId = 77;
    std::string path = SaveArchive("loop.cpk", b);
    ScopedListing listing;
    ASSERT_TRUE(ParseArchive(path, listing.get()));
    // The looping folder is reachable from no parent, so the root stays empty.
    EXPECT_EQ("", ChildNames(listing->nodes));
    for (uint32_t i = 0; i < listing->nodeCount; ++i) {
        // Every parent chain must end: no node may be its own ancestor.
        uint32_t steps = 0;
        for (ArchiveNode* up = listing->nodes[i].parent; up; up = up->parent) {
            // A chain longer than the node count can only be a cycle; the assertion ends the test
            // rather than walking it forever.
            ASSERT_LT(++steps, listing->nodeCount);
        }
    }
}

TEST(ArchiveReader, KindCodesDecideStoredOrCompressed) {
    struct Case {
        uint32_t kindWord;
        bool stored;
    } cases[] = {{0x00010000, true}, {0x00020001, false}, {0xFFFF0000, false}};
    for (const Case& c : cases) {
        CpkTestBuilder b;
        CpkBuilderInit(&b, CPK_VERSION3);
        uint32_t f = CpkAddFile(&b, "f.dat", 0, "abc", CPK_STORE);
        // f.dat is written stored but its kind word is replaced, so NODE_STORED follows the kind
        // word alone: only the first case expects it.
        CpkOverrides(&b, f)->kindWord = c.kindWord;
        std::string path = SaveArchive("kind.cpk", b);
        ScopedListing listing;
        ASSERT_TRUE(ParseArchive(path, listing.get()));
        EXPECT_EQ(c.stored, (FindNode(listing.get(), "f.dat")->flags & NODE_STORED) != 0) << c.kindWord;
    }
}

}  // namespace
