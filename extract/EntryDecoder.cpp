// SPDX-License-Identifier: GPL-2.0-or-later
#include "extract/EntryDecoder.h"

#include <lzo/lzo1x.h>

#include <algorithm>
#include <new>

#include "platform/SystemError.h"
#include "platform/ViewGuard.h"

namespace {

// A worker lets go of the view's pages behind it in stretches of this size,
// so that the mapped archive does not pile up in the process's memory.
constexpr uint64_t kViewDropStretch = 32ull << 20;

bool StartLzo() { return lzo_init() == LZO_E_OK; }

std::atomic<DecoderStarter> gStarter{StartLzo};

// Only success is kept: a start that failed is tried again by the next
// command.
bool LzoReady() {
    static std::atomic<bool> started{false};
    DecoderStarter starter = gStarter.load();
    if (starter == StartLzo && started.load()) return true;
    if (!starter()) return false;
    if (starter == StartLzo) started.store(true);
    return true;
}

bool StopRaised(const std::atomic<bool>* stop) {
    return stop && stop->load(std::memory_order_relaxed);
}

// Where the reads of TouchPages end up, so that the compiler keeps them;
// atomic, since every worker stores into it.
std::atomic<unsigned> gTouchSink{0};

// Reads one byte of every page of a range, so that the system brings the
// whole range in (from the disk where it is not cached).
void TouchPages(const unsigned char* data, size_t length) {
    const size_t kStep = 4096;
    unsigned sum = 0;
    for (size_t i = 0; i < length; i += kStep) sum += data[i];
    if (length > 0) sum += data[length - 1];
    gTouchSink.store(sum, std::memory_order_relaxed);
}

}  // namespace

DecoderStarter SetDecoderStarter(DecoderStarter starter) {
    return gStarter.exchange(starter ? starter : StartLzo);
}

uint64_t MaxDecompressedSize(uint32_t packedSize) {
    uint64_t bound = (uint64_t)packedSize * 256 + 65536;
    return bound < kMaxEntryOutput ? bound : kMaxEntryOutput;
}

bool NullSink::Write(const unsigned char* data, size_t length) {
    TouchPages(data, length);
    return true;
}

bool WriterSink::Write(const unsigned char* data, size_t length) {
    if (FileWriteAll(out_, data, length)) return true;
    return Fail(EXTRACT_WRITE_FAILED, LastSystemError());
}

EntrySink::Start PrefixSink::Begin(const ArchiveNode*, uint64_t expected) {
    bytes.clear();
    try {
        bytes.reserve(static_cast<size_t>(std::min<uint64_t>(expected, cap_)));
    } catch (const std::bad_alloc&) {
        Fail(EXTRACT_NO_MEMORY);
        return START_FAILED;
    }
    return START_WRITE;
}

bool PrefixSink::Write(const unsigned char* data, size_t length) {
    size_t room = cap_ - bytes.size();
    try {
        bytes.append(reinterpret_cast<const char*>(data), std::min(room, length));
    } catch (const std::bad_alloc&) {
        return Fail(EXTRACT_NO_MEMORY);
    }
    return true;
}

EntrySink::Start MemorySink::Begin(const ArchiveNode* node, uint64_t) {
    node_ = node;
    current_.clear();
    return START_WRITE;
}

bool MemorySink::Write(const unsigned char* data, size_t length) {
    if (length > cap_ - current_.size()) return Fail(EXTRACT_TOO_LARGE);
    current_.append((const char*)data, length);
    return true;
}

bool MemorySink::Finish() {
    kept_->push_back(MemoryEntry{node_, std::move(current_)});
    current_.clear();
    return true;
}

EntryDecoder::EntryDecoder(Budget* budget) : buffer_(budget) { FileReaderInit(&file_); }

EntryDecoder::~EntryDecoder() { FileClose(&file_); }

bool EntryDecoder::Fail(ExtractError why, bool fromSystem) {
    error = why;
    systemError = fromSystem ? LastSystemError() : 0;
    return false;
}

