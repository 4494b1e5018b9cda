// SPDX-License-Identifier: GPL-2.0-or-later
// The entry decoder: reads one file entry of the archive, copying stored data
// and decompressing LZO1X data, into a sink. It never touches the file system
// beyond its read handle on the archive; the sink decides where the bytes go
// (files for extract, nowhere for test, memory for the fuzzer).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "archive/ArchiveNode.h"
#include "extract/Budget.h"
#include "platform/File.h"
#include "platform/FileView.h"
#include "text/ExtractTexts.h"

// No entry is decompressed to more than this: a 32-bit process could not hold
// more, and no game file comes close.
constexpr uint64_t kMaxEntryOutput = 1ull << 30;
// LZO1X cannot expand a byte of input into much more than 255 bytes of output
// (long runs are encoded as zero bytes worth 255 each), so an entry's output
// is bounded by 256 times its packed size plus some slack; planned sizes
// beyond that come from a corrupt record and are not believed.
uint64_t MaxDecompressedSize(uint32_t packedSize);

constexpr uint32_t kDecompressFailed = 0xFFFFFFFFu;

// Starts the decompressor's library (lzo_init) before the first entry; a
// test puts in one that fails. None puts back the library's own. Returns the
// previous one.
typedef bool (*DecoderStarter)();
DecoderStarter SetDecoderStarter(DecoderStarter starter);

// Where one entry's bytes go. The decoder calls Begin once per entry, then
// Write (or CopyFromArchive) any number of times, then Finish when every byte
// was delivered or Abort when the entry failed after a successful Begin.
// A call that fails leaves its reason in `error` (and `systemError`).
class EntrySink {
public:
    enum Start { START_WRITE, START_SKIP, START_FAILED };

    virtual ~EntrySink() = default;
    // Prepares the output of the file entry `node`, planned at `expected`
    // bytes (the output may be longer). START_SKIP: nothing is to be done and
    // the entry counts as handled.
    virtual Start Begin(const ArchiveNode* node, uint64_t expected) = 0;
    virtual bool Write(const unsigned char* data, size_t length) = 0;
    // Copies `length` stored bytes at `offset` of the archive straight into
    // the output where the system can: 1 done, 0 failed, -1 not here (the
    // bytes then come through Write).
    virtual int CopyFromArchive(FileReader* archive, uint64_t offset, uint32_t length) {
        (void)archive, (void)offset, (void)length;
        return -1;
    }
    virtual bool Finish() = 0;
    virtual void Abort() = 0;
    // False for a sink that only wants to know whether the data is sound:
    // an entry whose data was read before is then not read again.
    virtual bool WantsBytes() const { return true; }

    ExtractError error = EXTRACT_OK;
    int systemError = 0;

protected:
    bool Fail(ExtractError why, int reason = 0) {
        error = why;
        systemError = reason;
        return false;
    }
};

// Takes the bytes and drops them: the check behind "varkel4-cli test". Bytes
// that lie in a view of the archive are touched page by page, so that every
// page is read from the disk.
class NullSink : public EntrySink {
public:
    Start Begin(const ArchiveNode*, uint64_t) override { return START_WRITE; }
    bool Write(const unsigned char* data, size_t length) override;
    bool Finish() override { return true; }
    void Abort() override {}
    bool WantsBytes() const override { return false; }
};

// Passes the bytes on to an open writer (standard output for "cat").
class WriterSink : public EntrySink {
public:
    explicit WriterSink(FileWriter* out) : out_(out) {}
    Start Begin(const ArchiveNode*, uint64_t) override { return START_WRITE; }
    bool Write(const unsigned char* data, size_t length) override;
    bool Finish() override { return true; }
    void Abort() override {}

private:
    FileWriter* out_;
};

// One entry's bytes as a memory sink took them.
struct MemoryEntry {
    const ArchiveNode* node;
    std::string bytes;
};

// Keeps every finished entry's bytes in memory (in a list the caller owns,
// so that it outlives the sink), refusing an entry beyond `cap` bytes as too
// large: the fuzzer's sink, and the tests'.
class MemorySink : public EntrySink {
public:
    MemorySink(size_t cap, std::vector<MemoryEntry>* kept) : cap_(cap), kept_(kept) {}
    Start Begin(const ArchiveNode* node, uint64_t) override;
    bool Write(const unsigned char* data, size_t length) override;
    bool Finish() override;
    void Abort() override { current_.clear(); }

private:
    size_t cap_;
    std::vector<MemoryEntry>* kept_;
    const ArchiveNode* node_ = nullptr;
    std::string current_;
};

