// SPDX-License-Identifier: GPL-2.0-or-later
// The one rule that decides whether an entry name may become a single
// component of a path under the extraction destination.
#pragma once

#include <cstddef>

// Names come from the archive and are untrusted. A name is refused when it is
// empty, consists of dots only, or contains a path separator or a colon, so
// that no entry can reach outside the destination folder. With Windows rules
// also refused: control characters, the characters Windows forbids in names
// (< > " | ? *), reserved device names (CON, PRN, AUX, NUL, CONIN$, CONOUT$,
// CLOCK$, COM1-9, LPT1-9 and COM/LPT with a superscript 1-3, judged on the
// characters the code page decodes, with or without an extension and spaces
// before it, in any case) and
// names that end in a dot or a space (Windows would silently drop those and
// write a different file).
// The name is read as text of `codePage` (platform/CodePage.h): the second
// byte of a two-byte character is part of that character, so ソ (83 5C in
// Shift-JIS) or 許 (B3 5C in Big5) holds no backslash. kCodePageBytes takes
// every byte alone.
bool IsSafePathComponentIn(const char* name, bool windowsRules, unsigned codePage);
// Every byte alone.
bool IsSafePathComponentWith(const char* name, bool windowsRules);

// Temporary files of an extraction are named with this prefix (and
// numbers). Every rule above refuses a name that starts with it, whatever
// the letter case, so no entry is ever written under such a name, and what
// carries one in a folder of the destination was left by this program.
constexpr char kTempPrefix[] = ".v4tmp-";
// 1 when `name` starts with kTempPrefix, compared without regard to case.
bool IsTempName(const char* name);

// The bytes of the character at name[i] (i < length) in `codePage`: a whole
// UTF-8 sequence in UTF-8 (a byte that begins none stands alone), else as
// CharSizeIn. Rules that count characters count these.
size_t NameCharSize(unsigned codePage, const char* name, size_t i, size_t length);

// The rule of the platform this program was built for, in the code page of
// narrow names in force.
bool IsSafePathComponent(const char* name);
