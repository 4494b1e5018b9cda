// SPDX-License-Identifier: GPL-2.0-or-later
// The frame at 96 and 192 DPI: art of the right scale, controls that do not
// overlap, texts that fit, WM_DPICHANGED, and a window record saved at
// another DPI. A second run of this program in a Wine prefix set to 192 DPI
// (VARKEL_EXPECT_DPI=192) checks the frame as it is made at that DPI.
#include "gui/GuiHarness.h"

#include <cstdlib>
#include <cstring>

#include "browser/base/Dpi.h"
#include "browser/base/Texts.h"
#include "browser/frame/FrameControls.h"
#include "browser/frame/FrameDpi.h"
#include "browser/frame/FrameImages.h"
#include "browser/work/Job.h"
#include "browser/work/ProgressWindow.h"

namespace {

// Returns the child's window rectangle in the parent's client coordinates. MapWindowPoints with a
// null source treats the rectangle as screen coordinates, and the RECT is passed as two POINTs so
// both corners are converted.
RECT RectIn(HWND child, HWND parent) {
    RECT r = {};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// IntersectRect returns nonzero only for a non-empty intersection, so two rectangles that merely
// share an edge (one's right equals the other's left) do not count as overlapping.
bool Overlap(const RECT& a, const RECT& b) {
    RECT both;
    return IntersectRect(&both, &a, &b) != 0;
}

// The size of text in the font the control draws with.
SIZE TextSize(HWND control, const std::string& text) {
    // Measures with the font the control reports through WM_GETFONT. When that is null, the DC's
    // default font is measured instead. The previous font is selected back before the DC is
    // released.
    HDC dc = GetDC(control);
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    SIZE size = {};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
    if (old) SelectObject(dc, old);
    ReleaseDC(control, dc);
    return size;
}

// An unset variable, or one atoi cannot read, gives 0, which the tests take as "no DPI expected".
int ExpectedDpi() {
    const char* value = std::getenv("VARKEL_EXPECT_DPI");
    return value ? std::atoi(value) : 0;
}

}  // namespace

// Each test opens the sample archive in a frame sized for the current DPI. TearDown returns the
// frame to the system DPI, so a test that changes DPI does not leak it into the next one.
class DpiLayoutTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        OpenByCommand(SampleArchive());
        // SWP_NOMOVE keeps the position and only sets the size. At 192 DPI the frame becomes 1280
        // x 960.
        SetWindowPos(window, nullptr, 0, 0, ScaleForDpi(640, g_app.dpi),
                     ScaleForDpi(480, g_app.dpi), SWP_NOZORDER | SWP_NOMOVE);
        Pump();
    }
    void TearDown() override {
        // The next test starts at the system DPI again.
        if (g_app.dpi != SystemDpi()) SendDpiChanged(SystemDpi(), nullptr);
        MainWindowTest::TearDown();
    }
    // Sends WM_DPICHANGED the way the system would: the DPI in both halves of wParam, and a
    // rectangle in lParam. Without a suggestion the current window rectangle is passed, so only
    // the DPI changes. Pump lets the frame finish its relayout before the checks.
    void SendDpiChanged(UINT dpi, const RECT* suggested) {
        RECT rect = {};
        GetWindowRect(window, &rect);
        if (suggested) rect = *suggested;
        SendMessageA(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&rect));
        Pump();
    }

    // Everything a user must see whole at the frame's DPI.
    void ExpectFrameFits() {
        // ExpectFrameFits runs at more than one DPI in a test, so failures are labelled with the
        // frame's DPI.
        SCOPED_TRACE("at " + std::to_string(g_app.dpi) + " DPI");
        RECT client = {};
        GetClientRect(window, &client);
        RECT rebar = RectIn(g_app.rebar, window);
        RECT list = RectIn(g_app.listView, window);
        RECT status = RectIn(g_app.statusBar, window);
        // Rebar, list and status bar are stacked from the top with no gaps, and the status bar
        // ends at the client bottom.
        EXPECT_EQ(0, rebar.top);
        EXPECT_EQ(rebar.bottom, list.top);
        EXPECT_EQ(list.bottom, status.top);
        EXPECT_EQ(client.bottom, status.bottom);

        // The rebar's children: inside it and apart from each other.
        const HWND children[] = {g_app.mainToolbar, g_app.upToolbar, g_app.addressBox,
                                 g_app.filterBox};
        RECT inner = {};
        GetClientRect(g_app.rebar, &inner);
        // These are kept for later checks: rects[0] gives the toolbar's height, and rects[2] and
        // rects[3] give the two boxes.
        RECT rects[4];
        for (int i = 0; i < 4; ++i) {
            rects[i] = RectIn(children[i], g_app.rebar);
            EXPECT_GE(rects[i].left, inner.left) << i;
            EXPECT_GE(rects[i].top, inner.top) << i;
            EXPECT_LE(rects[i].right, inner.right) << i;
            EXPECT_LE(rects[i].bottom, inner.bottom) << i;
            // Each pair is compared once (j < i). Edges that touch are allowed.
            for (int j = 0; j < i; ++j) EXPECT_FALSE(Overlap(rects[i], rects[j])) << i << " " << j;
        }

        // Toolbar labels and pictures fit their buttons.
        int percent = ArtPercentForDpi(g_app.dpi);
        const int labels[] = {kStrToolbarOpen, kStrToolbarExtractTo, kStrInfoCaption,
                              kStrToolbarExit};
        // Button i is checked against labels[i]. The art is 48 x 36 at 100 %, so at 200 % each
        // button must be at least 96 wide and 72 plus the label's height tall.
        for (int i = 0; i < 4; ++i) {
            RECT button = {};
            SendMessageA(g_app.mainToolbar, TB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&button));
            SIZE label = TextSize(g_app.mainToolbar, UiString(labels[i]));
            EXPECT_GE(button.right - button.left, label.cx) << labels[i];
            EXPECT_GE(button.right - button.left, 48 * percent / 100) << labels[i];
            EXPECT_GE(button.bottom - button.top, 36 * percent / 100 + label.cy) << labels[i];
            // The button may not reach below the toolbar's own height, or it would be clipped.
            EXPECT_LE(button.bottom, rects[0].bottom - rects[0].top) << labels[i];
        }
        // Header texts, the boxes' text and the status line.
        const int headers[] = {kStrName, kStrSize, kStrPacked, kStrType};
        for (int i = 0; i < 4; ++i) {
            // Each column must be strictly wider than its header text.
            int width = static_cast<int>(SendMessageA(g_app.listView, LVM_GETCOLUMNWIDTH, i, 0));
            EXPECT_GT(width, TextSize(g_app.listHeader, UiString(headers[i])).cx) << i;
        }
        RECT header = RectIn(g_app.listHeader, g_app.listView);
        EXPECT_GE(header.bottom - header.top, TextSize(g_app.listHeader, "Name").cy);
        SIZE boxText = TextSize(g_app.addressBox, "sample.cpk");
        EXPECT_GE(rects[2].bottom - rects[2].top, boxText.cy);
        EXPECT_GE(rects[3].bottom - rects[3].top, TextSize(g_app.filterBox, "Ag").cy);
        EXPECT_GE(status.bottom - status.top, TextSize(g_app.statusBar, "Total").cy);
    }
};

