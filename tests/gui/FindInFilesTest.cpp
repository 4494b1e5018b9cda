// SPDX-License-Identifier: GPL-2.0-or-later
// Find in files in the real window: the lines found as match rows of the
// find view (each file read in its own code page, binary files passed
// over), Enter or a double-click that selects the file in its folder and
// shows the line in the preview (the part around it when it lies beyond the
// first MiB), the dialog and its key, and what is said when nothing is found.
#include <windows.h>

#include <chrono>
#include <cstdio>

#include "GuiHarness.h"
#include "browser/PreviewPane_win.h"
#include "browser/commands/FindInFiles.h"
#include "browser/preview/PreviewWorker.h"
#include "platform/WideNames_win.h"
#include "view/RowModel.h"

namespace {

// "这是一个测试文件。你好，世界！" in GBK.
const char kGbkLine[] =
    "\xD5\xE2\xCA\xC7\xD2\xBB\xB8\xF6\xB2\xE2\xCA\xD4\xCE\xC4\xBC\xFE\xA1\xA3"
    "\xC4\xE3\xBA\xC3\xA3\xAC\xCA\xC0\xBD\xE7\xA3\xA1";
const char kUtf8Line[] =
    "\xE8\xBF\x99\xE6\x98\xAF\xE4\xB8\x80\xE4\xB8\xAA\xE6\xB5\x8B\xE8\xAF\x95\xE6\x96\x87\xE4\xBB"
    "\xB6\xE3\x80\x82\xE4\xBD\xA0\xE5\xA5\xBD\xEF\xBC\x8C\xE4\xB8\x96\xE7\x95\x8C\xEF\xBC\x81";

// The long file: its needle is on this line, some 1.3 MiB into it.
constexpr int kBigLines = 40000;
constexpr int kBigNeedleLine = 30000;

std::string BigLine(int line) {
    char text[64];
    if (line == kBigNeedleLine)
        std::snprintf(text, sizeof text, "line %06d holds the needle", line);
    else
        std::snprintf(text, sizeof text, "line %06d of the filler text in a long file", line);
    return text;
}

// scripts\a.lua      the needle on line 2
// scripts\b.txt      GBK, the needle on line 2 after Chinese text
// docs\big.txt       the needle on line 30,000, beyond the first MiB
// data.bin           the needle among NULs: binary, passed over
// other.txt          no needle
std::string FindArchive() {
    static std::string path;
    if (!path.empty()) return path;
    CpkTestBuilder builder;
    CpkBuilderInit(&builder, CPK_VERSION3);
    uint32_t scripts = CpkAddFolder(&builder, "scripts");
    CpkAddFile(&builder, "a.lua", scripts, "local x = 1\n    print('needle here')\nreturn x\n",
               CPK_COMPRESS);
    CpkAddFile(&builder, "b.txt", scripts,
               std::string(kGbkLine) + "\r\n" + kGbkLine + " needle\r\n" + kGbkLine + "\r\n",
               CPK_STORE);
    uint32_t docs = CpkAddFolder(&builder, "docs");
    std::string big;
    for (int line = 1; line <= kBigLines; ++line) big += BigLine(line) + "\n";
    CpkAddFile(&builder, "big.txt", docs, big, CPK_COMPRESS);
    CpkAddFile(&builder, "data.bin", 0, std::string("\x00\x01needle\x00\x02", 10), CPK_STORE);
    CpkAddFile(&builder, "other.txt", 0, "nothing to see\n", CPK_COMPRESS);
    path = WriteArchive("find.cpk", builder);
    CpkBuilderFree(&builder);
    return path;
}

class FindInFilesTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        OpenByCommand(FindArchive());
        ASSERT_TRUE(MessageBoxes().empty());
    }
    void TearDown() override {
        ShowPreviewPane(&g_app, false);
        MainWindowTest::TearDown();
    }

    void Find(const std::string& text, bool matchCase = false, bool regex = false) {
        FindInFiles(&g_app, FindRequest{text, matchCase, regex});
        Pump();
    }

    // Folder, name, line and text of every row.
    NameList Rows() {
        NameList rows;
        for (int row = 0; row < RowCount(); ++row)
            rows.push_back(Cell(row, ROW_COLUMN_FOLDER) + "|" + Cell(row, ROW_COLUMN_NAME) + "|" +
                           Cell(row, ROW_COLUMN_LINE) + "|" + Cell(row, ROW_COLUMN_TEXT));
        return rows;
    }

    int ColumnCount() {
        return static_cast<int>(SendMessageA(g_app.listHeader, HDM_GETITEMCOUNT, 0, 0));
    }

    // Lets the pane's delay run out and its worker answer.
    void Settle() {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            Pump();
            Sleep(5);
            Pump();
        } while (!PreviewSettled(&g_app) && std::chrono::steady_clock::now() < until);
        ASSERT_TRUE(PreviewSettled(&g_app));
    }

    // The text the preview's text view has selected, as UTF-8.
    std::string PreviewSelection() {
        HWND edit = GetDlgItem(g_app.previewPane, kPreviewTextId);
        DWORD start = 0, end = 0;
        SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                     reinterpret_cast<LPARAM>(&end));
        int length = GetWindowTextLengthW(edit);
        std::wstring text(static_cast<size_t>(length) + 1, L'\0');
        GetWindowTextW(edit, &text[0], length + 1);
        text.resize(static_cast<size_t>(length));
        if (end <= start || end > text.size()) return std::string();
        return WideToUtf8(text.c_str() + start, end - start);
    }

    // The first line the preview's text view shows.
    int PreviewTopLine() {
        HWND edit = GetDlgItem(g_app.previewPane, kPreviewTextId);
        return static_cast<int>(SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0));
    }

    // Whether the list draws anything in the cell: it is painted into a
    // bitmap, and some pixel of the cell differs from the list's background.
    bool CellDrawn(int row, int column) {
        RECT client = {};
        GetClientRect(g_app.listView, &client);
        RECT cell = {};
        cell.top = column;
        cell.left = LVIR_LABEL;
        SendMessageA(g_app.listView, LVM_GETSUBITEMRECT, row, reinterpret_cast<LPARAM>(&cell));
        HDC screen = GetDC(g_app.listView);
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
        HGDIOBJ old = SelectObject(dc, bitmap);
        SendMessageW(g_app.listView, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc),
                     PRF_CLIENT | PRF_ERASEBKGND);
        COLORREF background = GetPixel(dc, cell.left + 1, cell.top + 1);
        bool drawn = false;
        for (int y = cell.top; y < cell.bottom && !drawn; ++y)
            for (int x = cell.left; x < cell.right && !drawn; ++x)
                drawn = GetPixel(dc, x, y) != background;
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        ReleaseDC(g_app.listView, screen);
        return drawn;
    }

    int SelectedRow() {
        return static_cast<int>(
            SendMessageA(g_app.listView, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    }

    std::string Caption() {
        std::wstring caption = PreviewCaption(&g_app);
        return WideToUtf8(caption.c_str(), caption.size());
    }
};

TEST_F(FindInFilesTest, EveryLineFoundIsARowInTheFindView) {
    Find("NEEDLE");
    // In the listing's order by name; the binary file is passed over, and the
    // GBK file's line is read as GBK.
    EXPECT_EQ(NameList({"\\scripts|a.lua|2|print('needle here')",
                        "\\scripts|b.txt|2|" + std::string(kUtf8Line) + " needle",
                        "\\docs|big.txt|30000|" + BigLine(kBigNeedleLine)}),
              Rows());
    EXPECT_EQ("Found 3 lines in 3 files", StatusText(0));
    EXPECT_EQ(7, ColumnCount());
    // The line's number and text show beside the name.
    int order[7] = {};
    SendMessageA(g_app.listView, LVM_GETCOLUMNORDERARRAY, 7, reinterpret_cast<LPARAM>(order));
    EXPECT_EQ(ROW_COLUMN_LINE, order[1]);
    EXPECT_EQ(ROW_COLUMN_TEXT, order[2]);
    EXPECT_TRUE(MessageBoxes().empty());

    // Case counts when asked for; an expression finds by pattern.
    Find("NEEDLE", true);
    EXPECT_EQ(3, RowCount());  // the rows stay
    ASSERT_EQ(1u, MessageBoxes().size());
    EXPECT_NE(std::string::npos, MessageBoxes()[0].text.find("No line"));
    ClearMessageBoxes();
    Find("^line 0300[0-9]0 holds", false, true);
    EXPECT_EQ(NameList({"\\docs|big.txt|30000|" + BigLine(kBigNeedleLine)}), Rows());
    Find("needle(", false, true);
    ASSERT_EQ(1u, MessageBoxes().size());
    EXPECT_NE(std::string::npos, MessageBoxes()[0].text.find("regular expression"));

    // Esc goes back to the folder with its four columns in their order.
    PressKey(VK_ESCAPE);
    EXPECT_EQ(4, ColumnCount());
    // The cells of the columns that stay are drawn where they belong: the
    // size of data.bin (row 2) shows.
    EXPECT_TRUE(CellDrawn(2, ROW_COLUMN_SIZE));
    EXPECT_EQ(NameList({"docs", "scripts", "data.bin", "other.txt"}), Names());
}

TEST_F(FindInFilesTest, DoubleClickSelectsTheFileAndThePreviewShowsTheLine) {
    Find("needle");
    ASSERT_EQ(3, RowCount());
    DoubleClickRow(0);  // scripts\a.lua, line 2
    // The file selected in its folder, the pane on.
    EXPECT_EQ(NameList({"..", "a.lua", "b.txt"}), Names());
    EXPECT_EQ(1, SelectedRow());
    EXPECT_TRUE(g_app.previewShown);
    Settle();
    EXPECT_EQ("    print('needle here')", PreviewSelection());

    // The GBK file: its line as the search read it.
    Find("needle");
    DoubleClickRow(1);
    Settle();
    EXPECT_EQ(std::string(kUtf8Line) + " needle", PreviewSelection());
    EXPECT_NE(std::string::npos, Caption().find("GBK")) << Caption();

    // From a folder, only the files at and below it are searched.
    Find("needle");
    EXPECT_EQ(NameList({"a.lua", "b.txt"}), Names());

    // Beyond the first MiB: the part around the line, from ten lines before.
    PressKey(VK_ESCAPE);
    PressKey(VK_BACK);
    Find("needle");
    DoubleClickRow(2);
    EXPECT_EQ(NameList({"..", "big.txt"}), Names());
    Settle();
    EXPECT_EQ(BigLine(kBigNeedleLine), PreviewSelection());
    EXPECT_NE(std::string::npos, Caption().find("(from line 29,990)")) << Caption();
    // Scrolled to it: a few lines from the top.
    EXPECT_GE(PreviewTopLine(), 5);
    EXPECT_LE(PreviewTopLine(), 10);

    // Another file selected by hand is previewed from its start.
    PressKey(VK_BACK);
    PickAddressItem(2);  // scripts
    SelectRows({1});     // a.lua
    Settle();
    EXPECT_EQ("", PreviewSelection());
    EXPECT_EQ(std::string::npos, Caption().find("from line"));
}

TEST_F(FindInFilesTest, EnterOpensTheLineLikeADoubleClick) {
    Find("needle");
    LVITEMA item = {};
    item.state = item.stateMask = LVIS_FOCUSED | LVIS_SELECTED;
    SendMessageA(g_app.listView, LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&item));
    Pump();
    PressKey(VK_RETURN);
    EXPECT_EQ(NameList({"..", "big.txt"}), Names());
    Settle();
    EXPECT_EQ(BigLine(kBigNeedleLine), PreviewSelection());
}

