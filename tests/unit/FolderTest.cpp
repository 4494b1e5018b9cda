// SPDX-License-Identifier: GPL-2.0-or-later
// FolderHandle handles: children opened and created by one name below an open
// parent, never through a link; files created, published and discarded in
// the same folder; what a destination changed under our feet leads to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "ArchiveTestUtil.h"
#include "LinkTestUtil.h"
#include "platform/File.h"
#include "platform/Folder.h"
#include "platform/Path.h"
#include "platform/SystemError.h"

namespace {

class FolderTest : public ::testing::Test {
public:
    std::string dir;
    FolderHandle top;

    void SetUp() override {
        dir = std::string("folder-") +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        RemoveTree(dir);
        fs::create_directories(dir);
        ASSERT_TRUE(FolderOpen(&top, dir.c_str()));
    }
    void TearDown() override {
        FolderClose(&top);
        RemoveTree(dir);
    }
    std::string In(const std::string& rel) const { return PathJoin(dir, Native(rel)); }

    // Writes `text` to `name` in `folder` through a temporary file.
    int Publish(const FolderHandle* folder, const char* temp, const char* name, const std::string& text) {
        FileWriter out;
        if (!FolderCreateFile(folder, temp, &out)) return 0;
        EXPECT_TRUE(FileWriteAll(&out, text.data(), text.size()));
        if (FolderPublish(folder, &out, temp, name, true)) return 1;
        FolderDiscard(folder, &out, temp);
        return 0;
    }
};

TEST_F(FolderTest, ChildrenAreOpenedOnlyWhenTheyAreRealFolders) {
    fs::create_directories(In("real"));
    WriteText(In("file"), "x");
    fs::create_directories(In("elsewhere"));
    ASSERT_TRUE(MakeFolderLink(In("elsewhere"), In("link")));
    struct Case {
        const char* name;
        bool create;
        ChildResult result;
        bool created;
    };
    std::vector<Case> cases = {
        {"real", false, CHILD_OPENED, false},
        {"real", true, CHILD_OPENED, false},
        {"new", false, CHILD_MISSING, false},
        {"new", true, CHILD_OPENED, true},
        {"new", true, CHILD_OPENED, false},  // made by the case before
        {"file", false, CHILD_NOT_FOLDER, false},
        {"file", true, CHILD_NOT_FOLDER, false},
        {"", true, CHILD_FAILED, false},
        {".", false, CHILD_FAILED, false},
        {"..", false, CHILD_FAILED, false},
        {"real/x", true, CHILD_FAILED, false},  // one component only
#if defined(_WIN32)
        {"real\\x", true, CHILD_FAILED, false},
        {"real:stream", true, CHILD_FAILED, false},
#endif
    };
    cases.push_back({"link", false, CHILD_LINK, false});
    cases.push_back({"link", true, CHILD_LINK, false});
    for (const Case& c : cases) {
        FolderHandle child;
        bool created = true;
        EXPECT_EQ(FolderOpenChild(&top, c.name, c.create, &child, &created), c.result) << c.name;
        EXPECT_EQ(created, c.created) << c.name;
        EXPECT_EQ(child.handle != kInvalidHandle, c.result == CHILD_OPENED) << c.name;
        FolderClose(&child);
    }
    EXPECT_TRUE(fs::is_empty(In("elsewhere")));
    EXPECT_FALSE(fs::exists(In("real/x")));
}

TEST_F(FolderTest, EntryKindsAreSeenWithoutFollowingLinks) {
    fs::create_directories(In("real"));
    WriteText(In("file"), "x");
    FileIdentity fileId, seen;
    ASSERT_TRUE(FileIdentityOfPath(In("file").c_str(), &fileId));
    EXPECT_EQ(FolderEntryKind(&top, "file", &seen), ENTRY_FILE);
    EXPECT_TRUE(FileIdentityEqual(seen, fileId));
    EXPECT_EQ(FolderEntryKind(&top, "real", nullptr), ENTRY_FOLDER);
    EXPECT_EQ(FolderEntryKind(&top, "missing", nullptr), ENTRY_NONE);
    FolderHandle real;
    ASSERT_EQ(FolderOpenChild(&top, "real", false, &real, nullptr), CHILD_OPENED);
    FileIdentity a, b;
    ASSERT_TRUE(FolderIdentity(&real, &a));
    ASSERT_TRUE(FileIdentityOfPath(In("real").c_str(), &b));
    EXPECT_TRUE(FileIdentityEqual(a, b));
    FolderClose(&real);
    ASSERT_TRUE(MakeFolderLink(In("real"), In("link")));
    EXPECT_EQ(FolderEntryKind(&top, "link", nullptr), ENTRY_LINK);
}

TEST_F(FolderTest, FilesAreCreatedNewAndPublishedInOneStep) {
    WriteText(In("old.txt"), "old");
    ASSERT_TRUE(Publish(&top, "t1", "old.txt", "new"));
    EXPECT_EQ(ReadAll(In("old.txt")), "new");
    ASSERT_TRUE(Publish(&top, "t2", "fresh.txt", "fresh"));
    EXPECT_EQ(ReadAll(In("fresh.txt")), "fresh");

    // Without replacing: what stands there stays, and the temporary file
    // waits for the caller's choice.
    FileWriter once;
    ASSERT_TRUE(FolderCreateFile(&top, "t5", &once));
    EXPECT_FALSE(FolderPublish(&top, &once, "t5", "fresh.txt", false));
    EXPECT_EQ(FileLastFailure(), FILE_FAILURE_EXISTS);
    EXPECT_EQ(ReadAll(In("fresh.txt")), "fresh");
    ASSERT_TRUE(FolderPublish(&top, &once, "t5", "new.txt", false));

    // Never over something that is there, not even through a link.
    FileWriter out;
    EXPECT_FALSE(FolderCreateFile(&top, "old.txt", &out));
    EXPECT_EQ(FileLastFailure(), FILE_FAILURE_EXISTS);
    EXPECT_FALSE(FolderCreateFile(&top, "a/b", &out));
    EXPECT_EQ(ReadAll(In("old.txt")), "new");

    // A folder in the way: the temporary file goes, the folder stays.
    fs::create_directories(In("taken"));
    EXPECT_FALSE(Publish(&top, "t3", "taken", "data"));
    EXPECT_TRUE(fs::is_directory(In("taken")));

    // Discarded: nothing stays.
    ASSERT_TRUE(FolderCreateFile(&top, "t4", &out));
    ASSERT_TRUE(FileWriteAll(&out, "half", 4));
    FolderDiscard(&top, &out, "t4");

    std::vector<std::string> names;
    ASSERT_TRUE(FolderListNames(&top, &names));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"fresh.txt", "new.txt", "old.txt", "taken"}));
}