// Checks the art scale and the pixel scaling for several DPIs. The art scale takes only 100, 150
// or 200: 120 DPI gives 150, 168 gives 200, and 288 stays at 200. Pixels scale by dpi/96, so 100
// becomes 125 at 120 DPI, and UnscaleForDpi must give back exactly 100.
TEST(DpiScale, ArtAndSizesForTheDpi) {
    struct Case {
        UINT dpi;
        int percent;
        int scaled100;
    };
    const Case cases[] = {{96, 100, 100},  {120, 150, 125}, {144, 150, 150},
                          {168, 200, 175}, {192, 200, 200}, {288, 200, 300}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.percent, ArtPercentForDpi(c.dpi)) << c.dpi;
        EXPECT_EQ(c.scaled100, ScaleForDpi(100, c.dpi)) << c.dpi;
        EXPECT_EQ(100, UnscaleForDpi(c.scaled100, c.dpi)) << c.dpi;
    }
}

TEST_F(DpiLayoutTest, FrameIsMadeForTheSystemDpi) {
    // The variable is set only in the run inside the 192-DPI prefix. There the system must really
    // report that DPI, or nothing below tests what is intended.
    if (ExpectedDpi()) {
        ASSERT_EQ(static_cast<UINT>(ExpectedDpi()), SystemDpi());
    }
    EXPECT_EQ(WindowDpi(window), g_app.dpi);
    // Without a window record the window is 600 x 480 as seen at 100 %.
    InitialRect rect = LoadWindowPlacement(&g_app);
    // At 192 DPI the default record is 1200 x 960.
    EXPECT_EQ(ScaleForDpi(600, SystemDpi()), rect.width);
    EXPECT_EQ(ScaleForDpi(480, SystemDpi()), rect.height);
    // The filter box writes in the address box's font.
    EXPECT_EQ(SendMessageA(g_app.addressBox, WM_GETFONT, 0, 0),
              SendMessageA(g_app.filterBox, WM_GETFONT, 0, 0));
    int percent = ArtPercentForDpi(g_app.dpi);
    int cx = 0, cy = 0;
    HIMAGELIST images =
        reinterpret_cast<HIMAGELIST>(SendMessageA(g_app.mainToolbar, TB_GETIMAGELIST, 0, 0));
    ASSERT_TRUE(ImageList_GetIconSize(images, &cx, &cy));
    // The toolbar art is 48 x 36 at 100 % and 96 x 72 at 200 %.
    EXPECT_EQ(48 * percent / 100, cx);
    EXPECT_EQ(36 * percent / 100, cy);
    // At 100 % the name column is 240 pixels wide.
    EXPECT_EQ(ScaleForDpi(240, g_app.dpi),
              static_cast<int>(SendMessageA(g_app.listView, LVM_GETCOLUMNWIDTH, 0, 0)));
    ExpectFrameFits();
}

