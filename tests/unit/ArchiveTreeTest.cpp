// SPDX-License-Identifier: GPL-2.0-or-later
// The archive tree: name pool blocks, folder order, node paths, navigation
// and the exact order of the offset sort.
#include <gtest/gtest.h>

#include <random>

#include "ArchiveTestUtil.h"
#include "archive/TypeTable.h"
#include "fuzz/FuzzWalk.h"  // the fuzz targets' path builder
#include "platform/File.h"
#include "platform/Path.h"

namespace {

struct TreeFixture : ::testing::Test {
    ScopedListing listing;
    void SetUp() override { ASSERT_TRUE(ListingCreateRoot(listing.get(), "dir/music.cpk", 16)); }
};

TEST(NamePool, FillsBlocksExactlyAndKeepsLongNames) {
    NamePool pool;
    ASSERT_TRUE(NamePoolInit(&pool));
    // 4 names of 1,022 bytes with terminators fill the 4,092 bytes of a block.
    std::string name(1022, 'n');
    const char* first = NamePoolAdd(&pool, name.c_str());
    for (int i = 1; i < 4; ++i) EXPECT_EQ(NamePoolAdd(&pool, name.c_str()), first + 1023 * i);
    const char* next = NamePoolAdd(&pool, "x");
    EXPECT_NE(next, first + 1023 * 4) << "a full block must not be written past";
    std::string huge(10000, 'h');
    const char* copy = NamePoolAdd(&pool, huge.c_str());
    EXPECT_EQ(huge, copy);
    EXPECT_EQ(NamePoolAdd(&pool, "y"), next + 2) << "a long name does not end the current block";
    NamePoolFree(&pool);
}

TEST_F(TreeFixture, FolderListsSortByNameAndFileListsReverse) {
    ArchiveListing* l = listing.get();
    for (const char* name : {"b", "A", "c", "Data", "data"}) ListingAddFolder(l, name, 0);
    for (const char* name : {"x", "y", "z"}) ListingAddFile(l, name, 0, 1, 1, false);
    ListingFinish(l);
    // Data and data compare equal and keep the order they had before sorting.
    EXPECT_EQ("A/ b/ c/ data/ Data/ z y x", ChildNames(l->nodes));
    EXPECT_STREQ("music.cpk", l->nodes[0].name);
    EXPECT_EQ(NODE_FOLDER | NODE_ROOT, l->nodes[0].flags);
}

TEST_F(TreeFixture, PathsAndDepth) {
    ArchiveListing* l = listing.get();
    ArchiveNode* a = ListingAddFolder(l, "a", 1);
    l->current = a;
    ArchiveNode* b = ListingAddFolder(l, "b", 2);
    l->current = b;
    ArchiveNode* c = ListingAddFile(l, "c", 0, 1, 1, false);
    l->current = l->nodes;
    ArchiveNode* top = ListingAddFile(l, "top.txt", 0, 1, 1, false);

    char buffer[64];
    EXPECT_STREQ("\\a\\b\\c", NodeBuildPath(buffer, buffer + sizeof buffer, c, '\\'));
    EXPECT_STREQ("\\top.txt", NodeBuildPath(buffer, buffer + sizeof buffer, top, '\\'));
    EXPECT_STREQ("", NodeBuildPath(buffer, buffer + sizeof buffer, l->nodes, '\\'));
    EXPECT_EQ(nullptr, NodeBuildPath(buffer, buffer + 5, c, '\\')) << "too small a buffer";
    EXPECT_EQ("a/b/c", NodePath(c, '/'));
    EXPECT_EQ("top.txt", NodePath(top, '/'));
    EXPECT_EQ("a\\b", NodePath(b, '\\'));
    EXPECT_EQ("", NodePath(l->nodes, '/'));
    EXPECT_EQ(3u, NodeDepth(c));
    EXPECT_EQ(0u, NodeDepth(l->nodes));
}

TEST_F(TreeFixture, ChangeFolderRefusesFilesTheSameFolderAndGoingAboveTheRoot) {
    ArchiveListing* l = listing.get();
    ArchiveNode* sub = ListingAddFolder(l, "sub", 1);
    ArchiveNode* file = ListingAddFile(l, "f", 0, 1, 1, false);
    EXPECT_FALSE(ListingChangeFolder(l, nullptr));
    EXPECT_FALSE(ListingChangeFolder(l, file));
    EXPECT_FALSE(ListingChangeFolder(l, l->nodes));
    EXPECT_TRUE(ListingChangeFolder(l, sub));
    EXPECT_TRUE(ListingChangeFolder(l, nullptr));
    EXPECT_EQ(l->nodes, l->current);
}

TEST_F(TreeFixture, FileFlagsFromKindNameAndSize) {
    ArchiveListing* l = listing.get();
    struct Case {
        const char* name;
        bool stored;
        uint32_t size;
        uint32_t flags;
    } cases[] = {
        {"plain.txt", false, 10, 0},
        {"kind1.dat", true, 10, NODE_STORED},
        {"intro.BIK", false, 10, NODE_STORED},
        {"theme.mp3", false, kNoSize, NODE_STORED | NODE_NO_SIZE},
        {"theme.mp4", false, 10, 0},
        {"*", false, 10, NODE_BAD_NAME},
    };
    for (const Case& c : cases) {
        ArchiveNode* node = ListingAddFile(l, c.name, 0, c.size, 1, c.stored);
        EXPECT_EQ(c.flags, node->flags) << c.name;
        EXPECT_EQ(l->nodes, node->parent);
    }
}

// The folder order is that of a selection sort that always takes the first of
// the smallest names; the faster sort must give exactly that order, also for
// names equal but for case, names that are prefixes of others, bytes above
// 0x7f and long runs of equal names (a table of empty records).
TEST_F(TreeFixture, FolderSortMatchesTheSelectionSort) {
    const char* alphabet[] = {"a", "A", "b", "B", "_", "[", "\xe4", "ab", "aB", "abc", "*", ""};
    std::mt19937 random(11);
    for (uint32_t count : {2u, 3u, 17u, 300u, 2000u}) {
        ScopedListing l;
        ASSERT_TRUE(ListingCreateRoot(l.get(), "sort.cpk", count));
        std::vector<std::string> names;
        for (uint32_t i = 0; i < count; ++i) {
            std::string name;
            for (uint32_t k = random() % 4; k > 0; --k) name += alphabet[random() % 12];
            names.push_back(name.empty() ? "*" : name);
        }
        for (const std::string& name : names) ListingAddFolder(l.get(), name.c_str(), 0);
        // The reference: the list as built, sorted by repeatedly moving the
        // first smallest of the rest to the front.
        std::vector<const ArchiveNode*> slow;
        for (const ArchiveNode* n = l->nodes[0].firstFolder; n; n = n->nextSibling) slow.push_back(n);
        for (size_t p = 0; p < slow.size(); ++p) {
            size_t best = p;
            for (size_t q = p + 1; q < slow.size(); ++q) {
                if (CompareNamesNoCase(slow[q]->name, slow[best]->name) < 0) best = q;
            }
            const ArchiveNode* moved = slow[best];
            slow.erase(slow.begin() + best);
            slow.insert(slow.begin() + p, moved);
        }
        ListingFinish(l.get());
        size_t i = 0;
        for (const ArchiveNode* n = l->nodes[0].firstFolder; n; n = n->nextSibling, ++i) {
            ASSERT_LT(i, slow.size());
            ASSERT_EQ(slow[i], n) << "count " << count << " position " << i;
        }
        EXPECT_EQ(slow.size(), i);
    }
}

// Placeholders are found by id and leave the pending list from any place in
// it (head, middle, tail); the list keeps the order of the rest.
TEST_F(TreeFixture, PendingFoldersLeaveTheListFromAnyPlace) {
    ArchiveListing* l = listing.get();
    auto pendingIds = [&]() {
        std::string ids;
        for (ArchiveNode* n = l->pending; n; n = n->nextSibling) ids += std::to_string(n->folderId) + " ";
        return ids;
    };
    ArchiveNode* root = l->nodes;
    for (uint32_t id : {10u, 11u, 12u, 13u, 14u}) {
        l->current = root;
        ListingGetPendingFolder(l, id);
    }
    EXPECT_EQ("14 13 12 11 10 ", pendingIds());
    l->current = root;
    ListingGetPendingFolder(l, 12);  // found again, not made twice
    EXPECT_EQ(12u, l->current->folderId);
    EXPECT_EQ(6u, l->nodeCount);
    ArchiveNode* twelve = l->current;

    struct Step {
        uint32_t id;
        const char* pendingAfter;
    } steps[] = {{12, "14 13 11 10 "}, {14, "13 11 10 "}, {10, "13 11 "}, {99, "13 11 "},
                 {11, "13 "},          {13, ""}};
    for (const Step& step : steps) {
        l->current = root;
        int placed = ListingPlacePendingFolder(l, "p", step.id);
        EXPECT_EQ(step.id != 99, placed != 0) << step.id;
        EXPECT_EQ(step.pendingAfter, pendingIds()) << step.id;
        l->current = root;
        ListingGetPendingFolder(l, 50 + step.id);  // a new one goes in front
        ASSERT_EQ(l->pending, l->current);
        l->current = root;
        ASSERT_TRUE(ListingPlacePendingFolder(l, "q", 50 + step.id));
        EXPECT_EQ(step.pendingAfter, pendingIds()) << step.id;
    }
    EXPECT_EQ(root, twelve->parent);
    // A placeholder cannot be placed inside itself.
    l->current = root;
    ListingGetPendingFolder(l, 7);
    ArchiveNode* seven = l->current;
    EXPECT_FALSE(ListingPlacePendingFolder(l, "self", 7));
    EXPECT_EQ(seven, l->pending);
}

// The walk that keeps a placeholder out of its own contents is bounded:
// placeholders go into folders up to kMaxPlaceDepth - 1 deep, not deeper.
TEST(PendingFolders, PlacedOnlyUpToTheDepthLimit) {
    ScopedListing l;
    ASSERT_TRUE(ListingCreateRoot(l.get(), "deep.cpk", kMaxPlaceDepth + 8));
    ArchiveNode* folder = l->nodes;
    std::vector<ArchiveNode*> chain{folder};
    for (uint32_t depth = 1; depth <= kMaxPlaceDepth; ++depth) {
        l->current = folder;
        folder = ListingAddFolder(l.get(), "d", depth);
        chain.push_back(folder);
    }
    ASSERT_EQ(kMaxPlaceDepth, NodeDepth(chain.back()));
    for (uint32_t depth : {kMaxPlaceDepth - 1, kMaxPlaceDepth}) {
        l->current = l->nodes;
        ListingGetPendingFolder(l.get(), 5000 + depth);
        l->current = chain[depth];
        EXPECT_EQ(depth < kMaxPlaceDepth, ListingPlacePendingFolder(l.get(), "p", 5000 + depth) != 0)
            << "depth " << depth;
    }
}

TEST(OffsetPairs, EqualOffsetsEndWhereTheSelectionSortPutsThem) {
    OffsetPair small[] = {{0, 5}, {1, 5}, {2, 1}};
    SortOffsetPairs(small, 3);
    EXPECT_EQ(2u, small[0].value);
    EXPECT_EQ(1u, small[1].value);
    EXPECT_EQ(0u, small[2].value);

    // Large arrays take a faster road; it must give the same permutation.
    std::mt19937 random(7);
    for (uint32_t count : {65u, 1000u, 5000u}) {
        std::vector<OffsetPair> fast(count), slow;
        for (uint32_t i = 0; i < count; ++i) fast[i] = {i, static_cast<uint32_t>(random() % 40)};
        slow = fast;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t best = i;
            for (uint32_t j = i + 1; j < count; ++j) {
                if (slow[j].offset < slow[best].offset) best = j;
            }
            std::swap(slow[i], slow[best]);
        }
        SortOffsetPairs(fast.data(), count);
        for (uint32_t i = 0; i < count; ++i) {
            ASSERT_EQ(slow[i].value, fast[i].value) << "count " << count << " position " << i;
        }
    }
}

