// SPDX-License-Identifier: GPL-2.0-or-later
// The output rules of the extract command as a sink: each entry is written
// in its target's folder, reached through the worker's open folders (never
// by a path), and takes the target's name only once it is complete, so that
// a failure never harms an existing file: a new file without any name until
// then where the system allows (on Windows under its name at once, deleted
// again on failure), a file that replaces another as a temporary file
// renamed over it. The
// destination's folders are created and checked first (Destination.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/ArchiveNode.h"
#include "extract/Destination.h"
#include "extract/EntryDecoder.h"
#include "extract/ExtractReport.h"
#include "platform/File.h"
#include "platform/Folder.h"

class FileSink : public EntrySink {
public:
    // One per worker; `worker` keeps the temporary names of workers apart.
    // The destination is opened and its folders created before the first
    // Begin.
    FileSink(const Destination* dest, bool skipExisting, uint32_t worker);
    ~FileSink() override;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    Start Begin(const ArchiveNode* node, uint64_t expected) override;
    bool Write(const unsigned char* data, size_t length) override;
    int CopyFromArchive(FileReader* archive, uint64_t offset, uint32_t length) override;
    bool Finish() override;
    void Abort() override;

    // Files this sink wrote that a later entry of the same target replaced.
    const std::vector<const ArchiveNode*>& Replaced() const { return replaced_; }

    // Writes `size` bytes as a second file beside the written entry `node`,
    // named after it with `suffix` appended, by the same rules as the entry
    // itself (its folder's handle, a temporary file, never over a folder or
    // the archive, the skip-existing option). EXTRACT_OK, or why not;
    // *skipped when a file of that name exists and is kept.
    ExtractError WriteBeside(const ArchiveNode* node, const char* suffix,
                             const unsigned char* data, size_t size, bool* skipped);

private:
    struct IdentityHash {
        size_t operator()(const FileIdentity& id) const {
            return (size_t)(id.index * 0x9E3779B97F4A7C15ull ^ id.volume);
        }
    };
    struct IdentityEqual {
        bool operator()(const FileIdentity& a, const FileIdentity& b) const {
            return FileIdentityEqual(a, b);
        }
    };

    ExtractError PublishFailure(FileFailure failure);
    // Whether a file at name_ is kept rather than replaced: --skip-existing,
    // or the entry of a ".smp" file written beside it.
    bool KeepsExisting() const { return skipExisting_ || node_ == dest_->renamed; }
    // Checks what stands at name_ for --skip-existing: START_WRITE when
    // nothing does.
    Start CheckExisting();
    // Creates the file for name_ in folder_: without a temporary name where
    // it can, else a temporary file.
    Start CreateOutput();
    // Creates the temporary file in folder_.
    Start CreateTemp();
    void NextTempName();
    bool NameTemp();
    bool ReopenFolder();

    const Destination* dest_;
    FolderCache cache_;
    bool skipExisting_;
    uint32_t worker_;
    uint32_t tempCounter_ = 0;
    const ArchiveNode* node_ = nullptr;
    const FolderHandle* folder_ = nullptr;  // of the file being written, in cache_
    const char* name_ = "";           // its target name there
    std::string besideName_;          // name_ of a second file (WriteBeside)
    bool beside_ = false;             // writing such a file
    char tempName_[48];               // of a temporary file being written
    bool inPlace_ = false;            // out_ is a file of FolderCreateInPlace
    FileWriter out_;
    // The files written so far whose target another entry shares, by the
    // identity the system gave them.
    std::unordered_map<FileIdentity, const ArchiveNode*, IdentityHash, IdentityEqual> written_;
    std::vector<const ArchiveNode*> replaced_;
};
