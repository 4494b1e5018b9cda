// SPDX-License-Identifier: GPL-2.0-or-later
// The folder view: virtual list rows, address box, status counts, sort and navigation.
#include "browser/list/FolderView.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <unordered_set>

#include "archive/TypeTable.h"
#include "browser/base/Texts.h"
#include "browser/base/WideText.h"

namespace {

// Every walk along a sibling list stops after this many steps: the listing
// has been validated, but a loop bound by the node count costs nothing and
// keeps a damaged listing from hanging the window.
uint32_t WalkLimit(const ListingObject* object) { return object->listing.nodeCount; }

const char* NodeName(const ArchiveNode* node) { return node->name ? node->name : ""; }

RowModel* RowsOf(const ListingObject* object) { return object->view.rows; }

bool HaveRows(const ListingObject* object) {
    return object->view.rows && object->listing.nodeCount >= 2;
}

// A row without an icon of its type shows none, rather than asking the
// window for one it never has.
int ImageOf(const ArchiveNode* node) {
    if (!node || !node->type || node->type->imageIndex < 0) return I_IMAGENONE;
    return node->type->imageIndex;
}

void SetRowState(HWND list, int row, UINT state, UINT mask) {
    LVITEMW item = {};
    item.state = state;
    item.stateMask = mask;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

int FocusedRow(HWND list) {
    return static_cast<int>(
        SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
}

// Selects exactly the rows marked in `wanted` (where `previous` were
// selected) and focuses focusRow, without a recount per row. A change of
// every row at once costs the list a step per row, so the rows are set one
// by one unless most of them are to be selected.
void SetSelection(ListingObject* object, const std::vector<int>& previous,
                  const std::vector<char>& wanted, int focusRow) {
    HWND list = object->view.listView;
    size_t count = wanted.size();
    size_t selected = static_cast<size_t>(std::count(wanted.begin(), wanted.end(), 1));
    object->view.holdSelection = true;
    if (selected > count / 2) {
        SetRowState(list, -1, LVIS_SELECTED, LVIS_SELECTED);
        for (size_t row = 0; row < count; ++row)
            if (!wanted[row]) SetRowState(list, static_cast<int>(row), 0, LVIS_SELECTED);
    } else {
        if (previous.size() > count / 2) {
            SetRowState(list, -1, 0, LVIS_SELECTED);
        } else {
            for (int row : previous)
                if (row >= 0 && static_cast<size_t>(row) < count &&
                    !wanted[static_cast<size_t>(row)])
                    SetRowState(list, row, 0, LVIS_SELECTED);
        }
        for (size_t row = 0; row < count; ++row)
            if (wanted[row]) SetRowState(list, static_cast<int>(row), LVIS_SELECTED, LVIS_SELECTED);
    }
    if (focusRow >= 0 && static_cast<size_t>(focusRow) < count) {
        SetRowState(list, focusRow, LVIS_FOCUSED, LVIS_FOCUSED);
        SendMessageW(list, LVM_SETSELECTIONMARK, 0, focusRow);
    }
    object->view.holdSelection = false;
    ShowSelection(object);
}

}  // namespace

void BindView(ListingObject* object, HWND listView, HWND addressBox, HWND statusBar,
              RowModel* rows) {
    object->view.listView = listView;
    object->view.addressBox = addressBox;
    object->view.statusBar = statusBar;
    object->view.rows = rows;
}

void LoadTypeIcons(ListingObject* object, HICON folderIcon) {
    HIMAGELIST images = reinterpret_cast<HIMAGELIST>(
        SendMessageW(object->view.listView, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
    if (images) ImageList_Remove(images, -1);
    TypeTable* types = object->listing.types;
    if (!types) return;
    uint32_t steps = 0;
    for (TypeEntry* entry = types->head; entry; entry = entry->next) {
        // The type table holds at most one entry per extension of the archive.
        if (++steps > WalkLimit(object) + 1) break;
        // Folders show the frame's closed-folder icon, which the frame owns.
        if (entry == types->folderEntry) {
            if (folderIcon)
                entry->imageIndex = images ? ImageList_ReplaceIcon(images, -1, folderIcon) : -1;
            continue;
        }
        if (!entry->icon) continue;
        HICON icon = static_cast<HICON>(entry->icon);
        entry->imageIndex = images ? ImageList_ReplaceIcon(images, -1, icon) : -1;
        DestroyIcon(icon);
        entry->icon = nullptr;
    }
}

void FillAddressBox(ListingObject* object) {
    HWND box = object->view.addressBox;
    SendMessageW(box, CB_RESETCONTENT, 0, 0);
    ArchiveListing& listing = object->listing;
    if (listing.nodeCount == 0 || !listing.nodes) return;

    // Pre-order walk with an explicit stack, so that a deeply nested archive
    // neither overflows the call stack nor costs a parent walk per folder.
    struct Step {
        ArchiveNode* node;
        int depth;
    };
    std::vector<Step> stack;
    stack.push_back({&listing.nodes[0], 0});
    uint32_t visited = 0;
    while (!stack.empty() && visited < listing.nodeCount) {
        Step step = stack.back();
        stack.pop_back();
        ++visited;
        ArchiveNode* node = step.node;

        COMBOBOXEXITEMW item = {};
        item.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE | CBEIF_INDENT | CBEIF_LPARAM;
        item.iItem = -1;
        std::wstring name = Utf8ToWide(NodeName(node));
        item.pszText = const_cast<wchar_t*>(name.c_str());
        bool root = step.depth == 0;
        item.iImage = root ? 0 : 1;
        item.iSelectedImage = root ? 0 : 2;
        item.iIndent = step.depth;
        item.lParam = reinterpret_cast<LPARAM>(node);
        SendMessageW(box, CBEM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));

        // Children go on the stack last first, so the first is taken next.
        size_t mark = stack.size();
        uint32_t count = 0;
        for (ArchiveNode* child = node->firstFolder; child && count < listing.nodeCount;
             child = child->nextSibling, ++count)
            stack.push_back({child, step.depth + 1});
        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(mark), stack.end());
    }
    SendMessageW(box, CB_SETCURSEL, 0, 0);
}

std::string FilterText(const ListingObject* object) {
    if (!object->view.filterBox) return std::string();
    return WindowTextUtf8(object->view.filterBox);
}

void ShowRows(ListingObject* object, int focusRow, bool select) {
    HWND list = object->view.listView;
    RowModel* rows = RowsOf(object);
    int count = rows ? static_cast<int>(RowModelCount(rows)) : 0;
    object->view.holdSelection = true;
    // No rows, then the new number: the old selection and focus go with the
    // rows at once (clearing them row by row would cost a step per old row).
    SendMessageW(list, LVM_SETITEMCOUNT, 0, 0);
    SendMessageW(list, LVM_SETITEMCOUNT, static_cast<WPARAM>(count), 0);
    if (focusRow >= 0 && focusRow < count) {
        UINT state = select ? (LVIS_FOCUSED | LVIS_SELECTED) : LVIS_FOCUSED;
        SetRowState(list, focusRow, state, state);
        SendMessageW(list, LVM_SETSELECTIONMARK, 0, focusRow);
        SendMessageW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(focusRow), FALSE);
    }
    object->view.holdSelection = false;
    InvalidateRect(list, nullptr, TRUE);
}

void ShowCurrentFolder(ListingObject* object) {
    HWND list = object->view.listView;
    RowModel* rows = RowsOf(object);
    RemoveFolderColumn(list);
    ArchiveNode* current = object->listing.current;
    if (!rows || !current) {
        if (rows) RowModelClear(rows);
        ShowRows(object, -1, false);
        SetStatusPart(object->view.statusBar, 1, 0, 0, 0);
        SetStatusPart(object->view.statusBar, 0, 0, 0, 0);
        return;
    }
    // The filter box narrows the rows; the up row always stays.
    rows->sortNames = SortNamesOf(object);
    RowModelShowFolder(rows, &object->listing, current, FilterText(object));
    // Below the top level row 0 is the up row, focused and selected, so that
    // Enter goes back up; at the top row 0 is only focused.
    ShowRows(object, 0, current->parent != nullptr);
    ShowTotals(object);
    SetStatusPart(object->view.statusBar, 0, 0, 0, 0);
    // Typing in the filter box refills the rows; the focus stays with the box.
    if (!object->view.filterBox || GetFocus() != object->view.filterBox) SetFocus(list);
}

bool ChangeFolder(ListingObject* object, ArchiveNode* target, bool fromAddressBox) {
    ArchiveNode* previous = object->listing.current;
    if (!ListingChangeFolder(&object->listing, target)) return false;
    ShowCurrentFolder(object);
    // Going up, the folder the user came from (or the one that leads back
    // to it) is where the selection lands, as in Explorer.
    ArchiveNode* current = object->listing.current;
    uint32_t steps = 0;
    for (ArchiveNode* below = previous; below && steps < WalkLimit(object);
         below = below->parent, ++steps) {
        if (below->parent != current) continue;
        int row = RowsOf(object) ? RowModelRowOf(RowsOf(object), below) : -1;
        if (row >= 0) {
            ShowRows(object, row, true);
            ShowSelection(object);
        }
        break;
    }
    if (!fromAddressBox) SelectCurrentInAddressBox(object);
    return true;
}

void SelectCurrentInAddressBox(ListingObject* object) {
    HWND box = object->view.addressBox;
    int count = static_cast<int>(SendMessageW(box, CB_GETCOUNT, 0, 0));
    for (int i = count - 1; i >= 0; --i) {
        COMBOBOXEXITEMW item = {};
        item.mask = CBEIF_LPARAM;
        item.iItem = i;
        if (!SendMessageW(box, CBEM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) continue;
        if (reinterpret_cast<ArchiveNode*>(item.lParam) == object->listing.current) {
            SendMessageW(box, CB_SETCURSEL, i, 0);
            return;
        }
    }
}

void ShowTotals(ListingObject* object) {
    RowTotals totals = RowsOf(object) ? RowsOf(object)->totals : RowTotals{};
    SetStatusPart(object->view.statusBar, 1, totals.folders, totals.files, totals.bytes);
}

std::vector<int> SelectedRows(const ListingObject* object) {
    std::vector<int> rows;
    HWND list = object->view.listView;
    if (!list) return rows;
    // Each step of the walk below scans the list from the last row found, so
    // the walk stops at the last selected row, and a list selected whole is
    // not walked at all.
    int wanted = static_cast<int>(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0));
    int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    if (wanted <= 0) return rows;
    if (wanted >= count) {
        rows.resize(static_cast<size_t>(count));
        for (int row = 0; row < count; ++row) rows[static_cast<size_t>(row)] = row;
        return rows;
    }
    rows.reserve(static_cast<size_t>(wanted));
    for (int row = static_cast<int>(
             SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
         row >= 0;
         row = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, row, LVNI_SELECTED))) {
        // The list never answers with a row at or before the one asked from;
        // a row that does would loop here for ever.
        if (!rows.empty() && row <= rows.back()) break;
        rows.push_back(row);
        if (static_cast<int>(rows.size()) == wanted) break;
    }
    return rows;
}