TEST_F(FindInFilesTest, ASortKeepsTheLineSelectedNotItsFile) {
    Find("^(local|return) x|holds the needle", false, true);
    ASSERT_EQ(NameList({"a.lua", "a.lua", "big.txt"}), Names());
    LVITEMA item = {};
    item.state = item.stateMask = LVIS_FOCUSED | LVIS_SELECTED;
    SendMessageA(g_app.listView, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&item));  // line 3
    Pump();
    ClickHeader(ROW_COLUMN_NAME);  // descending
    ASSERT_EQ(NameList({"big.txt", "a.lua", "a.lua"}), Names());
    EXPECT_EQ("3", Cell(2, ROW_COLUMN_LINE));
    EXPECT_EQ(0u, RowState(1, LVIS_SELECTED));
    EXPECT_EQ(static_cast<UINT>(LVIS_SELECTED | LVIS_FOCUSED),
              RowState(2, LVIS_SELECTED | LVIS_FOCUSED));
    ClickHeader(ROW_COLUMN_NAME);  // back to ascending for the tests after
}

TEST_F(FindInFilesTest, TheDialogOffersTheLastTextAndTheKeyIsCtrlShiftF) {
    Find("needle");
    PressKey(VK_ESCAPE);
    // The dialog comes with the last text; OK searches for it.
    AnswerNextDialog(IDOK);
    Command(IDM_FIND_IN_FILES);
    EXPECT_TRUE(LastDialogAnswer().seen);
    EXPECT_EQ("Find in files", LastDialogAnswer().title);
    EXPECT_EQ(3, RowCount());
    // Cancel leaves everything as it was.
    PressKey(VK_ESCAPE);
    AnswerNextDialog(IDCANCEL);
    Command(IDM_FIND_IN_FILES);
    EXPECT_EQ(4, RowCount());

    HACCEL table = LoadAcceleratorsA(g_instance, MAKEINTRESOURCEA(IDR_ACCELERATORS));
    ASSERT_NE(nullptr, table);
    ACCEL keys[32];
    int count = CopyAcceleratorTableA(table, keys, 32);
    bool found = false;
    for (int i = 0; i < count; ++i)
        if (keys[i].cmd == IDM_FIND_IN_FILES)
            found = keys[i].key == 'F' && (keys[i].fVirt & (FCONTROL | FSHIFT | FALT | FVIRTKEY)) ==
                                              (FCONTROL | FSHIFT | FVIRTKEY);
    EXPECT_TRUE(found);
    // In the Command menu, after the extraction.
    HMENU command = GetSubMenu(GetMenu(window), 1);
    EXPECT_EQ(IDM_FIND_IN_FILES, static_cast<int>(GetMenuItemID(command, 1)));
}

