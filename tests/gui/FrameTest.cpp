// SPDX-License-Identifier: GPL-2.0-or-later
// The frame of the real main window: window record in the registry, layout,
// tooltip, menu bar, centring, the language table from the resources, and
// archives whose shape is hostile to the view.
#include "gui/GuiHarness.h"

#include <cstring>

#include "browser/base/Texts.h"
#include "browser/frame/FrameControls.h"
#include "browser/frame/MainWindow.h"
#include "browser/list/FolderView.h"

namespace {

// The layout of the registry "window" value: a 44-byte WINDOWPLACEMENT, one sort byte for each of
// the four columns, then four 32-bit column widths, 44 + 4 + 16 = 64 bytes.
struct WindowRecord {
    WINDOWPLACEMENT placement;
    uint8_t sort[4];
    int32_t widths[4];
};
static_assert(sizeof(WindowRecord) == 64, "the window record is 64 bytes");

// Writes raw bytes of any type and size under the test key, which lets a test plant short or
// mistyped values. RegCreateKeyA also opens the key if it already exists.
void StoreWindowValue(DWORD type, const void* bytes, DWORD size) {
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyA(HKEY_CURRENT_USER, RegistryKey(), &key));
    RegSetValueExA(key, "window", 0, type, static_cast<const BYTE*>(bytes), size);
    RegCloseKey(key);
}

