// SPDX-License-Identifier: GPL-2.0-or-later
// The preview's worker thread and what it makes of one entry.
#include "browser/preview/PreviewWorker.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

#include "browser/app/ArchiveSource.h"
#include "extract/Budget.h"
#include "extract/EntryDecoder.h"
#include "platform/CodePage.h"
#include "text/CodePageDetect.h"
#include "text/NameEncoding.h"

namespace {

// "GBK", "UTF-8": the names the name encodings go by, as a person writes them.
std::string CodePageLabel(unsigned codePage) {
    std::string label = NameEncodingName(codePage);
    for (char& c : label) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return label.empty() ? std::to_string(codePage) : label;
}

std::wstring ToWide(unsigned codePage, const std::string& bytes) {
    if (bytes.empty()) return std::wstring();
    int length = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()),
                                     nullptr, 0);
    std::wstring wide(length > 0 ? length : 0, L'\0');
    if (length > 0)
        MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), &wide[0],
                            length);
    return wide;
}

// Lone CR or LF become CR LF; NULs become spaces (an edit control would
// end the text at the first).
std::wstring WithCrLf(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (c == L'\r') {
            out += L"\r\n";
            if (i + 1 < text.size() && text[i + 1] == L'\n') ++i;
        } else if (c == L'\n') {
            out += L"\r\n";
        } else {
            out += c ? c : L' ';
        }
    }
    return out;
}

}  // namespace

std::wstring PreviewTextToWide(const MediaText& text, unsigned codePage, std::string* encoding,
                               bool given) {
    std::wstring wide;
    switch (text.encoding) {
        case TEXT_UTF8:
            *encoding = "UTF-8";
            wide = ToWide(CP_UTF8, text.bytes);
            break;
        case TEXT_UTF16LE:
        case TEXT_UTF16BE: {
            bool big = text.encoding == TEXT_UTF16BE;
            *encoding = big ? "UTF-16BE" : "UTF-16LE";
            wide.resize(text.bytes.size() / 2);
            for (size_t i = 0; i < wide.size(); ++i) {
                unsigned char a = static_cast<unsigned char>(text.bytes[2 * i]);
                unsigned char b = static_cast<unsigned char>(text.bytes[2 * i + 1]);
                wide[i] = static_cast<wchar_t>(big ? (a << 8 | b) : (b << 8 | a));
            }
            break;
        }
        case TEXT_8BIT: {
            if (given) {
                unsigned chosen = codePage == kCodePageBytes ? CP_ACP : codePage;
                *encoding = CodePageLabel(codePage);
                wide = ToWide(chosen, text.bytes);
                break;
            }
            // Chosen as the names' code page is, on the text's own bytes.
            NameCodePageChoice choice =
                DetectNameCodePage(text.bytes.data(), std::min(text.bytes.size(), kNameSampleBytes),
                                   codePage);
            unsigned chosen = choice.ascii ? codePage : choice.codePage;
            if (chosen == kCodePageBytes) chosen = CP_ACP;
            *encoding = choice.ascii ? "ASCII" : CodePageLabel(chosen);
            wide = ToWide(chosen, text.bytes);
            break;
        }
    }
    return WithCrLf(wide);
}

namespace {

// A line asked for is shown with this many lines above it, where they are
// no more than kBytesBeforeLine bytes.
constexpr int kLinesBeforeLine = 10;
constexpr size_t kBytesBeforeLine = 64 << 10;

// The next line feed at or after `at` (UTF-16: a whole unit), `size` when none.
size_t NextLineFeed(const unsigned char* data, size_t size, size_t at, size_t unit, bool big) {
    if (unit == 1) {
        const void* found = at < size ? memchr(data + at, '\n', size - at) : nullptr;
        return found ? static_cast<size_t>(static_cast<const unsigned char*>(found) - data) : size;
    }
    for (; at + 2 <= size; at += 2)
        if (big ? (data[at] == 0 && data[at + 1] == '\n') : (data[at] == '\n' && data[at + 1] == 0))
            return at;
    return size;
}

}  // namespace

