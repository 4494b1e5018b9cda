// SPDX-License-Identifier: GPL-2.0-or-later
// Dragging rows out of the folder view: what the data object offers, that
// nothing is extracted before the drop, the files and folders a drop gets,
// and drops that must not happen (onto the browser itself, after the drag).
#include <cstring>

#include "browser/base/ShellHooks.h"
#include "browser/commands/DragSource.h"
#include "browser/list/FolderView.h"
#include "browser/work/ExtractJob.h"
#include "browser/work/TempFiles.h"
#include "gui/GuiHarness.h"

#include <shellapi.h>

namespace {

// What the drag hook saw: the objects, kept alive for the test.
IDataObject* s_data;
IDropSource* s_source;
DWORD s_allowed;
// Run inside the drag, as the drop target's calls would be.
void (*s_duringDrag)(IDataObject* data, IDropSource* source);
// What a drop inside the drag delivered.
std::vector<std::string> s_dropped;

HRESULT CaptureDrag(IDataObject* data, IDropSource* source, DWORD allowed, DWORD* effect) {
    data->AddRef();
    source->AddRef();
    s_data = data;
    s_source = source;
    s_allowed = allowed;
    if (s_duringDrag) s_duringDrag(data, source);
    *effect = DROPEFFECT_COPY;
    return DRAGDROP_S_DROP;
}

FORMATETC Format(CLIPFORMAT format, DWORD tymed = TYMED_HGLOBAL) {
    FORMATETC f = {};
    f.cfFormat = format;
    f.dwAspect = DVASPECT_CONTENT;
    f.lindex = -1;
    f.tymed = tymed;
    return f;
}

// The paths of GetData(CF_HDROP); the HRESULT in *result.
std::vector<std::string> DroppedFiles(IDataObject* data, HRESULT* result = nullptr) {
    std::vector<std::string> paths;
    FORMATETC format = Format(CF_HDROP);
    STGMEDIUM medium = {};
    HRESULT hr = data->GetData(&format, &medium);
    if (result) *result = hr;
    if (FAILED(hr)) return paths;
    HDROP drop = static_cast<HDROP>(medium.hGlobal);
    UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        char path[MAX_PATH] = "";
        DragQueryFileA(drop, i, path, MAX_PATH);
        paths.push_back(path);
    }
    ReleaseStgMedium(&medium);
    return paths;
}

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string Tail(const std::string& path, const std::string& folder) {
    return path.compare(0, folder.size(), folder) == 0 ? path.substr(folder.size()) : path;
}

}  // namespace

class DragSourceTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        s_data = nullptr;
        s_source = nullptr;
        s_duringDrag = nullptr;
        g_dragDropHook = CaptureDrag;
        RemoveTempFiles();
        OpenByCommand(SampleArchive());
        ASSERT_TRUE(MessageBoxes().empty());
    }
    void TearDown() override {
        if (s_data) s_data->Release();
        if (s_source) s_source->Release();
        g_dragDropHook = nullptr;
        MainWindowTest::TearDown();
    }

    // LVN_BEGINDRAG from the list view, as a left-button drag on a row sends it.
    void BeginDrag(int row) {
        NMLISTVIEW drag = {};
        drag.hdr.hwndFrom = g_app.listView;
        drag.hdr.idFrom = IDC_LIST_VIEW;
        drag.hdr.code = LVN_BEGINDRAG;
        drag.iItem = row;
        SendMessageA(window, WM_NOTIFY, IDC_LIST_VIEW, reinterpret_cast<LPARAM>(&drag));
        Pump();
    }

    std::string DragRoot() { return ScratchDir() + "cache\\Files\\"; }
};