// The size is passed in as 64 and comes back as the stored length. The function returns false if
// the key is missing or the query fails, for example when the value is longer than 64 bytes.
bool ReadWindowValue(WindowRecord* record, DWORD* type, DWORD* size) {
    HKEY key;
    if (RegOpenKeyA(HKEY_CURRENT_USER, RegistryKey(), &key) != ERROR_SUCCESS) return false;
    *size = sizeof *record;
    LONG result =
        RegQueryValueExA(key, "window", nullptr, type, reinterpret_cast<BYTE*>(record), size);
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

// A record saved maximised, with the given normal rectangle and column 2 sorted descending (0x81).
// A width of 0 keeps that column's built-in width.
WindowRecord SampleRecord(int left, int top, int right, int bottom) {
    WindowRecord record = {};
    record.placement.length = sizeof(WINDOWPLACEMENT);
    record.placement.showCmd = SW_SHOWMAXIMIZED;
    record.placement.rcNormalPosition = {left, top, right, bottom};
    record.sort[0] = 0;
    record.sort[2] = 0x81;
    record.widths[0] = 300;
    record.widths[1] = 0;
    record.widths[2] = 90;
    record.widths[3] = 0;
    return record;
}

int ColumnWidth(int column) {
    return static_cast<int>(SendMessageA(g_app.listView, LVM_GETCOLUMNWIDTH, column, 0));
}

// Converts the child's screen rectangle to client coordinates of the main window. Both corners are
// mapped as two points.
RECT ChildRect(HWND child) {
    RECT r = {};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, g_app.mainWindow, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

}  // namespace

TEST_F(MainWindowTest, CloseSavesWindowRecord) {
    // Two clicks on column 1 leave it descending, which is saved as 0x81.
    ClickHeader(1);
    ClickHeader(1);
    SendMessageA(g_app.listView, LVM_SETCOLUMNWIDTH, 3, 77);
    SendMessageA(window, WM_CLOSE, 0, 0);
    Pump();
    EXPECT_FALSE(IsWindow(window));

    WindowRecord record = {};
    DWORD type = 0, size = 0;
    ASSERT_TRUE(ReadWindowValue(&record, &type, &size));
    EXPECT_EQ(static_cast<DWORD>(REG_BINARY), type);
    // 64 bytes is the whole record and 44 is sizeof(WINDOWPLACEMENT). Width 240 for column 0 is
    // the default, unchanged here.
    EXPECT_EQ(64u, size);
    EXPECT_EQ(44u, record.placement.length);
    EXPECT_EQ(0x00, record.sort[0]);
    EXPECT_EQ(0x81, record.sort[1]);
    EXPECT_EQ(240, record.widths[0]);
    EXPECT_EQ(77, record.widths[3]);
}

TEST_F(MainWindowTest, StoredRecordRestoresPlacementSortAndWidths) {
    // The fixture's window is destroyed so that a new one is built after the record is stored and
    // the settings are reset, and it reads that record.
    DestroyWindow(window);
    Pump();
    WindowRecord record = SampleRecord(10, 20, 510, 420);
    StoreWindowValue(REG_BINARY, &record, sizeof record);
    ResetViewSettings(&g_app);
    window = CreateMainWindow(&g_app);
    ASSERT_NE(window, nullptr);
    Pump();

    // Shown restored at the saved normal rectangle even though it was saved
    // maximised.
    EXPECT_FALSE(IsZoomed(window));
    RECT r = {};
    GetWindowRect(window, &r);
    EXPECT_EQ(10, r.left);
    EXPECT_EQ(20, r.top);
    // A normal rectangle of 10,20 to 510,420 gives a size of 500 by 400.
    EXPECT_EQ(500, r.right - r.left);
    EXPECT_EQ(400, r.bottom - r.top);
    EXPECT_EQ(0x81, g_app.rows.sort.bytes[2]);
    EXPECT_EQ(300, ColumnWidth(0));
    EXPECT_EQ(100, ColumnWidth(1));  // 0 keeps the built-in width
    EXPECT_EQ(90, ColumnWidth(2));
    HBITMAP bitmap = nullptr;
    HeaderFormat(2, &bitmap);
    EXPECT_EQ(g_app.sortDownBitmap, bitmap);
}

TEST_F(MainWindowTest, RecordOffScreenOrMalformedFallsBackToDefaults) {
    int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    // The default is a 600 by 480 window centred on the screen: on a 1920-pixel-wide screen, x is
    // (1920 - 600) >> 1 = 660.
    const InitialRect centred = {(screenWidth - 600) >> 1, (screenHeight - 480) >> 1, 600, 480};

    // The right edge exactly at the screen width lies off screen: the
    // placement is refused, the sort state and widths are still taken.
    WindowRecord offScreen = SampleRecord(0, 0, screenWidth, 300);
    StoreWindowValue(REG_BINARY, &offScreen, sizeof offScreen);
    ResetViewSettings(&g_app);
    InitialRect rect = LoadWindowPlacement(&g_app);
    EXPECT_EQ(centred.x, rect.x);
    EXPECT_EQ(centred.y, rect.y);
    EXPECT_EQ(600, rect.width);
    EXPECT_EQ(480, rect.height);
    EXPECT_EQ(0x81, g_app.rows.sort.bytes[2]);
    EXPECT_EQ(300, g_app.columnWidths[0]);

    // A record whose placement was not read at save time.
    WindowRecord unread = SampleRecord(10, 10, 200, 200);
    // A placement length of 0 alone rejects the placement.
    unread.placement.length = 0;
    StoreWindowValue(REG_BINARY, &unread, sizeof unread);
    ResetViewSettings(&g_app);
    rect = LoadWindowPlacement(&g_app);
    EXPECT_EQ(centred.x, rect.x);
    EXPECT_EQ(600, rect.width);

    // Values that are not a whole record of ours are ignored entirely.
    WindowRecord good = SampleRecord(10, 20, 510, 420);
    struct Case {
        DWORD type;
        DWORD size;
    };
    // Sizes of 48 and 0 bytes are short of a whole record, and REG_SZ or REG_DWORD are the wrong
    // type. Each case leaves column 0 ascending (0x80) and width 240, the defaults.
    const Case cases[] = {{REG_BINARY, 48}, {REG_BINARY, 0}, {REG_SZ, 64}, {REG_DWORD, 4}};
    for (const Case& c : cases) {
        StoreWindowValue(c.type, &good, c.size);
        ResetViewSettings(&g_app);
        rect = LoadWindowPlacement(&g_app);
        EXPECT_EQ(centred.x, rect.x) << c.type << "/" << c.size;
        EXPECT_EQ(0x80, g_app.rows.sort.bytes[0]);
        EXPECT_EQ(0, g_app.rows.sort.bytes[2]);
        EXPECT_EQ(240, g_app.columnWidths[0]);
    }
}

TEST_F(MainWindowTest, LayoutFillsClientAreaAndNeverGoesNegative) {
    SetWindowPos(window, nullptr, 0, 0, 640, 480, SWP_NOZORDER | SWP_NOMOVE);
    Pump();
    RECT client = {};
    GetClientRect(window, &client);
    RECT rebar = ChildRect(g_app.rebar);
    RECT list = ChildRect(g_app.listView);
    RECT status = ChildRect(g_app.statusBar);
    EXPECT_EQ(0, rebar.top);
    EXPECT_EQ(client.right, rebar.right);
    EXPECT_EQ(rebar.bottom, list.top);
    EXPECT_EQ(status.top, list.bottom);
    EXPECT_EQ(client.bottom, status.bottom);
    int edges[2] = {};
    // The status bar has two parts, split at half the client width.
    SendMessageA(g_app.statusBar, SB_GETPARTS, 2, reinterpret_cast<LPARAM>(edges));
    EXPECT_EQ(client.right / 2, edges[0]);

    // Shorter than the rebar and the status bar together.
    SendMessageA(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(300, 10));
    list = ChildRect(g_app.listView);
    EXPECT_EQ(0, list.bottom - list.top);
    // Minimising runs no layout.
    SendMessageA(window, WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(500, 400));
    list = ChildRect(g_app.listView);
    // The width of 300 from the previous resize remains, showing that the 500 was not applied.
    EXPECT_EQ(300, list.right - list.left);
}

TEST_F(MainWindowTest, RebarHoldsToolbarsAndAddressBox) {
    // Two toolbars, the address box and the filter box, in that order.
    ASSERT_EQ(4, static_cast<int>(SendMessageA(g_app.rebar, RB_GETBANDCOUNT, 0, 0)));
    const HWND children[] = {g_app.mainToolbar, g_app.upToolbar, g_app.addressBox, g_app.filterBox};
    for (int band = 0; band < 4; ++band) {
        REBARBANDINFOA info = {};
        // REBARBANDINFOA_V6_SIZE matches the band structure of the common controls version 6.
        info.cbSize = REBARBANDINFOA_V6_SIZE;
        info.fMask = RBBIM_CHILD;
        SendMessageA(g_app.rebar, RB_GETBANDINFOA, band, reinterpret_cast<LPARAM>(&info));
        EXPECT_EQ(children[band], info.hwndChild) << band;
    }
    EXPECT_EQ(4, static_cast<int>(SendMessageA(g_app.mainToolbar, TB_BUTTONCOUNT, 0, 0)));
    EXPECT_EQ(1, static_cast<int>(SendMessageA(g_app.upToolbar, TB_BUTTONCOUNT, 0, 0)));
    const char* labels[] = {"Open", "Extract to", "Info", "Exit"};
    const int commands[] = {IDM_OPEN, IDM_EXTRACT, IDM_INFO, IDM_EXIT};
    for (int i = 0; i < 4; ++i) {
        TBBUTTON button = {};
        SendMessageA(g_app.mainToolbar, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&button));
        EXPECT_EQ(commands[i], button.idCommand);
        char text[64] = "";
        // TB_GETBUTTONTEXTA takes the command id, not the button index.
        SendMessageA(g_app.mainToolbar, TB_GETBUTTONTEXTA, button.idCommand,
                     reinterpret_cast<LPARAM>(text));
        EXPECT_STREQ(labels[i], text);
    }
    TBBUTTON up = {};
    SendMessageA(g_app.upToolbar, TB_GETBUTTON, 0, reinterpret_cast<LPARAM>(&up));
    EXPECT_EQ(IDM_UP, up.idCommand);
    EXPECT_GT(g_app.mainToolbarWidth, 0);
    EXPECT_GT(g_app.upToolbarHeight, 0);
}

