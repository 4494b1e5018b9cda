// SPDX-License-Identifier: GPL-2.0-or-later
#include "media/Text.h"

#include "media/MediaName.h"

namespace {

constexpr size_t kSniffLimit = 65536;

const char* const kTextExtensions[] = {
    ".txt", ".ini", ".xml", ".lua", ".csv", ".cfg", ".conf", ".log", ".htm", ".html", ".json",
    ".inf", ".lst", ".def", ".tab", ".h", ".c", ".cpp", ".fx", ".fxh", ".hlsl", ".psh", ".vsh",
    ".shader", ".mtl", ".bat", ".js", ".css", ".md", ".nfo", ".srt", nullptr};

// Bytes below 0x20 that text holds: tab, line feed, vertical tab, form feed,
// carriage return, and the DOS end-of-file and escape bytes.
bool TextControl(unsigned char c) {
    return c == 9 || c == 10 || c == 11 || c == 12 || c == 13 || c == 0x1A || c == 0x1B;
}

}  // namespace

const char* TextEncodingName(TextEncoding encoding) {
    switch (encoding) {
        case TEXT_UTF8: return "UTF-8";
        case TEXT_UTF16LE: return "UTF-16LE";
        case TEXT_UTF16BE: return "UTF-16BE";
        default: return "unknown 8-bit";
    }
}

TextEncoding TextDetectBom(const unsigned char* data, size_t size, size_t* bomLength) {
    *bomLength = 0;
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) {
        *bomLength = 3;
        return TEXT_UTF8;
    }
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE) {
        *bomLength = 2;
        return TEXT_UTF16LE;
    }
    if (size >= 2 && data[0] == 0xFE && data[1] == 0xFF) {
        *bomLength = 2;
        return TEXT_UTF16BE;
    }
    return TEXT_8BIT;
}

bool TextExtension(const char* name) { return NameHasAnyExtension(name, kTextExtensions); }

bool TextSniff(const unsigned char* data, size_t size, const char* name) {
    size_t bom;
    if (TextDetectBom(data, size, &bom) != TEXT_8BIT) return true;
    bool byName = TextExtension(name);
    if (size == 0) return byName;
    size_t n = size < kSniffLimit ? size : kSniffLimit;
    size_t controls = 0;
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = data[i];
        if (c == 0) return false;
        if ((c < 0x20 && !TextControl(c)) || c == 0x7F) ++controls;
    }
    // One stray byte in a hundred for a named text file, none in a thousand
    // otherwise: binary data without NULs still has plenty of them.
    return byName ? controls * 100 <= n : controls * 1000 < n;
}

void TextRead(const unsigned char* data, size_t size, MediaText* text) {
    *text = MediaText();
    size_t bom;
    text->encoding = TextDetectBom(data, size, &bom);
    size_t length = size - bom;
    if (length > kMediaTextLimit) {
        length = kMediaTextLimit;
        text->cut = true;
    }
    bool wide = text->encoding == TEXT_UTF16LE || text->encoding == TEXT_UTF16BE;
    if (wide) length &= ~static_cast<size_t>(1);
    text->bytes.assign(reinterpret_cast<const char*>(data + bom), length);
}