std::vector<ArchiveNode*> SelectedRowNodes(ListingObject* object) {
    if (!HaveRows(object)) return std::vector<ArchiveNode*>();
    return RowModelNodesOf(RowsOf(object), SelectedRows(object));
}

ArchiveNode* FocusedRowNode(ListingObject* object) {
    if (!HaveRows(object)) return nullptr;
    int row = static_cast<int>(SendMessageW(object->view.listView, LVM_GETNEXTITEM,
                                            static_cast<WPARAM>(-1), LVNI_FOCUSED | LVNI_SELECTED));
    std::vector<ArchiveNode*> nodes = RowModelNodesOf(RowsOf(object), std::vector<int>(1, row));
    return nodes.empty() ? nullptr : nodes[0];
}

void ShowSelection(ListingObject* object) {
    RowTotals totals =
        RowsOf(object) ? RowModelTotalsOf(RowsOf(object), SelectedRows(object)) : RowTotals{};
    SetStatusPart(object->view.statusBar, 0, totals.folders, totals.files, totals.bytes);
}

void SortRows(ListingObject* object) {
    RowModel* rows = RowsOf(object);
    if (!rows) return;
    HWND list = object->view.listView;
    size_t count = RowModelCount(rows);
    // The entries selected and focused before, found again after the sort.
    std::unordered_set<const ArchiveNode*> selected;
    bool upSelected = false;
    std::vector<int> previous = SelectedRows(object);
    for (int row : previous) {
        if (RowModelIsUpRow(rows, row))
            upSelected = true;
        else if (const ArchiveNode* node = RowModelNode(rows, row))
            selected.insert(node);
    }
    int focus = FocusedRow(list);
    const ArchiveNode* focused = RowModelIsUpRow(rows, focus) ? nullptr : RowModelNode(rows, focus);
    RowModelSort(rows);
    std::vector<char> wanted(count, 0);
    int focusRow = focus;  // the up row, or no row, stays where it is
    for (size_t row = 0; row < count; ++row) {
        if (RowModelIsUpRow(rows, static_cast<int>(row))) {
            wanted[row] = upSelected ? 1 : 0;
            continue;
        }
        const ArchiveNode* node = rows->rows[row];
        if (selected.count(node)) wanted[row] = 1;
        if (focused && node == focused) focusRow = static_cast<int>(row);
    }
    SetSelection(object, previous, wanted, focusRow);
    InvalidateRect(list, nullptr, FALSE);
}