void PreviewPlaceLine(const PreviewJob& job, const unsigned char* data, size_t size,
                      MediaText* text, PreviewResult* result) {
    if (job.line == 0) return;
    size_t bom = 0;
    TextEncoding encoding = TextDetectBom(data, size, &bom);
    size_t unit = encoding == TEXT_UTF16LE || encoding == TEXT_UTF16BE ? 2 : 1;
    bool big = encoding == TEXT_UTF16BE;
    // The starts of the wanted line and of the few before it, the oldest first.
    size_t starts[kLinesBeforeLine + 1];
    int kept = 1;
    starts[0] = bom;
    uint64_t line = 1;
    size_t at = bom;
    while (line < job.line) {
        size_t feed = NextLineFeed(data, size, at, unit, big);
        if (feed >= size) return;  // the file has fewer lines
        at = feed + unit;
        ++line;
        if (kept == kLinesBeforeLine + 1) {
            for (int i = 1; i < kept; ++i) starts[i - 1] = starts[i];
            --kept;
        }
        starts[kept++] = at;
    }
    size_t lineStart = at;
    size_t lineEnd = NextLineFeed(data, size, at, unit, big);
    // Not the line feed's CR.
    if (lineEnd > lineStart && lineEnd - lineStart >= unit) {
        size_t last = lineEnd - unit;
        bool cr = unit == 1 ? data[last] == '\r'
                            : (big ? data[last] == 0 && data[last + 1] == '\r'
                                   : data[last] == '\r' && data[last + 1] == 0);
        if (cr) lineEnd = last;
    }
    size_t base = bom;
    if (lineEnd > bom + text->bytes.size()) {
        // Beyond the start of the file the preview holds: the part around it.
        int first = 0;
        while (first < kept - 1 && lineStart - starts[first] > kBytesBeforeLine) ++first;
        base = starts[first];
        result->firstLine = job.line - static_cast<uint64_t>(kept - 1 - first);
        size_t take = std::min(size - base, static_cast<size_t>(kMediaTextLimit));
        take -= take % unit;
        text->bytes.assign(reinterpret_cast<const char*>(data) + base, take);
        text->cut = base + take < size;
        lineEnd = std::min(lineEnd, base + take);
    }
    // Where the line lies in the text once it is made wide: the length of
    // what comes before it, made wide the same way.
    std::string ignored;
    MediaText before;
    before.encoding = text->encoding;
    before.bytes.assign(reinterpret_cast<const char*>(data) + base, lineStart - base);
    result->lineStart = PreviewTextToWide(before, job.lineCodePage, &ignored, true).size();
    before.bytes.assign(reinterpret_cast<const char*>(data) + base, lineEnd - base);
    result->lineEnd = PreviewTextToWide(before, job.lineCodePage, &ignored, true).size();
    result->lineFound = true;
}

void PreviewComposePixels(const MediaImage& image, std::vector<uint32_t>* pixels) {
    size_t count = static_cast<size_t>(image.width) * image.height;
    pixels->resize(count);
    const unsigned char* from = image.rgba.data();
    for (uint32_t y = 0; y < image.height; ++y) {
        for (uint32_t x = 0; x < image.width; ++x, from += 4) {
            unsigned back = ((x >> 3) ^ (y >> 3)) & 1 ? 0xCC : 0xFF;
            unsigned a = from[3];
            unsigned channel[3];
            for (int c = 0; c < 3; ++c) channel[c] = (from[c] * a + back * (255 - a) + 127) / 255;
            (*pixels)[static_cast<size_t>(y) * image.width + x] =
                channel[0] << 16 | channel[1] << 8 | channel[2];
        }
    }
}

