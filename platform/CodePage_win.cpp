// SPDX-License-Identifier: GPL-2.0-or-later
// Code pages on Windows: the ANSI code page of the system, or UTF-8 narrow
// names converted for the wide-character API.
#include "platform/CodePage.h"

#include "platform/WideNames_win.h"
#include "platform/Win32_win.h"

namespace {

// Read by NarrowToWide, WideToNarrow and NarrowCodePage on every call, so it is set once before
// any name is converted; false keeps the ANSI code page.
bool g_utf8Names = false;

}  // namespace

// The system's own lead-byte table, for code pages that have none of their own in IsLeadByteIn.
bool IsSystemLeadByte(unsigned codePage, unsigned char c) {
    return IsDBCSLeadByteEx(codePage, c) != 0;
}

void SetNarrowNamesUtf8(bool utf8) { g_utf8Names = utf8; }

bool NarrowNamesUtf8() { return g_utf8Names; }

unsigned NarrowCodePage() { return g_utf8Names ? kCodePageUtf8 : GetACP(); }

unsigned SystemCodePage() { return GetACP(); }

int CodePageToUtf8(unsigned codePage, const char* text, size_t length, std::string* out) {
    out->clear();
    if (length == 0) return 1;
    // Keeps the byte count within the int that MultiByteToWideChar takes, which the casts below
    // rely on.
    if (length > 0x3FFFFFFF) return 0;
    // The first call only measures; MB_ERR_INVALID_CHARS makes any byte sequence without a
    // character fail it with 0 rather than become a replacement character.
    int wideLength =
        MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text, (int)length, nullptr, 0);
    if (wideLength <= 0) return 0;
    std::wstring wide((size_t)wideLength, L'\0');
    if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text, (int)length, &wide[0],
                            wideLength) != wideLength)
        return 0;
    *out = WideToUtf8(wide.c_str(), wide.size());
    // WideToUtf8 gives an empty string when it fails, and the input was not empty, so empty here
    // means failure.
    return !out->empty();
}

std::wstring Utf8ToWide(const char* text) {
    // With length -1 the count includes the terminating NUL ("ab" gives 3), which the resize below
    // drops again.
    int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide((size_t)length, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, &wide[0], length);
    wide.resize((size_t)length - 1);
    return wide;
}

std::string WideToUtf8(const wchar_t* text, size_t length) {
    if (length == 0) return std::string();
    int size = WideCharToMultiByte(CP_UTF8, 0, text, (int)length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::string();
    std::string out((size_t)size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, (int)length, &out[0], size, nullptr, nullptr);
    return out;
}

std::wstring NarrowToWide(const char* text) {
    if (g_utf8Names) return Utf8ToWide(text);
    int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide((size_t)length, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], length);
    wide.resize((size_t)length - 1);
    return wide;
}

std::string WideToNarrow(const wchar_t* text, size_t length) {
    if (g_utf8Names) return WideToUtf8(text, length);
    if (length == 0) return std::string();
    int size = WideCharToMultiByte(CP_ACP, 0, text, (int)length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return std::string();
    std::string out((size_t)size, '\0');
    WideCharToMultiByte(CP_ACP, 0, text, (int)length, &out[0], size, nullptr, nullptr);
    return out;
}

int Utf8ToCodePage(unsigned codePage, const char* text, size_t length, std::string* out) {
    out->clear();
    if (length == 0) return 1;
    if (length > 0x3FFFFFFF) return 0;
    // UTF-8 to UTF-8 needs only the well-formedness check, not a round trip through UTF-16.
    if (codePage == kCodePageUtf8) {
        if (!IsValidUtf8(text, length)) return 0;
        out->assign(text, length);
        return 1;
    }
    int wideLength =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, (int)length, nullptr, 0);
    if (wideLength <= 0) return 0;
    std::wstring wide((size_t)wideLength, L'\0');
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, (int)length, &wide[0],
                            wideLength) != wideLength)
        return 0;
    // Set by the system when a character had to become the code page's default character; with
    // WC_NO_BEST_FIT_CHARS no look-alike is taken either, so any character missing from the code
    // page fails the call.
    BOOL usedDefault = FALSE;
    int size = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.c_str(), wideLength,
                                   nullptr, 0, nullptr, &usedDefault);
    if (size <= 0 || usedDefault) return 0;
    out->resize((size_t)size);
    // The writing call repeats the check, and the size it writes must match the size measured
    // above.
    if (WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.c_str(), wideLength, &(*out)[0],
                            size, nullptr, &usedDefault) != size ||
        usedDefault) {
        out->clear();
        return 0;
    }
    return 1;
}
