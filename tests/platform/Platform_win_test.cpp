// SPDX-License-Identifier: GPL-2.0-or-later
// The Win32 file, path and shell layer, exercised on a real (or Wine's) file
// system from the test's scratch folder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/File.h"
#include "platform/Path.h"
#include "platform/Shell.h"
#include "platform/Win32_win.h"
#include "unit/LinkTestUtil.h"

namespace {

// Names resolve against the current working folder. On success `n` is the path's length without
// the terminating null, so the string takes exactly the path.
std::string ScratchPath(const char* name) {
    char cwd[MAX_PATH];
    DWORD n = GetCurrentDirectoryA(MAX_PATH, cwd);
    EXPECT_GT(n, 0u);
    return PathJoin(std::string(cwd, n), name);
}

// The ASSERTs here return only from this helper, not from the calling test. A failed write is
// still reported, but the test goes on.
void WriteFileText(const std::string& path, const std::string& text) {
    FileWriter w;
    FileWriterInit(&w);
    ASSERT_TRUE(FileCreateAlways(&w, path.c_str()));
    ASSERT_TRUE(FileWriteAll(&w, text.data(), text.size()));
    ASSERT_TRUE(FileWriterClose(&w));
}

// An unopenable file yields the text "<missing>" rather than failing, so an equality check on the
// content shows plainly that the file was absent.
std::string ReadFileText(const std::string& path) {
    FileReader r;
    FileReaderInit(&r);
    if (!FileOpenRead(&r, path.c_str())) return "<missing>";
    uint64_t size = 0;
    EXPECT_TRUE(FileGetSize(&r, &size));
    std::string text(static_cast<size_t>(size), '\0');
    EXPECT_TRUE(FileReadAt(&r, &text[0], 0, static_cast<uint32_t>(size)));
    FileClose(&r);
    return text;
}

}  // namespace

// Traced on "0123456789": ReadAt(3,4) gives "3456" and leaves the position at 7. ReadExact(3)
// gives "789" and reaches 10. ReadAt(8,4) needs bytes 8 to 11 but only 10 exist, so it fails.
// After Seek(8), ReadSome asks for 4 and gets the 2 that remain.
TEST(FileWin, ReadsExactlyWhatIsThere) {
    std::string path = ScratchPath("read.bin");
    WriteFileText(path, "0123456789");

    FileReader r;
    FileReaderInit(&r);
    ASSERT_TRUE(FileOpenRead(&r, path.c_str()));
    uint64_t size = 0;
    ASSERT_TRUE(FileGetSize(&r, &size));
    EXPECT_EQ(size, 10u);

    char buf[16] = {};
    ASSERT_TRUE(FileReadAt(&r, buf, 3, 4));
    EXPECT_EQ(std::string(buf, 4), "3456");
    ASSERT_TRUE(FileReadExact(&r, buf, 3));  // continues where the last read ended
    EXPECT_EQ(std::string(buf, 3), "789");
    EXPECT_FALSE(FileReadExact(&r, buf, 1));  // at the end
    EXPECT_FALSE(FileReadAt(&r, buf, 8, 4));  // runs past the end

    // Starting `got` at 99 makes a call that never writes it visible as a mismatch.
    uint32_t got = 99;
    ASSERT_TRUE(FileSeek(&r, 8));
    EXPECT_TRUE(FileReadSome(&r, buf, 4, &got));
    EXPECT_EQ(got, 2u);
    ASSERT_TRUE(FileReadAt(&r, buf, 1u << 20, 0));  // a zero-byte read anywhere succeeds

    FileClose(&r);
    // Close resets the handle to kInvalidHandle, which is what lets the second close do nothing.
    EXPECT_EQ(r.handle, kInvalidHandle);
    FileClose(&r);  // a second close is harmless
}

// Besides a missing file and a folder, the cases cover device names ("NUL", "CON") and a device
// path. Each must fail and leave the handle invalid.
TEST(FileWin, OpenRefusesWhatIsNotADiskFile) {
    std::string dir = ScratchPath("a_folder");
    ASSERT_TRUE(DirectoryCreate(dir.c_str()));
    const std::string cases[] = {ScratchPath("no_such_file"), dir, "NUL", "CON", "\\\\.\\NUL"};
    for (const std::string& path : cases) {
        FileReader r;
        FileReaderInit(&r);
        EXPECT_FALSE(FileOpenRead(&r, path.c_str())) << path;
        EXPECT_EQ(r.handle, kInvalidHandle) << path;
    }
}

