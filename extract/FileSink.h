// SPDX-License-Identifier: GPL-2.0-or-later
// The output rules of the extract command as a sink: each entry's target
// path under the destination, the names that may be used, the folders
// created first, and the file written to a temporary name beside its target
// that replaces the target only once it is complete, so that a failure never
// harms an existing file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "archive/ArchiveNode.h"
#include "extract/EntryDecoder.h"
#include "extract/ExtractReport.h"
#include "platform/File.h"
#include "platform/Path.h"

// The key under which files land on one target: files of one key must be
// written by one worker, in order.
std::string TargetKey(const ArchiveNode* node);

class FileSink : public EntrySink {
public:
    // `archive` is the read handle of the archive, which no target may be.
    FileSink(const char* destination, const FileReader* archive, bool skipExisting);
    ~FileSink() override;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    // Numbers the temporary names from `first`, so that those of different
    // workers never meet.
    void SetTempCounter(uint32_t first) { tempCounter_ = first; }
    const char* Destination() const { return destination_; }
    size_t DestinationLength() const { return destinationLength_; }

    // Creates the destination and every marked folder below `start`, a
    // folder before its subfolders. A folder that cannot be created (unsafe
    // name, path too long, a file in the way) is recorded in the report, gets
    // NODE_MARK_FAILED and its subtree is left out; the walk goes on with its
    // siblings. True when every marked folder exists afterwards.
    bool CreateFolders(ArchiveNode* start, ExtractReport* report);

    Start Begin(const ArchiveNode* node, uint64_t expected) override;
    bool Write(const unsigned char* data, size_t length) override;
    int CopyFromArchive(FileReader* archive, uint64_t offset, uint32_t length) override;
    bool Finish() override;
    void Abort() override;

private:
    ExtractError BuildTargetPath(const ArchiveNode* node);
    ExtractError CreateTempFile(const ArchiveNode* node);

    const char* destination_;   // not owned
    size_t destinationLength_;  // without trailing separators
    const FileReader* archive_;
    bool skipExisting_;
    uint32_t tempCounter_ = 0;  // numbers temporary names within the command
    FileWriter out_;            // the temporary file being written
    char path_[kMaxPath];       // the target path being assembled
    char tempPath_[kMaxPath];   // the temporary file beside it
};