TEST_F(DpiLayoutTest, FollowsAMoveToAMonitorOfAnotherDpi) {
    UINT start = g_app.dpi;
    // The test always moves between 96 and 192, starting from whichever one the frame is not at.
    UINT other = start == 192 ? 96 : 192;
    int nameWidth = static_cast<int>(SendMessageA(g_app.listView, LVM_GETCOLUMNWIDTH, 0, 0));
    // A suggested rectangle at (30, 40), 640 x 480 scaled to the new DPI. The frame must take it
    // exactly.
    RECT suggested = {30, 40, 30 + ScaleForDpi(640, other), 40 + ScaleForDpi(480, other)};
    SendDpiChanged(other, &suggested);

    EXPECT_EQ(other, g_app.dpi);
    RECT now = {};
    GetWindowRect(window, &now);
    EXPECT_EQ(suggested.left, now.left);
    EXPECT_EQ(suggested.top, now.top);
    EXPECT_EQ(suggested.right, now.right);
    EXPECT_EQ(suggested.bottom, now.bottom);
    // Column widths scale by other/start. For example, a name column of 240 at 96 DPI becomes 480
    // at 192.
    EXPECT_EQ(MulDiv(nameWidth, other, start),
              static_cast<int>(SendMessageA(g_app.listView, LVM_GETCOLUMNWIDTH, 0, 0)));
    int percent = ArtPercentForDpi(other);
    int cx = 0, cy = 0;
    ImageList_GetIconSize(
        reinterpret_cast<HIMAGELIST>(SendMessageA(g_app.upToolbar, TB_GETIMAGELIST, 0, 0)), &cx,
        &cy);
    // The up arrow art is 16 at 100 %, and the sort mark is 12 at 100 %.
    EXPECT_EQ(16 * percent / 100, cx);
    BITMAP mark = {};
    ASSERT_TRUE(GetObjectA(g_app.sortUpBitmap, sizeof mark, &mark));
    EXPECT_EQ(12 * percent / 100, mark.bmWidth);
    ImageList_GetIconSize(
        reinterpret_cast<HIMAGELIST>(SendMessageA(g_app.addressBox, CBEM_GETIMAGELIST, 0, 0)), &cx,
        &cy);
    EXPECT_EQ(SmallIconSizeForDpi(other), cx);
    // The rows' icons: the same images at the new size.
    int icons = ImageList_GetImageCount(g_app.listImages);
    ImageList_GetIconSize(g_app.listImages, &cx, &cy);
    EXPECT_EQ(SmallIconSizeForDpi(other), cx);
    // The list view must still hold the image list handle the frame keeps in g_app.listImages.
    EXPECT_EQ(reinterpret_cast<LPARAM>(g_app.listImages),
              SendMessageA(g_app.listView, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
    ExpectFrameFits();

    // And back: the widths the user had.
    SendDpiChanged(start, nullptr);
    EXPECT_EQ(icons, ImageList_GetImageCount(g_app.listImages));
    // After the return trip the name column has exactly the width it started with, not a rounded
    // copy.
    EXPECT_EQ(nameWidth, static_cast<int>(SendMessageA(g_app.listView, LVM_GETCOLUMNWIDTH, 0, 0)));
    ExpectFrameFits();
}

// Writes a 64-byte record: the 44-byte WINDOWPLACEMENT, a byte at offset 44, and four int32 column
// widths at offset 48. A DPI value stored alongside is twice the system DPI.
TEST_F(DpiLayoutTest, WindowRecordOfAnotherDpiKeepsItsLook) {
    // Saved on a 200 % monitor: the normal rectangle and column widths in its pixels.
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof placement;
    placement.showCmd = SW_SHOWNORMAL;
    placement.rcNormalPosition = {10, 20, 10 + 1000, 20 + 800};
    unsigned char record[64] = {};
    std::memcpy(record, &placement, sizeof placement);
    record[44] = 0x80;
    int32_t widths[4] = {480, 0, 200, 0};
    std::memcpy(record + 48, widths, sizeof widths);
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyA(HKEY_CURRENT_USER, RegistryKey(), &key));
    RegSetValueExA(key, "window", 0, REG_BINARY, record, sizeof record);
    DWORD saved = 2 * SystemDpi();
    RegSetValueExA(key, "windowdpi", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&saved),
                   sizeof saved);
    RegCloseKey(key);

    InitialRect rect = LoadWindowPlacement(&g_app);
    RECT monitorRect = {10, 20, 1010, 820};
    // The expected size uses the DPI of the monitor under the saved rectangle. With a 96-DPI
    // monitor and a record saved at 192, 1000 x 800 becomes 500 x 400.
    UINT now = MonitorDpiAt(monitorRect);
    EXPECT_EQ(10, rect.x);
    EXPECT_EQ(20, rect.y);
    EXPECT_EQ(MulDiv(1000, now, saved), rect.width);
    EXPECT_EQ(MulDiv(800, now, saved), rect.height);
    // Widths are kept for 96 DPI; the built-in ones stay where the record has 0.
    EXPECT_EQ(MulDiv(480, 96, saved), g_app.columnWidths[0]);
    EXPECT_EQ(100, g_app.columnWidths[1]);
    EXPECT_EQ(MulDiv(200, 96, saved), g_app.columnWidths[2]);

    // Saving writes the DPI the record's pixels belong to.
    SendMessageA(window, WM_CLOSE, 0, 0);
    Pump();
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyA(HKEY_CURRENT_USER, RegistryKey(), &key));
    DWORD dpi = 0, size = sizeof dpi, type = 0;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExA(key, "windowdpi", nullptr, &type,
                                              reinterpret_cast<BYTE*>(&dpi), &size));
    RegCloseKey(key);
    EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
    EXPECT_EQ(WindowDpi(nullptr), dpi);
}

