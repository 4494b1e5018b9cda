// SPDX-License-Identifier: GPL-2.0-or-later
// The archive writer for tests: CpkTestBuilder is a CpkBuilder that also
// carries knobs for malformed archives (per-entry record and trailer values,
// damaged data, header fields, the filling of unused records) and applies
// them through the writer's hooks. Everything else, CpkAddFile, CpkBuildImage,
// CpkWriteFile and the rest, is the writer in archive/ArchiveWriter.h.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "archive/ArchiveWriter.h"

// Per-entry knobs; every field that is set replaces what the writer would
// have put there. Record fields change only the table (the bytes of the entry
// stay where the writer placed them).
struct CpkEntryOverrides {
    std::optional<uint32_t> id;
    std::optional<uint32_t> kindWord;
    std::optional<uint32_t> parentId;
    std::optional<uint32_t> dataOffset;
    std::optional<uint32_t> packedSize;
    std::optional<uint32_t> unpackedSize;
    std::optional<uint32_t> nameBlockLength;
    // Trailer fields, written into the name block itself.
    std::optional<uint32_t> linkValue;
    std::optional<uint32_t> folderMark;
    // Flips bytes in the middle of the packed data (compressed entries only
    // make sense), leaving every size as it was.
    bool corruptData = false;
};

// Knobs for the header; unset fields keep the writer's values.
struct CpkHeaderOverrides {
    std::optional<uint32_t> magic; // the first four bytes, little-endian
    std::optional<uint32_t> tableOffset;
    std::optional<uint32_t> layoutWord;
    std::optional<uint32_t> entryCount;
    std::optional<uint32_t> recordedSize;
};

// The builder is its own hooks: copies and moves keep them pointing at the
// builder they belong to. Copy it into a CpkTestBuilder, never into a plain
// CpkBuilder, which would keep pointing at the original's knobs.
struct CpkTestBuilder : CpkBuilder, private CpkWriterHooks {
    std::map<uint32_t, CpkEntryOverrides> overrides; // by handle; see CpkOverrides
    CpkHeaderOverrides header;
    // Version 4: the value every unused record 0-127 is filled with.
    uint8_t unusedRecordFill = 0;

    CpkTestBuilder() { hooks = this; }
    CpkTestBuilder(const CpkTestBuilder& other);
    CpkTestBuilder& operator=(const CpkTestBuilder& other);

private:
    void AdjustPacked(uint32_t handle, std::string* packed) const override;
    void AdjustTrailer(uint32_t handle, uint32_t* folderMark, uint32_t* linkValue) const override;
    void AdjustRecord(uint32_t handle, CpkRecord* record) const override;
    void AdjustHeader(CpkHeaderFields* fields) const override;
    uint8_t UnusedRecordFill() const override;
};

// Empties the builder and its knobs (picked over the plain builder's).
void CpkBuilderInit(CpkTestBuilder* builder, CpkVersion version);
// The knobs of an entry, null for a handle that names no entry. The pointer
// stays good while the builder lives and is not emptied.
CpkEntryOverrides* CpkOverrides(CpkTestBuilder* builder, uint32_t handle);

// Byte helpers for post-write damage.
void CpkPatchU32(std::string* image, size_t offset, uint32_t value);
uint32_t CpkReadU32(const std::string& image, size_t offset);
int CpkSaveBytes(const char* path, const std::string& bytes);
