// SPDX-License-Identifier: GPL-2.0-or-later
#include "extract/ExtractReport.h"

#include "platform/Path.h"

// The report's fields have no default values, so every counter, flag and list is reset here before
// a command fills it; a report reused for a second command starts from zero the same way.
void ExtractReportInit(ExtractReport* report) {
    report->marked = report->written = report->skipped = report->failed = 0;
    report->unfinished = report->replaced = 0;
    report->archiveUnreadable = false;
    report->interrupted = false;
    report->failures.clear();
    report->converted = 0;
    report->notConverted.clear();
    report->replacedPaths.clear();
    report->sharedData = 0;
    report->foldersCreated = 0;
}

void ReportFailure(ExtractReport* report, const ArchiveNode* node, ExtractError error, bool folder,
                   int systemError) {
    if (!report) return;
    report->failures.push_back(ExtractFailure{NodeArchivePath(node), error, folder, systemError});
}

// The path's components are joined by kPathSep, the form ExtractFailure::path records and the CLI
// prints.
std::string NodeArchivePath(const ArchiveNode* node) { return NodePath(node, kPathSep); }

std::string ExtractFailureText(const ExtractFailure& failure) {
    return ExpandReason(ExtractErrorText(failure.error), failure.other);
}
