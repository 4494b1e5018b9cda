// SPDX-License-Identifier: GPL-2.0-or-later
// The preview's one worker thread: reads the entry the pane asks for from the
// archive, decodes it and makes what the pane shows of it (pixels over a
// checkerboard, a text in UTF-16), then tells the pane's window. The window's
// thread never waits for it: a newer request stops the one being read, and
// only the newest result is kept.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "browser/app/BrowserApp.h"
#include "media/Preview.h"
#include "text/ExtractTexts.h"

// One entry to preview, copied out of the listing: the listing may be
// replaced while the worker reads.
struct PreviewJob {
    uint64_t generation = 0;
    ArchiveSource source = {};
    ArchiveNode node = {};   // its name points into `name`; no links
    std::string name;
    unsigned codePage = 0;   // for texts without a byte-order mark
};

enum PreviewOutcome {
    PREVIEW_SHOWN,            // `preview` says what the entry is (its error may say why not shown)
    PREVIEW_READ_FAILED,      // the entry's data could not be read: `readError`
    PREVIEW_ARCHIVE_CHANGED,  // the archive's file is no longer the one listed
    PREVIEW_TOO_LARGE,        // not read: larger than kMediaMaxEntry and compressed
    PREVIEW_OUTPUT_TOO_LARGE, // unpacks to more than kMediaMaxEntry, whatever its record says
    PREVIEW_STOPPED,          // given up on the way: a newer request, or the pane closing
};

struct PreviewResult {
    uint64_t generation = 0;
    PreviewOutcome outcome = PREVIEW_SHOWN;
    ExtractError readError = EXTRACT_OK;
    MediaPreview preview;
    // An image's pixels ready to draw: 32-bit BGR rows from the top, the
    // transparent parts laid over a checkerboard.
    std::vector<uint32_t> pixels;
    std::wstring text;         // a text or a hex dump, lines ended by CR LF
    std::string encoding;      // a text's encoding, as a person names it ("GBK", "UTF-8")
    std::string sound;         // a sound's bytes, for playing
};

// Texts get CR LF line ends (what an edit control breaks lines at).
std::wstring PreviewTextToWide(const MediaText& text, unsigned codePage, std::string* encoding);
// RGBA over an 8-pixel grey checkerboard, as BGR for a DIB.
void PreviewComposePixels(const MediaImage& image, std::vector<uint32_t>* pixels);
// Reads and decodes one job on the calling thread. What it holds follows
// what the entry really unpacks to: its packed bytes and at most
// kMediaMaxEntry of output, so one decode costs bounded memory and time.
// `stop` ends a long read or decompression between its steps.
void PreviewRun(const PreviewJob& job, const std::atomic<bool>* stop, PreviewResult* result);

class PreviewWorker {
public:
    // Posts `message` to `notify` whenever a result is ready to be taken.
    PreviewWorker(HWND notify, UINT message);
    ~PreviewWorker();
    PreviewWorker(const PreviewWorker&) = delete;
    PreviewWorker& operator=(const PreviewWorker&) = delete;

    // Replaces any job that waits and stops the one being read.
    void Submit(const PreviewJob& job);
    // Stops the job being read and drops the one that waits.
    void Cancel();
    // The newest finished result, or none.
    std::unique_ptr<PreviewResult> Take();

private:
    void Run();

    HWND notify_;
    UINT message_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::unique_ptr<PreviewJob> waiting_;
    std::unique_ptr<PreviewResult> done_;
    std::atomic<bool> stop_{false};
    bool quit_ = false;
    std::thread thread_;
};