bool EntryDecoder::TakeSinkError(const EntrySink* sink) {
    error = sink->error;
    systemError = sink->systemError;
    return false;
}

bool EntryDecoder::Open(const char* archivePath) {
    FileClose(&file_);
    if (!LzoReady()) return Fail(EXTRACT_DECODER_FAILED, false);
    if (!buffer_.Ensure()) return Fail(EXTRACT_NO_MEMORY, false);
    if (!FileOpenRead(&file_, archivePath)) return Fail(EXTRACT_READ_FAILED, true);
    if (!FileGetSize(&file_, &archiveSize_)) {
        Fail(EXTRACT_READ_FAILED, true);
        FileClose(&file_);
        return false;
    }
    return true;
}

void EntryDecoder::UseView(const FileView* view) {
    view_ = view;
    dropFrom_ = 0;
    // Nothing beyond the view may be read through it, should the file have
    // grown between the opening of the handle and of the view.
    if (view && archiveSize_ > view->size) archiveSize_ = view->size;
}

bool EntryDecoder::ReadInto(unsigned char* to, uint64_t offset, uint32_t length) {
    if (FileReadAt(&file_, to, offset, length)) return true;
    // The archive shrank under us, or the disk failed.
    return Fail(EXTRACT_READ_FAILED, true);
}

bool EntryDecoder::CopyStored(EntrySink* sink, uint64_t offset, uint32_t length) {
    if (offset + length > archiveSize_) return Fail(EXTRACT_OUTSIDE_ARCHIVE, false);
    // The system copies between the files where it can, sparing a pass of
    // the data through the buffer; elsewhere (Windows, other file systems)
    // the chunks go through the buffer.
    bool direct = true;
    uint32_t remaining = length;
    while (remaining > 0) {
        // A stop ends a long copy between chunks; the sink drops what it has.
        if (StopRaised(stop_)) {
            interrupted = true;
            return Fail(EXTRACT_WRITE_FAILED, false);
        }
        uint32_t chunk = remaining < kWorkBufferSize ? remaining : kWorkBufferSize;
        if (direct) {
            int result = sink->CopyFromArchive(&file_, offset, chunk);
            if (result == 0) return TakeSinkError(sink);
            if (result > 0) {
                offset += chunk;
                remaining -= chunk;
                continue;
            }
            direct = false;
        }
        const unsigned char* data = buffer_.Data();
        if (view_)
            data = view_->data + offset;
        else if (!ReadInto(buffer_.Data(), offset, chunk))
            return false;
        if (!sink->Write(data, chunk)) return TakeSinkError(sink);
        offset += chunk;
        remaining -= chunk;
    }
    return true;
}

// Room for `needed` bytes in the buffer, its last `tail` bytes the input at
// `offset` (read again where the buffer had to be given up first).
bool EntryDecoder::Reserve(uint64_t needed, uint32_t tail, uint64_t offset) {
    switch (buffer_.Reserve(needed, tail)) {
        case WorkBuffer::RESERVED:
            return true;
        case WorkBuffer::RESERVED_TAIL_LOST:
            return ReadInto(buffer_.Data() + buffer_.Capacity() - tail, offset, tail);
        case WorkBuffer::RESERVE_TOO_LARGE:
            return Fail(EXTRACT_TOO_LARGE, false);
        case WorkBuffer::RESERVE_NO_MEMORY:
            break;
    }
    return Fail(EXTRACT_NO_MEMORY, false);
}

