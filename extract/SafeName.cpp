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

// Windows maps these names to devices whatever extension follows: "con.txt"
// opens the console, "COM1.dat" a serial port.
bool IsReservedDeviceName(const char* name) {
    size_t stem = strcspn(name, ".");
    char upper[5] = {0};
    if (stem < 3 || stem > 4) return false;
    for (size_t i = 0; i < stem; ++i) upper[i] = ToUpperAscii(name[i]);
    if (stem == 3) {
        return !strcmp(upper, "CON") || !strcmp(upper, "PRN") || !strcmp(upper, "AUX") ||
               !strcmp(upper, "NUL");
    }
    if (upper[3] < '1' || upper[3] > '9') return false;
    return !strncmp(upper, "COM", 3) || !strncmp(upper, "LPT", 3);
}

}  // namespace

bool IsSafePathComponentIn(const char* name, bool windowsRules, unsigned codePage) {
    if (!name || !*name) return false;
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
