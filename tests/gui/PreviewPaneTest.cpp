// SPDX-License-Identifier: GPL-2.0-or-later
// The preview pane in the real window: turned on and off (and remembered),
// each kind of entry shown, damaged entries explained, a fast walk through
// many images without the window stopping to answer, and the extraction
// dialog's "Convert images to PNG".
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "GuiHarness.h"
#include "browser/PreviewPane_win.h"
#include "browser/preview/PreviewWorker.h"
#include "extract/EntryDecoder.h"
#include "tools/mediaseeds/MediaFixtures.h"

using namespace media_fixture;

namespace {

// 64 x 32, 32-bit, rows from the top: the left half opaque red, the right
// half fully transparent.
std::string HalfRedTga() {
    std::string tga = TgaHeader(2, 64, 32, 32, 0x28);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            tga += x < 32 ? std::string("\x00\x00\xFF\xFF", 4) : std::string(4, '\0');
    return tga;
}

// A 4 x 4 DXT1 texture, all red.
std::string RedDds() { return DdsBlockHeader(4, 4, "DXT1") + Dxt1Block(kRed565, kRed565, 0); }

// "这是一个测试文件。你好，世界！" in GBK, twice, on two lines.
const char kGbkLine[] =
    "\xD5\xE2\xCA\xC7\xD2\xBB\xB8\xF6\xB2\xE2\xCA\xD4\xCE\xC4\xBC\xFE\xA1\xA3"
    "\xC4\xE3\xBA\xC3\xA3\xAC\xCA\xC0\xBD\xE7\xA3\xA1";
const wchar_t kWideLine[] = L"\u8fd9\u662f\u4e00\u4e2a\u6d4b\u8bd5\u6587\u4ef6\u3002"
                            L"\u4f60\u597d\uff0c\u4e16\u754c\uff01";

std::string PreviewArchive() {
    static std::string path;
    if (!path.empty()) return path;
    CpkTestBuilder builder;
    CpkBuilderInit(&builder, CPK_VERSION3);
    uint32_t folder = CpkAddFolder(&builder, "textures");
    CpkAddFile(&builder, "inner.tga", folder, HalfRedTga(), CPK_COMPRESS);
    CpkAddFile(&builder, "half.tga", 0, HalfRedTga(), CPK_COMPRESS);
    CpkAddFile(&builder, "red.dds", 0, RedDds(), CPK_STORE);
    // A DXT5 header for 512 x 512 with one block of data.
    CpkAddFile(&builder, "broken.dds", 0, DdsBlockHeader(512, 512, "DXT5") + std::string(16, '\0'),
               CPK_STORE);
    CpkAddFile(&builder, "note.txt", 0, std::string(kGbkLine) + "\r\n" + kGbkLine + "\n",
               CPK_COMPRESS);
    CpkAddFile(&builder, "bom.ini", 0, "\xEF\xBB\xBF[game]\nname=\xE4\xBB\x99\n", CPK_STORE);
    // 8-bit mono at 8,000 Hz: 16,000 bytes are two seconds.
    CpkAddFile(&builder, "voice.wav", 0, Wav(1, 8000, 8, 16000, 16000), CPK_COMPRESS);
    CpkAddFile(&builder, "intro.bik", 0, BinkHeader("BIKi", 640, 480, 300, 15, 1) +
                                             std::string(64, '\0'), CPK_STORE);
    // Recorded as 100 MiB unpacked: described, never unpacked.
    uint32_t huge = CpkAddFile(&builder, "huge.tga", 0, HalfRedTga(), CPK_COMPRESS);
    CpkOverrides(&builder, huge)->unpackedSize = 100u << 20;
    // A header for 20,000 x 20,000 pixels.
    CpkAddFile(&builder, "wide.dds", 0, DdsBlockHeader(20000, 20000, "DXT1") + std::string(64, '\0'),
               CPK_STORE);
    CpkAddFile(&builder, "blob.dat", 0, std::string("\x01\x02\x00\xFFVK4", 7), CPK_STORE);
    // A BC7 texture (extended header, DXGI format 98), which is not read.
    std::string bc7 = DdsBlockHeader(4, 4, "DX10");
    for (uint32_t v : {98u, 3u, 0u, 1u, 0u}) PutU32(&bc7, v);
    CpkAddFile(&builder, "bc7.dds", 0, bc7 + std::string(16, '\0'), CPK_STORE);
    // Recorded as 100 bytes, packed to a few hundred KiB, unpacking to a
    // byte more than 64 MiB: described, never held whole.
    uint32_t bomb =
        CpkAddFile(&builder, "bomb.tga", 0, std::string((64u << 20) + 1, '\0'), CPK_COMPRESS);
    CpkOverrides(&builder, bomb)->unpackedSize = 100;
    path = WriteArchive("preview.cpk", builder);
    CpkBuilderFree(&builder);
    return path;
}

class PreviewPaneTest : public MainWindowTest {
protected:
    void TearDown() override {
        ShowPreviewPane(&g_app, false);
        MainWindowTest::TearDown();
    }

