// SPDX-License-Identifier: GPL-2.0-or-later
// `varkel4-cli list`: the tree of an archive as text or JSON.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/ArchiveNode.h"
#include "archive/OpenArchive.h"
#include "cli/CliArchive.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/ListFormat.h"
#include "platform/CodePage.h"
#include "platform/Console.h"

namespace {

bool NameLess(const ArchiveNode* a, const ArchiveNode* b) {
    return CompareNamesNoCase(a->name, b->name) < 0;
}

// A folder's children in display order: folders, then files, each by name.
// Equal names keep the order of the node lists.
std::vector<const ArchiveNode*> SortedChildren(const ArchiveNode* folder) {
    std::vector<const ArchiveNode*> folders, files;
    for (const ArchiveNode* n = folder->firstFolder; n; n = n->nextSibling) folders.push_back(n);
    for (const ArchiveNode* n = folder->firstFile; n; n = n->nextSibling) files.push_back(n);
    std::stable_sort(folders.begin(), folders.end(), NameLess);
    std::stable_sort(files.begin(), files.end(), NameLess);
    folders.insert(folders.end(), files.begin(), files.end());
    return folders;
}

// In UTF-8, the C1 controls U+0080-U+009F are C2 80-C2 9F; as bytes of a
// code page, C2 followed by 80-9F is an ordinary character (GBK has them).
bool IsC1InUtf8(const unsigned char* p, ListNames names) {
    return names == LIST_NAMES_UTF8 && p[0] == 0xC2 && p[1] >= 0x80 && p[1] <= 0x9F;
}

void AppendTextName(std::string* out, const char* name, ListNames names) {
    for (const unsigned char* p = (const unsigned char*)name; *p; ++p) {
        if (IsC1InUtf8(p, names)) {
            out->push_back('?');
            ++p;
        } else {
            out->push_back((*p < 0x20 || *p == 0x7F) ? '?' : (char)*p);
        }
    }
}

// A name as the inside of a JSON string. Decoded names (UTF-8) keep their
// characters, control characters escaped; names left as bytes have every
// byte outside printable ASCII escaped as the code point of its value.
void AppendJsonEscaped(std::string* out, const char* name, ListNames names) {
    static const char kHex[] = "0123456789abcdef";
    for (const unsigned char* p = (const unsigned char*)name; *p; ++p) {
        unsigned char c = *p;
        bool escape = c < 0x20 || c == 0x7F || (names == LIST_NAMES_BYTES && c >= 0x80);
        if (IsC1InUtf8(p, names)) {
            c = *++p;
            escape = true;
        }
        if (c == '"' || c == '\\') {
            out->push_back('\\');
            out->push_back((char)c);
        } else if (escape) {
            *out += "\\u00";
            out->push_back(kHex[c >> 4]);
            out->push_back(kHex[c & 15]);
        } else {
            out->push_back((char)c);
        }
    }
}

void AppendNumber(std::string* out, uint32_t value) {
    char text[16];
    snprintf(text, sizeof text, "%u", value);
    *out += text;
}

void AppendTextLine(std::string* out, const std::string& path, const ArchiveNode* node) {
    *out += path;
    if (node->flags & NODE_FOLDER) {
        *out += "\t-\t-\tfolder\n";
        return;
    }
    out->push_back('\t');
    if (node->flags & NODE_NO_SIZE) {
        out->push_back('?');
    } else {
        AppendNumber(out, node->size);
    }
    out->push_back('\t');
    if (node->flags & NODE_STORED) {
        *out += "--\tstored\n";
    } else {
        AppendNumber(out, node->packedSize);
        *out += "\tlzo\n";
    }
}

// `path` is already escaped (AppendJsonEscaped).
void AppendJsonObject(std::string* out, const std::string& path, const ArchiveNode* node,
                      bool first, const char* encoding) {
    *out += first ? "\n  {\"path\": \"" : ",\n  {\"path\": \"";
    *out += path;
    out->push_back('"');
    bool folder = (node->flags & NODE_FOLDER) != 0;
    *out += folder ? ", \"folder\": true" : ", \"folder\": false";
    *out += ", \"size\": ";
    if (folder || (node->flags & NODE_NO_SIZE)) {
        *out += "null";
    } else {
        AppendNumber(out, node->size);
    }
    *out += ", \"packed\": ";
    if (folder) {
        *out += "null";
    } else {
        AppendNumber(out, node->packedSize);
    }
    *out += ", \"offset\": ";
    if (folder) {
        *out += "null";
    } else {
        AppendNumber(out, node->dataOffset);
    }
    *out += ", \"flags\": ";
    AppendNumber(out, node->flags);
    if (encoding) *out += std::string(", \"encoding\": \"") + encoding + '"';
    out->push_back('}');
}

// A folder being listed: its children in order, the next one to list, and
// where the folder's path (with its "/") ends in the one path buffer.
struct Frame {
    std::vector<const ArchiveNode*> items;
    size_t next;
    size_t pathLength;
};

// Collects the output and hands it on in pieces of about this size, so that
// what is held stays small however long the listing.
constexpr size_t kOutputPiece = 64 * 1024;

}  // namespace