TEST_F(DpiLayoutTest, ProgressWindowHoldsItsLines) {
    JobProgress progress;
    // Every figure is at its largest (6,000 items and 999 << 30 bytes, 999 GB), so the lines below
    // are the longest the window must hold.
    progress.totalItems = 6000;
    progress.doneItems = 6000;
    progress.totalBytes = progress.doneBytes = 999ull << 30;
    std::atomic<bool> stop{false};
    HWND box = ProgressWindowOpen(window, JobWindow{kStrProgressExtracting, 0}, &progress, &stop);
    ASSERT_NE(nullptr, box);
    // A dialog template: its lines follow the font at this DPI and hold the
    // longest figures.
    struct Line {
        int id;
        std::string text;
    } lines[] = {
        {IDC_PROGRESS_FILES, "Files: 6,000 of 6,000"},
        {IDC_PROGRESS_BYTES, "Size: 999 GB of 999 GB"},
        {IDC_PROGRESS_SPEED, "Speed: 999 MB/s"},
        {IDC_PROGRESS_LEFT, "Time left: 99:59:59"},
    };
    for (const Line& line : lines) {
        HWND control = GetDlgItem(box, line.id);
        RECT client = {};
        GetClientRect(control, &client);
        SIZE size = TextSize(control, line.text.c_str());
        // A control's client rectangle starts at 0, 0, so right and bottom are its width and
        // height.
        EXPECT_GE(client.right, size.cx) << line.text;
        EXPECT_GE(client.bottom, size.cy) << line.text;
    }
    RECT inner = {}, outer = {}, both;
    GetWindowRect(box, &inner);
    GetWindowRect(window, &outer);
    // IntersectRect is nonzero only when the progress window and the frame share some area.
    // Centring itself is not measured.
    EXPECT_TRUE(IntersectRect(&both, &inner, &outer));  // centred over the window
    ProgressWindowClose(box);
}
