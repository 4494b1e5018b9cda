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

void AppendTextName(std::string* out, const char* name) {
    for (const unsigned char* p = (const unsigned char*)name; *p; ++p)
        out->push_back((*p < 0x20 || *p == 0x7F) ? '?' : (char)*p);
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

void AppendJsonObject(std::string* out, const std::string& path, const ArchiveNode* node,
                      bool first) {
    *out += first ? "\n  {" : ",\n  {";
    *out += "\"path\": " + path;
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
    out->push_back('}');
}

struct Frame {
    std::vector<const ArchiveNode*> items;
    size_t next;
    std::string path; // the folder's path with a trailing "/", "" at the root
};

} // namespace

std::string JsonQuoteUtf8(const char* text) {
    static const char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const unsigned char* p = (const unsigned char*)text; *p; ++p) {
        unsigned char c = *p;
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back((char)c);
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\u00";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        } else {
            out.push_back((char)c);
        }
    }
    out.push_back('"');
    return out;
}

std::string JsonQuote(const char* bytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const unsigned char* p = (const unsigned char*)bytes; *p; ++p) {
        unsigned char c = *p;
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back((char)c);
        } else if (c >= 0x20 && c < 0x7F) {
            out.push_back((char)c);
        } else {
            out += "\\u00";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    out.push_back('"');
    return out;
}

void FormatListing(const ArchiveListing* listing, ListFormat format, std::string* out,
                   ListNames names) {
    out->clear();
    if (format == LIST_JSON) *out += "[";
    bool first = true;
    if (listing->nodes && listing->nodeCount) {
        // An explicit stack: a hostile archive may nest folders thousands
        // deep. A well-formed tree holds every node once; the count guards
        // against anything else.
        uint32_t budget = listing->nodeCount;
        std::vector<Frame> stack;
        stack.push_back(Frame{SortedChildren(&listing->nodes[0]), 0, ""});
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.next == top.items.size()) {
                stack.pop_back();
                continue;
            }
            const ArchiveNode* node = top.items[top.next++];
            if (budget-- == 0) break;
            std::string path = top.path;
            if (format == LIST_TEXT) {
                AppendTextName(&path, node->name);
                AppendTextLine(out, path, node);
            } else {
                path += node->name;
                AppendJsonObject(out,
                                 names == LIST_NAMES_UTF8 ? JsonQuoteUtf8(path.c_str())
                                                          : JsonQuote(path.c_str()),
                                 node, first);
            }
            first = false;
            if (node->flags & NODE_FOLDER) stack.push_back(Frame{SortedChildren(node), 0, path + "/"});
        }
    }
    if (format == LIST_JSON) *out += first ? "]\n" : "\n]\n";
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
    if (!OpenArchiveForCli(&listing, archivePath, o.useCache, codePage, &result)) return 2;
    std::string text;
    FormatListing(&listing, format, &text,
                  codePage == kCodePageBytes ? LIST_NAMES_BYTES : LIST_NAMES_UTF8);
    ListingFree(&listing);
    if (!ConsoleWrite(stdout, text.data(), text.size()) || fflush(stdout) != 0) {
        fprintf(stderr, "varkel4-cli: cannot write the listing\n");
        return 2;
    }
    return 0;
}

void AppendPrintableName(std::string* out, const char* name) { AppendTextName(out, name); }
