// Text and JSON forms of an archive listing, as `varkel4-cli list` prints them.
#pragma once

#include <string>

#include "archive/ArchiveNode.h"

enum ListFormat {
    // One line per node: path, size, packed size, kind, separated by tabs.
    // Folders show "-" for both sizes; an unrecorded size is "?"; a stored
    // file's packed size is "--"; kinds are "folder", "stored", "lzo".
    // Control bytes in names are shown as "?" so that every node stays on
    // one line.
    LIST_TEXT,
    // A JSON array of {path, folder, size, packed, offset, flags, encoding};
    // size, packed and offset are null for folders, size null when not
    // recorded; encoding is the `--encoding` name of the code page the names
    // were decoded in ("gbk", "raw" ...), the same in every object (left out
    // when FormatListing gets none).
    // Decoded names (UTF-8) go in as they are. Names left as bytes in the
    // archive's code page (`--encoding raw`) are not UTF-8: each byte becomes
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

// The JSON string literal (quotes included) of a byte string, as above.
std::string JsonQuote(const char* bytes);

// Appends an entry name or path with every control byte (below 0x20, and
// 0x7F) shown as "?": names come from the archive, and a terminal must never
// take them for commands. Every line that shows an entry name goes through
// this.
void AppendPrintableName(std::string* out, const char* name);

// The JSON string literal of UTF-8 text: only quotes, backslashes and
// control characters are escaped.
std::string JsonQuoteUtf8(const char* text);