TEST_F(DragSourceTest, OffersFilesAndPreferredCopy) {
    SelectRows({FindRow("c.txt")});
    BeginDrag(FindRow("c.txt"));
    ASSERT_TRUE(s_data);
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_COPY), s_allowed);

    struct Case {
        FORMATETC format;
        HRESULT expected;
    };
    UINT effectFormat = RegisterClipboardFormatA("Preferred DropEffect");
    const Case cases[] = {
        {Format(CF_HDROP), S_OK},
        {Format(static_cast<CLIPFORMAT>(effectFormat)), S_OK},
        {Format(CF_TEXT), DV_E_FORMATETC},
        {Format(CF_HDROP, TYMED_ISTREAM), DV_E_FORMATETC},
    };
    for (const Case& c : cases) {
        FORMATETC format = c.format;
        EXPECT_EQ(c.expected, s_data->QueryGetData(&format)) << c.format.cfFormat;
    }

    // The list of formats names exactly the two, in that order.
    IEnumFORMATETC* formats = nullptr;
    ASSERT_EQ(S_OK, s_data->EnumFormatEtc(DATADIR_GET, &formats));
    FORMATETC got[4] = {};
    ULONG fetched = 0;
    EXPECT_EQ(S_FALSE, formats->Next(4, got, &fetched));
    ASSERT_EQ(2u, fetched);
    EXPECT_EQ(CF_HDROP, got[0].cfFormat);
    EXPECT_EQ(effectFormat, got[1].cfFormat);
    formats->Release();
    EXPECT_EQ(E_NOTIMPL, s_data->EnumFormatEtc(DATADIR_SET, &formats));

    // The preferred effect is a copy: the temporary files stay where they are.
    FORMATETC effect = Format(static_cast<CLIPFORMAT>(effectFormat));
    STGMEDIUM medium = {};
    ASSERT_EQ(S_OK, s_data->GetData(&effect, &medium));
    EXPECT_EQ(static_cast<DWORD>(DROPEFFECT_COPY),
              *static_cast<DWORD*>(GlobalLock(medium.hGlobal)));
    GlobalUnlock(medium.hGlobal);
    ReleaseStgMedium(&medium);
}

TEST_F(DragSourceTest, ExtractsOnlyWhenTheDropHappens) {
    // A folder and a file, seen from inside docs; the up row is selected too
    // and never dragged.
    int docs = FindRow("docs");
    SelectRows({docs});
    LVITEMA focus = {};
    focus.state = focus.stateMask = LVIS_FOCUSED;
    SendMessageA(g_app.listView, LVM_SETITEMSTATE, docs, reinterpret_cast<LPARAM>(&focus));
    PressKey(VK_RETURN);
    ASSERT_EQ("..", Cell(0, 0));
    SelectRows({0, FindRow("sub"), FindRow("guide.txt")});
    s_duringDrag = [](IDataObject* data, IDropSource* source) {
        // While the button is held a target may look at the names; nothing
        // is written for that.
        std::vector<std::string> names = DroppedFiles(data);
        ASSERT_EQ(2u, names.size());
        for (const std::string& name : names) EXPECT_FALSE(Exists(name)) << name;
        EXPECT_EQ(S_OK, source->QueryContinueDrag(FALSE, MK_LBUTTON));
        EXPECT_EQ(DRAGDROP_S_USEDEFAULTCURSORS, source->GiveFeedback(DROPEFFECT_COPY));
        for (const std::string& name : names) EXPECT_FALSE(Exists(name)) << name;
        // The button comes up away from the browser: the drop.
        SetCursorPos(0, 0);
        EXPECT_EQ(DRAGDROP_S_DROP, source->QueryContinueDrag(FALSE, 0));
        s_dropped = DroppedFiles(data);
    };
    BeginDrag(FindRow("guide.txt"));
    ASSERT_TRUE(s_source);

    std::vector<std::string> paths = s_dropped;
    ASSERT_EQ(2u, paths.size());
    ASSERT_EQ(0u, paths[0].find(DragRoot() + "drag")) << paths[0];
    std::string folder = paths[0].substr(0, paths[0].find('\\', DragRoot().size()) + 1);
    EXPECT_EQ("docs\\sub", Tail(paths[0], folder));
    EXPECT_EQ("docs\\guide.txt", Tail(paths[1], folder));
    // The folder comes with its contents; the rest of docs does not.
    EXPECT_EQ(SampleData("docs\\sub\\deep.txt"), ReadWholeFile(paths[0] + "\\deep.txt"));
    EXPECT_EQ(SampleData("docs\\guide.txt"), ReadWholeFile(paths[1]));
    EXPECT_FALSE(Exists(folder + "c.txt"));
    EXPECT_TRUE(MessageBoxes().empty());
}

