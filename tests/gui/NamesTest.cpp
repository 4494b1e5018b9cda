// SPDX-License-Identifier: GPL-2.0-or-later
// Names in the code page of the archive's release (GBK, Big5, Shift-JIS),
// shown and written as they read on a system of any code page, the Names
// menu, and archives at paths in any script. The program runs these on a
// Western (1252), a Japanese (932) and a Traditional-Chinese (950) system.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "browser/ExtractDialog.h"
#include "browser/base/Texts.h"
#include "browser/commands/NamesMenu.h"
#include "browser/commands/RecentArchives.h"
#include "browser/work/TempFiles.h"
#include "gui/GuiHarness.h"
#include "platform/WideNames_win.h"
#include "text/NameEncoding.h"

namespace {

// One release: its folder and file names as stored, and as they read.
struct Release {
    const char* archive;
    unsigned codePage;
    const char* stored[4];  // a folder, then three files inside it
    const char* text[4];
    const char* label;  // what Automatic says it chose
};

const Release kReleases[] = {
    {"gbk.cpk",
     936,
     {"\xBD\xC7\xC9\xAB", "\xC0\xEE\xE5\xD0\xD2\xA3\xB5\xC4\xBD\xA3.txt",
      "\xCF\xC9\xC1\xE9\xB5\xBA\xB5\xD8\xCD\xBC.dds", "\xBE\xC6\xBD\xA3\xCF\xC9.png"},
     {u8"角色", u8"李逍遥的剑.txt", u8"仙灵岛地图.dds", u8"酒剑仙.png"},
     "GBK"},
    {"big5.cpk",
     950,
     {"\xA8\xA4\xA6\xE2", "\xA7\xF5\xB3p\xBB\xBB\xAA\xBA\xBC" "C.txt",
      "\xA5P\xC6" "F\xAEq\xA6" "a\xB9\xCF.dds", "\xB0s\xBC" "C\xA5P.png"},
     {u8"角色", u8"李逍遙的劍.txt", u8"仙靈島地圖.dds", u8"酒劍仙.png"},
     "Big5"},
    {"sjis.cpk",
     932,
     {"\x83L\x83\x83\x83\x89\x83N\x83^\x81[", "\x8C\x95\x82\xCC\x90\xE0\x96\xBE\x8F\x91.txt",
      "\x93\x87\x82\xCC\x92n\x90}.dds", "\x8E\xF0\x8F\xEA\x82\xCC\x8E\xE5\x90l.png"},
     {u8"キャラクター", u8"剣の説明書.txt", u8"島の地図.dds", u8"酒場の主人.png"},
     "Shift-JIS"},
};

std::string WriteRelease(const Release& release) {
    CpkTestBuilder builder;
    CpkBuilderInit(&builder, CPK_VERSION3);
    uint32_t folder = CpkAddFolder(&builder, release.stored[0]);
    for (int i = 1; i < 4; ++i)
        CpkAddFile(&builder, release.stored[i], folder, std::string(release.stored[i]), CPK_STORE);
    std::string path = WriteArchive(release.archive, builder);
    CpkBuilderFree(&builder);
    return path;
}

std::wstring MenuText(HMENU menu, UINT command) {
    wchar_t text[128] = L"";
    GetMenuStringW(menu, command, text, 128, MF_BYCOMMAND);
    return text;
}

bool Checked(HMENU menu, UINT command) {
    return (GetMenuState(menu, command, MF_BYCOMMAND) & MF_CHECKED) != 0;
}

bool ExistsWide(const std::string& utf8Path) {
    return GetFileAttributesW(Utf8ToWide(utf8Path.c_str()).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

class NamesTest : public MainWindowTest {
protected:
    HMENU Bar() { return GetMenu(window); }
    void EnterFolder(const char* name) {
        int row = FindRow(name);
        ASSERT_GE(row, 0) << name;
        DoubleClickRow(row);
    }
};

// Each run is told which code page its locale must give: a run whose locale
// is missing fails instead of testing the Western system again.
TEST(NamesSystem, RunsOnTheCodePageItWasMeantFor) {
    const char* expected = std::getenv("VARKEL_EXPECT_CODE_PAGE");
    if (!expected) GTEST_SKIP() << "no code page asked for";
    EXPECT_EQ(std::strtoul(expected, nullptr, 10), static_cast<unsigned long>(GetACP()));
}

TEST_F(NamesTest, EveryReleaseListsReadableNamesWhateverTheSystem) {
    for (const Release& release : kReleases) {
        SCOPED_TRACE(release.archive);
        OpenByCommand(WriteRelease(release));
        ASSERT_TRUE(MessageBoxes().empty());
        EXPECT_EQ(NameList({release.text[0]}), Names());
        EXPECT_EQ(std::string(release.archive) + " - Varkel4", Title());
        ASSERT_EQ(2, AddressCount());
        EXPECT_EQ(release.text[0], AddressText(1));
        EnterFolder(release.text[0]);
        NameList names = Names();
        std::sort(names.begin(), names.end());
        NameList expected = {"..", release.text[1], release.text[2], release.text[3]};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, names);
        EXPECT_EQ(1, AddressSelection());
        // Automatic says what it chose.
        EXPECT_EQ(L"&Automatic (" + Utf8ToWide(release.label) + L")",
                  MenuText(Bar(), IDM_NAMES_AUTO));
        EXPECT_TRUE(Checked(Bar(), IDM_NAMES_AUTO));
    }
}

TEST_F(NamesTest, ExtractionWritesTheNamesAsTheyRead) {
    std::string out = ScratchPath("names-out");
    for (const Release& release : kReleases) {
        SCOPED_TRACE(release.archive);
        OpenByCommand(WriteRelease(release));
        RemoveFolderTree(out);
        std::strncpy(g_app.destinationPath, out.c_str(), kPathBuffer - 1);
        MarkSelection(g_app.listing);
        PostPrivate(kPrivateExtract);
        EXPECT_TRUE(MessageBoxes().empty());
        for (int i = 1; i < 4; ++i) {
            std::string path = out + "\\" + release.text[0] + "\\" + release.text[i];
            ASSERT_TRUE(ExistsWide(path)) << path;
            // The contents are the stored name's bytes.
            HANDLE file = CreateFileW(Utf8ToWide(path.c_str()).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(INVALID_HANDLE_VALUE, file);
            char bytes[64] = {};
            DWORD read = 0;
            ReadFile(file, bytes, sizeof bytes, &read, nullptr);
            CloseHandle(file);
            EXPECT_EQ(std::string(release.stored[i]), std::string(bytes, read));
        }
    }
    RemoveFolderTree(out);
}

TEST_F(NamesTest, NamesMenuRedrawsKeepsTheViewAndIsRememberedPerArchive) {
    const Release& gbk = kReleases[0];
    std::string path = WriteRelease(gbk);
    OpenByCommand(path);
    EnterFolder(gbk.text[0]);
    ClickHeader(0);  // by name, descending
    int row = FindRow(gbk.text[2]);
    ASSERT_GT(row, 0);
    SelectRows({row});
    SortState sort = g_app.rows.sort;

    // Read as Big5 the names are others; the folder, the sort and the
    // selected entry stay.
    ArchiveNode* selected = RowModelNode(&g_app.rows, row);
    Command(IDM_NAMES_BIG5);
    EXPECT_TRUE(Checked(Bar(), IDM_NAMES_BIG5));
    EXPECT_FALSE(Checked(Bar(), IDM_NAMES_AUTO));
    EXPECT_EQ(L"&Automatic", MenuText(Bar(), IDM_NAMES_AUTO));
    EXPECT_EQ(-1, FindRow(gbk.text[2]));
    EXPECT_EQ(4, RowCount());
    EXPECT_EQ(1, AddressSelection());
    EXPECT_EQ(0, std::memcmp(&sort, &g_app.rows.sort, sizeof sort));
    int now = RowModelRowOf(&g_app.rows, selected);
    ASSERT_GT(now, 0);
    EXPECT_NE(0u, RowState(now, LVIS_SELECTED));
    EXPECT_EQ(DecodeName(gbk.stored[2], 950), Cell(now, 0));
    EXPECT_EQ(950u, NamesSettingFor(path.c_str()));

    // Another archive reads its own way; this one comes back as Big5.
    OpenByCommand(WriteRelease(kReleases[2]));
    EXPECT_TRUE(Checked(Bar(), IDM_NAMES_AUTO));
    EXPECT_EQ(L"&Automatic (Shift-JIS)", MenuText(Bar(), IDM_NAMES_AUTO));
    OpenByCommand(path);
    EXPECT_TRUE(Checked(Bar(), IDM_NAMES_BIG5));
    EXPECT_EQ(NameList({DecodeName(gbk.stored[0], 950)}), Names());

    // Automatic again: the names read as the archive wrote them and the
    // choice is forgotten.
    Command(IDM_NAMES_AUTO);
    EXPECT_EQ(NameList({gbk.text[0]}), Names());
    EXPECT_EQ(kCodePageAuto, NamesSettingFor(path.c_str()));
    EXPECT_TRUE(Checked(Bar(), IDM_NAMES_AUTO));
}

TEST_F(NamesTest, ArchiveAtAPathInAnyScriptOpensFromCommandLineAndRecentList) {
    std::string folder = ScratchPath(u8"仙剑 データ");
    std::string path = folder + u8"\\資料.cpk";
    CreateDirectoryW(Utf8ToWide(folder.c_str()).c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(Utf8ToWide(SampleArchive().c_str()).c_str(),
                          Utf8ToWide(path.c_str()).c_str(), FALSE));

    g_app.commandLine = path.c_str();
    ASSERT_TRUE(TakeCommandLinePath(&g_app));
    g_app.commandLine = nullptr;
    PostPrivate(kPrivateOpen);
    ASSERT_TRUE(MessageBoxes().empty());
    EXPECT_EQ(u8"資料.cpk - Varkel4", Title());
    EXPECT_EQ(u8"資料.cpk", AddressText(0));
    EXPECT_GE(FindRow("c.txt"), 0);

    // The recent list keeps the path through the registry.
    OpenByCommand(SampleArchive());
    g_app.recentCount = 0;
    LoadRecentArchives(&g_app);
    ASSERT_EQ(2, g_app.recentCount);
    EXPECT_EQ(path, g_app.recentArchives[1]);
    Command(IDM_RECENT_FIRST + 1);
    Pump();
    EXPECT_TRUE(MessageBoxes().empty());
    EXPECT_EQ(u8"資料.cpk - Varkel4", Title());
    RemoveFolderTree(folder);
}