void ShowSortMark(BrowserFrame* frame) {
    static const int kAlign[kListColumns] = {HDF_LEFT, HDF_RIGHT, HDF_RIGHT, HDF_LEFT};
    int sortColumn = SortStateColumn(frame->rows.sort);
    for (int i = 0; i < kListColumns; ++i) {
        HDITEMW item = {};
        item.mask = HDI_FORMAT;
        item.fmt = kAlign[i] | HDF_STRING;
        // Only the first column that carries the mark is the sort column.
        if (i == sortColumn) {
            item.mask |= HDI_BITMAP;
            item.fmt |= HDF_BITMAP | HDF_BITMAP_ON_RIGHT;
            item.hbm = SortStateDescending(frame->rows.sort, i) ? frame->sortDownBitmap
                                                                : frame->sortUpBitmap;
        }
        SendMessageW(frame->listHeader, HDM_SETITEMW, i, reinterpret_cast<LPARAM>(&item));
    }
}

void SetStatusPart(HWND statusBar, int part, uint32_t folders, uint32_t files, uint32_t bytes) {
    std::wstring text = Utf8ToWide(ExpandStatusText(part, folders, files, bytes).c_str());
    SendMessageW(statusBar, SB_SETTEXTW, static_cast<WPARAM>(part),
                 reinterpret_cast<LPARAM>(text.c_str()));
}

