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
// spaces in front of the extension are dropped too.
bool IsReservedDeviceName(const char* name) {
    static const char* const kDevices[] = {"CON",    "PRN",     "AUX",   "NUL",
                                           "CONIN$", "CONOUT$", "CLOCK$"};
    size_t stem = strcspn(name, ".");
    while (stem > 0 && name[stem - 1] == ' ') --stem;
    char upper[8] = {0};
    if (stem < 3 || stem >= sizeof upper) return false;
    for (size_t i = 0; i < stem; ++i) upper[i] = ToUpperAscii(name[i]);
    for (const char* device : kDevices)
        if (!strcmp(upper, device)) return true;
    if (stem != 4 || (strncmp(upper, "COM", 3) && strncmp(upper, "LPT", 3))) return false;
    // Digits 1-9, and the superscripts one, two and three: bytes B9, B2 and
    // B3 in code page 1252, which Windows reserves as well. In the Chinese
    // code pages those bytes lead a double-byte character; ending the stem
    // here they have no second byte, so the name is not one of those. (In
    // code page 932 they are single katakana, refused all the same.)
    unsigned char last = (unsigned char)upper[3];
    return (last >= '1' && last <= '9') || last == 0xB9 || last == 0xB2 || last == 0xB3;
}

}  // namespace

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
        if (IsReservedDeviceName(name)) return false;
    }
    return true;
}

bool IsSafePathComponentWith(const char* name, bool windowsRules) {
    return IsSafePathComponentIn(name, windowsRules, kCodePageBytes);
}

bool IsSafePathComponent(const char* name) {
    return IsSafePathComponentIn(name, kWindowsNameRules, NarrowCodePage());
}
