// The filter box, the folder filter and the archive-wide find.
#include "browser/Filter.h"

#include <vector>

#include "browser/Dpi.h"
#include "browser/FolderView.h"
#include "browser/FrameControls.h"
#include "browser/Texts.h"

namespace {

// The Folder column of find results comes after the four standard columns; its width is scaled
// with ScaleForWindow before use.
constexpr int kFolderColumn = 4;
constexpr int kFolderColumnWidth = 180;

// Folds only A-Z; bytes above 127, including both bytes of a double-byte character, pass
// unchanged.
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Length in bytes of the character at text: 2 for a lead byte followed by a
// trail, else 1 (a lead byte at the very end stands alone).
int CharLength(const char* text, UINT codePage) {
    // The byte is cast to BYTE, so a value above 127 is not passed on as a negative char.
    if (IsDBCSLeadByteEx(codePage, static_cast<BYTE>(text[0])) && text[1] != '\0') return 2;
    return 1;
}

// Whether text matches name at this character boundary of name.
bool MatchesAt(const char* name, const char* text, UINT codePage) {
    // Walks both strings one character at a time. Text must run out first: if name ends while text
    // remains, there is no match.
    while (*text) {
        if (!*name) return false;
        int nameLength = CharLength(name, codePage);
        int textLength = CharLength(text, codePage);
        // A single-byte character and a double-byte character never match, even when their first
        // bytes agree.
        if (nameLength != textLength) return false;
        if (textLength == 2) {
            if (name[0] != text[0] || name[1] != text[1]) return false;
        } else if (FoldAscii(name[0]) != FoldAscii(text[0])) {
            return false;
        }
        name += nameLength;
        text += textLength;
    }
    return true;
}

// Subclass procedure of the filter box; data is the BrowserApp given as reference data to
// SetWindowSubclass.
LRESULT CALLBACK FilterBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                               DWORD_PTR data) {
    BrowserApp* app = reinterpret_cast<BrowserApp*>(data);
    // Enter starts the archive-wide find and Esc empties the filter; returning 0 keeps the edit
    // from handling the key itself.
    if (message == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
        if (wParam == VK_RETURN)
            FindInArchive(app->listing);
        else
            ClearFilter(app->listing);
        return 0;
    }
    // The characters of those two keys would only beep in a one-line edit.
    if (message == WM_CHAR && (wParam == '\r' || wParam == 0x1b)) return 0;
    // Every other message goes on to the edit's own procedure through the subclass chain.
    return DefSubclassProc(box, message, wParam, lParam);
}

// The folder of a node as a path inside the archive: "\" for the top level,
// "\docs\sub" below it.
std::string FolderPath(const ArchiveNode* node, uint32_t limit) {
    // Collects folder names from the bottom up, leaving out the node itself and the root (the loop
    // needs folder->parent); limit caps the steps at the node count.
    std::vector<const char*> names;
    for (const ArchiveNode* folder = node->parent; folder && folder->parent && names.size() < limit;
         folder = folder->parent)
        names.push_back(folder->name ? folder->name : "");
    // A node whose parent is the root yields no names.
    if (names.empty()) return "\\";
    std::string path;
    // Names are appended in reverse, from the top folder down: parents "sub" then "docs" give
    // "\docs\sub".
    for (size_t i = names.size(); i-- > 0;) {
        path += '\\';
        path += names[i];
    }
    return path;
}

