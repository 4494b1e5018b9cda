// SPDX-License-Identifier: GPL-2.0-or-later
// The window tests' harness and their main: the process is set up the way
// WinMain sets it up, with message boxes recorded instead of shown.
#include "gui/GuiHarness.h"

#include <ole2.h>
#include <shlwapi.h>

#include <cstdio>
#include <cstring>

#include "browser/PreviewPane_win.h"
#include "browser/base/Texts.h"
#include "browser/commands/Commands.h"
#include "browser/commands/RecentArchives.h"
#include "browser/frame/FrameControls.h"
#include "browser/frame/MainWindow.h"
#include "browser/list/Filter.h"
#include "browser/list/FolderView.h"
#include "platform/CodePage.h"
#include "platform/Path.h"
#include "platform/WideNames_win.h"
#include "support/ScratchFolder.h"

namespace {

std::vector<RecordedMessageBox> s_boxes;

int RecordMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    s_boxes.push_back({owner, text ? text : "", caption ? caption : "(none)", type});
    return IDOK;
}

std::string Repeat(const std::string& line, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += line + std::to_string(i) + "\r\n";
    return text;
}

}  // namespace

std::vector<RecordedMessageBox>& MessageBoxes() { return s_boxes; }

void ClearMessageBoxes() { s_boxes.clear(); }

std::string ScratchDir() {
    char dir[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, dir);
    std::string text = dir;
    if (text.empty() || text.back() != '\\') text += '\\';
    return text;
}

std::string ScratchPath(const std::string& name) { return ScratchDir() + name; }

std::string ReadWholeFile(const std::string& path, bool* ok) {
    std::string bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (ok) *ok = file != nullptr;
    if (!file) return bytes;
    char chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
    std::fclose(file);
    return bytes;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

void Pump() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

void DeleteBrowserKey() { RegDeleteKeyA(HKEY_CURRENT_USER, RegistryKey()); }

std::string SampleData(const std::string& path) {
    if (path == "docs\\guide.txt") return Repeat("the guide says line ", 150).substr(0, 3000);
    if (path == "docs\\sub\\deep.txt") return Repeat("deep inside ", 40);
    if (path == "Beta.bik") return std::string(5000, '\x5a');
    if (path == "c.txt") return Repeat("c line ", 200).substr(0, 1500);
    if (path == "d.mp3") return "0123456789";
    if (path == "e.dat") return Repeat("no size recorded ", 30);
    return std::string();
}

std::string WriteArchive(const std::string& name, const CpkBuilder& builder) {
    std::string path = ScratchPath(name);
    std::string error;
    EXPECT_TRUE(CpkWriteFile(&builder, path.c_str(), &error)) << error;
    return path;
}

std::string SampleArchive() {
    static std::string path;
    if (!path.empty()) return path;
    CpkTestBuilder builder;
    CpkBuilderInit(&builder, CPK_VERSION3);
    CpkAddFolder(&builder, "alpha");
    uint32_t docs = CpkAddFolder(&builder, "docs");
    CpkAddFile(&builder, "guide.txt", docs, SampleData("docs\\guide.txt"), CPK_COMPRESS);
    uint32_t sub = CpkAddFolder(&builder, "sub", docs);
    CpkAddFile(&builder, "deep.txt", sub, SampleData("docs\\sub\\deep.txt"), CPK_COMPRESS);
    CpkAddFile(&builder, "Beta.bik", 0, SampleData("Beta.bik"), CPK_STORE);
    CpkAddFile(&builder, "c.txt", 0, SampleData("c.txt"), CPK_COMPRESS);
    CpkAddFile(&builder, "d.mp3", 0, SampleData("d.mp3"), CPK_STORE);
    uint32_t e = CpkAddFile(&builder, "e.dat", 0, SampleData("e.dat"), CPK_COMPRESS);
    CpkOverrides(&builder, e)->unpackedSize = kCpkNoSize;
    path = WriteArchive("sample.cpk", builder);
    CpkBuilderFree(&builder);
    return path;
}

namespace {

DialogAnswer s_answer;

BOOL CALLBACK FindDialog(HWND candidate, LPARAM found) {
    char className[16] = "";
    GetClassNameA(candidate, className, sizeof className);
    if (std::strcmp(className, "#32770") == 0 && IsWindowVisible(candidate)) {
        *reinterpret_cast<HWND*>(found) = candidate;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK AnswerDialog(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&dialog));
    if (!dialog) return;
    KillTimer(nullptr, timer);
    char text[512] = "";
    GetWindowTextA(dialog, text, sizeof text);
    s_answer.title = text;
    text[0] = '\0';
    GetDlgItemTextA(dialog, IDC_DEST_EDIT, text, sizeof text);
    s_answer.editText = text;
    s_answer.wasTicked = IsDlgButtonChecked(dialog, IDC_OPEN_FOLDER_DONE) == BST_CHECKED;
    if (s_answer.tickOpenFolder >= 0)
        CheckDlgButton(dialog, IDC_OPEN_FOLDER_DONE,
                       s_answer.tickOpenFolder ? BST_CHECKED : BST_UNCHECKED);
    s_answer.seen = true;
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(s_answer.button, BN_CLICKED), 0);
}

}  // namespace

