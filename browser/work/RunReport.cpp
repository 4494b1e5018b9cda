// SPDX-License-Identifier: GPL-2.0-or-later
#include "browser/work/RunReport.h"

#include "browser/base/MessageBox.h"
#include "browser/base/Texts.h"
#include "platform/SystemError.h"

namespace {

// At most this many entries of one kind are named; a line says how many more.
constexpr size_t kNamedEntries = 8;

// The failure's reason in the browser's language, with the other file it
// names where it names one.
std::string ReasonText(const ExtractFailure& failure) {
    if (failure.error <= EXTRACT_OK || failure.error >= EXTRACT_ERROR_COUNT) return std::string();
    return ExpandReason(UiString(ExtractErrorStringId(failure.error)), failure.other);
}

void NewParagraph(std::string* text) {
    if (!text->empty()) *text += "\n\n";
}

std::string Counted(int id, uint64_t folders, uint64_t files) {
    return ExpandCountTemplate(UiString(id), folders, files, 0);
}

std::string WithValue(int id, const char* value) {
    return ExpandTemplate(UiString(id), [value](char key, std::string* out) {
        if (key == 'v') *out += value;
    });
}

void AppendMore(std::string* text, size_t total, size_t named) {
    if (total <= named) return;
    *text += "\n";
    *text += Counted(kStrExtractFailMore, 0, total - named);
}

// The first few failures of one kind (files or folders), each on a line of
// its own with its reason; how many were named.
size_t AppendFailures(std::string* text, const ExtractReport& report, bool folders) {
    size_t named = 0;
    for (const ExtractFailure& failure : report.failures) {
        if (failure.folder != folders) continue;
        if (named == kNamedEntries) break;
        ++named;
        *text += "\n";
        *text += failure.path;
        std::string reason = ReasonText(failure);
        if (!reason.empty()) {
            *text += ": ";
            *text += reason;
        }
        // Where the system refused something, its own words say why.
        std::string system = SystemErrorText(failure.systemError);
        if (!system.empty()) *text += " (" + system + ")";
    }
    return named;
}

void AppendProblems(std::string* text, const ExtractReport& report) {
    uint32_t failedFolders = 0;
    for (const ExtractFailure& failure : report.failures) failedFolders += failure.folder ? 1 : 0;
    if (report.failed > 0) {
        NewParagraph(text);
        *text += Counted(kStrExtractFailFiles, 0, report.failed);
        AppendMore(text, report.failed, AppendFailures(text, report, false));
    }
    if (failedFolders > 0) {
        NewParagraph(text);
        *text += Counted(kStrExtractFailFolders, failedFolders, 0);
        AppendMore(text, failedFolders, AppendFailures(text, report, true));
    }
    if (report.replaced > 0) {
        NewParagraph(text);
        *text += Counted(kStrRunReplaced, 0, report.replaced);
        size_t named = 0;
        for (const std::string& path : report.replacedPaths) {
            if (named == kNamedEntries) break;
            ++named;
            *text += "\n" + path;
        }
        AppendMore(text, report.replaced, named);
    }
    if (!report.notConverted.empty()) {
        NewParagraph(text);
        *text += Counted(kStrRunNotConverted, 0, report.notConverted.size());
        size_t named = 0;
        for (const ExtractNote& note : report.notConverted) {
            if (named == kNamedEntries) break;
            ++named;
            *text += "\n" + note.path + ": " + note.reason;
        }
        AppendMore(text, report.notConverted.size(), named);
    }
}

}  // namespace

RunReportText ExtractRunReport(const ExtractRun& run) {
    RunReportText out{std::string(), std::string(), MB_ICONWARNING};
    const ExtractReport& report = run.report;
    if (run.end == JOB_CLOSING) return out;
    if (run.archiveChanged) {
        out.text = UiString(kStrArchiveChanged);
        return out;
    }
    if (report.archiveUnreadable) {
        out.text = UiString(kStrExtractArchiveGone);
        out.caption = UiString(kStrExtractFailCaption);
        return out;
    }
    if (run.end == JOB_NOT_STARTED || run.result == 0) {
        // No thread, no memory for the list of files or the workers'
        // buffers: nothing was attempted. Another run is the other reason a
        // job does not start.
        bool busy = run.end == JOB_NOT_STARTED && JobRunning();
        out.text = WithValue(kStrRunCouldNotStart, UiString(busy ? kStrRunBusy : kStrRunNoMemory));
        out.caption = UiString(kStrExtractFailCaption);
        out.icon = MB_ICONERROR;
        return out;
    }
    std::string text;
    if (run.end == JOB_CANCELLED) {
        out.caption = UiString(kStrRunCancelledCaption);
        text = UiString(kStrRunCancelled);
        text += "\n";
        text += Counted(kStrRunWritten, 0, report.written);
        if (report.unfinished > 0) {
            text += "\n";
            text += Counted(kStrRunUnfinished, 0, report.unfinished);
        }
        if (report.skipped > 0) {
            text += "\n";
            text += Counted(kStrRunSkipped, 0, report.skipped);
        }
        out.icon = MB_ICONINFORMATION;
    } else if (report.marked == 0) {
        // Folders only, or nothing the engine could take.
        out.caption = UiString(kStrRunCaption);
        text = report.foldersCreated > 0 ? Counted(kStrRunFoldersOnly, report.foldersCreated, 0)
                                         : std::string(UiString(kStrRunNothing));
        out.icon = MB_ICONINFORMATION;
    }
    std::string problems;
    AppendProblems(&problems, report);
    if (!problems.empty()) {
        if (out.caption.empty()) out.caption = UiString(kStrExtractFailCaption);
        out.icon = MB_ICONWARNING;
        if (!text.empty()) text += "\n\n";
        text += problems;
        // Among the failures, the skipped files are a figure worth knowing.
        if (run.end != JOB_CANCELLED && report.skipped > 0) {
            text += "\n\n";
            text += Counted(kStrRunSkipped, 0, report.skipped);
        }
    }
    out.text = text;
    return out;
}

int ShowRunReport(HWND owner, const ExtractRun& run) {
    RunReportText report = ExtractRunReport(run);
    if (report.text.empty()) return 0;
    ShowMessageBox(owner, report.text.c_str(),
                   report.caption.empty() ? nullptr : report.caption.c_str(), report.icon | MB_OK);
    return 1;
}