    HWND Pane() { return g_app.previewPane; }
    HWND PaneControl(int id) { return GetDlgItem(Pane(), id); }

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

    void Show(const std::string& name) {
        SelectRows({FindRow(name)});
        Settle();
    }

    std::wstring PaneText() {
        HWND edit = PaneControl(kPreviewTextId);
        int length = GetWindowTextLengthW(edit);
        std::wstring text(length + 1, L'\0');
        GetWindowTextW(edit, &text[0], length + 1);
        text.resize(length);
        return text;
    }

    bool Visible(int id) { return IsWindowVisible(PaneControl(id)) != FALSE; }

    int ListWidth() {
        RECT r = {};
        GetWindowRect(g_app.listView, &r);
        return r.right - r.left;
    }

    // The pane as it draws itself, as 0xRRGGBB pixels rows from the top.
    std::vector<uint32_t> Capture(int* width, int* height) {
        RECT client = {};
        GetClientRect(Pane(), &client);
        *width = client.right;
        *height = client.bottom;
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = *width;
        info.bmiHeader.biHeight = -*height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = SelectObject(dc, bitmap);
        SendMessageW(Pane(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
        GdiFlush();
        const uint32_t* p = static_cast<const uint32_t*>(bits);
        std::vector<uint32_t> pixels(p, p + static_cast<size_t>(*width) * *height);
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        for (uint32_t& pixel : pixels) pixel &= 0xFFFFFF;
        return pixels;
    }
};

TEST_F(PreviewPaneTest, TurnsOnAndOffAndIsRemembered) {
    OpenByCommand(PreviewArchive());
    EXPECT_FALSE(g_app.previewShown);  // off until asked for
    EXPECT_FALSE(IsWindowVisible(Pane()));
    int whole = ListWidth();
    Command(IDM_PREVIEW_PANE);
    ASSERT_TRUE(g_app.previewShown);
    EXPECT_TRUE(IsWindowVisible(Pane()));
    EXPECT_EQ(MF_CHECKED, GetMenuState(GetMenu(window), IDM_PREVIEW_PANE, MF_BYCOMMAND) & MF_CHECKED);
    RECT pane = {};
    GetWindowRect(Pane(), &pane);
    EXPECT_EQ(whole, ListWidth() + (pane.right - pane.left));

    // The splitter: dragging the pane's left edge 50 pixels to the left widens it by 50.
    int before = pane.right - pane.left;
    SendMessageW(Pane(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 40));
    SendMessageW(Pane(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(static_cast<WORD>(-48), 40));
    SendMessageW(Pane(), WM_LBUTTONUP, 0, MAKELPARAM(static_cast<WORD>(-48), 40));
    GetWindowRect(Pane(), &pane);
    EXPECT_EQ(before + 50, pane.right - pane.left);
    EXPECT_EQ(whole, ListWidth() + (pane.right - pane.left));
    int width = g_app.previewWidth;

    SaveWindowPlacement(&g_app, window);
    ResetViewSettings(&g_app);
    EXPECT_FALSE(g_app.previewShown);
    LoadWindowPlacement(&g_app);
    EXPECT_TRUE(g_app.previewShown);
    EXPECT_EQ(width, g_app.previewWidth);

    Command(IDM_PREVIEW_PANE);
    EXPECT_FALSE(IsWindowVisible(Pane()));
    EXPECT_EQ(whole, ListWidth());
    EXPECT_EQ(0u, GetMenuState(GetMenu(window), IDM_PREVIEW_PANE, MF_BYCOMMAND) & MF_CHECKED);
}

TEST_F(PreviewPaneTest, ImageIsFittedOverACheckerboard) {
    OpenByCommand(PreviewArchive());
    Command(IDM_PREVIEW_PANE);
    Show("half.tga");
    EXPECT_NE(std::wstring::npos, PreviewCaption(&g_app).find(L"64 \u00d7 32")) << PreviewCaption(&g_app);
    EXPECT_FALSE(Visible(kPreviewTextId));
    int width = 0, height = 0;
    std::vector<uint32_t> pixels = Capture(&width, &height);
    // The red half: a square, at most 4 x its 32 pixels.
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (pixels[static_cast<size_t>(y) * width + x] == 0xFF0000) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    ASSERT_GE(right, left) << "no red drawn";
    int side = right - left + 1;
    EXPECT_EQ(side, bottom - top + 1);
    EXPECT_GE(side, 32);
    EXPECT_LE(side, 128);
    // Right of it the transparent half shows the checkerboard's two greys.
    bool white = false, grey = false;
    for (int x = right + 1; x <= right + side; ++x) {
        uint32_t p = pixels[static_cast<size_t>(top + side / 2) * width + x];
        white |= p == 0xFFFFFF;
        grey |= p == 0xCCCCCC;
        EXPECT_TRUE(p == 0xFFFFFF || p == 0xCCCCCC) << std::hex << p;
    }
    EXPECT_TRUE(white && grey);

    Show("red.dds");
    EXPECT_NE(std::wstring::npos, PreviewCaption(&g_app).find(L"DDS DXT1")) << PreviewCaption(&g_app);
    pixels = Capture(&width, &height);
    size_t red = std::count(pixels.begin(), pixels.end(), 0xFF0000u);
    EXPECT_EQ(16u * 16u, red);  // 4 x 4 enlarged 4 times, no more
}

TEST_F(PreviewPaneTest, EachKindIsShownWithItsLine) {
    OpenByCommand(PreviewArchive());
    Command(IDM_PREVIEW_PANE);
    struct Case {
        const char* name;
        const wchar_t* line;  // part of the caption
        const wchar_t* text;  // the start of the text control's text; none: hidden
        bool sound;
    };
    std::wstring gbk = std::wstring(kWideLine) + L"\r\n" + kWideLine + L"\r\n";
    const Case cases[] = {
        {"note.txt", L"GBK", gbk.c_str(), false},
        {"bom.ini", L"UTF-8", L"[game]\r\nname=\u4ed9\r\n", false},
        {"voice.wav", L"0:02", nullptr, true},
        {"intro.bik", L"640 \u00d7 480 \u00b7 300 frames \u00b7 15 fps", nullptr, false},
        {"blob.dat", L"", L"00000000", false},
        {"broken.dds", L"512 \u00d7 512", L"00000000", false},
        {"huge.tga", L"Too large to show here", nullptr, false},
        {"wide.dds", L"Cannot be shown: ", L"00000000", false},
        // A refusal names what is not read.
        {"bc7.dds", L"Cannot be shown: DDS BC7 is not supported", L"00000000", false},
        {"bomb.tga", L"Unpacks to more than 64 MiB", nullptr, false},
    };
    for (const Case& c : cases) {
        Show(c.name);
        std::wstring caption = PreviewCaption(&g_app);
        EXPECT_EQ(0u, caption.find(std::wstring(c.name, c.name + std::strlen(c.name)))) << c.name;
        EXPECT_NE(std::wstring::npos, caption.find(c.line)) << c.name << ": " << caption.size();
        EXPECT_EQ(c.text != nullptr, Visible(kPreviewTextId)) << c.name;
        if (c.text) {
            EXPECT_EQ(0u, PaneText().find(c.text)) << c.name;
        }
        EXPECT_EQ(c.sound, Visible(kPreviewPlayId)) << c.name;
        EXPECT_EQ(c.sound, Visible(kPreviewStopId)) << c.name;
    }
    // The damaged texture says why it cannot be shown.
    Show("broken.dds");
    EXPECT_NE(std::wstring::npos, PreviewCaption(&g_app).find(L"Cannot be shown: "));

    // A folder and several rows: their counts and bytes.
    Show("textures");
    EXPECT_NE(std::wstring::npos, PreviewCaption(&g_app).find(L"Selected 1 folder and 8,210 bytes in 1 file"))
        << PreviewCaption(&g_app).size();
    SelectRows({FindRow("note.txt"), FindRow("blob.dat")});
    Settle();
    EXPECT_NE(std::wstring::npos, PreviewCaption(&g_app).find(L"bytes in 2 files"));
    EXPECT_FALSE(Visible(kPreviewTextId));
}

// The entry that unpacks past 64 MiB, read as the pane's worker reads it.
TEST_F(PreviewPaneTest, ADecodeStopsAtItsBudgetOrAtAStopBetweenItsPasses) {
    OpenByCommand(PreviewArchive());
    const ArchiveNode* bomb = nullptr;
    for (uint32_t i = 0; i < g_app.listing->listing.nodeCount; ++i) {
        const ArchiveNode& node = g_app.listing->listing.nodes[i];
        if (node.name && std::strcmp(node.name, "bomb.tga") == 0) bomb = &node;
    }
    ASSERT_TRUE(bomb);
    PreviewJob job;
    job.source = g_app.listing->source;
    job.node = *bomb;
    job.node.parent = job.node.nextSibling = job.node.firstFolder = job.node.firstFile = nullptr;
    job.node.type = nullptr;
    job.name = "bomb.tga";

    std::atomic<bool> stop{false};
    PreviewResult result;
    PreviewRun(job, &stop, &result);
    EXPECT_EQ(result.outcome, PREVIEW_OUTPUT_TOO_LARGE);
    EXPECT_TRUE(result.text.empty());

    // A stop ends the decode after its first pass, before its output grows:
    // even a decoder without a budget never grows past its first buffer.
    stop = true;
    PreviewResult stopped;
    PreviewRun(job, &stop, &stopped);
    EXPECT_EQ(stopped.outcome, PREVIEW_STOPPED);
    EntryDecoder decoder;
    decoder.SetStop(&stop);
    ASSERT_TRUE(decoder.Open(job.source.path));
    job.node.name = job.name.c_str();
    NullSink sink;
    EXPECT_FALSE(decoder.Decode(&job.node, &sink));
    EXPECT_TRUE(decoder.interrupted);
    EXPECT_EQ(decoder.Buffer().Capacity(), kWorkBufferSize);

    // A worker in the middle of it is stopped and joined when its pane goes.
    HWND notify = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                                  nullptr);
    {
        PreviewWorker worker(notify, WM_APP);
        worker.Submit(job);
        Sleep(20);
    }
    DestroyWindow(notify);
}

TEST_F(PreviewPaneTest, SoundPlaysAndStopsWithoutTrouble) {
    OpenByCommand(PreviewArchive());
    Command(IDM_PREVIEW_PANE);
    Show("voice.wav");
    ASSERT_TRUE(Visible(kPreviewPlayId));
    SendMessageW(Pane(), WM_COMMAND, MAKEWPARAM(kPreviewPlayId, BN_CLICKED),
                 reinterpret_cast<LPARAM>(PaneControl(kPreviewPlayId)));
    // Moving on stops it; the next entry is shown as usual.
    Show("blob.dat");
    EXPECT_FALSE(Visible(kPreviewPlayId));
    OpenByCommand(PreviewArchive());
}

TEST_F(PreviewPaneTest, ChangedArchiveIsNotRead) {
    std::string path = ScratchPath("changing.cpk");
    ASSERT_TRUE(WriteWholeFile(path, ReadWholeFile(PreviewArchive())));
    OpenByCommand(path);
    Command(IDM_PREVIEW_PANE);
    std::string bytes = ReadWholeFile(path);
    bytes += "more";
    ASSERT_TRUE(WriteWholeFile(path, bytes));
    Show("note.txt");
    EXPECT_NE(std::wstring::npos, PreviewCaption(&g_app).find(L"has changed"));
    EXPECT_FALSE(Visible(kPreviewTextId));
}

TEST_F(PreviewPaneTest, ArrowKeysThroughManyImagesKeepTheWindowAnswering) {
    static std::string path;
    if (path.empty()) {
        CpkTestBuilder builder;
        CpkBuilderInit(&builder, CPK_VERSION3);
        std::string tga = HalfRedTga();
        char name[32];
        for (int i = 0; i < 2000; ++i) {
            std::snprintf(name, sizeof name, "img%04d.tga", i);
            CpkAddFile(&builder, name, 0, tga, (i & 1) ? CPK_STORE : CPK_COMPRESS);
        }
        path = WriteArchive("images.cpk", builder);
        CpkBuilderFree(&builder);
    }
    OpenByCommand(path);
    Command(IDM_PREVIEW_PANE);
    SelectRows({0});
    LVITEMA focus = {};
    focus.state = focus.stateMask = LVIS_FOCUSED | LVIS_SELECTED;
    SendMessageA(g_app.listView, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&focus));

    // Another thread asks the window to answer while the keys go by; it
    // answers whenever this thread takes its messages.
    std::atomic<bool> done{false}, finished{false};
    std::atomic<int> unanswered{0};
    HWND main = window;
    std::thread watcher([&] {
        while (!done) {
            DWORD_PTR answer = 0;
            if (!SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &answer)) ++unanswered;
            Sleep(20);
        }
        finished = true;
    });
    for (int i = 0; i < 1999; ++i) PressKey(VK_DOWN);
    done = true;
    while (!finished) Pump();
    watcher.join();
    EXPECT_EQ(0, unanswered.load());
    Settle();
    // Only the newest selection is shown.
    EXPECT_EQ(0u, PreviewCaption(&g_app).find(L"img1999.tga")) << PreviewCaption(&g_app).size();
}

TEST_F(PreviewPaneTest, ExtractionDialogConvertsImagesToPng) {
    OpenByCommand(PreviewArchive());
    for (int convert : {0, 1}) {
        std::string out = ScratchPath("out-png-" + std::to_string(convert));
        RemoveTree(out);
        std::strcpy(g_app.destinationPath, out.c_str());
        g_app.convertPng = convert;
        SelectRows({FindRow("red.dds"), FindRow("note.txt")});
        AnswerNextDialog(IDOK);
        Command(IDM_EXTRACT);
        ASSERT_TRUE(LastDialogAnswer().seen);
        EXPECT_EQ(convert, g_app.convertPng);  // the box showed it and OK kept it
        bool ok = false;
        EXPECT_EQ(RedDds(), ReadWholeFile(out + "\\red.dds", &ok));  // raw, always
        EXPECT_TRUE(ok);
        std::string png = ReadWholeFile(out + "\\red.dds.png", &ok);
        EXPECT_EQ(convert == 1, ok) << convert;
        if (convert) {
            EXPECT_EQ(0u, png.find("\x89PNG"));
        }
        ReadWholeFile(out + "\\note.txt.png", &ok);
        EXPECT_FALSE(ok);  // only textures are converted
    }
    g_app.convertPng = 0;
}

}  // namespace
