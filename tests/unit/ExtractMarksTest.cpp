// SPDX-License-Identifier: GPL-2.0-or-later
// Marking: how a selection becomes mark bits, which files are collected and
// in what order, and that marks are cleared without touching other flags.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "ArchiveTestUtil.h"
#include "archive/ArchiveNode.h"
#include "extract/ArchiveExtractor.h"
#include "extract/Marks.h"

namespace {

// root
//  +- a/            +- b/  c.txt (500), d.txt (100)
//  |                +- empty/
//  |                +- e.txt (300)
//  +- *bad/          f.txt (700)
//  +- g.txt (900), *h.txt (800)
struct MarkTree {
    ArchiveListing listing;
    MarkTree() {
        ListingInit(&listing);
        // With no row selected, the shown folder is what gets marked. Setting listing.current to
        // the root at the end makes an empty selection mean the whole tree.
        EXPECT_TRUE(ListingCreateRoot(&listing, "tree.cpk", 16));
        ArchiveNode* root = listing.current;
        ArchiveNode* a = ListingAddFolder(&listing, "a", 1);
        ArchiveNode* bad = ListingAddFolder(&listing, "*bad", 2);
        // The second number is the entry's data offset, which CollectMarkedFiles sorts by, as the
        // order test shows.
        ListingAddFile(&listing, "g.txt", 900, 10, 10, false);
        ListingAddFile(&listing, "*h.txt", 800, 10, 10, false);
        // New entries go below listing.current, so moving it builds each folder's content in turn.
        listing.current = a;
        ArchiveNode* b = ListingAddFolder(&listing, "b", 3);
        ListingAddFolder(&listing, "empty", 4);
        ListingAddFile(&listing, "e.txt", 300, 10, 10, false);
        listing.current = b;
        ListingAddFile(&listing, "c.txt", 500, 10, 10, false);
        ListingAddFile(&listing, "d.txt", 100, 10, 10, false);
        listing.current = bad;
        ListingAddFile(&listing, "f.txt", 700, 10, 10, false);
        listing.current = root;
        ListingFinish(&listing);
    }
    ~MarkTree() { ListingFree(&listing); }
    // Looks the node up by its slash-separated archive path, checking every node. A missing path
    // fails the test and yields nullptr.
    ArchiveNode* Node(const std::string& path) {
        for (uint32_t i = 0; i < listing.nodeCount; ++i) {
            std::string p = NodeArchivePath(&listing.nodes[i]);
            for (char& c : p)
                if (c == kPathSep) c = '/';
            if (p == path) return &listing.nodes[i];
        }
        ADD_FAILURE() << "no node " << path;
        return nullptr;
    }
    // Paths of marked nodes, folders with a trailing "/", the root as "/".
    std::set<std::string> Marked() {
        std::set<std::string> out;
        for (uint32_t i = 0; i < listing.nodeCount; ++i) {
            ArchiveNode* n = &listing.nodes[i];
            if (!(n->flags & (NODE_MARK_FILE | NODE_MARK_FOLDER))) continue;
            std::string p = NodeArchivePath(n);
            for (char& c : p)
                if (c == kPathSep) c = '/';
            out.insert((n->flags & NODE_FOLDER) ? p + "/" : p);
        }
        return out;
    }
};

struct MarkCase {
    const char* label;
    const char* current;                // folder being shown
    // The up row is the entry that leads to the parent folder.
    std::vector<const char*> selected;  // rows, the up row already dropped
    std::set<std::string> expected;
};

TEST(ExtractMarks, SelectionsMarkSubtreesAndAncestors) {
    // Names starting with "*" act as bad names. A bad-name folder gets no mark itself, and an
    // empty selection does not reach its content. A file selected inside one is still marked,
    // along with the marked ancestors above the skipped folder.
    const MarkCase cases[] = {
        {"nothing selected at the root: all but the bad-name folder's content",
         "",
         {},
         {"/", "a/", "a/b/", "a/b/c.txt", "a/b/d.txt", "a/empty/", "a/e.txt", "g.txt", "*h.txt"}},
        {"nothing selected in a/b: a/b with its ancestors only",
         "a/b",
         {},
         {"/", "a/", "a/b/", "a/b/c.txt", "a/b/d.txt"}},
        {"one file in a/b", "a/b", {"a/b/d.txt"}, {"/", "a/", "a/b/", "a/b/d.txt"}},
        {"an empty folder alone", "a", {"a/empty"}, {"/", "a/", "a/empty/"}},
        {"an empty folder with a file",
         "a",
         {"a/empty", "a/e.txt"},
         {"/", "a/", "a/empty/", "a/e.txt"}},
        {"a bad-name folder marks only its ancestors", "", {"*bad"}, {"/"}},
        {"a file inside a bad-name folder: the folder is passed over",
         "*bad",
         {"*bad/f.txt"},
         {"/", "*bad/f.txt"}},
    };
    for (const MarkCase& c : cases) {
        MarkTree tree;
        // An empty current path means the root, which is the first node.
        tree.listing.current = *c.current ? tree.Node(c.current) : &tree.listing.nodes[0];
        std::vector<ArchiveNode*> rows;
        for (const char* s : c.selected) rows.push_back(tree.Node(s));
        // With no rows, the count is 0 and the whole shown folder is marked, as the first two
        // cases show.
        MarkNodes(&tree.listing, rows.data(), (uint32_t)rows.size());
        EXPECT_EQ(tree.Marked(), c.expected) << c.label;
    }
}

TEST(ExtractMarks, CollectsMarkedFilesByDataOffset) {
    MarkTree tree;
    // Before any marking, collection succeeds with a null array and overwrites the sentinel 99
    // with 0.
    uint32_t count = 99;
    OffsetPair* pairs = nullptr;
    EXPECT_TRUE(CollectMarkedFiles(&tree.listing, &pairs, &count));
    EXPECT_EQ(pairs, nullptr);
    EXPECT_EQ(count, 0u);

    // Files listed in the order c (500), d (100) come out d first; the root
    // is never collected even when it carries a mark.
    MarkNodes(&tree.listing, nullptr, 0);
    ASSERT_TRUE(CollectMarkedFiles(&tree.listing, &pairs, &count));
    ASSERT_NE(pairs, nullptr);
    std::vector<std::string> order;
    // Each pair's value holds the node pointer, and its key decides the order.
    for (uint32_t i = 0; i < count; ++i) order.push_back(((ArchiveNode*)pairs[i].value)->name);
    FreeMarkedFiles(pairs);
    // Sorted by offset: d 100, e 300, c 500, *h 800, g 900. f.txt (700) is absent because an empty
    // selection passes over its bad-name folder's content.
    EXPECT_EQ(order, (std::vector<std::string>{"d.txt", "e.txt", "c.txt", "*h.txt", "g.txt"}));
}

TEST(ExtractMarks, ClearMarksKeepsTheLowFlags) {
    MarkTree tree;
    ArchiveNode* h = tree.Node("*h.txt");
    ArchiveNode* root = &tree.listing.nodes[0];
    uint32_t hFlags = h->flags, rootFlags = root->flags;
    MarkNodes(&tree.listing, nullptr, 0);
    // Sets marks by hand, including the top bit. Restoring the root's original flags after
    // ClearMarks shows that every one of these bits is cleared, while flags set before marking
    // stay.
    root->flags |= NODE_MARK_FAILED | 0x80000000u;
    ClearMarks(&tree.listing);
    EXPECT_EQ(h->flags, hFlags);
    EXPECT_EQ(root->flags, rootFlags);
    EXPECT_TRUE(tree.Marked().empty());
}

// An archive decides how deep its folders nest; marking must not recurse
// once per level.
TEST(ExtractMarks, DeepNestingDoesNotExhaustTheStack) {
    // With 200000 nested folders, a recursion of one call per level would need that many stack
    // frames.
    const uint32_t kDepth = 200000;
    ArchiveListing listing;
    ListingInit(&listing);
    ASSERT_TRUE(ListingCreateRoot(&listing, "deep.cpk", kDepth + 1));
    for (uint32_t i = 0; i < kDepth; ++i) listing.current = ListingAddFolder(&listing, "d", i + 1);
    ArchiveNode* last = ListingAddFile(&listing, "x", 0, 1, 1, false);
    listing.current = &listing.nodes[0];
    MarkNodes(&listing, nullptr, 0);
    EXPECT_TRUE(last->flags & NODE_MARK_FILE);
    EXPECT_TRUE(last->parent->flags & NODE_MARK_FOLDER);
    ClearMarks(&listing);
    // Selecting only the deepest file must mark every ancestor up to the top folder, nodes[1],
    // across all 200000 levels.
    MarkNodes(&listing, &last, 1);
    EXPECT_TRUE(listing.nodes[1].flags & NODE_MARK_FOLDER);
    ListingFree(&listing);
}

}  // namespace