uint32_t EntryDecoder::Decompress(EntrySink* sink, uint64_t offset, uint32_t packedSize,
                                  uint64_t expected) {
    if (offset + packedSize > archiveSize_) {
        Fail(EXTRACT_OUTSIDE_ARCHIVE, false);
        return kDecompressFailed;
    }
    // No data at all stands for an empty file, whatever the record claims.
    if (packedSize == 0) return 0;
    // Through the view the compressed bytes stay where they are and the
    // whole buffer takes output.
    const uint32_t inBuffer = view_ ? 0 : packedSize;
    // The output is bounded by the format and by what the budget can ever
    // give one entry: its input and output together, whether the input is
    // read into the buffer or not, so that both ways agree on which entries
    // are too large to unpack.
    const uint64_t most = buffer_.MostCapacity();
    if (most <= packedSize) {
        Fail(EXTRACT_TOO_LARGE, false);
        return kDecompressFailed;
    }
    const uint64_t format = MaxDecompressedSize(packedSize);
    const uint64_t bound = format < most - packedSize ? format : most - packedSize;
    uint64_t planned = expected < bound ? expected : bound;
    // The buffer may already offer more than planned: use all of it.
    size_t capacity = buffer_.Capacity();
    if (capacity > inBuffer && capacity - inBuffer > planned)
        planned = capacity - inBuffer < bound ? capacity - inBuffer : bound;
    if (!Reserve((uint64_t)inBuffer + planned, 0, offset)) return kDecompressFailed;
    if (inBuffer > 0 &&
        !ReadInto(buffer_.Data() + buffer_.Capacity() - inBuffer, offset, inBuffer))
        return kDecompressFailed;
    for (;;) {
        const unsigned char* in =
            view_ ? view_->data + offset : buffer_.Data() + buffer_.Capacity() - inBuffer;
        lzo_uint outLength = (lzo_uint)planned;
        outputHeld_ = false;
        int result = lzo1x_decompress_safe(in, packedSize, buffer_.Data(), &outLength, nullptr);
        if (result == LZO_E_OK || result == LZO_E_INPUT_NOT_CONSUMED) {
            outputHeld_ = true;
            heldData_ = EntryData{offset, packedSize, false};
            heldLength_ = (uint32_t)outLength;
            if (!sink->Write(buffer_.Data(), outLength)) {
                TakeSinkError(sink);
                return kDecompressFailed;
            }
            return (uint32_t)outLength;
        }
        if (result != LZO_E_OUTPUT_OVERRUN) {
            Fail(EXTRACT_CORRUPT, false);
            return kDecompressFailed;
        }
        // More output than planned: a size recorded too small, or a scanned
        // entry that packs better than four to one. Double the space and
        // start again, up to the bound.
        if (planned >= bound) {
            Fail(EXTRACT_TOO_LARGE, false);
            return kDecompressFailed;
        }
        // Each pass starts again from the first byte: a stop ends the growing.
        if (StopRaised(stop_)) {
            interrupted = true;
            Fail(EXTRACT_WRITE_FAILED, false);
            return kDecompressFailed;
        }
        uint64_t more = planned < 32768 ? 65536 : planned * 2;
        planned = more < bound ? more : bound;
        if (!Reserve((uint64_t)inBuffer + planned, inBuffer, offset)) return kDecompressFailed;
        capacity = buffer_.Capacity();
        planned = capacity - inBuffer < bound ? capacity - inBuffer : bound;
    }
}

// Lets go of the view's pages behind the worker once a stretch of them lies
// there. Units go out in offset order, so the workers all read near one
// front; pages another worker still reads come back when it touches them.
void EntryDecoder::DropViewBehind(uint64_t offset, uint64_t end) {
    if (!view_) return;
    if (offset < dropFrom_) dropFrom_ = offset;
    if (end - dropFrom_ < kViewDropStretch) return;
    FileViewDrop(const_cast<FileView*>(view_), dropFrom_, end - dropFrom_);
    dropFrom_ = end;
}

EntryData DataOf(const ArchiveNode* node) {
    return EntryData{node->dataOffset, node->packedSize, (node->flags & NODE_STORED) != 0};
}

namespace {

// Errors that belong to the data itself, the same however often it is read.
bool IsDataError(ExtractError error) {
    return error == EXTRACT_CORRUPT || error == EXTRACT_TOO_LARGE ||
           error == EXTRACT_OUTSIDE_ARCHIVE || error == EXTRACT_ARCHIVE_CHANGED;
}

}  // namespace

