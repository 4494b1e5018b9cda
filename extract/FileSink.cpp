// SPDX-License-Identifier: GPL-2.0-or-later
#include "extract/FileSink.h"

#include <cstdio>
#include <cstring>

#include "extract/SafeName.h"
#include "platform/SystemError.h"

namespace {

// Temporary names are tried with increasing numbers until one is free.
constexpr uint32_t kTempAttempts = 1000;

}  // namespace

FileSink::FileSink(const Destination* dest, bool skipExisting, uint32_t worker)
    : dest_(dest), cache_(dest), skipExisting_(skipExisting), worker_(worker) {
    FileWriterInit(&out_);
    tempName_[0] = 0;
}

FileSink::~FileSink() { Abort(); }

EntrySink::Start FileSink::Begin(const ArchiveNode* node, uint64_t) {
    error = EXTRACT_OK;
    systemError = 0;
    node_ = node;
    tempName_[0] = 0;
    if (node->flags & NODE_FOLDER) {
        Fail(EXTRACT_NOT_A_FILE);
        return START_FAILED;
    }
    // Names, folders and the path limit were settled before the workers
    // started.
    ExtractError verdict = DestinationVerdict(dest_, node);
    if (verdict != EXTRACT_OK) {
        Fail(verdict);
        return START_FAILED;
    }
    folder_ = cache_.Open(node->parent, false, nullptr);
    if (!folder_) {
        Fail(cache_.error, cache_.systemError);
        return START_FAILED;
    }
    name_ = DestinationTargetName(dest_, node);
    beside_ = false;
    Start existing = CheckExisting();
    if (existing != START_WRITE) return existing;
    return CreateTemp();
}

EntrySink::Start FileSink::CheckExisting() {
    // A ".smp" file's entry written into the file's own folder never
    // replaces a neighbour: it takes its name from the archive.
    if (!skipExisting_ && node_ != dest_->renamed) return START_WRITE;
    // Anything at the name, a link included, is kept as it is; the archive
    // being read is still reported.
    FileIdentity there;
    EntryKind kind = FolderEntryKind(folder_, name_, &there);
    if (kind == ENTRY_FOLDER) {
        Fail(EXTRACT_FOLDER_IN_WAY);
        return START_FAILED;
    }
    if (kind == ENTRY_FILE && dest_->archiveKnown && FileIdentityEqual(there, dest_->archive)) {
        Fail(EXTRACT_IS_ARCHIVE);
        return START_FAILED;
    }
    return kind == ENTRY_NONE ? START_WRITE : START_SKIP;
}

EntrySink::Start FileSink::CreateTemp() {
    for (uint32_t attempt = 0; attempt < kTempAttempts; ++attempt) {
        snprintf(tempName_, sizeof tempName_, "%s%x-%x-%x", kTempPrefix, ProcessNumber(), worker_,
                 tempCounter_++);
        if (FolderCreateFile(folder_, tempName_, &out_)) return START_WRITE;
        // Another run's temporary file of the same number: take the next.
        if (FileLastFailure() == FILE_FAILURE_EXISTS) continue;
        Fail(EXTRACT_CREATE_FAILED, LastSystemError());
        tempName_[0] = 0;
        return START_FAILED;
    }
    Fail(EXTRACT_CREATE_FAILED);
    tempName_[0] = 0;
    return START_FAILED;
}

ExtractError FileSink::WriteBeside(const ArchiveNode* node, const char* suffix,
                                   const unsigned char* data, size_t size, bool* skipped) {
    *skipped = false;
    error = EXTRACT_OK;
    systemError = 0;
    ExtractError verdict = DestinationVerdict(dest_, node);
    if (verdict != EXTRACT_OK) return verdict;
    folder_ = cache_.Open(node->parent, false, nullptr);
    if (!folder_) return cache_.error;
    node_ = node;
    besideName_ = std::string(DestinationTargetName(dest_, node)) + suffix;
    name_ = besideName_.c_str();
    beside_ = true;
    Start start = CheckExisting();
    if (start == START_SKIP) *skipped = true;
    if (start == START_WRITE) start = CreateTemp();
    if (start == START_WRITE && !(Write(data, size) && Finish())) Abort();
    beside_ = false;
    return start == START_SKIP ? EXTRACT_OK : error;
}

