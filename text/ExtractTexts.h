// SPDX-License-Identifier: GPL-2.0-or-later
// Why one file or folder was not extracted, and how that reads: a short
// English text for the CLI and logs, and the language tables' string for the
// browser.
#pragma once

#include <string>

enum ExtractError {
    EXTRACT_OK = 0,
    EXTRACT_NOT_A_FILE,       // a folder was handed to the entry decoder
    EXTRACT_BAD_NAME,         // its name, or a folder's on its path, was unreadable ("*...")
    EXTRACT_UNSAFE_NAME,      // a component would leave the destination or is not valid here
    EXTRACT_PATH_TOO_LONG,    // the destination path exceeds the platform's limit
    EXTRACT_FOLDER_FAILED,    // a folder on its path could not be created
    EXTRACT_CREATE_FAILED,    // the folder or the temporary file could not be created
    EXTRACT_FOLDER_IN_WAY,    // a folder of the file's name exists
    EXTRACT_OUTSIDE_ARCHIVE,  // the data lies beyond the end of the archive (truncated)
    EXTRACT_READ_FAILED,      // the archive could not be read
    EXTRACT_CORRUPT,          // the decompressor refused the data
    EXTRACT_TOO_LARGE,        // its output exceeds what one entry may take in memory
    EXTRACT_NO_MEMORY,
    EXTRACT_WRITE_FAILED,    // writing or closing the new file failed
    EXTRACT_REPLACE_FAILED,  // the finished file could not be moved into place
    EXTRACT_LINK_IN_WAY,     // a folder below the destination on its path is a link
    EXTRACT_IS_ARCHIVE,      // the target is the archive being read
    EXTRACT_NAME_TOO_LONG,   // the file system refused the name as too long
    EXTRACT_UNREACHABLE,     // its folder cannot be reached from the top of the archive
    EXTRACT_ARCHIVE_CHANGED,  // the archive shrank (or its disk went) while it was read
    // Its data overlaps an earlier file's: an archive that points many records
    // at one block would otherwise cost far more disk than it holds.
    EXTRACT_SHARED_DATA,
    EXTRACT_DECODER_FAILED,  // the decompressor's library could not be started
    EXTRACT_ERROR_COUNT
};

// A short English reason, for the CLI and for logs. EXTRACT_SHARED_DATA's
// holds "$n" for the path of the file that holds the data (ExpandReason).
const char* ExtractErrorText(ExtractError error);
// The language tables' string with the same reason, for the browser; 0 for
// EXTRACT_OK and values outside the enumeration.
int ExtractErrorStringId(ExtractError error);
// A reason's text (ExtractErrorText's, or the language table's) with "$n"
// replaced by `other`, the path of the file the reason names.
std::string ExpandReason(const char* text, const std::string& other);
