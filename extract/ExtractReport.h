// SPDX-License-Identifier: GPL-2.0-or-later
// What one extract or test command did, file by file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/ArchiveNode.h"
#include "text/ExtractTexts.h"

struct ExtractFailure {
    std::string path;  // inside the archive, components joined by kPathSep
    ExtractError error;
    bool folder;  // a folder that could not be created (not counted in `failed`)
    // The system's reason when a call of the platform failed (errno or
    // GetLastError, see SystemErrorText), else 0.
    int systemError = 0;
    // With EXTRACT_SHARED_DATA: the path of the earlier file whose data this
    // one's overlaps (the "$n" of the reason, see ExpandReason).
    std::string other = {};
};

// An entry that was written but could not be converted (see EntryConverter).
struct ExtractNote {
    std::string path;    // inside the archive, as in ExtractFailure
    std::string reason;  // the converter's, or why its file could not be written
};

// What one extract command did. `written` + `replaced` + `skipped` +
// `failed` + `unfinished` is the number of marked files when the archive
// could be opened; `written` counts the files on disk. Failures come in a fixed order: folders in the order of the folder
// walk, then files in the order of their data offsets.
struct ExtractReport {
    uint32_t marked;
    uint32_t written;
    // Written, then replaced by a later entry that landed on the same file
    // (one path twice, or names the file system does not tell apart).
    uint32_t replaced;
    uint32_t skipped;
    uint32_t failed;
    uint32_t unfinished;     // not handled, or given up, because the command was stopped
    bool archiveUnreadable;  // the archive could not be opened again: nothing was written
    bool interrupted;        // the stop flag was raised before every file was handled
    std::vector<ExtractFailure> failures;
    std::vector<std::string> replacedPaths;  // of those replaced, in offset order
    // With a converter: the second files written, and the entries it wanted
    // but could not convert, in the order of the data offsets.
    uint32_t converted;
    std::vector<ExtractNote> notConverted;
    // Files whose data overlap an earlier file's (same offset or any part of
    // it): refused as failed unless the options allow shared data, then
    // written as copies; `test` checks such data once and only counts them.
    uint32_t sharedData;
    // Marked folders made by this command (not those that were there).
    uint32_t foldersCreated;
};

void ExtractReportInit(ExtractReport* report);
// Records a failure of a node; nothing without a report.
void ReportFailure(ExtractReport* report, const ArchiveNode* node, ExtractError error, bool folder,
                   int systemError = 0);
// A failure's reason in English, as the CLI prints it: the error's text with
// the other file's path in place of "$n".
std::string ExtractFailureText(const ExtractFailure& failure);

// A node's path inside the archive without the leading separator, for
// reports ("a/b/c", with kPathSep).
std::string NodeArchivePath(const ArchiveNode* node);
