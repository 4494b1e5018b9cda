// SPDX-License-Identifier: GPL-2.0-or-later
// What the preview pane shows: a line about the entry, its text or hex
// dump, the sound's buttons, or the counts of a folder or of several rows.
#include "browser/preview/PaneState_win.h"
#include "platform/WideNames_win.h"

namespace {

// Which controls the kind of content on show needs.
void ShowControls(PreviewPane* pane, bool text, bool sound) {
    // Hiding the text box also hides its scroll bars, so a message-only view leaves just the
    // caption and the painted image area.
    ShowWindow(pane->text, text ? SW_SHOWNA : SW_HIDE);
    ShowWindow(pane->play, sound ? SW_SHOWNA : SW_HIDE);
    ShowWindow(pane->stop, sound ? SW_SHOWNA : SW_HIDE);
}

std::wstring NameLine(const ArchiveNode* node) { return NarrowToWide(node->name) + L"\r\n"; }

std::wstring CannotShow(const std::wstring& reason) {
    return UiWide(kStrPreviewCannotShow) + L" " + reason;
}

}  // namespace

void PaneShowMessage(PreviewPane* pane, const std::wstring& line) {
    PaneStopSound(pane);  // a sound playing from memory must stop before its bytes go
    // Dropping the shown result frees its pixels and sound bytes, and leaves PaintImage nothing to
    // draw.
    pane->shown.reset();
    SetWindowTextW(pane->text, L"");
    SetWindowTextW(pane->caption, line.c_str());
    ShowControls(pane, false, false);
    InvalidateRect(pane->window, nullptr, TRUE);
}

// A folder, or several rows: how many folders and files, and their bytes.
void PaneShowCounts(PreviewPane* pane, const std::vector<ArchiveNode*>& nodes) {
    // Walks the tree with an explicit stack instead of recursion. Each folder counts itself, so
    // one selected folder holding a subfolder and three 10-byte files gives 2 folders, 3 files and
    // 30 bytes.
    uint64_t folders = 0, files = 0, bytes = 0;
    std::vector<const ArchiveNode*> stack(nodes.begin(), nodes.end());
    while (!stack.empty()) {
        const ArchiveNode* node = stack.back();
        stack.pop_back();
        if (node->flags & NODE_FOLDER) {
            ++folders;
            for (const ArchiveNode* c = node->firstFolder; c; c = c->nextSibling)
                stack.push_back(c);
            for (const ArchiveNode* c = node->firstFile; c; c = c->nextSibling) stack.push_back(c);
        } else {
            ++files;
            // Files marked NODE_NO_SIZE still count as files but add no bytes.
            if (!(node->flags & NODE_NO_SIZE)) bytes += node->size;
        }
    }
    // The name line is added only for a single node, such as one selected folder; several rows get
    // just the counts.
    std::wstring line = nodes.size() == 1 ? NameLine(nodes[0]) : L"";
    line += Utf8ToWide(ExpandStatusText(0, folders, files, bytes).c_str());
    PaneShowMessage(pane, line);
}

void PaneShowResult(PreviewPane* pane, std::unique_ptr<PreviewResult> result,
                    const ArchiveNode* node) {
    // The old sound stops before `shown` is replaced, because a WAV plays from that result's
    // bytes.
    PaneStopSound(pane);
    std::wstring line = NameLine(node);
    const MediaPreview& preview = result->preview;
    bool text = false, sound = false;
    switch (result->outcome) {
        case PREVIEW_ARCHIVE_CHANGED:
            line += UiWide(kStrArchiveChanged);
            break;
        case PREVIEW_READ_FAILED:
            line += CannotShow(UiWide(ExtractErrorStringId(result->readError)));
            break;
        case PREVIEW_TOO_LARGE:
            line += UiWide(kStrPreviewTooLarge);
            break;
        case PREVIEW_OUTPUT_TOO_LARGE:
            line += UiWide(kStrPreviewOutputTooLarge);
            break;
        case PREVIEW_STOPPED:  // never taken: a stopped result is dropped
            break;
        case PREVIEW_SHOWN:
            // A media error can still come with the result's text, which is then shown in the hex
            // font.
            if (preview.error != MEDIA_OK) {
                if (!preview.description.empty())
                    line += Utf8ToWide(preview.description.c_str()) + L"\r\n";
                line += CannotShow(Utf8ToWide(MediaPreviewErrorText(preview).c_str()));
                // The text box is shown only when there is text to put in it.
                text = !result->text.empty();
            } else if (preview.kind == MEDIA_KIND_TEXT) {
                line +=
                    UiWide(kStrPreviewText) + L" \u00b7 " + Utf8ToWide(result->encoding.c_str());
                if (preview.text.cut) line += L" " + UiWide(kStrPreviewTextCut);
                text = true;
            } else if (preview.kind == MEDIA_KIND_HEX) {
                line += UiWide(kStrPreviewBinary);
                text = true;
            } else {
                line += Utf8ToWide(preview.description.c_str());
                // Sounds get the Play and Stop buttons; any other kind, such as an image, shows
                // just its description, and PanePaint draws an image's pixels from `shown`.
                sound = preview.kind == MEDIA_KIND_SOUND;
            }
            break;
    }
    // Error dumps and hex dumps use the fixed-pitch font when one was made; every other case uses
    // the list's font.
    bool hex = preview.error != MEDIA_OK || preview.kind == MEDIA_KIND_HEX;
    SendMessageW(
        pane->text, WM_SETFONT,
        reinterpret_cast<WPARAM>(hex && pane->hexFont ? pane->hexFont : PaneFrameFont(pane)),
        FALSE);
    SetWindowTextW(pane->text, text ? result->text.c_str() : L"");
    SendMessageW(pane->caption, WM_SETFONT, reinterpret_cast<WPARAM>(PaneFrameFont(pane)), FALSE);
    SetWindowTextW(pane->caption, line.c_str());
    // The result is kept after the controls are filled, so painting and PanePlaySound can read its
    // pixels and sound.
    pane->shown = std::move(result);
    ShowControls(pane, text, sound);
    InvalidateRect(pane->window, nullptr, TRUE);
}
