// SPDX-License-Identifier: GPL-2.0-or-later
#include "extract/SafeName.h"

#include <cstring>

#include "platform/CodePage.h"

namespace {

#if defined(_WIN32)
constexpr bool kWindowsNameRules = true;
#else
constexpr bool kWindowsNameRules = false;
#endif

char ToUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Windows maps these names to devices whatever extension follows: "con.txt"
// opens the console, "COM1.dat" a serial port, and so does "con .txt", as
// spaces in front of the extension are dropped too. The stem is judged by
// its characters as the code page decodes them.
bool IsReservedDeviceName(const char* name, unsigned codePage) {
    static const char* const kDevices[] = {"CON",    "PRN",     "AUX",   "NUL",
                                           "CONIN$", "CONOUT$", "CLOCK$"};
    size_t stem = strcspn(name, ".");
    while (stem > 0 && name[stem - 1] == ' ') --stem;
    char upper[8] = {0};
    if (stem < 3) return false;
    for (size_t i = 0; i < stem && i + 1 < sizeof upper; ++i) upper[i] = ToUpperAscii(name[i]);
    if (stem < sizeof upper)
        for (const char* device : kDevices)
            if (!strcmp(upper, device)) return true;
    if (strncmp(upper, "COM", 3) && strncmp(upper, "LPT", 3)) return false;
    // One character after COM or LPT: the digits 1-9, or the superscripts
    // one, two and three, which Windows reserves as well: U+00B9, U+00B2 and
    // U+00B3, in UTF-8 two bytes, in code page 1252 the bytes B9, B2 and B3.
    // Those bytes are taken alone in every other code page too (in the
    // Chinese ones they lead a double-byte character, which ending the stem
    // here they cannot; in code page 932 they are single katakana, refused
    // all the same).
    const unsigned char* last = (const unsigned char*)name + 3;
    size_t size = stem - 3;
    if (size == 1) return (last[0] >= '1' && last[0] <= '9') || last[0] == 0xB9 ||
                          last[0] == 0xB2 || last[0] == 0xB3;
    if (size != 2 || codePage != kCodePageUtf8) return false;
    return last[0] == 0xC2 && (last[1] == 0xB9 || last[1] == 0xB2 || last[1] == 0xB3);
}

}  // namespace

size_t NameCharSize(unsigned codePage, const char* name, size_t i, size_t length) {
    if (codePage == kCodePageUtf8) {
        size_t size = Utf8CharSize(name, i, length);
        return size ? size : 1;
    }
    return CharSizeIn(codePage, name, i, length);
}

bool IsTempName(const char* name) {
    for (size_t i = 0; kTempPrefix[i]; ++i)
        if (ToLowerAscii(name[i]) != kTempPrefix[i]) return false;
    return true;
}

bool IsSafePathComponentIn(const char* name, bool windowsRules, unsigned codePage) {
    if (!name || !*name || IsTempName(name)) return false;
    bool onlyDots = true;
    size_t length = strlen(name);
    for (size_t i = 0; i < length;) {
        size_t size = CharSizeIn(codePage, name, i, length);
        unsigned char c = (unsigned char)name[i];
        i += size;
        if (c != '.') onlyDots = false;
        if (size != 1) continue;
        if (c == '/' || c == '\\' || c == ':') return false;
        if (windowsRules && (c < 0x20 || strchr("<>\"|?*", c))) return false;
    }
    if (onlyDots) return false;
    if (windowsRules) {
        char last = name[strlen(name) - 1];
        if (last == '.' || last == ' ') return false;
        if (IsReservedDeviceName(name, codePage)) return false;
    }
    return true;
}

bool IsSafePathComponentWith(const char* name, bool windowsRules) {
    return IsSafePathComponentIn(name, windowsRules, kCodePageBytes);
}

bool IsSafePathComponent(const char* name) {
    return IsSafePathComponentIn(name, kWindowsNameRules, NarrowCodePage());
}
