// SPDX-License-Identifier: GPL-2.0-or-later
// Opening files from the archive, their folders, and copying entry paths.
#include "browser/commands/OpenFile.h"
#include "browser/base/WideText.h"

#include <shellapi.h>

#include <cstring>
#include <string>

#include "browser/base/MessageBox.h"
#include "browser/base/ShellHooks.h"
#include "browser/base/Texts.h"
#include "browser/list/FolderView.h"
#include "browser/work/ExtractJob.h"
#include "browser/work/TempFiles.h"
#include "platform/File.h"
#include "platform/Path.h"

namespace {

// The message names the entry's archive path and, when a reason is given, adds it after a colon.
// No caption is passed.
void ShowOpenFailure(BrowserApp* app, const ArchiveNode* node, const char* reason) {
    std::string text = UiString(kStrOpenFailed);
    text += "\n";
    text += NodeArchivePath(node);
    if (reason && reason[0]) {
        text += ": ";
        text += reason;
    }
    ShowMessageBox(app->mainWindow, text.c_str(), nullptr, MB_ICONERROR | MB_OK);
}

// Why the extraction of one file did not write it.
std::string ExtractFailureReason(const ExtractRun& run) {
    const ExtractReport& report = run.report;
    // Checked in order, and the first that applies is the reason: an unreadable archive; a changed
    // archive; a job that never started (busy if another job runs, else out of memory); a result
    // of 0; the first failure with a known error. Otherwise the create-failed text is used.
    if (report.archiveUnreadable) return UiString(kStrExtractArchiveGone);
    if (run.archiveChanged) return UiString(kStrArchiveChanged);
    if (run.end == JOB_NOT_STARTED)
        return UiString(JobRunning() ? kStrRunBusy : kStrRunNoMemory);
    if (run.result == 0) return UiString(kStrRunNoMemory);
    // Only error codes strictly between EXTRACT_OK and EXTRACT_ERROR_COUNT are looked up as
    // strings.
    for (const ExtractFailure& failure : report.failures)
        if (failure.error > EXTRACT_OK && failure.error < EXTRACT_ERROR_COUNT)
            return ExpandReason(UiString(ExtractErrorStringId(failure.error)), failure.other);
    return UiString(ExtractErrorStringId(EXTRACT_CREATE_FAILED));
}

// Only the two association errors get the "no program" text; any other code gets the generic start
// failure.
const char* ShellFailureReason(INT_PTR result) {
    return result == SE_ERR_NOASSOC || result == SE_ERR_ASSOCINCOMPLETE
               ? UiString(kStrOpenNoProgram)
               : UiString(kStrOpenStartFailed);
}

}  // namespace

int OpenArchiveFile(BrowserApp* app, ArchiveNode* node) {
    // A folder, a null node or no archive returns 0 without a message.
    if (!HaveArchive(app) || !node || (node->flags & NODE_FOLDER)) return 0;
    // A node flagged with a bad name is refused before anything is extracted.
    if (node->flags & NODE_BAD_NAME) {
        ShowOpenFailure(app, node, UiString(ExtractErrorStringId(EXTRACT_BAD_NAME)));
        return 0;
    }
    std::string folder = ArchiveTempFolder(ShownArchivePath(app));
    std::string path = OpenedFilePath(ShownArchivePath(app), node);
    // The temporary folder must exist before the extraction writes into it.
    if (folder.empty() || !CreateFolderPath(folder)) {
        ShowOpenFailure(app, node, UiString(ExtractErrorStringId(EXTRACT_CREATE_FAILED)));
        return 0;
    }
    ArchiveNode* nodes[1] = {node};
    ExtractRun run;
    ExtractRunInit(&run, app->listing, folder);
    ExtractNodes(app->mainWindow, &run, nodes, 1, JobWindow{kStrProgressOpening, kSlowRunMilliseconds});
    // Cancelled by the user, or the window is closing: nothing to say.
    if (run.end == JOB_CANCELLED || run.end == JOB_CLOSING) return 0;
    // The report must count exactly one file written, and the file must exist at the expected
    // path.
    if (run.report.written != 1 || !FileExists(path.c_str())) {
        ShowOpenFailure(app, node, ExtractFailureReason(run).c_str());
        return 0;
    }
    INT_PTR result = ShellOpen(app->mainWindow, path.c_str(), nullptr);
    // As with ShellExecute, a value of 32 or less is an error code.
    if (result <= 32) {
        ShowOpenFailure(app, node, ShellFailureReason(result));
        return 0;
    }
    return 1;
}

bool OnListOpenKey(BrowserApp* app, WORD key) {
    // GetKeyState is negative when Ctrl is down. Enter alone, or any other key, goes on to the
    // list.
    if (key != VK_RETURN || GetKeyState(VK_CONTROL) >= 0) return false;
    ArchiveNode* node = FocusedRowNode(app->listing);
    // Folder rows give false, so Ctrl+Enter on them goes on to the other handlers.
    if (!node || (node->flags & NODE_FOLDER)) return false;
    OpenArchiveFile(app, node);
    return true;
}

bool WasOpened(BrowserApp* app, const ArchiveNode* node) {
    if (!HaveArchive(app) || !node || (node->flags & NODE_FOLDER)) return false;
    // Only checks that the temporary copy exists at its expected path.
    return FileExists(OpenedFilePath(ShownArchivePath(app), node).c_str()) != 0;
}

int ShowOpenedFileFolder(BrowserApp* app, const ArchiveNode* node) {
    if (!WasOpened(app, node)) return 0;
    // Explorer opens the folder with the file selected.
    std::string parameters = "/select,\"" + OpenedFilePath(ShownArchivePath(app), node) + "\"";
    // 1 when the shell accepted the request, that is, a result above 32.
    return ShellOpen(app->mainWindow, "explorer.exe", parameters.c_str()) > 32 ? 1 : 0;
}

int CopyArchivePaths(BrowserApp* app, const std::vector<ArchiveNode*>& nodes) {
    if (nodes.empty()) return 0;
    std::string text;
    for (const ArchiveNode* node : nodes) {
        if (!text.empty()) text += "\r\n";
        text += NodeArchivePath(node);
    }
    std::wstring wide = Utf8ToWide(text.c_str());
    // The size includes the terminating NUL, which memcpy copies as well.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(wchar_t));
    if (!memory) return 0;
    wchar_t* units = static_cast<wchar_t*>(GlobalLock(memory));
    std::memcpy(units, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    GlobalUnlock(memory);
    // If the clipboard cannot be opened, the memory is still this function's own to free.
    if (!OpenClipboard(app->mainWindow)) {
        GlobalFree(memory);
        return 0;
    }
    EmptyClipboard();
    // The clipboard owns the memory once it took it.
    bool taken = SetClipboardData(CF_UNICODETEXT, memory) != nullptr;
    CloseClipboard();
    if (!taken) GlobalFree(memory);
    return taken ? 1 : 0;
}
