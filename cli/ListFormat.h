// SPDX-License-Identifier: GPL-2.0-or-later
// Text and JSON forms of an archive listing, as `varkel4-cli list` prints them.
#pragma once

#include <functional>
#include <string>

#include "archive/ArchiveNode.h"

enum ListFormat {
    // One line per node: path, size, packed size, kind, separated by tabs.
    // Folders show "-" for both sizes; an unrecorded size is "?"; a stored
    // file's packed size is "--"; kinds are "folder", "stored", "lzo".
    // Control characters in names are shown as "?" (AppendPrintableName)
    // so that every node stays on one line.
    LIST_TEXT,
    // A JSON array of {path, folder, size, packed, offset, flags, encoding};
    // size, packed and offset are null for folders, size null when not
    // recorded; encoding is the `--encoding` name of the code page the names
    // were decoded in ("gbk", "raw" ...), the same in every object (left out
    // when the listing gets none).
    // Decoded names (UTF-8) go in as they are, control characters escaped.
    // Names left as bytes in the archive's code page (`--encoding raw`) are not UTF-8: each byte becomes
    // the code point of the same value (bytes 0x80-0xFF as \u0080-\u00FF), so
    // the original bytes come back by encoding the text as Latin-1.
    LIST_JSON,
};

// How the names of the listing are held.
enum ListNames {
    LIST_NAMES_UTF8,   // decoded (text/NameEncoding.h)
    LIST_NAMES_BYTES,  // as stored
};

// Every node reachable from the root, depth-first in the browser's default
// order: in each folder its child folders by name (each followed by its
// contents), then its files by name, names compared as CompareNamesNoCase.
// Paths use "/" and do not include the archive's name.
void FormatListing(const ArchiveListing* listing, ListFormat format, std::string* out,
                   ListNames names = LIST_NAMES_BYTES, const char* encoding = nullptr);

// Takes the next piece of a listing; false when it cannot be written.
using ListWriter = std::function<bool(const std::string& piece)>;
// The same listing handed to `write` piece by piece while the tree is walked:
// what is held at a time follows the depth of the tree and the size of a
// folder, not the size of the listing. false when a write failed.
bool WriteListing(const ArchiveListing* listing, ListFormat format, ListNames names,
                  const ListWriter& write, const char* encoding = nullptr);

// The JSON string literal (quotes included) of a byte string, as above.
std::string JsonQuote(const char* bytes);

// Appends an entry name or path with every control character shown as "?":
// names come from the archive, and a terminal must never take them for
// commands. Control bytes below 0x20 and 0x7F in any case; in decoded names
// also the C1 controls U+0080-U+009F (some terminals act on them as on ESC).
// Every line that shows an entry name goes through this.
void AppendPrintableName(std::string* out, const char* name, ListNames names);

// How names are held after decoding with this code page.
ListNames ListNamesOf(unsigned codePage);

// The JSON string literal of UTF-8 text: only quotes, backslashes and
// control characters (C0, DEL and C1) are escaped.
std::string JsonQuoteUtf8(const char* text);
