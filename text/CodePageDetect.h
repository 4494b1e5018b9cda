// SPDX-License-Identifier: GPL-2.0-or-later
// Which code page an archive's names are in, when nobody says. The game
// shipped with GBK names (Simplified Chinese) and Big5 names (Traditional
// Chinese), Japanese fan releases use Shift-JIS and repacked archives UTF-8;
// the archive itself records none of it. The choice is made on a bounded
// sample of the names that hold a byte from 0x80 up: uchardet decides where
// the sample is long enough for its character statistics, and a score of
// how common each character is in each code page decides the short ones
// (and whatever uchardet does not name as one of the four). The same bytes
// give the same choice on every platform: nothing here asks the system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "archive/ArchiveNode.h"

// At most this many bytes of names are looked at, however large the archive.
constexpr size_t kNameSampleBytes = 4 * 1024;

struct NameCodePageChoice {
    // kCodePageGbk, kCodePageBig5, kCodePageShiftJis or kCodePageUtf8.
    unsigned codePage;
    // No name holds a byte from 0x80 up: every code page reads them alike
    // (codePage is then the preferred one, or UTF-8).
    bool ascii;
    // Bytes of the sample that do not decode in codePage, or only into a
    // user-defined character; they are shown as "%XX".
    uint32_t badBytes;
    // Chosen here (not asked for by the user).
    bool automatic;
};

// The names of the listing (the root's, a path of this system, left out)
// that hold a byte from 0x80 up, each followed by "\n". When they come to
// more than kNameSampleBytes, every k-th is taken so that the sample spreads
// over the whole archive; it never passes kNameSampleBytes (a name that does
// not fit whole goes in as far as it fits).
std::string ListingNameSample(const ArchiveListing* listing);

// Chooses the code page of a sample of names (as above, or any text with
// names one per line). `preferred` is the system's code page: when it is one
// of the four, decodes every byte and reads nearly as well as the best, it
// is taken. Deterministic, and linear in the sample's length.
NameCodePageChoice DetectNameCodePage(const char* sample, size_t length, unsigned preferred);

// Both at once, for an opened archive.
NameCodePageChoice DetectListingCodePage(const ArchiveListing* listing, unsigned preferred);

// The code page to decode the listing's names in: `requested` as it stands
// (a code page, or kCodePageBytes), or for kCodePageAuto (text/NameEncoding.h)
// the one detected with `system`, the system's code page, preferred.
NameCodePageChoice ChooseListingCodePage(const ArchiveListing* listing, unsigned requested,
                                         unsigned system);