// A new file without a temporary name: on Linux it has no name until it is
// complete, and takes it only where nothing stands; a name taken meanwhile
// is never replaced by it, but the file can still go the temporary way.
TEST_F(FolderTest, NewFilesTakeTheirNameOnlyWhenComplete) {
    FileWriter out;
    int made = FolderCreateInPlace(&top, "new.txt", &out);
    if (made < 0) GTEST_SKIP() << "the file system makes no files without a temporary name";
    ASSERT_EQ(made, 1);
    ASSERT_TRUE(FileWriteAll(&out, "data", 4));
#if !defined(_WIN32)
    EXPECT_FALSE(fs::exists(In("new.txt")));
#endif
    ASSERT_TRUE(FolderPlaceNew(&top, &out, "new.txt"));
    EXPECT_EQ(ReadAll(In("new.txt")), "data");

    // Failed or cancelled: nothing stays.
    ASSERT_EQ(FolderCreateInPlace(&top, "gone.txt", &out), 1);
    ASSERT_TRUE(FileWriteAll(&out, "half", 4));
    FolderDiscard(&top, &out, nullptr);
    EXPECT_FALSE(fs::exists(In("gone.txt")));

#if defined(_WIN32)
    // The name is held from the start: a second file cannot have it.
    ASSERT_EQ(FolderCreateInPlace(&top, "held.txt", &out), 1);
    FileWriter second;
    EXPECT_EQ(FolderCreateInPlace(&top, "held.txt", &second), 0);
    EXPECT_EQ(FileLastFailure(), FILE_FAILURE_EXISTS);
    FolderDiscard(&top, &out, nullptr);
#else
    // Another program takes the name while the file is written.
    ASSERT_EQ(FolderCreateInPlace(&top, "raced.txt", &out), 1);
    ASSERT_TRUE(FileWriteAll(&out, "ours", 4));
    WriteText(In("raced.txt"), "theirs");
    EXPECT_FALSE(FolderPlaceNew(&top, &out, "raced.txt"));
    EXPECT_EQ(FileLastFailure(), FILE_FAILURE_EXISTS);
    EXPECT_EQ(ReadAll(In("raced.txt")), "theirs");
    // Replacing, when asked, through a temporary name that is locked from
    // the moment it exists.
    ASSERT_TRUE(FolderNameTemp(&top, &out, ".v4tmp-1-0-0"));
    EXPECT_FALSE(FolderDeleteIfUnused(&top, ".v4tmp-1-0-0"));
    ASSERT_TRUE(FolderPublish(&top, &out, ".v4tmp-1-0-0", "raced.txt", true));
    EXPECT_EQ(ReadAll(In("raced.txt")), "ours");
#endif
    std::vector<std::string> names;
    ASSERT_TRUE(FolderListNames(&top, &names));
    std::sort(names.begin(), names.end());
#if defined(_WIN32)
    EXPECT_EQ(names, (std::vector<std::string>{"new.txt"}));
#else
    EXPECT_EQ(names, (std::vector<std::string>{"new.txt", "raced.txt"}));
#endif
}