void AnswerNextDialog(WORD button, int tickOpenFolder) {
    s_answer = DialogAnswer{button, tickOpenFolder, "", "", false, false};
    SetTimer(nullptr, 0, 50, AnswerDialog);
}

const DialogAnswer& LastDialogAnswer() { return s_answer; }

// The tests' application object, as WinMain's is the program's.
BrowserApp g_app;

namespace {

// One main window serves test after test: under Wine without a window
// manager every destroyed top-level window waits two seconds to be
// withdrawn. A test that closes or replaces the window leaves its successor
// (or none) here, and the next test starts from a fresh window again.
HWND s_window;

// Brings the kept window back to the state of a newly created one.
void ResetKeptWindow(ListingObject* previous) {
    BindView(g_app.listing, g_app.listView, g_app.addressBox, g_app.statusBar, &g_app.rows);
    BindFilterBox(g_app.listing, g_app.filterBox);
    SetWindowTextA(g_app.filterBox, "");
    LoadRecentArchives(&g_app);  // the key is gone: an empty list
    FillAddressBox(g_app.listing);
    ShowCurrentFolder(g_app.listing);
    ListingObjectDestroy(previous);
    ShowSortMark(&g_app);
    for (int column = 0; column < 4; ++column)
        SendMessageA(g_app.listView, LVM_SETCOLUMNWIDTH, column,
                     MulDiv(g_app.columnWidths[column], static_cast<int>(g_app.dpi), 96));
    SetMainTitle(g_app.mainWindow, "");
    ShowPreviewPane(&g_app, g_app.previewShown);
    // A test may have laid the frame out for a size the window does not have.
    RECT client = {};
    GetClientRect(g_app.mainWindow, &client);
    LayoutFrame(&g_app, client.right, client.bottom);
}

}  // namespace

void MainWindowTest::SetUp() {
    DeleteBrowserKey();
    ResetViewSettings(&g_app);
    ClearMessageBoxes();
    ListingObject* previous = g_app.listing;
    g_app.listing = ListingObjectCreate();
    g_app.archivePath[0] = '\0';
    g_app.destinationPath[0] = '\0';
    g_app.skipExisting = 0;
    g_app.commandLine = nullptr;
    if (s_window && IsWindow(s_window) && g_app.mainWindow == s_window) {
        ResetKeptWindow(previous);
    } else {
        ListingObjectDestroy(previous);
        s_window = CreateMainWindow(&g_app);
        ASSERT_NE(s_window, nullptr);
    }
    window = s_window;
    Pump();
}

void MainWindowTest::TearDown() {
    Pump();
    s_window = window && IsWindow(window) ? window : nullptr;
    DeleteBrowserKey();
}

void MainWindowTest::PostPrivate(LPARAM command, WPARAM signature) {
    PostMessageA(window, kPrivateMessage, signature, command);
    Pump();
}

void MainWindowTest::OpenByCommand(const std::string& path) {
    std::strncpy(g_app.archivePath, path.c_str(), kPathBuffer - 1);
    PostPrivate(kPrivateOpen);
}

int MainWindowTest::RowCount() {
    return static_cast<int>(SendMessageA(g_app.listView, LVM_GETITEMCOUNT, 0, 0));
}

// The controls' texts are read as Unicode and given as UTF-8.
std::string MainWindowTest::Cell(int row, int column) {
    wchar_t text[512] = L"";
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = 512;
    SendMessageW(g_app.listView, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item));
    return WideToUtf8(text, wcslen(text));
}

std::vector<std::string> MainWindowTest::Names() {
    std::vector<std::string> names;
    for (int row = 0; row < RowCount(); ++row) names.push_back(Cell(row, 0));
    return names;
}