namespace {

void* FailingAllocator(size_t) { return nullptr; }

// Puts an allocator that always fails in place for the marks' array while it
// lives.
struct FailingMarksAllocator {
    // The allocator in force is saved at construction and restored by the destructor, so later
    // tests allocate normally.
    MarksAllocator previous = SetMarksAllocator(FailingAllocator);
    ~FailingMarksAllocator() { SetMarksAllocator(previous); }
};

}  // namespace

// An array that cannot be allocated is a failure, told apart from an empty
// selection; the extract command then fails with its reason for every marked
// file instead of reporting success with nothing written.
TEST(ExtractMarks, AFailedAllocationIsAFailureNotAnEmptySelection) {
    MarkTree tree;
    MarkNodes(&tree.listing, nullptr, 0);
    {
        FailingMarksAllocator failing;
        OffsetPair* pairs = nullptr;
        uint32_t count = 0;
        EXPECT_FALSE(CollectMarkedFiles(&tree.listing, &pairs, &count));
        EXPECT_EQ(pairs, nullptr);
        // Even on failure, count reports the five marked files, while the array stays null. This
        // tells the failure apart from an empty selection, where count is 0.
        EXPECT_EQ(count, 5u);
    }

    std::string dir = "marks-no-memory";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    CpkBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    CpkAddFile(&b, "a.txt", 0, "alpha", CPK_STORE);
    CpkAddFile(&b, "b.txt", 0, "beta", CPK_COMPRESS);
    std::string archive = SaveArchive(dir + "/m.cpk", b);
    CpkBuilderFree(&b);
    ScopedListing listing;
    ASSERT_TRUE(ParseArchive(archive, listing.get()));
    listing->current = &listing->nodes[0];
    MarkNodes(listing.get(), nullptr, 0);
    ExtractReport report;
    {
        FailingMarksAllocator failing;
        EXPECT_FALSE(ExtractMarked(listing.get(), archive.c_str(), (dir + "/out").c_str(), false,
                                   nullptr, nullptr, &report));
    }
    // Both marked files are counted as failed under a single recorded failure with the no-memory
    // reason. No destination folder is created.
    EXPECT_EQ(report.marked, 2u);
    EXPECT_EQ(report.failed, 2u);
    EXPECT_EQ(report.written, 0u);
    ASSERT_EQ(report.failures.size(), 1u);
    EXPECT_EQ(report.failures[0].error, EXTRACT_NO_MEMORY);
    EXPECT_FALSE(std::filesystem::exists(dir + "/out"));
    // Marks are cleared after the failed extraction as after a normal one.
    for (uint32_t i = 0; i < listing->nodeCount; ++i)
        EXPECT_EQ(listing->nodes[i].flags & NODE_MARK_MASK, 0u);
    std::filesystem::remove_all(dir);
}