TEST(FileWin, ReadersShareButWritersDoNot) {
    std::string path = ScratchPath("shared.bin");
    WriteFileText(path, "abc");
    FileReader a, b;
    FileReaderInit(&a);
    FileReaderInit(&b);
    ASSERT_TRUE(FileOpenRead(&a, path.c_str()));
    EXPECT_TRUE(FileOpenRead(&b, path.c_str()));
    FileWriter w;
    FileWriterInit(&w);
    // The writer is refused while the two readers still hold the file open.
    EXPECT_FALSE(FileCreateAlways(&w, path.c_str()));  // readers hold it open
    FileClose(&a);
    FileClose(&b);
}

// The write time is set through the third SetFileTime argument. The expected value is the
// FILETIME's high and low halves joined into 64 bits with no conversion.
TEST(FileWin, WriteTimeIsTheFileTime) {
    std::string path = ScratchPath("stamped.bin");
    WriteFileText(path, "x");
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    FILETIME ft;
    ft.dwHighDateTime = 0x01d9abcd;
    ft.dwLowDateTime = 0x12345670;
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &ft));
    CloseHandle(h);

    FileReader r;
    FileReaderInit(&r);
    ASSERT_TRUE(FileOpenRead(&r, path.c_str()));
    uint64_t t = 0;
    ASSERT_TRUE(FileGetWriteTime(&r, &t));
    EXPECT_EQ(t, 0x01d9abcd12345670ull);
    FileClose(&r);
}

// Both names are deleted first so that CreateNew starts from absent files whatever an earlier run
// left.
TEST(FileWin, CreateNewReplaceAndDelete) {
    std::string a = ScratchPath("new_a.txt");
    std::string b = ScratchPath("new_b.txt");
    FileDelete(a.c_str());
    FileDelete(b.c_str());

    FileWriter w;
    FileWriterInit(&w);
    ASSERT_TRUE(FileCreateNew(&w, a.c_str()));
    ASSERT_TRUE(FileWriteAll(&w, "first", 5));
    ASSERT_TRUE(FileWriterClose(&w));
    EXPECT_FALSE(FileCreateNew(&w, a.c_str()));  // exists: never overwritten
    EXPECT_EQ(ReadFileText(a), "first");
    EXPECT_TRUE(FileWriterClose(&w));  // closing a writer that never opened is fine

    WriteFileText(b, "second, longer");
    // The source comes first and the destination second: b's content ends up under a's name, and b
    // is gone.
    ASSERT_TRUE(FileReplace(b.c_str(), a.c_str()));  // over an existing file
    EXPECT_EQ(ReadFileText(a), "second, longer");
    EXPECT_FALSE(FileExists(b.c_str()));

    WriteFileText(a, "ab");  // CreateAlways truncates
    EXPECT_EQ(ReadFileText(a), "ab");

    EXPECT_TRUE(FileDelete(a.c_str()));
    EXPECT_FALSE(FileDelete(a.c_str()));
    EXPECT_FALSE(FileExists(a.c_str()));
}

// Creating a folder that already exists counts as success. A file of the same name, or a missing
// parent, fails, so no parents are created along the way.
TEST(FileWin, DirectoriesAndFiles) {
    std::string dir = ScratchPath("dir_test");
    std::string file = ScratchPath("dir_test_file.txt");
    WriteFileText(file, "");
    EXPECT_TRUE(DirectoryCreate(dir.c_str()));
    EXPECT_TRUE(DirectoryCreate(dir.c_str()));    // already there as a folder
    EXPECT_FALSE(DirectoryCreate(file.c_str()));  // a file of that name
    EXPECT_FALSE(DirectoryCreate(ScratchPath("missing_parent\\child").c_str()));

    EXPECT_TRUE(DirectoryExists(dir.c_str()));
    EXPECT_FALSE(FileExists(dir.c_str()));
    EXPECT_TRUE(FileExists(file.c_str()));
    EXPECT_FALSE(DirectoryExists(file.c_str()));
    EXPECT_FALSE(DirectoryExists(ScratchPath("nothing_here").c_str()));
}

// The parent keeps whatever separators the path used, and a bare name has an empty parent.
TEST(PathWin, BothSeparators) {
    struct Case {
        const char* path;
        const char* fileName;
        const char* parent;
    };
    const Case cases[] = {
        {"C:\\games\\pal4\\gamedata\\VideoA.cpk", "VideoA.cpk", "C:\\games\\pal4\\gamedata"},
        {"C:/games/pal4/VideoA.cpk", "VideoA.cpk", "C:/games/pal4"},
        {"C:\\games/pal4\\db.cpk", "db.cpk", "C:\\games/pal4"},
        {"plain.cpk", "plain.cpk", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PathFileName(c.path), c.fileName) << c.path;
        EXPECT_EQ(PathParent(c.path), c.parent) << c.path;
    }
    EXPECT_TRUE(IsPathSep('\\'));
    EXPECT_TRUE(IsPathSep('/'));
    // A separator is added only when the base does not already end in one.
    EXPECT_EQ(PathJoin("C:\\out", "a.txt"), "C:\\out\\a.txt");
    EXPECT_EQ(PathJoin("C:\\out\\", "a.txt"), "C:\\out\\a.txt");
    EXPECT_EQ(PathJoin("C:/out/", "a.txt"), "C:/out/a.txt");
    // Only a dot in the last component counts as an extension, so the "x.y" folder is left alone.
    EXPECT_EQ(PathWithoutExtension("C:\\x.y\\music.cpk"), "C:\\x.y\\music");
    EXPECT_EQ(PathWithoutExtension("C:\\x.y/music"), "C:\\x.y/music");
}