void OnListKeyDown(ListingObject* object, WORD key) {
    if (!HaveRows(object)) return;
    if (key == VK_BACK) {
        ChangeFolder(object, nullptr, false);
    } else if (key == VK_RETURN) {
        int row =
            static_cast<int>(SendMessageW(object->view.listView, LVM_GETNEXTITEM,
                                          static_cast<WPARAM>(-1), LVNI_FOCUSED | LVNI_SELECTED));
        if (row >= 0) OnListDoubleClick(object, row);
    }
}

void OnListDoubleClick(ListingObject* object, int row) {
    if (!HaveRows(object) || row < 0) return;
    if (RowsOf(object)->found) {
        OpenFoundRow(object, row);
        return;
    }
    // A folder row goes into the folder, the up row up; a file stays.
    ArchiveNode* node = RowModelTarget(RowsOf(object), row);
    if (node) ChangeFolder(object, node, false);
}

void OpenFoundRow(ListingObject* object, int row) {
    if (!HaveRows(object)) return;
    ArchiveNode* node = RowModelNode(RowsOf(object), row);
    if (!node || !node->parent) return;
    if (!ChangeFolder(object, node->parent, false)) ShowCurrentFolder(object);
    int found = RowModelRowOf(RowsOf(object), node);
    if (found >= 0) ShowRows(object, found, true);
    ShowSelection(object);
    SetFocus(object->view.listView);
}