std::string JsonQuoteUtf8(const char* text) {
    std::string out = "\"";
    AppendJsonEscaped(&out, text, LIST_NAMES_UTF8);
    out.push_back('"');
    return out;
}

std::string JsonQuote(const char* bytes) {
    std::string out = "\"";
    AppendJsonEscaped(&out, bytes, LIST_NAMES_BYTES);
    out.push_back('"');
    return out;
}

bool WriteListing(const ArchiveListing* listing, ListFormat format, ListNames names,
                  const ListWriter& write, const char* encoding) {
    std::string out;
    out.reserve(kOutputPiece + 4096);
    if (format == LIST_JSON) out += "[";
    bool first = true;
    if (listing->nodes && listing->nodeCount) {
        // An explicit stack: a hostile archive may nest folders thousands
        // deep. Every path is built in one buffer that grows and shrinks
        // with the walk, so memory follows the depth and the node count,
        // never their product. A well-formed tree holds every node once;
        // the count guards against anything else.
        uint32_t budget = listing->nodeCount;
        std::string path;
        std::vector<Frame> stack;
        stack.push_back(Frame{SortedChildren(&listing->nodes[0]), 0, 0});
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.next == top.items.size()) {
                stack.pop_back();
                continue;
            }
            const ArchiveNode* node = top.items[top.next++];
            if (budget-- == 0) break;
            path.resize(top.pathLength);
            if (format == LIST_TEXT) {
                AppendTextName(&path, node->name, names);
                AppendTextLine(&out, path, node);
            } else {
                AppendJsonEscaped(&path, node->name, names);
                AppendJsonObject(&out, path, node, first, encoding);
            }
            first = false;
            if (node->flags & NODE_FOLDER) {
                path.push_back('/');
                // `top` is not used past this point: the push may move it.
                stack.push_back(Frame{SortedChildren(node), 0, path.size()});
            }
            if (out.size() >= kOutputPiece) {
                if (!write(out)) return false;
                out.clear();
            }
        }
    }
    if (format == LIST_JSON) out += first ? "]\n" : "\n]\n";
    return write(out);
}

void FormatListing(const ArchiveListing* listing, ListFormat format, std::string* out,
                   ListNames names, const char* encoding) {
    out->clear();
    WriteListing(
        listing, format, names,
        [out](const std::string& piece) {
            *out += piece;
            return true;
        },
        encoding);
}

int CmdList(int argc, char** argv) {
    CliOptions o;
    int code;
    if (!ParseCliOptions("list", argc, argv, &o, &code)) return code;
    const char* archivePath = o.operands[0];
    unsigned codePage = o.codePage;
    ListFormat format = o.json ? LIST_JSON : LIST_TEXT;

    ArchiveListing listing;
    OpenResult result{};
    NameCodePageChoice names;
    if (!OpenArchiveForCli(&listing, archivePath, o.useCache, codePage, &result, &names)) return 2;
    // Written as it is made: a listing of deep paths can be far larger than
    // the archive.
    bool written = WriteListing(
        &listing, format, ListNamesOf(codePage),
        [](const std::string& piece) {
            return ConsoleWrite(stdout, piece.data(), piece.size()) != 0;
        },
        NameEncodingName(names.codePage));
    ListingFree(&listing);
    if (!written || fflush(stdout) != 0) {
        fprintf(stderr, "varkel4-cli: cannot write the listing\n");
        return 2;
    }
    return 0;
}

void AppendPrintableName(std::string* out, const char* name, ListNames names) {
    AppendTextName(out, name, names);
}

ListNames ListNamesOf(unsigned codePage) {
    return codePage == kCodePageBytes ? LIST_NAMES_BYTES : LIST_NAMES_UTF8;
}