void PreviewRun(const PreviewJob& job, const std::atomic<bool>* stop, PreviewResult* result) {
    result->generation = job.generation;
    ArchiveNode node = job.node;
    node.name = job.name.c_str();
    FileReader held;
    ArchiveSourceState state = ArchiveSourceCheck(&job.source, &held);
    if (state != ARCHIVE_SOURCE_SAME) {
        result->outcome = state == ARCHIVE_SOURCE_CHANGED ? PREVIEW_ARCHIVE_CHANGED
                                                          : PREVIEW_READ_FAILED;
        result->readError = EXTRACT_READ_FAILED;
        return;
    }
    bool stored = (node.flags & NODE_STORED) != 0;
    uint64_t entrySize = stored ? node.packedSize
                         : (node.flags & NODE_NO_SIZE) ? 0 : node.size;
    // A large entry is described from its first bytes where they can be had
    // without unpacking the whole of it.
    bool large = entrySize > kMediaMaxEntry || (!stored && node.packedSize > kMediaMaxEntry);
    if (large && !stored) {
        FileClose(&held);
        result->outcome = PREVIEW_TOO_LARGE;
        return;
    }
    // The buffer may hold the packed bytes and kMediaMaxEntry of output, no
    // more, whatever size the record claims: an entry that unpacks to more
    // is given up as too large as soon as its output passes that.
    Budget budget(kMediaMaxEntry + (stored ? 0 : node.packedSize));
    EntryDecoder decoder(&budget);
    decoder.SetStop(stop);
    PrefixSink sink(large ? kMediaHexLimit : static_cast<size_t>(kMediaMaxEntry));
    bool ok = decoder.Open(job.source.path);
    // The first buffer is leased; what is left is all it may grow by.
    budget.Seal();
    if (ok) {
        if (large) {
            ok = sink.Begin(&node, kMediaHexLimit) == EntrySink::START_WRITE &&
                 decoder.CopyStored(&sink, node.dataOffset, static_cast<uint32_t>(kMediaHexLimit));
        } else {
            ok = decoder.Decode(&node, &sink);
        }
    }
    FileClose(&held);
    if (stop->load() || decoder.interrupted) {
        result->outcome = PREVIEW_STOPPED;
        return;
    }
    if (!ok && decoder.error == EXTRACT_TOO_LARGE) {
        result->outcome = PREVIEW_OUTPUT_TOO_LARGE;
        return;
    }
    if (!ok) {
        result->outcome = PREVIEW_READ_FAILED;
        result->readError = decoder.error != EXTRACT_OK ? decoder.error : EXTRACT_READ_FAILED;
        return;
    }
    const unsigned char* data = reinterpret_cast<const unsigned char*>(sink.bytes.data());
    size_t size = sink.bytes.size();
    uint64_t whole = large ? entrySize : size;
    MediaPreviewMake(data, size, whole, node.name, &result->preview);
    MediaPreview& preview = result->preview;
    try {
        if (preview.error != MEDIA_OK || preview.kind == MEDIA_KIND_HEX) {
            result->text = WithCrLf(ToWide(CP_UTF8, preview.hex));
        } else if (preview.kind == MEDIA_KIND_IMAGE) {
            PreviewComposePixels(preview.image, &result->pixels);
            preview.image.rgba = std::vector<unsigned char>();
        } else if (preview.kind == MEDIA_KIND_TEXT) {
            // A line asked for: the text in the code page the search read it in.
            PreviewPlaceLine(job, data, size, &preview.text, result);
            result->text =
                job.line
                    ? PreviewTextToWide(preview.text, job.lineCodePage, &result->encoding, true)
                    : PreviewTextToWide(preview.text, job.codePage, &result->encoding);
            preview.text.bytes = std::string();
        } else if (preview.kind == MEDIA_KIND_SOUND) {
            result->sound.swap(sink.bytes);
        }
    } catch (const std::bad_alloc&) {
        result->pixels.clear();
        result->text.clear();
        preview.error = MEDIA_NO_MEMORY;
    }
}

PreviewWorker::PreviewWorker(HWND notify, UINT message) : notify_(notify), message_(message) {
    thread_ = std::thread(&PreviewWorker::Run, this);
}

PreviewWorker::~PreviewWorker() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void PreviewWorker::Submit(const PreviewJob& job) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_.reset(new PreviewJob(job));
        stop_ = true;
    }
    wake_.notify_one();
}

void PreviewWorker::Cancel() {
    std::lock_guard<std::mutex> lock(mutex_);
    waiting_.reset();
    done_.reset();
    stop_ = true;
}

std::unique_ptr<PreviewResult> PreviewWorker::Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::move(done_);
}

void PreviewWorker::Run() {
    for (;;) {
        std::unique_ptr<PreviewJob> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return quit_ || waiting_; });
            if (quit_) return;
            job = std::move(waiting_);
            stop_ = false;
        }
        std::unique_ptr<PreviewResult> result;
        try {
            result.reset(new PreviewResult);
            PreviewRun(*job, &stop_, result.get());
        } catch (const std::bad_alloc&) {
            result.reset();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        // A job stopped on the way, or overtaken by a newer one, is not shown.
        if (!result || stop_ || waiting_) continue;
        done_ = std::move(result);
        PostMessageW(notify_, message_, 0, 0);
    }
}