TEST_F(DragSourceTest, DropsThatMustNotHappen) {
    SelectRows({FindRow("c.txt")});
    BeginDrag(FindRow("c.txt"));
    ASSERT_TRUE(s_source);

    // Escape and the other button end the drag.
    EXPECT_EQ(DRAGDROP_S_CANCEL, s_source->QueryContinueDrag(TRUE, MK_LBUTTON));
    EXPECT_EQ(DRAGDROP_S_CANCEL, s_source->QueryContinueDrag(FALSE, MK_LBUTTON | MK_RBUTTON));

    // Onto the browser's own window: cancelled, nothing written. Windows
    // that earlier tests closed may still be on the screen for a while; the
    // browser goes above them, and onto the screen.
    RECT kept = {};
    GetWindowRect(window, &kept);
    SetWindowPos(window, HWND_TOPMOST, 40, 40, 600, 480, SWP_NOACTIVATE);
    RECT r = {};
    GetWindowRect(g_app.listView, &r);
    POINT inside = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    EXPECT_TRUE(IsOverOwnWindow(&g_app, inside));
    GetWindowRect(window, &r);
    EXPECT_FALSE(IsOverOwnWindow(&g_app, POINT{r.right + 5, r.bottom + 5}));
    SetForegroundWindow(window);
    ASSERT_TRUE(SetCursorPos(inside.x, inside.y));
    s_source->GiveFeedback(DROPEFFECT_COPY);
    EXPECT_EQ(DRAGDROP_S_CANCEL, s_source->QueryContinueDrag(FALSE, 0));
    SetWindowPos(window, HWND_NOTOPMOST, kept.left, kept.top, kept.right - kept.left,
                 kept.bottom - kept.top, SWP_NOACTIVATE);
    EXPECT_FALSE(static_cast<DragData*>(s_data)->Rendered());

    // The drag is over: the object no longer reaches the archive.
    HRESULT result = S_OK;
    EXPECT_TRUE(DroppedFiles(s_data, &result).empty());
    EXPECT_EQ(E_FAIL, result);
    EXPECT_FALSE(Exists(ScratchDir() + "cache\\Files\\drag1\\c.txt"));
}

TEST_F(DragSourceTest, AnotherArchiveOpenedDuringTheDragEndsItsData) {
    SelectRows({FindRow("c.txt")});
    s_duringDrag = [](IDataObject* data, IDropSource*) {
        // A second instance hands over another archive while the user drags.
        std::strcpy(g_app.archivePath, SampleArchive().c_str());
        PostMessageA(g_app.mainWindow, kPrivateMessage, kPrivateSignature, kPrivateOpen);
        Pump();
        static_cast<DragData*>(data)->SetHolding(false);
        HRESULT result = S_OK;
        EXPECT_TRUE(DroppedFiles(data, &result).empty());
        EXPECT_EQ(E_FAIL, result);
    };
    BeginDrag(FindRow("c.txt"));
    ASSERT_TRUE(s_data);
    EXPECT_TRUE(MessageBoxes().empty());
}

TEST_F(DragSourceTest, FailuresAreReportedAfterTheDropAndTheRestIsDelivered) {
    CpkTestBuilder builder;
    CpkBuilderInit(&builder, CPK_VERSION3);
    CpkAddFile(&builder, "fine.txt", 0, "fine and well", CPK_COMPRESS);
    uint32_t bad =
        CpkAddFile(&builder, "broken.txt", 0, std::string(3000, 'b') + "end", CPK_COMPRESS);
    CpkOverrides(&builder, bad)->corruptData = true;
    std::string path = WriteArchive("drag-failures.cpk", builder);
    CpkBuilderFree(&builder);
    OpenByCommand(path);

    SelectRows({FindRow("fine.txt"), FindRow("broken.txt")});
    s_duringDrag = [](IDataObject* data, IDropSource* source) {
        source->GiveFeedback(DROPEFFECT_COPY);
        SetCursorPos(0, 0);
        EXPECT_EQ(DRAGDROP_S_DROP, source->QueryContinueDrag(FALSE, 0));
        std::vector<std::string> paths = DroppedFiles(data);
        ASSERT_EQ(1u, paths.size());
        EXPECT_EQ("fine and well", ReadWholeFile(paths[0]));
        // The message waits until the drag is over.
        EXPECT_TRUE(MessageBoxes().empty());
    };
    BeginDrag(FindRow("fine.txt"));
    ASSERT_EQ(1u, MessageBoxes().size());
    EXPECT_EQ("1 file could not be extracted:\nbroken.txt: corrupt compressed data",
              MessageBoxes()[0].text);
}