// Reads the entry's data into the opened sink, or takes it from the data
// read before when the entry shares it.
bool EntryDecoder::DecodeData(const ArchiveNode* node, EntrySink* sink, uint64_t expected) {
    const EntryData data = DataOf(node);
    if (verdictKnown_ && verdictData_ == data) {
        if (verdict_ != EXTRACT_OK) return Fail(verdict_, false);
        if (!sink->WantsBytes()) {
            learnedSize = data.stored ? kDecompressFailed : verdictLength_;
            return true;
        }
    }
    if (outputHeld_ && !data.stored && heldData_ == data) {
        learnedSize = heldLength_;
        if (sink->Write(buffer_.Data(), heldLength_)) return true;
        learnedSize = kDecompressFailed;
        return TakeSinkError(sink);
    }
    ++dataReads;
    // Whatever comes now may overwrite the output held.
    outputHeld_ = false;
    bool ok;
    if (!buffer_.Ensure()) {
        ok = Fail(EXTRACT_NO_MEMORY, false);
    } else if (data.stored) {
        ok = CopyStored(sink, node->dataOffset, node->packedSize);
    } else {
        learnedSize = Decompress(sink, node->dataOffset, node->packedSize, expected);
        ok = learnedSize != kDecompressFailed;
    }
    if (ArchiveChanged(data, ok)) {
        ok = Fail(EXTRACT_ARCHIVE_CHANGED, false);
        outputHeld_ = false;
    }
    Remember(data, ok);
    return ok;
}

// Whether the bytes just read are not the archive's because it shrank while
// they were read: through the view, pages beyond the new end read as zeros
// (the guard tells); by position, a read (or a copy by the system) falls
// short. A failure is checked against the file's size too: the system
// shortens the file before it takes the pages beyond the end away, so a
// failed copy can come before the guard sees anything.
bool EntryDecoder::ArchiveChanged(const EntryData& data, bool ok) {
    // Data beyond the end the archive had when it was opened is its own fault.
    if (error == EXTRACT_OUTSIDE_ARCHIVE || interrupted) return false;
    if (view_ && !ViewGuardIntact(view_, &file_, data.offset, data.packedSize)) return true;
    if (ok) return false;
    uint64_t now = 0;
    return FileGetSize(&file_, &now) && now < data.offset + data.packedSize;
}

// Keeps the verdict on data just read where it says something about the
// data (not about the sink, the memory or the disk).
void EntryDecoder::Remember(const EntryData& data, bool ok) {
    verdictKnown_ = ok || IsDataError(error);
    verdictData_ = data;
    verdict_ = ok ? EXTRACT_OK : error;
    verdictLength_ = learnedSize;
}

bool EntryDecoder::Decode(const ArchiveNode* node, EntrySink* sink) {
    error = EXTRACT_OK;
    systemError = 0;
    interrupted = false;
    skipped = false;
    learnedSize = kDecompressFailed;
    if (node->flags & NODE_FOLDER) return Fail(EXTRACT_NOT_A_FILE, false);
    // size and NODE_NO_SIZE play no part for stored data.
    const uint64_t expected = (node->flags & NODE_STORED)    ? node->packedSize
                              : (node->flags & NODE_NO_SIZE) ? 4ull * node->packedSize
                                                             : node->size;
    switch (sink->Begin(node, expected)) {
        case EntrySink::START_SKIP:
            skipped = true;
            return true;
        case EntrySink::START_FAILED:
            return TakeSinkError(sink);
        case EntrySink::START_WRITE:
            break;
    }
    bool ok = DecodeData(node, sink, expected);
    if (ok && !sink->Finish()) ok = TakeSinkError(sink);
    if (!ok) {
        sink->Abort();
        learnedSize = kDecompressFailed;
    }
    DropViewBehind(node->dataOffset, node->dataOffset + node->packedSize);
    if (buffer_.Settle(true)) outputHeld_ = false;
    return ok;
}