TEST(TypeTable, OneEntryPerExtensionAnyCase) {
    TypeTable* table = TypeTableInit();
    ASSERT_NE(nullptr, table);
    TypeEntry* upper = TypeTableLookup(table, "a.TXT");
    EXPECT_EQ(upper, TypeTableLookup(table, "b.txt"));
    EXPECT_STREQ(".TXT", upper->extension);
    TypeEntry* none = TypeTableLookup(table, "README");
    EXPECT_EQ(none, TypeTableLookup(table, "Makefile"));
    EXPECT_STREQ("", none->extension);
    EXPECT_STREQ(".gz", TypeTableLookup(table, "archive.tar.gz")->extension);
    EXPECT_NE(upper, table->folderEntry);
    EXPECT_EQ(-1, upper->imageIndex);
    TypeTableFree(table);
}

// Past kMaxProbedTypes distinct extensions the shell is no longer asked: the
// entry gets the generic label and no icon. Entries stay one per extension
// and lookups find them in any case, however many there are.
TEST(TypeTable, ManyExtensionsStopAskingTheShell) {
    TypeTable* table = TypeTableInit();
    ASSERT_NE(nullptr, table);
    const uint32_t count = kMaxProbedTypes + 50;
    std::vector<TypeEntry*> entries;
    for (uint32_t i = 0; i < count; ++i) {
        entries.push_back(TypeTableLookup(table, ("f.e" + std::to_string(i)).c_str()));
    }
    EXPECT_EQ(kMaxProbedTypes, table->probed);
    // Probe files made for the shell (Windows) are gone again.
    for (uint32_t i = 0; i < count; i += 37) {
        std::string probe = PathJoin(CacheFolder(), "~temp.e" + std::to_string(i));
        EXPECT_FALSE(FileExists(probe.c_str())) << probe;
    }
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(entries[i], TypeTableLookup(table, ("G.E" + std::to_string(i)).c_str())) << i;
    }
    TypeEntry* late = entries.back();
    EXPECT_EQ("E" + std::to_string(count - 1) + " File", std::string(late->typeName));
    EXPECT_EQ(nullptr, late->icon);
    // The list still holds every entry once, newest first, the folder entry last.
    uint32_t listed = 0;
    for (TypeEntry* e = table->head; e != table->folderEntry; e = e->next) {
        EXPECT_EQ(entries[count - 1 - listed], e);
        ++listed;
    }
    EXPECT_EQ(count, listed);
    TypeTableFree(table);
}

TEST(TypeTable, StoredExtensions) {
    struct Case {
        const char* name;
        bool stored;
    } cases[] = {{"intro.bik", true},  {"INTRO.BIK", true}, {"a.mp3", true},   {"a.mp3x", true},
                 {"a.mp4", false},     {"bik", false},      {"a.bik.txt", false}, {"a.bi", false}};
    for (const Case& c : cases) EXPECT_EQ(c.stored, IsStoredExtension(c.name)) << c.name;
}

}  // namespace