TEST_F(MainWindowTest, UpButtonTooltipAnswersOnlyItsOwnRequest) {
    ASSERT_NE(nullptr, g_app.upTooltip);
    NMTTDISPINFOW info = {};
    info.hdr.hwndFrom = g_app.upTooltip;
    info.hdr.idFrom = IDM_UP;
    info.hdr.code = TTN_GETDISPINFOW;
    info.hinst = g_instance;
    // The Unicode form of the request. The main window answers with the text, and it clears hinst
    // so that lpszText is read as a string pointer, not a resource id.
    SendMessageW(window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
    ASSERT_NE(nullptr, info.lpszText);
    EXPECT_STREQ(L"Up one level", info.lpszText);
    EXPECT_EQ(nullptr, info.hinst);

    // The same question as the tooltip asks it when the pointer rests on the
    // button: the toolbar passes it on to the main window.
    char text[80] = "";
    TOOLINFOA tool = {};
    // The version-1 size of TOOLINFOA, which TTM_GETTEXTA accepts.
    tool.cbSize = TTTOOLINFOA_V1_SIZE;
    tool.hwnd = g_app.upToolbar;
    tool.uId = IDM_UP;
    tool.lpszText = text;
    SendMessageA(g_app.upTooltip, TTM_GETTEXTA, sizeof text, reinterpret_cast<LPARAM>(&tool));
    EXPECT_STREQ("Up one level", text);

    NMTTDISPINFOW other = {};
    other.hdr.hwndFrom = g_app.upTooltip;
    other.hdr.idFrom = IDM_OPEN;
    other.hdr.code = TTN_GETDISPINFOW;
    // A request carrying any id other than IDM_UP is left unanswered, so lpszText stays null.
    SendMessageW(window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&other));
    EXPECT_EQ(nullptr, other.lpszText);
}