void SetFolderCell(HWND list, int row, const std::string& text) {
    LVITEMA item = {};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.iSubItem = kFolderColumn;
    item.pszText = const_cast<char*>(text.c_str());
    SendMessageA(list, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

int ColumnCount(HWND listView) {
    // The column count is read from the header control; without a header it is 0.
    HWND header = reinterpret_cast<HWND>(SendMessageA(listView, LVM_GETHEADER, 0, 0));
    return header ? static_cast<int>(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

void AddFolderColumn(HWND listView) {
    // More than four columns means the Folder column is already present, so repeated finds add it
    // only once.
    if (ColumnCount(listView) > kFolderColumn) return;
    LVCOLUMNA column = {};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT;
    column.fmt = LVCFMT_LEFT;
    column.cx = ScaleForWindow(listView, kFolderColumnWidth);
    column.pszText = const_cast<char*>(UiString(kStrFolderColumn));
    SendMessageA(listView, LVM_INSERTCOLUMNA, kFolderColumn, reinterpret_cast<LPARAM>(&column));
}

}  // namespace

bool NameContainsText(const char* name, const char* text, UINT codePage) {
    // An empty or missing text matches every name, even a missing one; otherwise a missing name
    // matches nothing.
    if (!text || !*text) return true;
    if (!name) return false;
    // Each start is a character boundary, because the cursor moves by whole characters. Example:
    // "Readme" against "DM" fails at "R", "e" and "a", then matches at "d", with 'd' and 'm'
    // folded from 'D' and 'M'.
    for (const char* at = name; *at; at += CharLength(at, codePage))
        if (MatchesAt(at, text, codePage)) return true;
    return false;
}

bool RowPassesFilter(const std::string& filter, const char* name) {
    // An empty filter passes without scanning the name.
    return filter.empty() || NameContainsText(name, filter.c_str(), CP_ACP);
}

bool CreateFilterBox(BrowserApp* app, HWND parent) {
    // The position and size given here do not last; the rebar sizes the box once it is the band's
    // child.
    app->filterBox = CreateWindowExA(
        WS_EX_CLIENTEDGE, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_FILTER_BOX)), g_instance, nullptr);
    if (!app->filterBox) return false;
    // One less than kFilterTextSize, so the text and its terminator fit FilterText's buffer.
    SendMessageA(app->filterBox, EM_LIMITTEXT, kFilterTextSize - 1, 0);
    // A plain edit starts with the system font; the box shows its text as
    // the address box beside it does.
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(app->addressBox, WM_GETFONT, 0, 0));
    if (!font) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    SendMessageA(app->filterBox, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // Subclass id 1, with the app as reference data, which FilterBoxProc reads back.
    SetWindowSubclass(app->filterBox, FilterBoxProc, 1, reinterpret_cast<DWORD_PTR>(app));

    // What the box does, for whoever hovers over it.
    HWND tip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, parent,
                               nullptr, g_instance, nullptr);
    if (tip) {
        TTTOOLINFOA tool = {};
        tool.cbSize = TTTOOLINFOA_V1_SIZE;
        // TTF_IDISHWND makes uId the box's window handle, and TTF_SUBCLASS lets the tooltip watch
        // the box's mouse messages itself.
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = parent;
        tool.uId = reinterpret_cast<UINT_PTR>(app->filterBox);
        tool.lpszText = const_cast<char*>(UiString(kStrFilterTip));
        SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
        // Setting a maximum width makes long tips wrap onto several lines.
        SendMessageA(tip, TTM_SETMAXTIPWIDTH, 0, ScaleForWindow(parent, 320));
    }

    RECT box = {};
    // The band takes the address box's height, or the filter box's own height when there is no
    // address box.
    GetWindowRect(app->addressBox ? app->addressBox : app->filterBox, &box);
    REBARBANDINFOA band = {};
    band.cbSize = REBARBANDINFOA_V6_SIZE;
    band.fMask = RBBIM_STYLE | RBBIM_CHILD | RBBIM_CHILDSIZE | RBBIM_TEXT | RBBIM_SIZE;
    band.fStyle = RBBS_GRIPPERALWAYS;
    band.hwndChild = app->filterBox;
    band.lpText = const_cast<char*>(UiString(kStrFilterCue));
    band.cxMinChild = ScaleForWindow(parent, kFilterBandWidth);
    band.cyMinChild = static_cast<UINT>(box.bottom - box.top);
    band.cx = band.cxMinChild;
    // A band index of -1 appends the band after the existing ones.
    SendMessageA(app->rebar, RB_INSERTBANDA, static_cast<WPARAM>(-1),
                 reinterpret_cast<LPARAM>(&band));
    return true;
}

void BindFilterBox(ListingObject* object, HWND filterBox) { object->view.filterBox = filterBox; }

std::string FilterText(const ListingObject* object) {
    // Without a bound box the filter counts as empty.
    if (!object->view.filterBox) return std::string();
    char text[kFilterTextSize] = "";
    // GetWindowTextA truncates to the buffer and terminates the text; the limit set in
    // CreateFilterBox keeps typed text within it.
    GetWindowTextA(object->view.filterBox, text, sizeof text);
    return text;
}