int MainWindowTest::RowImage(int row) {
    LVITEMA item = {};
    item.mask = LVIF_IMAGE;
    item.iItem = row;
    SendMessageA(g_app.listView, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    return item.iImage;
}

UINT MainWindowTest::RowState(int row, UINT mask) {
    return static_cast<UINT>(SendMessageA(g_app.listView, LVM_GETITEMSTATE, row, mask));
}

void MainWindowTest::SelectRows(const std::vector<int>& rows) {
    LVITEMA clear = {};
    clear.stateMask = LVIS_SELECTED;
    SendMessageA(g_app.listView, LVM_SETITEMSTATE, static_cast<WPARAM>(-1),
                 reinterpret_cast<LPARAM>(&clear));
    for (int row : rows) {
        LVITEMA item = {};
        item.state = item.stateMask = LVIS_SELECTED;
        SendMessageA(g_app.listView, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
    }
    Pump();
}

int MainWindowTest::FindRow(const std::string& name) {
    for (int row = 0; row < RowCount(); ++row)
        if (Cell(row, 0) == name) return row;
    return -1;
}

void MainWindowTest::ClickHeader(int column) {
    // A press and release on the header item: the header tells the list view,
    // which tells the main window (LVN_COLUMNCLICK).
    RECT r = {};
    SendMessageA(g_app.listHeader, HDM_GETITEMRECT, column, reinterpret_cast<LPARAM>(&r));
    LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    SendMessageA(g_app.listHeader, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(g_app.listHeader, WM_LBUTTONUP, 0, at);
    Pump();
}

void MainWindowTest::DoubleClickRow(int row) {
    NMITEMACTIVATE click = {};
    click.hdr.hwndFrom = g_app.listView;
    click.hdr.idFrom = IDC_LIST_VIEW;
    click.hdr.code = NM_DBLCLK;
    click.iItem = row;
    SendMessageA(window, WM_NOTIFY, IDC_LIST_VIEW, reinterpret_cast<LPARAM>(&click));
    Pump();
}

void MainWindowTest::DoubleClickEmptySpace() { DoubleClickRow(-1); }

void MainWindowTest::PressKey(WORD key) {
    // The list view reports the key to its parent as LVN_KEYDOWN.
    SendMessageA(g_app.listView, WM_KEYDOWN, key, 0);
    SendMessageA(g_app.listView, WM_KEYUP, key, 0);
    Pump();
}

void MainWindowTest::PickAddressItem(int index) {
    SendMessageA(g_app.addressBox, CB_SETCURSEL, index, 0);
    SendMessageA(window, WM_COMMAND, MAKEWPARAM(IDC_ADDRESS_BOX, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(g_app.addressBox));
    Pump();
}

void MainWindowTest::Command(UINT id) {
    SendMessageA(window, WM_COMMAND, MAKEWPARAM(id, 0), 0);
    Pump();
}

std::string MainWindowTest::StatusText(int part) {
    wchar_t text[512] = L"";
    LRESULT info = SendMessageW(g_app.statusBar, SB_GETTEXTLENGTHW, part, 0);
    if (LOWORD(info) >= 512) return "(too long)";
    SendMessageW(g_app.statusBar, SB_GETTEXTW, part, reinterpret_cast<LPARAM>(text));
    return WideToUtf8(text, wcslen(text));
}

std::string MainWindowTest::Title() {
    wchar_t text[512] = L"";
    GetWindowTextW(window, text, 512);
    return WideToUtf8(text, wcslen(text));
}

int MainWindowTest::AddressCount() {
    return static_cast<int>(SendMessageA(g_app.addressBox, CB_GETCOUNT, 0, 0));
}

int MainWindowTest::AddressSelection() {
    return static_cast<int>(SendMessageA(g_app.addressBox, CB_GETCURSEL, 0, 0));
}

std::string MainWindowTest::AddressText(int index, int* indent, int* image, int* selectedImage) {
    wchar_t text[512] = L"";
    COMBOBOXEXITEMW item = {};
    item.mask = CBEIF_TEXT | CBEIF_INDENT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE;
    item.iItem = index;
    item.pszText = text;
    item.cchTextMax = 512;
    SendMessageW(g_app.addressBox, CBEM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
    if (indent) *indent = item.iIndent;
    if (image) *image = item.iImage;
    if (selectedImage) *selectedImage = item.iSelectedImage;
    return WideToUtf8(text, wcslen(text));
}

int MainWindowTest::HeaderFormat(int column, HBITMAP* bitmap) {
    HDITEMA item = {};
    item.mask = HDI_FORMAT | HDI_BITMAP;
    SendMessageA(g_app.listHeader, HDM_GETITEMA, column, reinterpret_cast<LPARAM>(&item));
    if (bitmap) *bitmap = item.hbm;
    return item.fmt;
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The tests share one window and the archives written for it, so they
    // share one scratch folder, made for this run and removed after it.
    scratch::RunFolder folder("gui_tests");
    if (!folder.Entered()) {
        std::fprintf(stderr, "could not make a scratch folder for the tests\n");
        return 1;
    }
    g_instance = GetModuleHandleA(nullptr);
    // As WinMain: names and paths are UTF-8 and reach the system wide.
    SetNarrowNamesUtf8(true);
    // As WinMain: drags and the clipboard are OLE's.
    OleInitialize(nullptr);
    // The index cache goes into the scratch folder, not the user's temp.
    SetCacheFolderForTesting(ScratchDir() + "cache\\");
    PrepareTempFolder();
    // The tests read English texts whatever the system language is.
    if (!UseBuiltInLanguageTable(kLanguageEnglish)) {
        std::fprintf(stderr, "the English language table is not built in\n");
        return 1;
    }
    g_messageBoxHook = RecordMessageBox;
    // Copies of the program started by other tests share this registry.
    SetRegistryKeyForTesting("SOFTWARE\\Tovrin\\Varkel32 gui_tests");
    int result = RUN_ALL_TESTS();
    // What the kept window holds open is let go before its folder is removed.
    if (s_window && IsWindow(s_window)) DestroyWindow(s_window);
    Pump();
    ListingObjectDestroy(g_app.listing);
    g_app.listing = nullptr;
    OleUninitialize();
    return result;
}
