// SPDX-License-Identifier: GPL-2.0-or-later
// The filter box, the folder filter and the archive-wide find.
#include "browser/list/Filter.h"

#include "browser/base/Dpi.h"
#include "browser/base/Texts.h"
#include "browser/list/FolderView.h"

namespace {

constexpr int kFolderColumn = ROW_COLUMN_FOLDER;
constexpr int kFolderColumnWidth = 180;
constexpr int kLineColumnWidth = 56;
constexpr int kTextColumnWidth = 320;

LRESULT CALLBACK FilterBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                               DWORD_PTR data) {
    BrowserApp* app = reinterpret_cast<BrowserApp*>(data);
    if (message == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
        if (wParam == VK_RETURN)
            FindInArchive(app->listing);
        else
            ClearFilter(app->listing);
        return 0;
    }
    // The characters of those two keys would only beep in a one-line edit.
    if (message == WM_CHAR && (wParam == '\r' || wParam == 0x1b)) return 0;
    return DefSubclassProc(box, message, wParam, lParam);
}

int ColumnCount(HWND listView) {
    HWND header = reinterpret_cast<HWND>(SendMessageW(listView, LVM_GETHEADER, 0, 0));
    return header ? static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

void InsertColumn(HWND listView, int index, int format, int width, int textId) {
    LVCOLUMNW column = {};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    column.fmt = format;
    column.cx = ScaleForWindow(listView, width);
    column.pszText = const_cast<wchar_t*>(UiText(textId));
    SendMessageW(listView, LVM_INSERTCOLUMNW, index, reinterpret_cast<LPARAM>(&column));
}

void AddFolderColumn(HWND listView) {
    if (ColumnCount(listView) > kFolderColumn) return;
    InsertColumn(listView, kFolderColumn, LVCFMT_LEFT, kFolderColumnWidth, kStrFolderColumn);
}

// The Folder column, then the line's number and text, which show beside the
// name.
void AddMatchColumns(HWND listView) {
    AddFolderColumn(listView);
    if (ColumnCount(listView) > ROW_COLUMN_LINE) return;
    InsertColumn(listView, ROW_COLUMN_LINE, LVCFMT_RIGHT, kLineColumnWidth, kStrLineColumn);
    InsertColumn(listView, ROW_COLUMN_TEXT, LVCFMT_LEFT, kTextColumnWidth, kStrTextColumn);
    int order[ROW_COLUMN_COUNT] = {ROW_COLUMN_NAME,   ROW_COLUMN_LINE, ROW_COLUMN_TEXT,
                                   ROW_COLUMN_FOLDER, ROW_COLUMN_SIZE, ROW_COLUMN_PACKED,
                                   ROW_COLUMN_TYPE};
    SendMessageW(listView, LVM_SETCOLUMNORDERARRAY, ROW_COLUMN_COUNT,
                 reinterpret_cast<LPARAM>(order));
}

}  // namespace

bool CreateFilterBox(BrowserApp* app, HWND parent) {
    app->filterBox = CreateWindowExW(
        WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_FILTER_BOX)), g_instance, nullptr);
    if (!app->filterBox) return false;
    SendMessageW(app->filterBox, EM_LIMITTEXT, kFilterTextSize - 1, 0);
    // A plain edit starts with the system font; the box shows its text as
    // the address box beside it does.
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(app->addressBox, WM_GETFONT, 0, 0));
    if (!font) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    SendMessageW(app->filterBox, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SetWindowSubclass(app->filterBox, FilterBoxProc, 1, reinterpret_cast<DWORD_PTR>(app));

    // What the box does, for whoever hovers over it.
    HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, parent,
                               nullptr, g_instance, nullptr);
    if (tip) {
        TTTOOLINFOW tool = {};
        tool.cbSize = TTTOOLINFOW_V1_SIZE;
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = parent;
        tool.uId = reinterpret_cast<UINT_PTR>(app->filterBox);
        tool.lpszText = const_cast<wchar_t*>(UiText(kStrFilterTip));
        SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, ScaleForWindow(parent, 320));
    }

    RECT box = {};
    GetWindowRect(app->addressBox ? app->addressBox : app->filterBox, &box);
    REBARBANDINFOW band = {};
    band.cbSize = REBARBANDINFOW_V6_SIZE;
    band.fMask = RBBIM_STYLE | RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_TEXT | RBBIM_SIZE;
    band.fStyle = RBBS_GRIPPERALWAYS;
    band.hwndChild = app->filterBox;
    band.lpText = const_cast<wchar_t*>(UiText(kStrFilterCue));
    band.cxMinChild = ScaleForWindow(parent, kFilterBandWidth);
    band.cyMinChild = static_cast<UINT>(box.bottom - box.top);
    band.cx = band.cxMinChild;
    SendMessageW(app->rebar, RB_INSERTBANDW, static_cast<WPARAM>(-1),
                 reinterpret_cast<LPARAM>(&band));
    return true;
}

void BindFilterBox(ListingObject* object, HWND filterBox) { object->view.filterBox = filterBox; }

bool ShowingFound(const ListingObject* object) {
    return object->view.rows && object->view.rows->found;
}

void OnFilterChange(ListingObject* object) {
    if (ShowingFound(object) && !FilterText(object).empty())
        FindInArchive(object);
    else
        ShowCurrentFolder(object);
}

void ClearFilter(ListingObject* object) {
    bool wasFiltered = ShowingFound(object) || !FilterText(object).empty();
    if (object->view.filterBox) SetWindowTextW(object->view.filterBox, L"");
    // Setting the text may or may not report a change; the folder is shown
    // whole either way.
    if (wasFiltered) ShowCurrentFolder(object);
}

void FindInArchive(ListingObject* object) {
    std::string filter = FilterText(object);
    ArchiveListing& listing = object->listing;
    if (filter.empty() || listing.nodeCount < 2 || !object->view.rows) return;
    object->view.rows->sortNames = SortNamesOf(object);
    RowModelShowFound(object->view.rows, &listing, listing.current, filter);
    // The columns of match rows go; the Folder column stays or comes.
    if (ColumnCount(object->view.listView) > ROW_COLUMN_LINE)
        RemoveFolderColumn(object->view.listView);
    AddFolderColumn(object->view.listView);
    // The first result is focused, not selected: nothing is acted on until
    // the user picks.
    ShowRows(object, 0, false);
    ShowTotals(object);
    SetStatusPart(object->view.statusBar, 0, 0, 0, 0);
}

void ShowMatchRows(ListingObject* object, std::vector<ArchiveNode*>* nodes,
                   std::vector<RowMatch>* matches) {
    ArchiveListing& listing = object->listing;
    if (listing.nodeCount < 2 || !object->view.rows) return;
    object->view.rows->sortNames = SortNamesOf(object);
    RowModelShowMatches(object->view.rows, &listing, listing.current, nodes, matches);
    AddMatchColumns(object->view.listView);
    // The first line is focused, not selected, as in the name find.
    ShowRows(object, 0, false);
    ShowTotals(object);
    SetStatusPart(object->view.statusBar, 0, 0, 0, 0);
}

bool ShowingMatches(const ListingObject* object) {
    return object->view.rows && object->view.rows->matchRows;
}

void FocusFilterBox(BrowserApp* app) {
    if (!app->filterBox) return;
    SetFocus(app->filterBox);
    SendMessageW(app->filterBox, EM_SETSEL, 0, -1);
}
