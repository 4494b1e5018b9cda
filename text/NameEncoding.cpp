// SPDX-License-Identifier: GPL-2.0-or-later
#include "text/NameEncoding.h"

#include <cstring>
#include <unordered_map>

#include "platform/CodePage.h"

namespace {

struct NamedEncoding {
    const char* name;
    unsigned codePage;
};

const NamedEncoding kEncodings[] = {
    {"auto", kCodePageAuto},          {"gbk", kCodePageGbk},       {"big5", kCodePageBig5},
    {"shift-jis", kCodePageShiftJis}, {"sjis", kCodePageShiftJis}, {"utf-8", kCodePageUtf8},
    {"utf8", kCodePageUtf8},          {"raw", kCodePageBytes},
};

bool EqualNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char x = (*a >= 'A' && *a <= 'Z') ? char(*a - 'A' + 'a') : *a;
        if (x != *b) return false;
    }
    return *a == *b;
}

void AppendEscaped(std::string* out, const char* bytes, size_t count) {
    static const char kHex[] = "0123456789ABCDEF";
    for (size_t k = 0; k < count; ++k) {
        unsigned char c = (unsigned char)bytes[k];
        out->push_back('%');
        out->push_back(kHex[c >> 4]);
        out->push_back(kHex[c & 15]);
    }
}

bool NeedsWork(const char* name, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if ((unsigned char)name[i] >= 0x80 || name[i] == '%') return true;
    return false;
}

// One character at a time: what converts is kept, what does not is escaped.
std::string DecodeByCharacter(const char* name, size_t length, unsigned codePage) {
    std::string out, one;
    for (size_t i = 0; i < length;) {
        unsigned char c = (unsigned char)name[i];
        if (c == '%') {
            out += "%25";
            ++i;
            continue;
        }
        if (c < 0x80) {
            out.push_back((char)c);
            ++i;
            continue;
        }
        size_t size = codePage == kCodePageUtf8 ? Utf8CharSize(name, i, length)
                                                : CharSizeIn(codePage, name, i, length);
        if (size == 0) {
            AppendEscaped(&out, name + i, 1);
            ++i;
            continue;
        }
        if (codePage == kCodePageUtf8) {
            out.append(name + i, size);
        } else if (CodePageToUtf8(codePage, name + i, size, &one)) {
            out += one;
        } else {
            // A lead byte with a trail byte that the code page leaves
            // unassigned: both bytes go escaped, so that a trail byte 0x5C
            // does not turn into a backslash of its own.
            AppendEscaped(&out, name + i, size);
        }
        i += size;
    }
    return out;
}

}  // namespace

int NameEncodingParse(const char* text, unsigned* codePage) {
    if (!text) return 0;
    for (const NamedEncoding& e : kEncodings) {
        if (EqualNoCase(text, e.name)) {
            *codePage = e.codePage;
            return 1;
        }
    }
    return 0;
}

const char* NameEncodingName(unsigned codePage) {
    for (const NamedEncoding& e : kEncodings)
        if (e.codePage == codePage) return e.name;
    return "";
}

std::string DecodeName(const char* name, unsigned codePage) {
    size_t length = strlen(name);
    if (codePage == kCodePageBytes || !NeedsWork(name, length)) return std::string(name, length);
    // Most names convert whole; only the others are taken apart.
    if (!memchr(name, '%', length)) {
        if (codePage == kCodePageUtf8) {
            if (IsValidUtf8(name, length)) return std::string(name, length);
        } else {
            std::string whole;
            if (CodePageToUtf8(codePage, name, length, &whole) &&
                IsValidUtf8(whole.data(), whole.size()))
                return whole;
        }
    }
    return DecodeByCharacter(name, length, codePage);
}

static std::string EscapeAllBytes(const char* name) {
    std::string out;
    for (const char* p = name; *p; ++p) {
        unsigned char c = (unsigned char)*p;
        if (c >= 0x80 || c == '%')
            AppendEscaped(&out, p, 1);
        else
            out.push_back((char)c);
    }
    return out;
}

void DecodeListingNames(ArchiveListing* listing, unsigned codePage) {
    if (codePage == kCodePageBytes || !listing->nodes) return;
    // Some code pages give two byte sequences the same character (Shift-JIS
    // as Windows reads it has NEC and IBM copies of a few hundred), so two
    // entries of one folder could decode alike and one would overwrite the
    // other on disk. The later one then keeps its bytes escaped, which no
    // decoded name can equal.
    std::unordered_map<std::string, const char*> seen;  // folder + decoded -> stored name
    for (uint32_t i = 1; i < listing->nodeCount; ++i) {
        ArchiveNode* node = &listing->nodes[i];
        if (!node->name) continue;
        std::string decoded = DecodeName(node->name, codePage);
        std::string key((const char*)&node->parent, sizeof node->parent);
        key += decoded;
        auto placed = seen.emplace(key, node->name);
        if (!placed.second && strcmp(placed.first->second, node->name) != 0)
            decoded = EscapeAllBytes(node->name);
        if (decoded != node->name) node->name = NamePoolAdd(listing->namePool, decoded.c_str());
    }
}
