// SPDX-License-Identifier: GPL-2.0-or-later
// The rows of the folder view: which nodes, in which order, with which totals.
#include "view/RowModel.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <unordered_set>

#include "archive/TypeTable.h"
#include "platform/CodePage.h"
#include "text/TextTemplate.h"

namespace {

bool IsFolder(const ArchiveNode* node) { return (node->flags & NODE_FOLDER) != 0; }

const char* NameOf(const ArchiveNode* node) { return node->name ? node->name : ""; }

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Which bytes begin a double-byte character of a code page, asked once per
// filter rather than once per byte of every name.
struct LeadBytes {
    bool lead[256];
};

LeadBytes LeadBytesOf(unsigned codePage) {
    LeadBytes table;
    for (int c = 0; c < 256; ++c)
        table.lead[c] = IsLeadByteIn(codePage, static_cast<unsigned char>(c));
    return table;
}

// Length in bytes of the character at text: 2 for a lead byte followed by
// another byte, else 1 (a lead byte at the very end stands alone).
int CharLength(const char* text, const LeadBytes& leads) {
    if (leads.lead[static_cast<unsigned char>(text[0])] && text[1] != '\0') return 2;
    return 1;
}

// Whether text matches name at this character boundary of name.
bool MatchesAt(const char* name, const char* text, const LeadBytes& leads) {
    while (*text) {
        if (!*name) return false;
        int nameLength = CharLength(name, leads);
        int textLength = CharLength(text, leads);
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

bool Contains(const char* name, const char* text, const LeadBytes& leads) {
    if (!*text) return true;
    for (const char* at = name; *at; at += CharLength(at, leads))
        if (MatchesAt(at, text, leads)) return true;
    return false;
}

// A row as the sort sees it, with what the comparison reads most copied out
// of the node, so that sorting tens of thousands of rows walks one array
// instead of chasing nodes across the listing.
struct SortKey {
    uint64_t prefix;     // the compared text's first 8 bytes, folded, as a big-endian number
    ArchiveNode* node;
    const char* text;    // the compared text
    uint32_t number;     // Size or Packed
    uint32_t row;        // where the row was before the sort (a match row's line goes along)
    uint8_t folder;
    uint8_t noSize;
};

// The text a column compares: the name (the model's sort name where it has
// one), or for Type a file's extension.
const char* SortTextOf(const RowModel* model, const ArchiveNode* node, int column) {
    if (column == ROW_COLUMN_TYPE && !IsFolder(node))
        return node->type && node->type->extension ? node->type->extension : "";
    const ArchiveListing* listing = model->listing;
    if (model->sortNames && listing && node >= listing->nodes &&
        node < listing->nodes + listing->nodeCount) {
        const char* stored = model->sortNames[node - listing->nodes];
        if (stored) return stored;
    }
    return node->name ? node->name : "";
}

// The first 8 bytes of text, A-Z folded, as a number that orders as the
// bytes do (unsigned); a shorter text is padded with zeros, so a text that
// is a prefix of a longer one comes first.
uint64_t FoldedPrefix(const char* text) {
    uint64_t prefix = 0;
    size_t i = 0;
    for (; i < 8 && text[i]; ++i)
        prefix = (prefix << 8) | static_cast<unsigned char>(FoldAscii(text[i]));
    // An empty text is all padding (a shift by the whole width is undefined).
    return i == 0 ? 0 : prefix << (8 * (8 - i));
}

int CompareTexts(const SortKey& a, const SortKey& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix ? -1 : 1;
    // Equal prefixes: either both texts end within them (equal), or both
    // go on past their eighth byte.
    size_t length = 0;
    while (length < 8 && a.text[length]) ++length;
    if (length < 8) return 0;
    return CompareNamesNoCase(a.text + 8, b.text + 8);
}

SortKey KeyOf(const RowModel* model, ArchiveNode* node, int column, uint32_t row) {
    SortKey key;
    key.node = node;
    key.row = row;
    key.text = SortTextOf(model, node, column);
    key.folder = IsFolder(node) ? 1 : 0;
    key.noSize = (node->flags & NODE_NO_SIZE) ? 1 : 0;
    key.number = column == ROW_COLUMN_PACKED ? node->packedSize : node->size;
    key.prefix = FoldedPrefix(key.text);
    return key;
}

// The order of two rows under the sort key (column + 1, negative for
// descending): negative when a goes first. Folders go before files and
// always sort by name, in the key's direction. The up row never comes here:
// the sort leaves it on top.
int CompareKeys(const SortKey& first, const SortKey& second, int key) {
    const SortKey* a = &first;
    const SortKey* b = &second;
    if (a->folder != b->folder) return a->folder ? -1 : 1;
    if (a->folder) key = key < 0 ? -1 : 1;
    if (key < 0) {
        key = -key;
        const SortKey* t = a;
        a = b;
        b = t;
    }
    switch (key - 1) {
        case ROW_COLUMN_NAME:
            return CompareTexts(*a, *b);
        case ROW_COLUMN_TYPE:
            return CompareTexts(*a, *b);
        case ROW_COLUMN_SIZE:
            if (a->noSize && b->noSize) return 0;
            if (a->noSize) return -1;
            if (b->noSize) return 1;
            return a->number < b->number ? -1 : (a->number > b->number ? 1 : 0);
        case ROW_COLUMN_PACKED:
            return a->number < b->number ? -1 : (a->number > b->number ? 1 : 0);
        default:
            return 0;
    }
}

// Runs this short are put in order by insertion before they are merged.
constexpr size_t kInsertionRun = 16;

// A stable merge sort that stays within its arrays whatever the comparison
// answers: the nodes come from the archive, and a comparison that is not a
// strict order (a damaged tree) must cost order, never memory. Equal rows
// keep the order in which they were listed. Runs are merged back and forth
// between the rows and the scratch array, bottom up.
void MergeSort(std::vector<SortKey>* rows, int key) {
    size_t count = rows->size();
    if (count < 2) return;
    SortKey* from = rows->data();
    for (size_t start = 0; start < count; start += kInsertionRun) {
        size_t end = std::min(start + kInsertionRun, count);
        for (size_t i = start + 1; i < end; ++i) {
            SortKey moving = from[i];
            size_t j = i;
            for (; j > start && CompareKeys(moving, from[j - 1], key) < 0; --j) from[j] = from[j - 1];
            from[j] = moving;
        }
    }
    if (count <= kInsertionRun) return;
    std::vector<SortKey> scratch(count);
    SortKey* to = scratch.data();
    for (size_t width = kInsertionRun; width < count; width *= 2) {
        for (size_t left = 0; left < count; left += 2 * width) {
            size_t middle = std::min(left + width, count);
            size_t right = std::min(left + 2 * width, count);
            size_t a = left, b = middle, out = left;
            while (a < middle && b < right)
                to[out++] = CompareKeys(from[b], from[a], key) < 0 ? from[b++] : from[a++];
            while (a < middle) to[out++] = from[a++];
            while (b < right) to[out++] = from[b++];
        }
        std::swap(from, to);
    }
    if (from != rows->data()) std::copy(from, from + count, rows->data());
}

// The rows' filter: the text and the lead bytes it is matched with.
struct RowFilter {
    const char* text;
    LeadBytes leads;
};

RowFilter FilterOf(const RowModel* model) {
    return RowFilter{model->filter.c_str(), LeadBytesOf(model->codePage)};
}

bool Passes(const RowFilter& filter, const ArchiveNode* node) {
    return !filter.text[0] || Contains(NameOf(node), filter.text, filter.leads);
}

void AddTotals(RowTotals* totals, const ArchiveNode* node) {
    if (IsFolder(node)) {
        ++totals->folders;
    } else {
        ++totals->files;
        if (!(node->flags & NODE_NO_SIZE)) totals->bytes += node->size;
    }
}

// The entries of these rows, each once, in the order given (only match
// rows can show an entry twice).
std::vector<ArchiveNode*> DistinctNodes(const RowModel* model, const std::vector<int>& rows) {
    std::vector<ArchiveNode*> nodes;
    nodes.reserve(rows.size());
    std::unordered_set<const ArchiveNode*> seen;
    for (int row : rows) {
        if (RowModelIsUpRow(model, row)) continue;
        ArchiveNode* node = RowModelNode(model, row);
        if (!node) continue;
        if (model->matchRows && !seen.insert(node).second) continue;
        nodes.push_back(node);
    }
    return nodes;
}

std::vector<int> ShownRows(const RowModel* model) {
    std::vector<int> rows;
    for (size_t row = model->upRow ? 1 : 0; row < model->rows.size(); ++row)
        rows.push_back(static_cast<int>(row));
    return rows;
}

void CountShown(RowModel* model) {
    model->totals = RowTotals{};
    if (model->matchRows) {
        for (const ArchiveNode* node : DistinctNodes(model, ShownRows(model)))
            AddTotals(&model->totals, node);
        return;
    }
    for (size_t row = model->upRow ? 1 : 0; row < model->rows.size(); ++row)
        AddTotals(&model->totals, model->rows[row]);
}

void StartRows(RowModel* model, const ArchiveListing* listing, const ArchiveNode* folder,
               const std::string& filter, bool found) {
    model->listing = listing;
    model->folder = folder;
    model->filter = filter;
    model->found = found;
    model->matchRows = false;
    model->matches.clear();
    model->upRow = false;
    model->rows.clear();
}

bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The folder of a node as a path inside the archive: "\" for the top level,
// "\docs\sub" below it.
std::string FolderPath(const ArchiveNode* node, uint32_t limit) {
    std::vector<const char*> names;
    for (const ArchiveNode* folder = node->parent; folder && folder->parent && names.size() < limit;
         folder = folder->parent)
        names.push_back(NameOf(folder));
    if (names.empty()) return "\\";
    std::string path;
    for (size_t i = names.size(); i-- > 0;) {
        path += '\\';
        path += names[i];
    }
    return path;
}

std::string Grouped(uint32_t value) {
    char text[kGroupedNumberSize] = "";
    FormatGroupedNumber(value, text);
    return text;
}

}  // namespace

SortState SortStateInitial() { return SortState{{kSortColumnBit, 0, 0, 0}}; }

int SortStateColumn(const SortState& state) {
    for (int column = 0; column < kSortColumns; ++column)
        if (state.bytes[column] & kSortColumnBit) return column;
    return -1;
}

bool SortStateDescending(const SortState& state, int column) {
    return column >= 0 && column < kSortColumns && (state.bytes[column] & kSortDescendingBit);
}

void SortStateToggle(SortState* state, int column) {
    if (column < 0 || column >= kSortColumns) return;
    for (int i = 0; i < kSortColumns; ++i) {
        if (i != column)
            state->bytes[i] &= static_cast<uint8_t>(~kSortColumnBit);
        else if (state->bytes[i] & kSortColumnBit)
            state->bytes[i] ^= kSortDescendingBit;
        else
            state->bytes[i] |= kSortColumnBit;
    }
}

void RowModelInit(RowModel* model) {
    model->listing = nullptr;
    model->folder = nullptr;
    model->rows.clear();
    model->upRow = false;
    model->found = false;
    model->matchRows = false;
    model->matches.clear();
    model->filter.clear();
    model->codePage = kCodePageBytes;
    model->sortNames = nullptr;
    model->sort = SortStateInitial();
    model->totals = RowTotals{};
}

void RowModelClear(RowModel* model) {
    StartRows(model, nullptr, nullptr, std::string(), false);
    model->sortNames = nullptr;
    model->totals = RowTotals{};
}

void RowModelShowFolder(RowModel* model, const ArchiveListing* listing, const ArchiveNode* folder,
                        const std::string& filter) {
    StartRows(model, listing, folder, filter, false);
    if (!listing || !folder) {
        model->totals = RowTotals{};
        return;
    }
    if (folder->parent) {
        model->rows.push_back(folder->parent);
        model->upRow = true;
    }
    // Every walk along a sibling list stops after as many steps as there
    // are nodes: a damaged list must not hang the window.
    uint32_t limit = listing->nodeCount;
    uint32_t count = 0;
    RowFilter passing = FilterOf(model);
    for (ArchiveNode* node = folder->firstFolder; node && count < limit;
         node = node->nextSibling, ++count)
        if (Passes(passing, node)) model->rows.push_back(node);
    count = 0;
    for (ArchiveNode* node = folder->firstFile; node && count < limit;
         node = node->nextSibling, ++count)
        if (Passes(passing, node)) model->rows.push_back(node);
    // Counted in the listing's order, which is the nodes' order in memory.
    CountShown(model);
    RowModelSort(model);
}

void RowModelShowFound(RowModel* model, const ArchiveListing* listing, const ArchiveNode* folder,
                       const std::string& filter) {
    StartRows(model, listing, folder, filter, true);
    if (listing && listing->nodes) {
        RowFilter passing = FilterOf(model);
        for (uint32_t i = 1; i < listing->nodeCount; ++i) {
            ArchiveNode* node = &listing->nodes[i];
            if (node->name && Passes(passing, node)) model->rows.push_back(node);
        }
    }
    CountShown(model);
    RowModelSort(model);
}

RowMatch RowMatchMake(uint64_t line, const std::string& text, unsigned codePage) {
    RowMatch match;
    match.line = line;
    match.codePage = codePage;
    size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
    size_t end = text.size();
    if (end - start > kRowMatchTextLimit) {
        end = start + kRowMatchTextLimit;
        while (end > start && IsUtf8Continuation(text[end])) --end;
    }
    match.text.assign(text, start, end - start);
    for (char& c : match.text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return match;
}

void RowModelShowMatches(RowModel* model, const ArchiveListing* listing, const ArchiveNode* folder,
                         std::vector<ArchiveNode*>* nodes, std::vector<RowMatch>* matches) {
    StartRows(model, listing, folder, std::string(), true);
    model->matchRows = true;
    size_t count = std::min(nodes->size(), matches->size());
    // The files in the listing's order, each file's lines as they came.
    std::vector<uint32_t> order(count);
    for (size_t i = 0; i < count; ++i) order[i] = static_cast<uint32_t>(i);
    std::stable_sort(order.begin(), order.end(), [nodes](uint32_t a, uint32_t b) {
        return std::less<const ArchiveNode*>()((*nodes)[a], (*nodes)[b]);
    });
    model->rows.reserve(count);
    model->matches.reserve(count);
    for (uint32_t i : order) {
        model->rows.push_back((*nodes)[i]);
        model->matches.push_back(std::move((*matches)[i]));
    }
    nodes->clear();
    matches->clear();
    CountShown(model);
    RowModelSort(model);
}

void RowModelSort(RowModel* model) {
    int column = SortStateColumn(model->sort);
    if (column < 0) return;
    int key = column + 1;
    if (SortStateDescending(model->sort, column)) key = -key;
    size_t first = model->upRow ? 1 : 0;
    if (model->rows.size() < first + 2) return;
    size_t count = model->rows.size() - first;
    std::vector<SortKey> keys(count);
    for (size_t i = 0; i < count; ++i)
        keys[i] = KeyOf(model, model->rows[first + i], column, static_cast<uint32_t>(first + i));
    MergeSort(&keys, key);
    for (size_t i = 0; i < count; ++i) model->rows[first + i] = keys[i].node;
    if (model->matchRows && model->matches.size() == model->rows.size()) {
        std::vector<RowMatch> sorted(model->matches.size());
        for (size_t i = 0; i < first; ++i) sorted[i] = std::move(model->matches[i]);
        for (size_t i = 0; i < count; ++i)
            sorted[first + i] = std::move(model->matches[keys[i].row]);
        model->matches.swap(sorted);
    }
}

void RowModelToggleSort(RowModel* model, int column) {
    SortStateToggle(&model->sort, column);
    RowModelSort(model);
}

size_t RowModelCount(const RowModel* model) { return model->rows.size(); }

bool RowModelIsUpRow(const RowModel* model, int row) { return model->upRow && row == 0; }

ArchiveNode* RowModelNode(const RowModel* model, int row) {
    if (row < 0 || static_cast<size_t>(row) >= model->rows.size()) return nullptr;
    return model->rows[static_cast<size_t>(row)];
}

const ArchiveNode* RowModelShownNode(const RowModel* model, int row) {
    if (RowModelIsUpRow(model, row)) return model->folder;
    return RowModelNode(model, row);
}

int RowModelRowOf(const RowModel* model, const ArchiveNode* node) {
    if (!node) return -1;
    for (size_t row = model->upRow ? 1 : 0; row < model->rows.size(); ++row)
        if (model->rows[row] == node) return static_cast<int>(row);
    return -1;
}

const RowMatch* RowModelMatch(const RowModel* model, int row) {
    if (!model->matchRows || row < 0 || static_cast<size_t>(row) >= model->matches.size())
        return nullptr;
    return &model->matches[static_cast<size_t>(row)];
}

std::vector<ArchiveNode*> RowModelNodesOf(const RowModel* model, const std::vector<int>& rows) {
    return DistinctNodes(model, rows);
}

ArchiveNode* RowModelTarget(const RowModel* model, int row) { return RowModelNode(model, row); }

std::vector<ArchiveNode*> RowModelExtractNodes(const RowModel* model,
                                               const std::vector<int>& selected) {
    std::vector<ArchiveNode*> nodes = RowModelNodesOf(model, selected);
    if (!nodes.empty() || !model->folder) return nodes;
    if (!model->found && model->filter.empty())
        return std::vector<ArchiveNode*>(1, const_cast<ArchiveNode*>(model->folder));
    return DistinctNodes(model, ShownRows(model));
}

RowTotals RowModelTotalsOf(const RowModel* model, const std::vector<int>& rows) {
    RowTotals totals = {};
    for (const ArchiveNode* node : DistinctNodes(model, rows)) AddTotals(&totals, node);
    return totals;
}

int RowModelFindPrefix(const RowModel* model, const char* text, int start, bool wrap) {
    size_t count = model->rows.size();
    if (!text || !*text || count == 0) return -1;
    size_t length = std::strlen(text);
    size_t first =
        start < 0 || static_cast<size_t>(start) >= count ? 0 : static_cast<size_t>(start);
    size_t steps = wrap ? count : count - first;
    for (size_t i = 0; i < steps; ++i) {
        size_t row = (first + i) % count;
        const char* name =
            RowModelIsUpRow(model, static_cast<int>(row)) ? ".." : NameOf(model->rows[row]);
        size_t at = 0;
        while (at < length && name[at] && FoldAscii(name[at]) == FoldAscii(text[at])) ++at;
        if (at == length) return static_cast<int>(row);
    }
    return -1;
}

std::string RowModelCellText(const RowModel* model, int row, int column) {
    const ArchiveNode* node = RowModelNode(model, row);
    if (!node) return std::string();
    bool upRow = RowModelIsUpRow(model, row);
    const ArchiveNode* shown = RowModelShownNode(model, row);
    switch (column) {
        case ROW_COLUMN_NAME:
            return upRow ? ".." : NameOf(node);
        case ROW_COLUMN_SIZE:
            if (upRow || IsFolder(node)) return std::string();
            if (node->flags & NODE_NO_SIZE) return "?";
            return Grouped(node->size);
        case ROW_COLUMN_PACKED:
            if (upRow || IsFolder(node)) return std::string();
            if ((node->flags & NODE_STORED) && !(node->flags & NODE_NO_SIZE)) return "--";
            return Grouped(node->packedSize);
        case ROW_COLUMN_TYPE:
            return shown && shown->type && shown->type->typeName ? shown->type->typeName : "";
        case ROW_COLUMN_FOLDER:
            if (upRow || !model->found) return std::string();
            return FolderPath(node, model->listing ? model->listing->nodeCount : 0);
        case ROW_COLUMN_LINE: {
            const RowMatch* match = RowModelMatch(model, row);
            return match ? std::to_string(match->line) : std::string();
        }
        case ROW_COLUMN_TEXT: {
            const RowMatch* match = RowModelMatch(model, row);
            return match ? match->text : std::string();
        }
        default:
            return std::string();
    }
}

bool RowModelIsGhosted(const RowModel* model, int row) {
    if (RowModelIsUpRow(model, row)) return false;
    const ArchiveNode* node = RowModelNode(model, row);
    return node && node->name && node->name[0] == '*';
}

bool NameContainsText(const char* name, const char* text, unsigned codePage) {
    if (!text || !*text) return true;
    if (!name) return false;
    return Contains(name, text, LeadBytesOf(codePage));
}