TEST_F(DragSourceTest, ADragWithNoPlaceForItsFilesSaysSo) {
    // A file where the drags' folder belongs: no folder can be made there.
    std::string root = DragRoot();
    root.pop_back();
    ASSERT_TRUE(WriteWholeFile(root, "in the way"));
    SelectRows({FindRow("c.txt")});
    s_duringDrag = [](IDataObject* data, IDropSource* source) {
        source->GiveFeedback(DROPEFFECT_COPY);
        SetCursorPos(0, 0);
        EXPECT_EQ(DRAGDROP_S_DROP, source->QueryContinueDrag(FALSE, 0));
        HRESULT result = S_OK;
        EXPECT_TRUE(DroppedFiles(data, &result).empty());
        EXPECT_TRUE(FAILED(result));
    };
    BeginDrag(FindRow("c.txt"));
    DeleteFileA(root.c_str());
    ASSERT_EQ(1u, MessageBoxes().size());
    EXPECT_EQ(0u, MessageBoxes()[0].text.find("1 folder could not be created:\n" + root + ": "))
        << MessageBoxes()[0].text;
}

TEST_F(DragSourceTest, GetDataOutsideADragExtractsOnce) {
    // A data object asked directly (as a target that takes the data after
    // the drop would): the files are extracted at the first request only.
    SelectRows({FindRow("d.mp3")});
    std::vector<ArchiveNode*> nodes = {RowModelNode(&g_app.rows, FindRow("d.mp3"))};
    DragData* data = new DragData(&g_app, nodes);
    std::vector<std::string> paths = DroppedFiles(data);
    ASSERT_EQ(1u, paths.size());
    EXPECT_EQ(SampleData("d.mp3"), ReadWholeFile(paths[0]));
    WriteWholeFile(paths[0], "taken by the target and changed");
    EXPECT_EQ(paths, DroppedFiles(data));
    EXPECT_EQ("taken by the target and changed", ReadWholeFile(paths[0]));
    data->Release();

    // Nothing selected, or only the up row: there is no drag.
    SelectRows({});
    BeginDrag(-1);
    EXPECT_FALSE(s_data);
}

namespace {

int s_dialogsCreated;

LRESULT CALLBACK CountDialogs(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND) {
        char className[16] = "";
        GetClassNameA(reinterpret_cast<HWND>(wParam), className, sizeof className);
        if (std::strcmp(className, "#32770") == 0) ++s_dialogsCreated;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

TEST_F(DragSourceTest, SlowDragsShowTheProgressWindow) {
    CpkBuilder builder;
    CpkBuilderInit(&builder, CPK_VERSION3);
    uint32_t many = CpkAddFolder(&builder, "many");
    for (int i = 0; i < 70; ++i)
        CpkAddFile(&builder, "f" + std::to_string(i) + ".txt", many, "file " + std::to_string(i),
                   CPK_COMPRESS);
    CpkAddFile(&builder, "one.txt", 0, "just one", CPK_COMPRESS);
    std::string path = WriteArchive("drag-many.cpk", builder);
    CpkBuilderFree(&builder);
    OpenByCommand(path);

    // A drag that is over at once shows nothing; one that takes long (every
    // file held back a while) shows the progress window.
    struct Case {
        const char* row;
        unsigned delay;
        int strips;
    };
    const Case cases[] = {{"one.txt", 0, 0}, {"many", 60, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        SetExtractDelayForTesting(c.delay);
        SelectRows({FindRow(c.row)});
        s_duringDrag = [](IDataObject*, IDropSource* source) {
            source->GiveFeedback(DROPEFFECT_COPY);
            SetCursorPos(0, 0);
            HHOOK hook = SetWindowsHookExA(WH_CBT, CountDialogs, nullptr, GetCurrentThreadId());
            s_dialogsCreated = 0;
            EXPECT_EQ(DRAGDROP_S_DROP, source->QueryContinueDrag(FALSE, 0));
            UnhookWindowsHookEx(hook);
        };
        BeginDrag(FindRow(c.row));
        EXPECT_EQ(c.strips, s_dialogsCreated);
        EXPECT_TRUE(MessageBoxes().empty());
        if (s_data) s_data->Release();
        if (s_source) s_source->Release();
        s_data = nullptr;
        s_source = nullptr;
    }
    SetExtractDelayForTesting(0);
}