// Keeps the first `cap` bytes of an entry and lets the rest pass by: what
// the preview and `info` read of an entry.
class PrefixSink : public EntrySink {
public:
    explicit PrefixSink(size_t cap) : cap_(cap) {}
    Start Begin(const ArchiveNode* node, uint64_t expected) override;
    bool Write(const unsigned char* data, size_t length) override;
    bool Finish() override { return true; }
    void Abort() override { bytes.clear(); }

    std::string bytes;

private:
    size_t cap_;
};

// Where an entry's data lies and how it is kept: records that agree on it
// share their bytes.
struct EntryData {
    uint64_t offset;
    uint32_t packedSize;
    bool stored;
    bool operator==(const EntryData& other) const {
        return offset == other.offset && packedSize == other.packedSize && stored == other.stored;
    }
};
EntryData DataOf(const ArchiveNode* node);

// Records that share their data (an archive may point many at one block)
// are read once in a row: the decoder keeps the verdict of the last data it
// read, and the output of the last data it decompressed while its buffer
// holds it, so that the pool only has to hand such records to one worker
// one after the other.
class EntryDecoder {
public:
    // Growth of the work buffer is leased from `budget` (none: unlimited).
    explicit EntryDecoder(Budget* budget = nullptr);
    ~EntryDecoder();
    EntryDecoder(const EntryDecoder&) = delete;
    EntryDecoder& operator=(const EntryDecoder&) = delete;

    // Allocates the work buffer, opens the archive for reading and learns its
    // size. False when one of them fails (`error` tells which).
    bool Open(const char* archivePath);
    // Reads through a view of the whole archive (shared, not owned) instead
    // of by position; none goes back to reads by position. The view should
    // be guarded (ViewGuardAdd), so that an archive that shrinks while it is
    // read fails the entries past its new end instead of the process.
    void UseView(const FileView* view);
    // Stops long copies between chunks, and decompression between the passes
    // that grow its output, once it becomes true.
    void SetStop(const std::atomic<bool>* stop) { stop_ = stop; }

    // Reads one file entry into the sink. True when the sink got every byte
    // and finished, or passed over the entry (`skipped`); false with `error`.
    // A compressed entry leaves its decompressed length in `learnedSize`.
    bool Decode(const ArchiveNode* node, EntrySink* sink);
    // The two halves of Decode, for one range of the archive. Copies `length`
    // bytes at `offset` in chunks of at most kWorkBufferSize; true, or false
    // with `error`.
    bool CopyStored(EntrySink* sink, uint64_t offset, uint32_t length);
    // Decompresses the data at `offset`; `expected` only plans the space,
    // the output may be larger (up to MaxDecompressedSize). The number of
    // bytes produced, or kDecompressFailed with `error`.
    uint32_t Decompress(EntrySink* sink, uint64_t offset, uint32_t packedSize, uint64_t expected);
    // Gives the buffer's growth back to the budget (at the end of a worker).
    void ReturnGrowth() {
        if (buffer_.Settle(false)) outputHeld_ = false;
    }

    FileReader* Archive() { return &file_; }
    uint64_t ArchiveSize() const { return archiveSize_; }
    const WorkBuffer& Buffer() const { return buffer_; }

    ExtractError error = EXTRACT_OK;  // why the last entry failed
    int systemError = 0;              // the system's reason for it, 0 when none
    bool interrupted = false;         // the last entry was given up because of a stop
    bool skipped = false;             // the sink passed over the last entry
    uint32_t learnedSize = kDecompressFailed;  // what the last entry decompressed to
    uint32_t dataReads = 0;  // entries whose data was read, not taken from the one before

private:
    bool Fail(ExtractError why, bool fromSystem);
    bool TakeSinkError(const EntrySink* sink);
    bool ReadInto(unsigned char* to, uint64_t offset, uint32_t length);
    bool Reserve(uint64_t needed, uint32_t tail, uint64_t offset);
    bool DecodeData(const ArchiveNode* node, EntrySink* sink, uint64_t expected);
    void Remember(const EntryData& data, bool ok);
    bool ArchiveChanged(const EntryData& data, bool ok);
    void DropViewBehind(uint64_t offset, uint64_t end);

    FileReader file_;
    uint64_t archiveSize_ = 0;  // of the open archive, to refuse data beyond its end
    WorkBuffer buffer_;
    const std::atomic<bool>* stop_ = nullptr;
    const FileView* view_ = nullptr;
    uint64_t dropFrom_ = 0;  // where the view's pages not yet let go of start
    // The verdict on the data read last: sound, or an error of the data.
    bool verdictKnown_ = false;
    EntryData verdictData_{};
    ExtractError verdict_ = EXTRACT_OK;
    uint32_t verdictLength_ = 0;
    // The buffer's start holds the output of this compressed data.
    bool outputHeld_ = false;
    EntryData heldData_{};
    uint32_t heldLength_ = 0;
};
