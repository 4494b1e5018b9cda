// SPDX-License-Identifier: GPL-2.0-or-later
// The recent archives in the File menu: order, limit, a file that is gone,
// and the list kept in the registry between runs.
#include "gui/GuiHarness.h"

#include <shlwapi.h>

#include "browser/base/Texts.h"
#include "browser/commands/RecentArchives.h"

class RecentArchivesTest : public MainWindowTest {
protected:
    // A copy of the sample archive under another name.
    std::string Copy(const std::string& name) {
        std::string path = ScratchPath(name);
        EXPECT_TRUE(CopyFileA(SampleArchive().c_str(), path.c_str(), FALSE)) << name;
        return path;
    }
    // The File menu's texts from the first recent entry down to Exit.
    NameList RecentItems() {
        HMENU file = GetSubMenu(GetMenu(window), 0);
        NameList items;
        bool inside = false;
        for (int i = 0; i < GetMenuItemCount(file); ++i) {
            UINT id = GetMenuItemID(file, i);
            if (id == IDM_RECENT_FIRST) inside = true;
            if (!inside) continue;
            char text[512] = "";
            GetMenuStringA(file, i, text, sizeof text, MF_BYPOSITION);
            items.push_back(id == IDM_RECENT_SEPARATOR ? "-" : text);
            if (id == IDM_EXIT) break;
        }
        return items;
    }
    // The menu shortens long paths with an ellipsis, so how the entry reads
    // depends on where the scratch folder lies.
    std::string Entry(int number, const std::string& name) {
        char shown[MAX_PATH] = "";
        if (!PathCompactPathExA(shown, ScratchPath(name).c_str(), 64, 0))
            lstrcpynA(shown, ScratchPath(name).c_str(), MAX_PATH);
        return "&" + std::to_string(number) + " " + shown;
    }
};

TEST_F(RecentArchivesTest, NewestFirstWithoutDuplicates) {
    EXPECT_EQ(NameList(), RecentItems());
    OpenByCommand(Copy("r1.cpk"));
    OpenByCommand(Copy("r2.cpk"));
    OpenByCommand(Copy("r3.cpk"));
    EXPECT_EQ(NameList({Entry(1, "r3.cpk"), Entry(2, "r2.cpk"), Entry(3, "r1.cpk"), "-",
                        UiString(kStrExit)}),
              RecentItems());
    // Reopening one moves it to the top; a failed open adds nothing.
    Command(IDM_RECENT_FIRST + 2);
    OpenByCommand(ScratchPath("no such.cpk"));
    ASSERT_EQ(1u, MessageBoxes().size());
    EXPECT_EQ(NameList({Entry(1, "r1.cpk"), Entry(2, "r3.cpk"), Entry(3, "r2.cpk"), "-",
                        UiString(kStrExit)}),
              RecentItems());
    EXPECT_EQ("r1.cpk - Varkel4", Title());
}

TEST_F(RecentArchivesTest, KeepsTheNewestEight) {
    for (int i = 0; i < 10; ++i) OpenByCommand(Copy("n" + std::to_string(i) + ".cpk"));
    NameList items = RecentItems();
    ASSERT_EQ(10u, items.size());
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Entry(i + 1, "n" + std::to_string(9 - i) + ".cpk"), items[i]);
    EXPECT_EQ(-1, static_cast<int>(GetMenuState(GetSubMenu(GetMenu(window), 0),
                                                IDM_RECENT_FIRST + 8, MF_BYCOMMAND)));
}

TEST_F(RecentArchivesTest, MissingFileShowsTheFailureAndLeavesTheList) {
    OpenByCommand(Copy("gone.cpk"));
    OpenByCommand(Copy("kept.cpk"));
    ASSERT_TRUE(DeleteFileA(ScratchPath("gone.cpk").c_str()));
    Command(IDM_RECENT_FIRST + 1);
    ASSERT_EQ(1u, MessageBoxes().size());
    EXPECT_EQ(UiString(kStrLoadFailed), MessageBoxes()[0].text);
    EXPECT_EQ(NameList({Entry(1, "kept.cpk"), "-", UiString(kStrExit)}), RecentItems());
    // The archive on display stays.
    EXPECT_EQ("kept.cpk - Varkel4", Title());
    // The shorter list is what the next run sees.
    LoadRecentArchives(&g_app);
    EXPECT_EQ(1, g_app.recentCount);
}

TEST_F(RecentArchivesTest, ListSurvivesInTheRegistry) {
    OpenByCommand(Copy("p1.cpk"));
    OpenByCommand(Copy("a&b.cpk"));
    g_app.recentCount = 0;
    LoadRecentArchives(&g_app);
    // An ampersand of a path is shown, not taken as a key.
    std::string first = Entry(1, "a&b.cpk");
    first.replace(first.rfind('&'), 1, "&&");
    EXPECT_EQ(NameList({first, Entry(2, "p1.cpk"), "-", UiString(kStrExit)}), RecentItems());

    // A value of another type, or without its ending NULs, loses nothing else.
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyA(HKEY_CURRENT_USER, RegistryKey(), &key));
    const char unterminated[] = {'C', ':', '\\', 'x'};
    RegSetValueExA(key, "recent", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(unterminated),
                   sizeof unterminated);
    LoadRecentArchives(&g_app);
    EXPECT_EQ(1, g_app.recentCount);
    EXPECT_STREQ("C:\\x", g_app.recentArchives[0]);
    RegSetValueExA(key, "recent", 0, REG_SZ, reinterpret_cast<const BYTE*>("C:\\y"), 5);
    RegCloseKey(key);
    LoadRecentArchives(&g_app);
    EXPECT_EQ(0, g_app.recentCount);
    EXPECT_EQ(NameList(), RecentItems());
}