void OnFilterChange(ListingObject* object) {
    // In find mode a non-empty text reruns the find. An emptied box, or any text outside find
    // mode, refills the current folder under the filter.
    if (object->view.findMode && !FilterText(object).empty())
        FindInArchive(object);
    else
        ShowCurrentFolder(object);
}

void ClearFilter(ListingObject* object) {
    // Taken before the text is cleared, because afterwards the box is always empty.
    bool wasFiltered = object->view.findMode || !FilterText(object).empty();
    if (object->view.filterBox) SetWindowTextA(object->view.filterBox, "");
    // Setting the text may or may not report a change; the folder is shown
    // whole either way.
    if (wasFiltered) ShowCurrentFolder(object);
}

void RemoveFolderColumn(HWND listView) {
    // Only a list view with more than four columns has the Folder column to drop.
    if (ColumnCount(listView) > kFolderColumn)
        SendMessageA(listView, LVM_DELETECOLUMN, kFolderColumn, 0);
}

void FindInArchive(ListingObject* object) {
    std::string filter = FilterText(object);
    ArchiveListing& listing = object->listing;
    // Nothing happens with an empty filter, or when the listing holds only its root node at index
    // 0.
    if (filter.empty() || listing.nodeCount < 2) return;
    HWND list = object->view.listView;
    // Set before the totals are taken, so ShowTotals counts the shown rows and looks for no up
    // row.
    object->view.findMode = 1;
    // Redrawing stays off while the rows are rebuilt; it is turned back on at the end, followed by
    // a full invalidate.
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    AddFolderColumn(list);
    int row = 0;
    // Every node but the root, in the listing's own order.
    for (uint32_t i = 1; i < listing.nodeCount; ++i) {
        ArchiveNode* node = &listing.nodes[i];
        // Nameless nodes are left out of the results.
        if (!node->name || !RowPassesFilter(filter, node->name)) continue;
        int index = InsertListRow(list, row, node);
        if (index < 0) continue;
        // The folder cell uses the index returned by the insert, which is the item's actual
        // position in the list.
        SetFolderCell(list, index, FolderPath(node, listing.nodeCount));
        ++row;
    }
    SortRows(object);
    ShowTotals(object);
    // Zeros clear the selection part of the status bar, because the old selection is gone.
    SetStatusPart(object->view.statusBar, 0, 0, 0, 0);
    if (row > 0) {
        LVITEMA state = {};
        // Focuses the first row without selecting it.
        state.state = state.stateMask = LVIS_FOCUSED;
        SendMessageA(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
    }
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

void OpenFoundRow(ListingObject* object, int row) {
    if (row < 0 || object->listing.nodeCount < 2) return;
    HWND list = object->view.listView;
    ArchiveNode* node = RowNode(list, row);
    // The root has no folder to open.
    if (!node || !node->parent) return;
    object->view.findMode = 0;
    // If the change of folder fails, the current folder is shown anyway, so the find results still
    // leave the list.
    if (!ChangeFolder(object, node->parent, false)) ShowCurrentFolder(object);

    LVITEMA clear = {};
    clear.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    // Index -1 applies the cleared state to every row, dropping ShowCurrentFolder's focus and
    // selection before the found node is selected.
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&clear));
    LVFINDINFOA find = {};
    find.flags = LVFI_PARAM;
    // Rows carry their node in lParam, so the found node's row is located by pointer.
    find.lParam = reinterpret_cast<LPARAM>(node);
    int found = static_cast<int>(SendMessageA(list, LVM_FINDITEMA, static_cast<WPARAM>(-1),
                                              reinterpret_cast<LPARAM>(&find)));
    if (found >= 0) {
        LVITEMA state = {};
        state.state = state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageA(list, LVM_SETITEMSTATE, found, reinterpret_cast<LPARAM>(&state));
        SendMessageA(list, LVM_ENSUREVISIBLE, found, FALSE);
    }
    SetFocus(list);
}

void FocusFilterBox(BrowserApp* app) {
    if (!app->filterBox) return;
    SetFocus(app->filterBox);
    // Selects the whole text, so typing replaces the previous filter.
    SendMessageA(app->filterBox, EM_SETSEL, 0, -1);
}