// Where a line lies in the text the preview makes: by the line feeds of the
// file's own encoding, the CR before one left out.
TEST(PreviewPlaceLine, FindsTheLineInEachEncoding) {
    auto utf16 = [](const std::wstring& text, bool big) {
        std::string bytes = big ? "\xFE\xFF" : "\xFF\xFE";
        for (wchar_t c : text) {
            char high = static_cast<char>(c >> 8), low = static_cast<char>(c & 0xFF);
            bytes += big ? std::string{high, low} : std::string{low, high};
        }
        return bytes;
    };
    struct Case {
        const char* what;
        std::string data;
        uint64_t line;
        bool found;
        std::wstring shown;  // the line's characters in the text
    } cases[] = {
        {"plain, CR LF", "one\r\ntwo\r\nthree needle\r\nfour\r\n", 3, true, L"three needle"},
        {"the first line", "needle\nx\n", 1, true, L"needle"},
        {"the last line, no line feed", "a\nb\nlast", 3, true, L"last"},
        {"an empty line", "a\n\nb\n", 2, true, L""},
        {"past the end", "a\nb\n", 5, false, L""},
        {"UTF-8 with its mark", "\xEF\xBB\xBFx\n\xE4\xBD\xA0 needle\n", 2, true, L"\u4f60 needle"},
        // 0x0A inside a UTF-16 character is no line feed: U+0A41 on line 1.
        {"UTF-16LE", utf16(L"\u0a41a\r\n\u4f60 needle\r\nz", false), 2, true, L"\u4f60 needle"},
        {"UTF-16BE", utf16(L"\u410a\nb\nneedle", true), 3, true, L"needle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PreviewJob job;
        job.line = c.line;
        job.lineCodePage = 65001;
        const unsigned char* data = reinterpret_cast<const unsigned char*>(c.data.data());
        MediaText text;
        TextRead(data, c.data.size(), &text);
        PreviewResult result;
        PreviewPlaceLine(job, data, c.data.size(), &text, &result);
        EXPECT_EQ(c.found, result.lineFound);
        EXPECT_EQ(1u, result.firstLine);
        if (!c.found) continue;
        std::string encoding;
        std::wstring wide = PreviewTextToWide(text, job.lineCodePage, &encoding, true);
        ASSERT_LE(result.lineStart, result.lineEnd);
        ASSERT_LE(result.lineEnd, wide.size());
        EXPECT_EQ(c.shown, wide.substr(result.lineStart, result.lineEnd - result.lineStart));
    }
}

}  // namespace