// A temporary file is locked until it has its final name: a clean-up never
// takes it between the close that flushes it and the rename.
TEST_F(FolderTest, ATemporaryFileStaysLockedUntilItIsRenamed) {
    FileWriter out;
    ASSERT_TRUE(FolderCreateFile(&top, "t", &out));
    ASSERT_TRUE(FileWriteAll(&out, "x", 1));
    EXPECT_FALSE(FolderDeleteIfUnused(&top, "t"));
    // A failed publish keeps it, still locked.
    fs::create_directories(In("taken"));
    EXPECT_FALSE(FolderPublish(&top, &out, "t", "taken", true));
    EXPECT_FALSE(FolderDeleteIfUnused(&top, "t"));
    ASSERT_TRUE(FolderPublish(&top, &out, "t", "done", true));
    EXPECT_EQ(ReadAll(In("done")), "x");
}

TEST_F(FolderTest, ALinkAtTheNameIsReplacedNotWrittenThrough) {
    WriteText(In("victim.txt"), "victim");
    ASSERT_TRUE(MakeFileLink(In("victim.txt"), In("x.txt")));
    FileWriter out;
    EXPECT_FALSE(FolderCreateFile(&top, "x.txt", &out));
#if !defined(_WIN32)
    // Wine shows a Unix link to a file as the file itself: publishing over
    // it replaces that file, which is its own name there.
    ASSERT_TRUE(Publish(&top, "t", "x.txt", "payload"));
    EXPECT_FALSE(fs::is_symlink(In("x.txt")));
    EXPECT_EQ(ReadAll(In("x.txt")), "payload");
#endif
    EXPECT_EQ(ReadAll(In("victim.txt")), "victim");
}

TEST_F(FolderTest, OnlyFilesNobodyWritesAreDeleted) {
    WriteText(In("dead"), "left by a killed run");
    fs::create_directories(In("folder"));
    FileWriter live;
    ASSERT_TRUE(FolderCreateFile(&top, "live", &live));
    EXPECT_TRUE(FolderDeleteIfUnused(&top, "dead"));
    EXPECT_FALSE(FolderDeleteIfUnused(&top, "live"));
    EXPECT_FALSE(FolderDeleteIfUnused(&top, "folder"));
    EXPECT_FALSE(FolderDeleteIfUnused(&top, "missing"));
    EXPECT_FALSE(fs::exists(In("dead")));
    EXPECT_TRUE(fs::exists(In("live")));
    EXPECT_TRUE(fs::is_directory(In("folder")));
    FileWriterClose(&live);
    EXPECT_TRUE(FolderDeleteIfUnused(&top, "live"));
    WriteText(In("target"), "kept");
    if (MakeFileLink(In("target"), In("flink"))) {
#if !defined(_WIN32)
        EXPECT_FALSE(FolderDeleteIfUnused(&top, "flink"));
        EXPECT_TRUE(fs::is_symlink(In("flink")));
#endif
    }
    EXPECT_EQ(ReadAll(In("target")), "kept");
}