bool FileSink::Write(const unsigned char* data, size_t length) {
    if (FileWriteAll(&out_, data, length)) return true;
    return Fail(EXTRACT_WRITE_FAILED, LastSystemError());
}

int FileSink::CopyFromArchive(FileReader* archive, uint64_t offset, uint32_t length) {
    uint32_t copied = 0;
    int result = FileCopyRange(archive, offset, &out_, length, &copied);
    if (result == 0) {
        // Which side failed is not told; the archive was checked to hold the
        // range, so a shortfall without a reason is a read.
        int reason = LastSystemError();
        Fail(reason ? EXTRACT_WRITE_FAILED : EXTRACT_READ_FAILED, reason);
    }
    return result;
}

// Why the finished file could not be put in place; call it right after the
// failed publish.
ExtractError FileSink::PublishFailure(FileFailure failure) {
    if (failure == FILE_FAILURE_NAME_TOO_LONG) return EXTRACT_NAME_TOO_LONG;
    if (failure == FILE_FAILURE_BAD_NAME) return EXTRACT_UNSAFE_NAME;
    switch (FolderEntryKind(folder_, name_, nullptr)) {
        case ENTRY_NONE:
            return EXTRACT_CREATE_FAILED;
        case ENTRY_FOLDER:
            return EXTRACT_FOLDER_IN_WAY;
        default:
            return EXTRACT_REPLACE_FAILED;
    }
}

bool FileSink::Finish() {
    // Only a file whose target another entry shares needs to be known again.
    FileIdentity mine;
    bool shared = !beside_ && DestinationShared(dest_, node_) && FileIdentityOfWriter(&out_, &mine);
    bool placed = FolderPublish(folder_, &out_, tempName_, name_, false);
    FileFailure failure = placed ? FILE_FAILURE_OTHER : FileLastFailure();
    int reason = placed ? 0 : LastSystemError();
    if (!placed && failure == FILE_FAILURE_EXISTS) {
        // Something stands at the name: never a folder or the archive being
        // read; a file this run wrote is counted as replaced.
        FileIdentity there;
        EntryKind kind = FolderEntryKind(folder_, name_, &there);
        ExtractError refused = EXTRACT_OK;
        if (kind == ENTRY_FOLDER)
            refused = EXTRACT_FOLDER_IN_WAY;
        else if (kind != ENTRY_NONE && dest_->archiveKnown &&
                 FileIdentityEqual(there, dest_->archive))
            refused = EXTRACT_IS_ARCHIVE;
        if (refused != EXTRACT_OK) {
            FolderDiscard(folder_, &out_, tempName_);
            tempName_[0] = 0;
            return Fail(refused);
        }
        placed = FolderPublish(folder_, &out_, tempName_, name_, true);
        if (placed && kind != ENTRY_NONE) {
            auto earlier = written_.find(there);
            if (earlier != written_.end()) {
                replaced_.push_back(earlier->second);
                written_.erase(earlier);
            }
        }
        if (!placed) {
            failure = FileLastFailure();
            reason = LastSystemError();
        }
    }
    if (!placed) {
        ExtractError why = PublishFailure(failure);
        FolderDiscard(folder_, &out_, tempName_);
        tempName_[0] = 0;
        // The system's reason belongs to a refusal it made, not to one of ours.
        return Fail(why, why == EXTRACT_FOLDER_IN_WAY ? 0 : reason);
    }
    tempName_[0] = 0;
    if (shared) written_[mine] = node_;
    return true;
}

void FileSink::Abort() {
    if (!tempName_[0]) return;
    FolderDiscard(folder_, &out_, tempName_);
    tempName_[0] = 0;
}
