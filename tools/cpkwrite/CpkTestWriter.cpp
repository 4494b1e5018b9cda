// SPDX-License-Identifier: GPL-2.0-or-later
// Knobs for malformed archives, applied through the writer's hooks.
#include "tools/cpkwrite/CpkTestWriter.h"

#include <cstdio>

// Copying the CpkBuilder base also copies its hooks pointer, which still points at `other`. The
// last step points it back at this copy, so the writer applies this copy's knobs.
CpkTestBuilder::CpkTestBuilder(const CpkTestBuilder& other)
    : CpkBuilder(other),
      CpkWriterHooks(other),
      overrides(other.overrides),
      header(other.header),
      unusedRecordFill(other.unusedRecordFill) {
    hooks = this;
}

CpkTestBuilder& CpkTestBuilder::operator=(const CpkTestBuilder& other) {
    CpkBuilder::operator=(other);
    overrides = other.overrides;
    header = other.header;
    unusedRecordFill = other.unusedRecordFill;
    // CpkBuilder's assignment has just copied `other`'s hooks pointer, so it is reset to this
    // builder.
    hooks = this;
    return *this;
}

void CpkTestBuilder::AdjustPacked(uint32_t handle, std::string* packed) const {
    auto it = overrides.find(handle);
    // Only entries marked corruptData with non-empty data are touched.
    if (it == overrides.end() || !it->second.corruptData || packed->empty()) return;
    // A flipped byte alone may still decode; an overrun of the end marker
    // never does.
    (*packed)[packed->size() / 2] ^= 0x5A;
    // For 10 bytes, byte 5 is XORed and bytes 7 to 9 become 0xFF. For 2 bytes, the loop starts at
    // 0, so both bytes end up 0xFF.
    for (size_t i = packed->size() >= 3 ? packed->size() - 3 : 0; i < packed->size(); ++i)
        (*packed)[i] = (char)0xFF;
}

void CpkTestBuilder::AdjustTrailer(uint32_t handle, uint32_t* folderMark,
                                   uint32_t* linkValue) const {
    auto it = overrides.find(handle);
    // Without knobs for the handle, both trailer values keep what the writer chose.
    if (it == overrides.end()) return;
    *folderMark = it->second.folderMark.value_or(*folderMark);
    *linkValue = it->second.linkValue.value_or(*linkValue);
}

void CpkTestBuilder::AdjustRecord(uint32_t handle, CpkRecord* r) const {
    auto it = overrides.find(handle);
    if (it == overrides.end()) return;
    // Each set field replaces the writer's value; unset ones pass through unchanged.
    const CpkEntryOverrides& o = it->second;
    r->id = o.id.value_or(r->id);
    r->kindWord = o.kindWord.value_or(r->kindWord);
    r->parentId = o.parentId.value_or(r->parentId);
    r->dataOffset = o.dataOffset.value_or(r->dataOffset);
    r->packedSize = o.packedSize.value_or(r->packedSize);
    r->unpackedSize = o.unpackedSize.value_or(r->unpackedSize);
    r->nameBlockLength = o.nameBlockLength.value_or(r->nameBlockLength);
}

void CpkTestBuilder::AdjustHeader(CpkHeaderFields* fields) const {
    // The header knobs have no per-entry lookup: every set field applies to each image built.
    fields->magic = header.magic.value_or(fields->magic);
    fields->tableOffset = header.tableOffset.value_or(fields->tableOffset);
    fields->layoutWord = header.layoutWord.value_or(fields->layoutWord);
    fields->entryCount = header.entryCount.value_or(fields->entryCount);
    fields->recordedSize = header.recordedSize.value_or(fields->recordedSize);
}

uint8_t CpkTestBuilder::UnusedRecordFill() const { return unusedRecordFill; }

void CpkBuilderInit(CpkTestBuilder* builder, CpkVersion version) {
    // The cast calls the plain builder's init rather than recursing into this overload. Clearing
    // the knobs afterwards keeps a reused builder from carrying old overrides.
    CpkBuilderInit(static_cast<CpkBuilder*>(builder), version);
    builder->overrides.clear();
    builder->header = CpkHeaderOverrides{};
    builder->unusedRecordFill = 0;
}

CpkEntryOverrides* CpkOverrides(CpkTestBuilder* builder, uint32_t handle) {
    if (!CpkGetEntry(builder, handle)) return nullptr;
    // operator[] creates empty knobs on first request. std::map keeps element addresses stable
    // across later insertions.
    return &builder->overrides[handle];
}

void CpkPatchU32(std::string* image, size_t offset, uint32_t value) {
    if (offset + 4 > image->size()) image->resize(offset + 4, '\0');
    // Writes little-endian: 0x01020304 becomes bytes 04 03 02 01. An offset past the end first
    // pads the image with zeros.
    for (int i = 0; i < 4; ++i) (*image)[offset + i] = (char)(unsigned char)(value >> (8 * i));
}

uint32_t CpkReadU32(const std::string& image, size_t offset) {
    if (offset + 4 > image.size()) return 0;
    const unsigned char* p = (const unsigned char*)image.data() + offset;
    // The cast before the 24-bit shift keeps the top byte out of int's sign bit.
    return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24);
}

int CpkSaveBytes(const char* path, const std::string& bytes) {
    FILE* file = fopen(path, "wb");
    if (!file) return 0;
    // fclose runs even after a short write, and the result is 1 only if both succeeded.
    bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return (fclose(file) == 0 && ok) ? 1 : 0;
}