// A folder swapped for a link after it was opened: the open handle keeps
// writing into the folder it opened, and the name now leads nowhere we go.
TEST_F(FolderTest, ASwappedFolderNeverLeadsThroughTheLink) {
    fs::create_directories(In("sub"));
    fs::create_directories(In("outside"));
    FolderHandle sub;
    ASSERT_EQ(FolderOpenChild(&top, "sub", false, &sub, nullptr), CHILD_OPENED);
    fs::rename(In("sub"), In("moved"));
    ASSERT_TRUE(MakeFolderLink(In("outside"), In("sub")));
    bool published = Publish(&sub, "t", "x.txt", "payload");
    FolderClose(&sub);
#if defined(_WIN32)
    // Windows goes by the handle. Wine creates the temporary file by the
    // handle but renames by the path the folder had when it was opened, so
    // there the file cannot be published (the temporary file stays in the
    // folder); what matters holds either way: nothing goes through the link.
    if (UnderWine()) {
        EXPECT_FALSE(published);
        EXPECT_FALSE(fs::exists(In("moved/x.txt")));
    } else {
        EXPECT_TRUE(published);
        EXPECT_EQ(ReadAll(In("moved/x.txt")), "payload");
    }
#else
    EXPECT_TRUE(published);
    EXPECT_EQ(ReadAll(In("moved/x.txt")), "payload");
#endif
    EXPECT_TRUE(fs::is_empty(In("outside")));
    FolderHandle again;
    EXPECT_EQ(FolderOpenChild(&top, "sub", true, &again, nullptr), CHILD_LINK);
    EXPECT_TRUE(fs::is_empty(In("outside")));
}

// A destination that cannot be made reports why the folder could not be
// made, not that the path is missing afterwards. POSIX only: under Wine no
// folder refuses its children to an administrator.
#if !defined(_WIN32)
TEST_F(FolderTest, AFolderThatCannotBeMadeGivesItsOwnReason) {
    // sysfs refuses new folders even to root.
    if (DirectoryCreate("/sys/varkel-test")) {
        rmdir("/sys/varkel-test");
        GTEST_SKIP() << "/sys takes new folders here";
    }
    int refused = LastSystemError();
    if (refused == ENOENT) GTEST_SKIP() << "no /sys here";
    FolderHandle opened;
    EXPECT_FALSE(FolderOpenCreating(&opened, "/sys/varkel-test/deeper/dest"));
    EXPECT_EQ(LastSystemError(), refused) << SystemErrorText(LastSystemError());
}
#endif

TEST_F(FolderTest, FolderChainsAreCreatedThenOpened) {
    WriteText(In("file"), "x");
    struct Case {
        std::string path;
        int result;
        std::string folder;  // a folder that must exist afterwards
    } cases[] = {
        {In("a/b/c"), 1, In("a/b/c")},
        {In("a/b/c"), 1, In("a/b/c")},  // already there
        {In("t//u/"), 1, In("t/u")},
        {In("file/c/d"), 0, ""},
        {In("file"), 0, ""},
        {fs::absolute(In("abs/x")).string(), 1, In("abs/x")},  // from a drive or "/"
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        FolderHandle opened;
        EXPECT_EQ(FolderOpenCreating(&opened, c.path.c_str()), c.result) << c.path;
        EXPECT_EQ(opened.handle != kInvalidHandle, c.result == 1) << c.path;
        FolderClose(&opened);
        if (!c.folder.empty()) {
            EXPECT_TRUE(fs::is_directory(c.folder)) << c.path;
        }
    }
    EXPECT_TRUE(fs::is_regular_file(In("file")));
}

}  // namespace