TEST_F(MainWindowTest, MenuBarFollowsTable) {
    HMENU bar = GetMenu(window);
    ASSERT_NE(nullptr, bar);
    ASSERT_EQ(5, GetMenuItemCount(bar));
    struct Item {
        int menu, position;
        UINT id;  // 0 for a separator
        const char* text;
    };
    const Item items[] = {
        {0, 0, IDM_OPEN, "&Open archive\tCtrl+O"},
        {0, 1, 0, ""},
        {0, 2, IDM_SELECT_ALL, "Select &all\tCtrl+A"},
        {0, 3, 0, ""},
        {0, 4, IDM_EXIT, "E&xit\tAlt+X"},
        {1, 0, IDM_EXTRACT, "&Extract To\tAlt+E"},
        {2, 0, 0, "&Names"},
        {2, 1, IDM_PREVIEW_PANE, "&Preview pane"},
        {3, 0, IDM_INFO, "Show &information\tAlt+I"},
        {4, 0, IDM_ABOUT, "&About Varkel4..."},
    };
    const char* titles[] = {"&File", "&Command", "&View", "&Tools", "&Help"};
    for (int i = 0; i < 5; ++i) {
        char text[64] = "";
        GetMenuStringA(bar, i, text, sizeof text, MF_BYPOSITION);
        EXPECT_STREQ(titles[i], text);
    }
    for (const Item& item : items) {
        HMENU menu = GetSubMenu(bar, item.menu);
        char text[64] = "";
        GetMenuStringA(menu, item.position, text, sizeof text, MF_BYPOSITION);
        EXPECT_STREQ(item.text, text);
        UINT id = GetMenuItemID(menu, item.position);
        // GetMenuItemID returns -1 where an item has no command id, such as a separator, and the
        // table records those items as 0.
        EXPECT_EQ(item.id, id == static_cast<UINT>(-1) ? 0u : id);
    }
}

TEST_F(MainWindowTest, CentreOverPlacesDialogInMiddle) {
    SetWindowPos(window, nullptr, 300, 50, 600, 400, SWP_NOZORDER);
    HWND popup = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 201, 101, window, nullptr,
                                 g_instance, nullptr);
    CentreOver(window, popup);
    RECT r = {};
    GetWindowRect(popup, &r);
    // The popup is centred on the reference window: 300 + (600 - 201) / 2 = 499 and 50 + (400 -
    // 101) / 2 = 199.
    EXPECT_EQ(300 + (600 - 201) / 2, r.left);
    EXPECT_EQ(50 + (400 - 101) / 2, r.top);
    // Larger than its reference: up and to the left of it, the halves
    // truncated towards zero.
    SetWindowPos(popup, nullptr, 0, 0, 801, 460, SWP_NOZORDER | SWP_NOMOVE);
    CentreOver(window, popup);
    GetWindowRect(popup, &r);
    // (600 - 801) / 2 is -100 after truncation towards zero, and (400 - 460) / 2 is -30.
    EXPECT_EQ(300 - 100, r.left);
    EXPECT_EQ(50 - 30, r.top);
    DestroyWindow(popup);
}

TEST(LanguageResource, ProgramResourcesHoldVerifiedTable) {
    // Loads the language table from the program's resources: string 1 has text and string 9 is
    // empty.
    EXPECT_TRUE(LoadLanguageTable());
    EXPECT_STRNE("", UiString(1));
    EXPECT_STREQ("", UiString(9));
    // Switches back to the built-in English table, so that later tests see the same texts.
    ASSERT_TRUE(UseBuiltInLanguageTable(kLanguageEnglish));
}

class HostileArchiveTest : public MainWindowTest {};

TEST_F(HostileArchiveTest, DeeplyNestedFoldersAreListedWithTheirDepth) {
    const int depth = 3000;
    CpkBuilder builder;
    CpkBuilderInit(&builder, CPK_VERSION3);
    uint32_t parent = 0;
    // Each new "d" folder is created inside the previous one, giving a chain 3,000 folders deep.
    for (int i = 0; i < depth; ++i) parent = CpkAddFolder(&builder, "d", parent);
    CpkAddFile(&builder, "bottom.txt", parent, "at the bottom", CPK_STORE);
    std::string path = WriteArchive("deep.cpk", builder);
    CpkBuilderFree(&builder);

    OpenByCommand(path);
    ASSERT_TRUE(MessageBoxes().empty());
    // The root plus one address item per level, with the deepest item indented by 3,000.
    ASSERT_EQ(depth + 1, AddressCount());
    int indent = 0;
    EXPECT_EQ("d", AddressText(depth, &indent));
    EXPECT_EQ(depth, indent);
    PickAddressItem(depth);
    EXPECT_EQ(NameList({"..", "bottom.txt"}), Names());
    // 13 bytes is the length of "at the bottom".
    EXPECT_EQ("Total 13 bytes in 1 file", StatusText(1));
}

