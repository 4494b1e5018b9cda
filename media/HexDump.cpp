// SPDX-License-Identifier: GPL-2.0-or-later
#include "media/HexDump.h"

std::string MediaHexDump(const unsigned char* data, size_t size, size_t limit) {
    static const char kDigits[] = "0123456789abcdef";
    // Shows at most limit bytes. Bytes past limit are neither shown nor counted.
    size_t n = size < limit ? size : limit;
    std::string out;
    // Each line is 79 characters: 8 for the offset, 2 spaces, 48 for the hex, 1 extra space, " |",
    // 16 characters and "|\n".
    out.reserve((n + 15) / 16 * 79);
    for (size_t line = 0; line < n; line += 16) {
        char offset[9];
        // Prints the offset as eight hex digits, highest nibble first.
        for (int i = 0; i < 8; ++i) offset[i] = kDigits[(line >> (28 - 4 * i)) & 0xF];
        out.append(offset, 8);
        out += "  ";
        for (size_t i = 0; i < 16; ++i) {
            if (line + i < n) {
                unsigned char c = data[line + i];
                out += kDigits[c >> 4];
                out += kDigits[c & 0xF];
                out += ' ';
            } else {
                // A missing byte on the last line is padded with three spaces so the ASCII column
                // still lines up.
                out += "   ";
            }
            if (i == 7) out += ' ';
        }
        out += " |";
        // The ASCII column lists only the bytes present, so on a short last line the closing bar
        // comes early.
        for (size_t i = 0; i < 16 && line + i < n; ++i) {
            unsigned char c = data[line + i];
            out += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.';
        }
        out += "|\n";
    }
    return out;
}
