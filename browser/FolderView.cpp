// The folder view: list rows, address box, status counts, sort and navigation.
#include "browser/FolderView.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "archive/TypeTable.h"
#include "browser/Filter.h"
#include "browser/FrameControls.h"
#include "browser/Texts.h"

namespace {

// Every walk along a sibling list stops after this many steps: the listing
// has been validated, but a loop bound by the node count costs nothing and
// keeps a damaged listing from hanging the window.
uint32_t WalkLimit(const ListingObject* object) { return object->listing.nodeCount; }

bool IsFolder(const ArchiveNode* node) { return (node->flags & NODE_FOLDER) != 0; }

const char* NodeName(const ArchiveNode* node) { return node->name ? node->name : ""; }

// A node without a type, or a type without a name, gives an empty cell.
const char* TypeNameOf(const ArchiveNode* node) {
    return node->type && node->type->typeName ? node->type->typeName : "";
}

// A row without an icon of its type shows none, rather than asking the
// window for one it never has.
int ImageOf(const ArchiveNode* node) {
    if (!node->type || node->type->imageIndex < 0) return I_IMAGENONE;
    return node->type->imageIndex;
}

void SetCell(HWND list, int row, int column, const char* text) {
    LVITEMA item = {};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.iSubItem = column;
    item.pszText = const_cast<char*>(text);
    SendMessageA(list, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

// Inserts one row and fills its four cells. shown supplies the icon and the type cell; data
// becomes the row's lParam and supplies the sizes. The two differ only for the up row. Returns the
// row's index, or a negative value when the insert fails, in which case no cell is set.
int InsertRow(HWND list, int row, const char* name, const ArchiveNode* shown, ArchiveNode* data) {
    LVITEMA item = {};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_STATE;
    item.iItem = row;
    item.pszText = const_cast<char*>(name);
    item.iImage = ImageOf(shown);
    item.lParam = reinterpret_cast<LPARAM>(data);
    // A name starting with '*' is drawn in the cut (dimmed) state.
    if (name[0] == '*') {
        item.state = LVIS_CUT;
        item.stateMask = LVIS_CUT;
    }
    int index =
        static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    if (index < 0) return index;

    char size[kGroupedNumberSize] = "";
    char packed[kGroupedNumberSize] = "";
    // The up row (its data is the parent of the folder it shows) and folders
    // leave both size cells empty.
    bool upRow = data != shown;
    if (!upRow && !IsFolder(data)) {
        // A file with NODE_NO_SIZE shows "?" as its size but keeps its packed size; a stored file
        // shows its size and "--" as packed.
        if (data->flags & NODE_NO_SIZE) {
            std::strcpy(size, "?");
            FormatGroupedNumber(data->packedSize, packed);
        } else if (data->flags & NODE_STORED) {
            FormatGroupedNumber(data->size, size);
            std::strcpy(packed, "--");
        } else {
            FormatGroupedNumber(data->size, size);
            FormatGroupedNumber(data->packedSize, packed);
        }
    }
    // The three cells are set even when empty.
    SetCell(list, index, 1, size);
    SetCell(list, index, 2, packed);
    SetCell(list, index, 3, TypeNameOf(shown));
    return index;
}

// Names in the listing's own order: A-Z folded to a-z, then unsigned bytes.
int CompareNames(const char* a, const char* b) {
    return CompareNamesNoCase(a ? a : "", b ? b : "");
}

const ArchiveNode* Grandparent(const ArchiveNode* node) {
    // Null for the root and for nodes directly under it.
    return node->parent ? node->parent->parent : nullptr;
}

}  // namespace

int InsertListRow(HWND listView, int row, ArchiveNode* node) {
    // A regular row shows and carries the same node.
    return InsertRow(listView, row, NodeName(node), node, node);
}

void BindView(ListingObject* object, HWND listView, HWND addressBox, HWND statusBar) {
    // Only stores the handles; the other functions read them back from object->view.
    object->view.listView = listView;
    object->view.addressBox = addressBox;
    object->view.statusBar = statusBar;
}

void LoadTypeIcons(ListingObject* object) {
    // This is the list view's small-icon list. Its images are all removed first, so the indices
    // handed out below start afresh.
    HIMAGELIST images = reinterpret_cast<HIMAGELIST>(
        SendMessageA(object->view.listView, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
    if (images) ImageList_Remove(images, -1);
    TypeTable* types = object->listing.types;
    if (!types) return;
    uint32_t steps = 0;
    // An index of -1 appends the icon, and the returned position becomes the entry's imageIndex.
    for (TypeEntry* entry = types->head; entry; entry = entry->next) {
        // The type table holds at most one entry per extension of the archive.
        if (++steps > WalkLimit(object) + 1) break;
        // Folders show the frame's closed-folder icon, which the frame owns.
        if (entry == types->folderEntry) {
            // The frame's icon is copied in and is not destroyed here; without an image list the
            // index is -1, and ImageOf then shows no icon.
            if (g_closedFolderIcon)
                entry->imageIndex = images ? ImageList_ReplaceIcon(images, -1, g_closedFolderIcon) : -1;
            continue;
        }
        if (!entry->icon) continue;
        HICON icon = static_cast<HICON>(entry->icon);
        entry->imageIndex = images ? ImageList_ReplaceIcon(images, -1, icon) : -1;
        // The image list keeps its own copy, so the entry's icon is destroyed and the pointer
        // cleared, which keeps it from being destroyed twice.
        DestroyIcon(icon);
        entry->icon = nullptr;
    }
}

void FillAddressBox(ListingObject* object) {
    HWND box = object->view.addressBox;
    // The box is emptied first, so it can be refilled for each listing; with no nodes it stays
    // empty.
    SendMessageA(box, CB_RESETCONTENT, 0, 0);
    ArchiveListing& listing = object->listing;
    if (listing.nodeCount == 0 || !listing.nodes) return;

    // Pre-order walk with an explicit stack, so that a deeply nested archive
    // neither overflows the call stack nor costs a parent walk per folder.
    struct Step {
        ArchiveNode* node;
        int depth;
    };
    std::vector<Step> stack;
    // Node 0 is the root.
    stack.push_back({&listing.nodes[0], 0});
    uint32_t visited = 0;
    // visited stops the walk after as many items as the listing has nodes.
    while (!stack.empty() && visited < listing.nodeCount) {
        Step step = stack.back();
        stack.pop_back();
        ++visited;
        ArchiveNode* node = step.node;

        COMBOBOXEXITEMA item = {};
        item.mask = CBEIF_TEXT | CBEIF_IMAGE | CBEIF_SELECTEDIMAGE | CBEIF_INDENT | CBEIF_LPARAM;
        item.iItem = -1;
        item.pszText = const_cast<char*>(NodeName(node));
        bool root = step.depth == 0;
        // The root uses image 0; other folders use image 1, and image 2 when selected.
        item.iImage = root ? 0 : 1;
        item.iSelectedImage = root ? 0 : 2;
        item.iIndent = step.depth;
        item.lParam = reinterpret_cast<LPARAM>(node);
        // iItem -1 appends, so the items follow the order of the walk.
        SendMessageA(box, CBEM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));

        // Children go on the stack last first, so the first is taken next.
        size_t mark = stack.size();
        uint32_t count = 0;
        // Only folders are walked, so files never appear in the address box.
        for (ArchiveNode* child = node->firstFolder; child && count < listing.nodeCount;
             child = child->nextSibling, ++count)
            stack.push_back({child, step.depth + 1});
        // Example: for a root with folders A (holding A1) and B, popping the root pushes A and B,
        // reversed so A is on top. A then pushes A1, so the box lists root, A, A1, B with indents
        // 0, 1, 2, 1.
        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(mark), stack.end());
    }
    // The box starts with the root selected.
    SendMessageA(box, CB_SETCURSEL, 0, 0);
}

void ShowCurrentFolder(ListingObject* object) {
    HWND list = object->view.listView;
    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    // Any folder listing ends the archive-wide find results.
    object->view.findMode = 0;
    RemoveFolderColumn(list);
    ArchiveNode* current = object->listing.current;
    // Without a current folder, both status parts are cleared and the list stays empty.
    if (!current) {
        SetStatusPart(object->view.statusBar, 1, 0, 0, 0);
        SetStatusPart(object->view.statusBar, 0, 0, 0, 0);
        return;
    }

    int row = 0;
    // The up row shows the current folder's icon and type but carries the parent, so opening it
    // goes up one level, and its size cells stay empty.
    if (current->parent) InsertRow(list, row++, "..", current, current->parent);
    uint32_t limit = WalkLimit(object);
    uint32_t count = 0;
    // The filter box narrows the rows; the up row always stays.
    std::string filter = FilterText(object);
    // Folders are inserted before files; each sibling list is bounded by limit, and count is reset
    // between the two.
    for (ArchiveNode* node = current->firstFolder; node && count < limit;
         node = node->nextSibling, ++count)
        if (RowPassesFilter(filter, NodeName(node)))
            InsertRow(list, row++, NodeName(node), node, node);
    count = 0;
    for (ArchiveNode* node = current->firstFile; node && count < limit;
         node = node->nextSibling, ++count)
        if (RowPassesFilter(filter, NodeName(node)))
            InsertRow(list, row++, NodeName(node), node, node);

    // SortRows does nothing until a column carries the sort mark, which leaves the listing's own
    // order.
    SortRows(object);
    ShowTotals(object);
    SetStatusPart(object->view.statusBar, 0, 0, 0, 0);

    LVITEMA state = {};
    // When there is a parent, row 0 is the up row and becomes focused and selected; at the root,
    // row 0 is only focused.
    state.state = current->parent ? (LVIS_FOCUSED | LVIS_SELECTED) : LVIS_FOCUSED;
    state.stateMask = state.state;
    SendMessageA(list, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&state));
    // Typing in the filter box refills the rows; the focus stays with the box.
    if (!object->view.filterBox || GetFocus() != object->view.filterBox) SetFocus(list);
}

bool ChangeFolder(ListingObject* object, ArchiveNode* target, bool fromAddressBox) {
    // Returns false, leaving the view as it was, when the listing refuses the target.
    if (!ListingChangeFolder(&object->listing, target)) return false;
    ShowCurrentFolder(object);
    // A pick made in the address box already shows the new folder there.
    if (!fromAddressBox) SelectCurrentInAddressBox(object);
    return true;
}

void SelectCurrentInAddressBox(ListingObject* object) {
    HWND box = object->view.addressBox;
    int count = static_cast<int>(SendMessageA(box, CB_GETCOUNT, 0, 0));
    // Searches from the last item; items whose data cannot be read are skipped, and without a
    // match the selection stays as it was.
    for (int i = count - 1; i >= 0; --i) {
        COMBOBOXEXITEMA item = {};
        item.mask = CBEIF_LPARAM;
        item.iItem = i;
        if (!SendMessageA(box, CBEM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) continue;
        if (reinterpret_cast<ArchiveNode*>(item.lParam) == object->listing.current) {
            SendMessageA(box, CB_SETCURSEL, i, 0);
            return;
        }
    }
}

void ShowTotals(ListingObject* object) {
    // Byte totals are 32-bit sums of node sizes; files flagged NODE_NO_SIZE add nothing.
    uint32_t folders = 0, files = 0, bytes = 0;
    ArchiveNode* current = object->listing.current;
    uint32_t limit = WalkLimit(object);
    if (object->view.findMode || !FilterText(object).empty()) {
        // Filtered rows: the totals count what is shown, never the up row.
        HWND list = object->view.listView;
        int rows = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
        // In the folder view with a filter, row 0 is the up row whenever the current folder has a
        // parent; find results have no up row.
        int first = !object->view.findMode && current && current->parent ? 1 : 0;
        for (int row = first; row < rows; ++row) {
            ArchiveNode* node = RowNode(list, row);
            if (!node) continue;
            if (IsFolder(node)) {
                ++folders;
            } else {
                ++files;
                if (!(node->flags & NODE_NO_SIZE)) bytes += node->size;
            }
        }
    } else if (current) {
        // Unfiltered counts walk the sibling lists directly, each stopped at limit entries.
        for (ArchiveNode* node = current->firstFolder; node && folders < limit;
             node = node->nextSibling)
            ++folders;
        for (ArchiveNode* node = current->firstFile; node && files < limit;
             node = node->nextSibling) {
            ++files;
            if (!(node->flags & NODE_NO_SIZE)) bytes += node->size;
        }
    }
    SetStatusPart(object->view.statusBar, 1, folders, files, bytes);
}

ArchiveNode* RowNode(HWND listView, int row) {
    LVITEMA item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    // Null when the row cannot be read.
    if (!SendMessageA(listView, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) return nullptr;
    return reinterpret_cast<ArchiveNode*>(item.lParam);
}

void ShowSelection(ListingObject* object) {
    HWND list = object->view.listView;
    ArchiveNode* current = object->listing.current;
    uint32_t folders = 0, files = 0, bytes = 0;
    // LVM_GETNEXTITEM searches after the start index: starting at 0 skips the up row, and -1
    // starts at the first row.
    int row = current && current->parent && !object->view.findMode ? 0 : -1;
    for (;;) {
        row = static_cast<int>(SendMessageA(list, LVM_GETNEXTITEM, row, LVNI_SELECTED));
        if (row < 0) break;
        ArchiveNode* node = RowNode(list, row);
        // The next search continues from this row, so a row without a node is simply skipped.
        if (!node) continue;
        if (IsFolder(node)) {
            ++folders;
        } else {
            ++files;
            if (!(node->flags & NODE_NO_SIZE)) bytes += node->size;
        }
    }
    SetStatusPart(object->view.statusBar, 0, folders, files, bytes);
}

void SortRows(ListingObject* object) {
    // g_sortState keeps one byte per column: 0x80 marks the sort column and the value 1 marks
    // descending order. The first marked column wins. Example: column 2 descending gives key -3.
    for (int column = 0; column < 4; ++column) {
        if (!(g_sortState[column] & 0x80)) continue;
        LPARAM key = column + 1;
        if (g_sortState[column] & 1) key = -key;
        SendMessageA(object->view.listView, LVM_SORTITEMS, static_cast<WPARAM>(key),
                     reinterpret_cast<LPARAM>(&CompareRows));
        return;
    }
}

int CALLBACK CompareRows(LPARAM first, LPARAM second, LPARAM key) {
    const ArchiveNode* a = reinterpret_cast<const ArchiveNode*>(first);
    const ArchiveNode* b = reinterpret_cast<const ArchiveNode*>(second);
    // Rows without a node compare equal.
    if (!a || !b) return 0;
    bool folderA = IsFolder(a), folderB = IsFolder(b);
    // Folders come before files in both directions, because this test runs before the swap for
    // descending order.
    if (folderA != folderB) return folderA ? -1 : 1;
    if (folderA) {
        // The up row's node is the grandparent of every other folder row.
        if (Grandparent(a) == b) return 1;
        if (Grandparent(b) == a) return -1;
        // Folders sort by name only, in the chosen direction.
        key = key < 0 ? -1 : 1;
    }
    // Descending order swaps the operands and continues with the positive key.
    if (key < 0) {
        key = -key;
        const ArchiveNode* t = a;
        a = b;
        b = t;
    }
    // Keys 1 to 4 select the name, size, packed size and type columns.
    switch (key - 1) {
        case 0:
            return CompareNames(a->name, b->name);
        case 1: {
            bool noA = (a->flags & NODE_NO_SIZE) != 0, noB = (b->flags & NODE_NO_SIZE) != 0;
            if (noA && noB) return 0;
            // In ascending order, entries of unknown size come before every sized entry.
            if (noA) return -1;
            if (noB) return 1;
            return a->size < b->size ? -1 : (a->size > b->size ? 1 : 0);
        }
        case 2:
            return a->packedSize < b->packedSize ? -1 : (a->packedSize > b->packedSize ? 1 : 0);
        case 3:
            // The type column sorts by extension, not by the type name it shows.
            return CompareNames(a->type ? a->type->extension : "",
                                b->type ? b->type->extension : "");
        default:
            return 0;
    }
}

void ToggleSortColumn(HWND listHeader, int column) {
    // Clicking the sort column flips its direction; clicking another column marks it and keeps the
    // direction it had stored; every other column loses the mark. Example: 0x80 on column 0 and a
    // click on column 0 gives 0x81, descending.
    for (int i = 0; i < 4; ++i) {
        if (i != column)
            g_sortState[i] &= static_cast<uint8_t>(~0x80);
        else if (g_sortState[i] & 0x80)
            g_sortState[i] ^= 1;
        else
            g_sortState[i] |= 0x80;
    }
    ShowSortMark(listHeader);
}

void ShowSortMark(HWND listHeader) {
    // Every header's format is rewritten, so a column that lost the mark also loses its bitmap;
    // the name and type columns align left, the two size columns right.
    static const int kAlign[4] = {HDF_LEFT, HDF_RIGHT, HDF_RIGHT, HDF_LEFT};
    bool marked = false;
    for (int i = 0; i < 4; ++i) {
        HDITEMA item = {};
        item.mask = HDI_FORMAT;
        item.fmt = kAlign[i] | HDF_STRING;
        // Only the first column that carries the mark is the sort column.
        if ((g_sortState[i] & 0x80) && !marked) {
            marked = true;
            item.mask |= HDI_BITMAP;
            item.fmt |= HDF_BITMAP | HDF_BITMAP_ON_RIGHT;
            // The down bitmap shows descending order, the up bitmap ascending.
            item.hbm = (g_sortState[i] & 1) ? g_sortDownBitmap : g_sortUpBitmap;
        }
        SendMessageA(listHeader, HDM_SETITEMA, i, reinterpret_cast<LPARAM>(&item));
    }
}

void SetStatusPart(HWND statusBar, int part, uint32_t folders, uint32_t files, uint32_t bytes) {
    // As this file's callers use them, part 0 holds the selection counts and part 1 the totals.
    std::string text = ExpandStatusText(part, folders, files, bytes);
    SendMessageA(statusBar, SB_SETTEXTA, static_cast<WPARAM>(part),
                 reinterpret_cast<LPARAM>(text.c_str()));
}

void OnListKeyDown(ListingObject* object, WORD key) {
    // Esc works even for an empty listing; the other keys need more than the root node.
    if (key == VK_ESCAPE) {
        ClearFilter(object);
        return;
    }
    if (object->listing.nodeCount < 2) return;
    if (key == VK_BACK) {
        // GoUp passes the same null target.
        ChangeFolder(object, nullptr, false);
    } else if (key == VK_RETURN) {
        // Enter acts on the row that is both focused and selected.
        int row =
            static_cast<int>(SendMessageA(object->view.listView, LVM_GETNEXTITEM,
                                          static_cast<WPARAM>(-1), LVNI_FOCUSED | LVNI_SELECTED));
        if (row < 0) return;
        // In find mode, Enter opens the found row's folder with the row selected.
        if (object->view.findMode) {
            OpenFoundRow(object, row);
            return;
        }
        ArchiveNode* node = RowNode(object->view.listView, row);
        // Any node, file or folder, goes to ChangeFolder; the up row's node takes the view to the
        // parent.
        if (node) ChangeFolder(object, node, false);
    }
}

void OnListDoubleClick(ListingObject* object, int row) {
    if (object->listing.nodeCount < 2 || row < 0) return;
    if (object->view.findMode) {
        OpenFoundRow(object, row);
        return;
    }
    ArchiveNode* node = RowNode(object->view.listView, row);
    if (node) ChangeFolder(object, node, false);
}

void OnAddressPick(ListingObject* object) {
    if (object->listing.nodeCount < 2) return;
    HWND box = object->view.addressBox;
    // With no selection the index is negative and nothing happens.
    int index = static_cast<int>(SendMessageA(box, CB_GETCURSEL, 0, 0));
    if (index < 0) return;
    COMBOBOXEXITEMA item = {};
    item.mask = CBEIF_LPARAM;
    item.iItem = index;
    if (!SendMessageA(box, CBEM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) return;
    // true keeps ChangeFolder from reselecting the item just picked.
    ChangeFolder(object, reinterpret_cast<ArchiveNode*>(item.lParam), true);
}

void GoUp(ListingObject* object) {
    if (object->listing.nodeCount < 2) return;
    ChangeFolder(object, nullptr, false);
}

void SelectAllRows(HWND listView) {
    int count = static_cast<int>(SendMessageA(listView, LVM_GETITEMCOUNT, 0, 0));
    // Sets LVIS_SELECTED on each row in turn, the up row included.
    for (int row = count - 1; row >= 0; --row) {
        LVITEMA item = {};
        item.state = LVIS_SELECTED;
        item.stateMask = LVIS_SELECTED;
        SendMessageA(listView, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
    }
}

void OnColumnClick(ListingObject* object, int column) {
    // Only the four base columns sort; the Folder column of find results, at index 4, is ignored.
    if (column < 0 || column > 3) return;
    HWND header = reinterpret_cast<HWND>(SendMessageA(object->view.listView, LVM_GETHEADER, 0, 0));
    ToggleSortColumn(header, column);
    // The header mark updates even for an empty listing; rows are sorted only when there is more
    // than the root.
    if (object->listing.nodeCount >= 2) SortRows(object);
}

void OnSelectionChanged(ListingObject* object) {
    // Selection counts are shown only for a listing with more than its root.
    if (object->listing.nodeCount < 2) return;
    ShowSelection(object);
}