void RemoveFolderColumn(HWND listView) {
    HWND header = reinterpret_cast<HWND>(SendMessageW(listView, LVM_GETHEADER, 0, 0));
    int columns = header ? static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
    if (columns > ROW_COLUMN_FOLDER) SendMessageW(listView, LVM_DELETECOLUMN, ROW_COLUMN_FOLDER, 0);
}

void OnAddressPick(ListingObject* object) {
    if (object->listing.nodeCount < 2) return;
    HWND box = object->view.addressBox;
    int index = static_cast<int>(SendMessageW(box, CB_GETCURSEL, 0, 0));
    if (index < 0) return;
    COMBOBOXEXITEMW item = {};
    item.mask = CBEIF_LPARAM;
    item.iItem = index;
    if (!SendMessageW(box, CBEM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item))) return;
    ChangeFolder(object, reinterpret_cast<ArchiveNode*>(item.lParam), true);
}

void GoUp(ListingObject* object) {
    if (object->listing.nodeCount < 2) return;
    ChangeFolder(object, nullptr, false);
}

void SelectAllRows(HWND listView) {
    // One message for every row: a virtual list keeps the selection as ranges.
    SetRowState(listView, -1, LVIS_SELECTED, LVIS_SELECTED);
}

void OnColumnClick(BrowserApp* app, int column) {
    if (column < 0 || column >= kListColumns) return;
    SortStateToggle(&app->rows.sort, column);
    ShowSortMark(app);
    if (HaveArchive(app)) SortRows(app->listing);
}

void OnSelectionChanged(ListingObject* object) {
    if (object->listing.nodeCount < 2 || object->view.holdSelection) return;
    ShowSelection(object);
}

void OnListDisplayInfo(ListingObject* object, NMLVDISPINFOW* info) {
    LVITEMW& item = info->item;
    RowModel* rows = RowsOf(object);
    if (!rows || item.iItem < 0 || static_cast<size_t>(item.iItem) >= RowModelCount(rows)) return;
    if ((item.mask & LVIF_TEXT) && item.pszText && item.cchTextMax > 0) {
        // The cell's text as the list shows it; the listing's names are
        // already decoded to UTF-8 in the code page chosen for the archive.
        CopyWideText(item.pszText, item.cchTextMax,
                     RowModelCellText(rows, item.iItem, item.iSubItem).c_str());
    }
    if ((item.mask & LVIF_IMAGE) && item.iSubItem == 0)
        item.iImage = ImageOf(RowModelShownNode(rows, item.iItem));
    if (item.mask & LVIF_STATE) {
        if (RowModelIsGhosted(rows, item.iItem)) item.state |= LVIS_CUT & item.stateMask;
    }
}

namespace {

int FindRowFor(ListingObject* object, UINT flags, const char* text, LPARAM param, int start) {
    RowModel* rows = RowsOf(object);
    if (!rows) return -1;
    if (flags & LVFI_PARAM) return RowModelRowOf(rows, reinterpret_cast<const ArchiveNode*>(param));
    if (!(flags & (LVFI_STRING | LVFI_PARTIAL)) || !text) return -1;
    bool wrap = (flags & LVFI_WRAP) != 0;
    int row = RowModelFindPrefix(rows, text, start, wrap);
    // A whole-name search wants the whole name.
    if (row >= 0 && !(flags & LVFI_PARTIAL) &&
        lstrcmpiW(Utf8ToWide(RowModelCellText(rows, row, ROW_COLUMN_NAME).c_str()).c_str(),
                  Utf8ToWide(text).c_str()) != 0)
        return -1;
    return row;
}

}  // namespace

int OnListFindItem(ListingObject* object, const NMLVFINDITEMW* find) {
    const LVFINDINFOW& info = find->lvfi;
    std::string text;
    if ((info.flags & (LVFI_STRING | LVFI_PARTIAL)) && info.psz)
        text = WideToUtf8(info.psz, wcslen(info.psz));
    return FindRowFor(object, info.flags, text.c_str(), info.lParam, find->iStart);
}