TEST_F(HostileArchiveTest, UnreadableNameIsShownCut) {
    CpkTestBuilder builder;
    CpkBuilderInit(&builder, CPK_VERSION3);
    CpkAddFile(&builder, "fine.txt", 0, "fine", CPK_STORE);
    uint32_t broken = CpkAddFile(&builder, "broken.txt", 0, "broken", CPK_STORE);
    // A name block length far larger than the archive leaves the name unreadable. That row must
    // show a name starting with '*' and the cut state, while the other file stays normal.
    CpkOverrides(&builder, broken)->nameBlockLength = 0x7FFFFFF0;
    std::string path = WriteArchive("badname.cpk", builder);
    CpkBuilderFree(&builder);

    OpenByCommand(path);
    ASSERT_TRUE(MessageBoxes().empty());
    int cut = -1;
    for (int row = 0; row < RowCount(); ++row)
        if (!Cell(row, 0).empty() && Cell(row, 0)[0] == '*') cut = row;
    ASSERT_GE(cut, 0) << "no row with an unreadable name";
    EXPECT_EQ(static_cast<UINT>(LVIS_CUT), RowState(cut, LVIS_CUT));
    EXPECT_EQ(0u, RowState(FindRow("fine.txt"), LVIS_CUT));
}

TEST(RegistryKey, ProgramKeyLivesUnderCurrentUser) {
    // HKEY_CURRENT_USER, so that a normal account can keep its window record
    // and receive hand-offs; tests use a key of their own beside it.
    EXPECT_STREQ("SOFTWARE\\Tovrin\\Varkel32", kRegistryKey);
    // The tests use a key of their own, so the program's stored record is not touched.
    EXPECT_STRNE(kRegistryKey, RegistryKey());
}

TEST(CommandLine, WholeTextIsOnePathOptionallyQuoted) {
    std::string spaced = ScratchPath("with space.cpk");
    ASSERT_TRUE(WriteWholeFile(spaced, "x"));
    struct Case {
        std::string text;
        bool taken;
        std::string path;
    };
    // A whole path is taken with or without quotes. Trailing text after the quotes, a file that
    // does not exist, or an over-long string of 259 or 260 characters is refused.
    const Case cases[] = {
        {spaced, true, spaced},
        {"\"" + spaced + "\"", true, spaced},
        {"\"" + spaced + "\" -x", false, ""},
        {ScratchPath("missing.cpk"), false, ""},
        {std::string(259, 'a'), false, ""},
        {std::string(260, 'a'), false, ""},
    };
    for (const Case& c : cases) {
        g_app.commandLine = c.text.c_str();
        // archivePath is set to "before" so that a taken case proves it was overwritten.
        std::strcpy(g_app.archivePath, "before");
        EXPECT_EQ(c.taken, TakeCommandLinePath(&g_app)) << c.text;
        if (c.taken) {
            EXPECT_EQ(c.path, g_app.archivePath);
        }
    }
    g_app.commandLine = nullptr;
    // No command line at all is refused too, and archivePath is cleared afterwards.
    EXPECT_FALSE(TakeCommandLinePath(&g_app));
    g_app.archivePath[0] = '\0';
}

TEST_F(HostileArchiveTest, DamagedCacheFileIsReplacedAndViewStaysRight) {
    std::string path = SampleArchive();
    OpenByCommand(path);
    NameList names = Names();
    // Every file of the cache folder overwritten with bytes that look like a
    // cache header followed by nonsense.
    std::string cache = ScratchPath("cache");
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((cache + "\\*").c_str(), &found);
    ASSERT_NE(INVALID_HANDLE_VALUE, search);
    int damaged = 0;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        std::string junk = "cpk3";
        // Each damaged file starts with "cpk3" followed by 400 bytes from a fixed formula. The
        // second opening must raise no message box and show the same names, address items and
        // totals as the first.
        for (int i = 0; i < 400; ++i) junk += static_cast<char>(i * 37 + 11);
        WriteWholeFile(cache + "\\" + found.cFileName, junk);
        ++damaged;
    } while (FindNextFileA(search, &found));
    FindClose(search);
    EXPECT_GT(damaged, 0);

    OpenByCommand(path);
    EXPECT_TRUE(MessageBoxes().empty());
    EXPECT_EQ(names, Names());
    EXPECT_EQ(4, AddressCount());
    EXPECT_EQ("Total 2 folders and 6,510 bytes in 4 files", StatusText(1));
}
