// SPDX-License-Identifier: GPL-2.0-or-later
// Code pages of narrow texts: which bytes begin a two-byte character, so that
// a scan for "\", "/", ":" or another single byte never stops inside one, and
// conversion of a code page's bytes to UTF-8.
#pragma once

#include <cstddef>
#include <string>

constexpr unsigned kCodePageShiftJis = 932;  // Japanese
constexpr unsigned kCodePageGbk = 936;       // Simplified Chinese
constexpr unsigned kCodePageKorean = 949;
constexpr unsigned kCodePageBig5 = 950;  // Traditional Chinese
constexpr unsigned kCodePageUtf8 = 65001;
// No code page: every byte stands alone.
constexpr unsigned kCodePageBytes = 0;

// 1 when c begins a two-byte character of the code page. 932, 936, 949 and
// 950 come from a table of their own, the same on every platform (and the
// same as Windows' own); on Windows any other code page is asked of the
// system, elsewhere it counts as single-byte. UTF-8 has no lead bytes in
// this sense: none of its bytes can be taken for an ASCII character.
bool IsLeadByteIn(unsigned codePage, unsigned char c);
// 1 when c may stand second in a two-byte character of the code page.
bool IsTrailByteIn(unsigned codePage, unsigned char c);
// The bytes of the character that begins at text[i] (i < length): 2 for a
// lead byte followed by a byte that may follow it, else 1. A lead byte before
// anything else (a "/", a ":", the end) stands alone, so such bytes are
// always seen.
size_t CharSizeIn(unsigned codePage, const char* text, size_t i, size_t length);

// Paths and names that the program hands to the platform layer are narrow
// texts: by default in the system's code page (on Windows the ANSI code page,
// whose functions the browser uses). Once set to UTF-8, the Windows side
// converts them and calls the wide-character functions instead, so any name
// can be written whatever the system's code page. POSIX paths are bytes
// either way. Set once, before any file is touched.
void SetNarrowNamesUtf8(bool utf8);
bool NarrowNamesUtf8();
// The code page of narrow paths and names: UTF-8 when set above and on POSIX,
// otherwise the Windows ANSI code page.
unsigned NarrowCodePage();
// The system's own code page for texts (the Windows ANSI code page even when
// narrow names are UTF-8); UTF-8 on POSIX.
unsigned SystemCodePage();

// Converts text of the code page to UTF-8. Strict: 0 when any byte sequence
// has no character there (or the code page is unknown), `out` then holds
// nothing useful.
int CodePageToUtf8(unsigned codePage, const char* text, size_t length, std::string* out);
// The other way: UTF-8 text in the code page, for a search that looks for a
// typed text in a file's own bytes. Strict as above: 0 when a character has
// no form in the code page (no best-fit stand-ins).
int Utf8ToCodePage(unsigned codePage, const char* text, size_t length, std::string* out);
// 1 when the bytes are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing beyond U+10FFFF).
bool IsValidUtf8(const char* text, size_t length);
// The length of the well-formed UTF-8 character at text[i], 0 when the bytes
// there do not form one.
size_t Utf8CharSize(const char* text, size_t i, size_t length);
