// SPDX-License-Identifier: GPL-2.0-or-later
// Files that read as text, and which encoding their byte-order mark names.
// Without a mark the bytes are "unknown 8-bit": the caller picks the code
// page, as it does for the entry names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum TextEncoding { TEXT_8BIT, TEXT_UTF8, TEXT_UTF16LE, TEXT_UTF16BE };

// The preview shows this much of a text.
constexpr size_t kMediaTextLimit = 1 << 20;

struct MediaText {
    TextEncoding encoding = TEXT_8BIT;
    std::string bytes;  // after the byte-order mark, at most kMediaTextLimit, whole UTF-16 units
    bool cut = false;   // the file goes on beyond `bytes`
};

const char* TextEncodingName(TextEncoding encoding);  // "UTF-8", "UTF-16LE", "unknown 8-bit"
// The encoding a byte-order mark names, and the mark's length (0 without one).
TextEncoding TextDetectBom(const unsigned char* data, size_t size, size_t* bomLength);
// True when the bytes read as text: a byte-order mark, or no NUL and hardly
// any control bytes in the first 64 KiB. A name with a text extension
// (.txt, .ini, .xml, .lua, .csv, ...) is allowed a few more control bytes.
bool TextSniff(const unsigned char* data, size_t size, const char* name);
// True when the name's extension is one of the text ones.
bool TextExtension(const char* name);
void TextRead(const unsigned char* data, size_t size, MediaText* text);
