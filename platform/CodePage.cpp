// SPDX-License-Identifier: GPL-2.0-or-later
// The lead and trail byte ranges of the double-byte code pages, and UTF-8
// checks; shared by both platforms.
#include "platform/CodePage.h"

bool IsSystemLeadByte(unsigned codePage, unsigned char c);  // CodePage_<platform>.cpp

namespace {

bool In(unsigned char c, unsigned low, unsigned high) { return c >= low && c <= high; }

}  // namespace

bool IsLeadByteIn(unsigned codePage, unsigned char c) {
    switch (codePage) {
        case kCodePageShiftJis:
            return In(c, 0x81, 0x9F) || In(c, 0xE0, 0xFC);
        case kCodePageGbk:
        case kCodePageKorean:
        case kCodePageBig5:
            return In(c, 0x81, 0xFE);
        case kCodePageBytes:
        case kCodePageUtf8:
            return false;
        default:
            return IsSystemLeadByte(codePage, c);
    }
}

bool IsTrailByteIn(unsigned codePage, unsigned char c) {
    switch (codePage) {
        case kCodePageShiftJis:
            return In(c, 0x40, 0x7E) || In(c, 0x80, 0xFC);
        case kCodePageGbk:
            return In(c, 0x40, 0x7E) || In(c, 0x80, 0xFE);
        case kCodePageKorean:
            return In(c, 0x41, 0x5A) || In(c, 0x61, 0x7A) || In(c, 0x81, 0xFE);
        case kCodePageBig5:
            return In(c, 0x40, 0x7E) || In(c, 0xA1, 0xFE);
        default:
            // Other double-byte code pages: their trail bytes all lie above
            // the ASCII punctuation that paths are scanned for.
            return c >= 0x40;
    }
}

size_t CharSizeIn(unsigned codePage, const char* text, size_t i, size_t length) {
    if (i + 1 < length && IsLeadByteIn(codePage, (unsigned char)text[i]) &&
        IsTrailByteIn(codePage, (unsigned char)text[i + 1]))
        return 2;
    return 1;
}

size_t Utf8CharSize(const char* text, size_t i, size_t length) {
    const unsigned char* p = (const unsigned char*)text + i;
    size_t left = length - i;
    if (left == 0) return 0;
    unsigned char c = p[0];
    if (c < 0x80) return 1;
    size_t size;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (In(c, 0xC2, 0xDF)) {
        size = 2;
    } else if (In(c, 0xE0, 0xEF)) {
        size = 3;
        if (c == 0xE0) low = 0xA0;   // no overlong forms
        if (c == 0xED) high = 0x9F;  // no surrogates
    } else if (In(c, 0xF0, 0xF4)) {
        size = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
    } else {
        return 0;
    }
    if (left < size || !In(p[1], low, high)) return 0;
    for (size_t k = 2; k < size; ++k)
        if (!In(p[k], 0x80, 0xBF)) return 0;
    return size;
}

bool IsValidUtf8(const char* text, size_t length) {
    for (size_t i = 0; i < length;) {
        size_t size = Utf8CharSize(text, i, length);
        if (size == 0) return false;
        i += size;
    }
    return true;
}
