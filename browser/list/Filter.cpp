// SPDX-License-Identifier: GPL-2.0-or-later
// The filter box, the folder filter and the archive-wide find.
#include "browser/list/Filter.h"

#include "browser/base/Dpi.h"
#include "browser/base/Texts.h"
#include "browser/list/FolderView.h"

namespace {

// AddFolderColumn and RemoveFolderColumn both use this index. The Folder column is present exactly
// when the header has more columns than this number.
constexpr int kFolderColumn = ROW_COLUMN_FOLDER;
// An unscaled width that ScaleForWindow converts to the list view's DPI.
constexpr int kFolderColumnWidth = 180;

// The subclass procedure installed by CreateFilterBox, with the app as `data`. Enter runs the
// archive-wide find and Esc clears the filter, and both key-downs are swallowed. Every other
// message goes to the edit.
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

// Counts the columns through the list's header, and gives 0 when there is no header.
int ColumnCount(HWND listView) {
    HWND header = reinterpret_cast<HWND>(SendMessageW(listView, LVM_GETHEADER, 0, 0));
    return header ? static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

void AddFolderColumn(HWND listView) {
    // A second find while results are already shown would otherwise insert a second Folder column.
    if (ColumnCount(listView) > kFolderColumn) return;
    LVCOLUMNW column = {};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    column.fmt = LVCFMT_LEFT;
    column.cx = ScaleForWindow(listView, kFolderColumnWidth);
    column.pszText = const_cast<wchar_t*>(UiText(kStrFolderColumn));
    SendMessageW(listView, LVM_INSERTCOLUMNW, kFolderColumn, reinterpret_cast<LPARAM>(&column));
}

}  // namespace

// The address box and the rebar must already exist. The box takes its font and band height from
// the address box and is appended to the rebar.
bool CreateFilterBox(BrowserApp* app, HWND parent) {
    app->filterBox = CreateWindowExW(
        WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_FILTER_BOX)), g_instance, nullptr);
    if (!app->filterBox) return false;
    // EM_LIMITTEXT counts characters without the terminating null.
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
        // With TTF_IDISHWND, uId is the box's handle, so the tip covers the whole box.
        // TTF_SUBCLASS lets the tooltip watch the mouse itself, so the frame relays nothing.
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = parent;
        tool.uId = reinterpret_cast<UINT_PTR>(app->filterBox);
        tool.lpszText = const_cast<wchar_t*>(UiText(kStrFilterTip));
        SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        // Long tip text wraps at 320 units scaled to the window's DPI.
        SendMessageW(tip, TTM_SETMAXTIPWIDTH, 0, ScaleForWindow(parent, 320));
    }

    RECT box = {};
    // The band takes its height from the address box so the two bands match. The filter box's own
    // height is used only when there is no address box.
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
    // An index of -1 appends the band after the existing ones.
    SendMessageW(app->rebar, RB_INSERTBANDW, static_cast<WPARAM>(-1),
                 reinterpret_cast<LPARAM>(&band));
    return true;
}

void BindFilterBox(ListingObject* object, HWND filterBox) { object->view.filterBox = filterBox; }

bool ShowingFound(const ListingObject* object) {
    return object->view.rows && object->view.rows->found;
}

// In find mode, editing the text reruns the find. Emptying the box, or any edit outside find mode,
// refills the current folder narrowed by the text.
void OnFilterChange(ListingObject* object) {
    if (ShowingFound(object) && !FilterText(object).empty())
        FindInArchive(object);
    else
        ShowCurrentFolder(object);
}

void ClearFilter(ListingObject* object) {
    // This is decided before the text is emptied, since FilterText reads the box and would then
    // always be empty.
    bool wasFiltered = ShowingFound(object) || !FilterText(object).empty();
    if (object->view.filterBox) SetWindowTextW(object->view.filterBox, L"");
    // Setting the text may or may not report a change; the folder is shown
    // whole either way.
    if (wasFiltered) ShowCurrentFolder(object);
}

void FindInArchive(ListingObject* object) {
    std::string filter = FilterText(object);
    ArchiveListing& listing = object->listing;
    // Fewer than two nodes leaves nothing to search.
    if (filter.empty() || listing.nodeCount < 2 || !object->view.rows) return;
    // The current sort order is copied in before the results are built, so they arrive already
    // sorted.
    object->view.rows->sortNames = SortNamesOf(object);
    RowModelShowFound(object->view.rows, &listing, listing.current, filter);
    AddFolderColumn(object->view.listView);
    // The first result is focused, not selected: nothing is acted on until
    // the user picks.
    ShowRows(object, 0, false);
    ShowTotals(object);
    // Nothing is selected, so the selection part of the status bar shows zero counts.
    SetStatusPart(object->view.statusBar, 0, 0, 0, 0);
}

void FocusFilterBox(BrowserApp* app) {
    if (!app->filterBox) return;
    SetFocus(app->filterBox);
    // Selecting all the text lets the next typing replace the old filter.
    SendMessageW(app->filterBox, EM_SETSEL, 0, -1);
}
