// SPDX-License-Identifier: GPL-2.0-or-later
#include "text/ExtractTexts.h"

#include "text/StringIds.h"
#include "text/TextTemplate.h"

namespace {

// Each reason's text and string, in the order of the enumeration.
struct Reason {
    const char* text;
    int stringId;
};

// Rows are indexed directly by the ExtractError value, so a row out of order would pin its text on
// the wrong error; the static_assert below only catches a wrong count.
const Reason kReasons[] = {
    {"ok", 0},
    {"not a file", kStrReasonNotAFile},
    {"name unreadable in the archive", kStrReasonBadName},
    {"unsafe name", kStrReasonUnsafeName},
    {"destination path too long", kStrReasonPathTooLong},
    {"its folder could not be created", kStrReasonFolderFailed},
    {"cannot create", kStrReasonCreateFailed},
    {"a folder of that name is in the way", kStrReasonFolderInWay},
    {"data lies beyond the end of the archive", kStrReasonOutsideArchive},
    {"read error", kStrReasonReadFailed},
    {"corrupt compressed data", kStrReasonCorrupt},
    {"too large to unpack", kStrReasonTooLarge},
    {"out of memory", kStrReasonNoMemory},
    {"write error", kStrReasonWriteFailed},
    {"cannot replace the existing file", kStrReasonReplaceFailed},
    {"a folder on its path is a link", kStrReasonLinkInWay},
    {"it would replace the archive being read", kStrReasonIsArchive},
    {"name too long for the file system", kStrReasonNameTooLong},
    {"its folder cannot be reached from the top of the archive", kStrReasonUnreachable},
    {"the archive changed while it was read", kStrReasonArchiveChanged},
    {"shares its data with $n: possible archive bomb", kStrReasonSharedData},
    {"the decompressor could not be started", kStrReasonDecoderFailed},
};
// Adding an error to the enumeration without a row here, or a row without an error, stops the
// build.
static_assert(sizeof kReasons / sizeof kReasons[0] == EXTRACT_ERROR_COUNT,
              "every extraction error has its reason");

}  // namespace

const char* ExtractErrorText(ExtractError error) {
    // The range check guards the table index against a value cast in from outside the enumeration;
    // EXTRACT_OK passes and reads "ok".
    if (error < EXTRACT_OK || error >= EXTRACT_ERROR_COUNT) return "unknown error";
    return kReasons[error].text;
}

int ExtractErrorStringId(ExtractError error) {
    // The <= also rejects EXTRACT_OK, so 0 always means there is no string to show.
    if (error <= EXTRACT_OK || error >= EXTRACT_ERROR_COUNT) return 0;
    return kReasons[error].stringId;
}

std::string ExpandReason(const char* text, const std::string& other) {
    // A null text reads as empty, and only the key 'n' adds anything. For example, "shares its
    // data with $n: possible archive bomb" with `other` "a/b.txt" gives "shares its data with
    // a/b.txt: possible archive bomb".
    return ExpandTemplate(text ? text : "", [&](char key, std::string* out) {
        if (key == 'n') *out += other;
    });
}