// An empty override restores the default folder: GetTempPathA's result, which ends in a separator,
// followed by "Varkel4\\".
TEST(PathWin, CacheFolderIsVarkel4InTheTempPath) {
    SetCacheFolderForTesting("");
    char temp[MAX_PATH];
    DWORD n = GetTempPathA(MAX_PATH, temp);
    ASSERT_GT(n, 0u);
    std::string folder = CacheFolder();
    EXPECT_EQ(folder, std::string(temp, n) + "Varkel4\\");
    // Equal addresses show that CacheFolder returns a reference to one stored string.
    EXPECT_EQ(&CacheFolder(), &CacheFolder());  // one text for the whole run

    PrepareTempFolder();
    // The trailing separator is cut off before the folder's existence is checked.
    EXPECT_TRUE(DirectoryExists(folder.substr(0, folder.size() - 1).c_str()));
    PrepareTempFolder();  // again: nothing changes

    std::string mine = ScratchPath("cache");
    SetCacheFolderForTesting(mine);
    // An override without a trailing separator gets a backslash appended; one ending in '/' is
    // kept as given.
    EXPECT_EQ(CacheFolder(), mine + "\\");
    SetCacheFolderForTesting(mine + "/");
    EXPECT_EQ(CacheFolder(), mine + "/");
    SetCacheFolderForTesting("");
    EXPECT_EQ(CacheFolder(), folder);
}

// A cache folder that is a folder link (a reparse point) is not used.
TEST(PathWin, CacheFolderThatIsALinkIsNotUsed) {
    // Any link left from an earlier run is removed before a new one is made.
    std::string target = ScratchPath("cache-target");
    std::string link = ScratchPath("cache-link");
    CreateDirectoryA(target.c_str(), nullptr);
    RemoveDirectoryA(link.c_str());
    auto isLink = [](const std::string& path) {
        DWORD attributes = GetFileAttributesA(path.c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    };
    // Windows makes it itself where it lets an unprivileged user (Wine says
    // it did and makes nothing); Wine shows a Unix link as one.
    CreateSymbolicLinkA(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY | 0x2 /* unprivileged */);
    // When no link was made, MakeFolderLink is the fallback; the assert below requires that one of
    // the two produced a reparse point.
    if (!isLink(link)) {
        ASSERT_TRUE(MakeFolderLink(target, link));
    }
    ASSERT_TRUE(isLink(link));
    SetCacheFolderForTesting(link);
    // Against the link, preparation fails, the cache folder text becomes empty, and the reason is
    // given through CacheFolderProblem.
    EXPECT_FALSE(PrepareTempFolder());
    EXPECT_EQ("", CacheFolder());
    EXPECT_NE(std::string::npos, CacheFolderProblem().find("is a link")) << CacheFolderProblem();
    // Pointing at the link's real target works again, with a backslash appended.
    SetCacheFolderForTesting(target);
    EXPECT_TRUE(PrepareTempFolder());
    EXPECT_EQ(target + "\\", CacheFolder());
    SetCacheFolderForTesting("");
    RemoveTree(link);  // Wine removes no Unix link itself
}

TEST(ShellWin, TypeNameAndIconOfAProbeFile) {
    EXPECT_TRUE(ShellUsesProbeFiles());
    std::string probe = ScratchPath("~temp.txt");
    WriteFileText(probe, "");
    std::string name;
    ShellIcon icon = nullptr;
    ShellFileType(probe.c_str(), ".txt", &name, &icon);
    EXPECT_FALSE(name.empty());
    EXPECT_NE(icon, nullptr);
    // Destroying a null icon is accepted.
    ShellDestroyIcon(icon);
    ShellDestroyIcon(nullptr);

    // A probe that could not be made: no name, no icon, no failure.
    ShellFileType(ScratchPath("~temp.none").c_str(), ".none", &name, &icon);
    EXPECT_EQ(name, "");
    EXPECT_EQ(icon, nullptr);

    std::string folderType;
    char cwd[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, cwd);
    // The current working folder serves as a folder that surely exists, and it must get a
    // non-empty type name.
    ShellFolderType(cwd, &folderType);
    EXPECT_FALSE(folderType.empty());
}
