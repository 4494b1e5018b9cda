// SPDX-License-Identifier: GPL-2.0-or-later
// Entry names as text. Archives store names as bytes in the code page of the
// game's release (GBK, Big5 or Shift-JIS); shown, written to disk or put into
// JSON they are UTF-8.
//
// Decoding is lossless: a byte that does not begin a character of the code
// page (or a two-byte sequence that has none) becomes "%" and two upper-case
// hex digits ("%81"), and a "%" of the name itself becomes "%25". So every
// name decodes to a different text, the original bytes can be read back from
// it, and a name that decodes cleanly and holds no "%" stays as it reads.
#pragma once

#include <string>

#include "archive/ArchiveNode.h"

// Not a code page: the names' code page is chosen per archive from the names
// themselves (ChooseListingCodePage, text/CodePageDetect.h), which the
// functions below need done first: they take a code page.
constexpr unsigned kCodePageAuto = 0xFFFFFFFFu;

// The names `--encoding` accepts, in any letter case: "auto"
// (kCodePageAuto), "gbk", "big5", "shift-jis" (or "sjis"), "utf-8" (or
// "utf8"), and "raw", the bytes as they stand (kCodePageBytes). 0 for any
// other text.
int NameEncodingParse(const char* text, unsigned* codePage);
// The first of those names for the code page; "" for a code page that has
// none.
const char* NameEncodingName(unsigned codePage);

// The name's bytes, read in the code page, as UTF-8 with the escapes above.
// kCodePageBytes returns the bytes unchanged. (A window wants UTF-16: the
// wide-character form of this text, platform/WideNames_win.h.)
std::string DecodeName(const char* name, unsigned codePage);

// Gives every node but the root its decoded name (new copies in the
// listing's NamePool; names that read the same keep theirs). The root's name
// is the archive's file name, already a path of this system, and stays.
// Entries of one folder with different names never end up alike: when two
// decode to the same text, the later one has every byte from 0x80 up (and
// "%") escaped instead.
void DecodeListingNames(ArchiveListing* listing, unsigned codePage);
