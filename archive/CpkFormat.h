// SPDX-License-Identifier: GPL-2.0-or-later
// The CPK container as it lies on disk: the numbers the reader, the
// version-4 scan and the writer agree on. All values are little-endian.
//
//   [128-byte header][table: entryCount records][entries...]
//   entry: [data][name][0][one byte][56-byte trailer]
//
// Version 3 describes every entry with a 28-byte record. Version 4 has
// 32-byte records, of which only those from index 128 on describe entries;
// the others are found by scanning the data for the marker that ends every
// trailer, and the folder tree comes from the trailers' link values.
#pragma once

#include <cstdint>

// ---- header ---------------------------------------------------------------
constexpr uint32_t kCpkHeaderSize = 128;
constexpr unsigned char kCpkMagic[4] = {0x52, 0x53, 0x54, 0x1A};  // "RST" 0x1A
constexpr uint32_t kCpkHeaderTableOffset = 0x08;
constexpr uint32_t kCpkHeaderLayoutWord = 0x0C;
constexpr uint32_t kCpkHeaderEntryCount = 0x14;
// The version-4 data region starts at fileSize - recordedSize + layoutWord.
constexpr uint32_t kCpkHeaderRecordedSize = 0x2C;

// The layout word: which table follows.
constexpr uint32_t kCpkLayoutV3 = 0x000E0080;
constexpr uint32_t kCpkLayoutV4 = 0x00100080;

// ---- table records ---------------------------------------------------------
constexpr uint32_t kCpkRecordSizeV3 = 28;
constexpr uint32_t kCpkRecordSizeV4 = 32;
// Field offsets, the same in both layouts; version 4 does not use the id and
// the parent id.
constexpr uint32_t kCpkRecordId = 0x00;
constexpr uint32_t kCpkRecordKind = 0x04;
constexpr uint32_t kCpkRecordParentId = 0x08;
constexpr uint32_t kCpkRecordDataOffset = 0x0C;
constexpr uint32_t kCpkRecordPackedSize = 0x10;
constexpr uint32_t kCpkRecordUnpackedSize = 0x14;
constexpr uint32_t kCpkRecordNameBlockLength = 0x18;

// Kind words as real archives carry them: the kind code in bits 16-31
// (0 folder, 1 stored, 2 compressed), the low half uninterpreted.
constexpr uint32_t kCpkKindFolder = 0x00000003;
constexpr uint32_t kCpkKindStored = 0x00010005;
constexpr uint32_t kCpkKindCompressed = 0x00020001;
inline uint32_t CpkKindCode(uint32_t kindWord) { return kindWord >> 16; }

// An unpacked size that is not recorded.
constexpr uint32_t kCpkNoSize = 0xFFFFFFFFu;

// ---- the trailer after each entry's name ----------------------------------
constexpr uint32_t kCpkTrailerSize = 56;
constexpr uint32_t kCpkTrailerMark = 32;       // folder or file mark
constexpr uint32_t kCpkTrailerLinkValue = 40;  // version 4: the link value
constexpr uint32_t kCpkTrailerMarker = 44;     // the 12-byte record marker, to the end
constexpr uint32_t kCpkFolderMark = 0x00B60020;
constexpr uint32_t kCpkFileMark = 0x00B60000;  // anything but the folder mark
constexpr unsigned char kCpkRecordMarker[12] = {0xc4, 0xfc, 0x12, 0x00, 0xc4, 0xfc,
                                                0x12, 0x00, 0x64, 0x31, 0xb0, 0x4f};
constexpr uint32_t kCpkMarkerSize = sizeof kCpkRecordMarker;

// ---- the version-4 scan ----------------------------------------------------
// Records 0-127 carry nothing.
constexpr uint32_t kCpkUnusedRecords = 128;
// A folder's id is its link value; the parent of a folder is the folder whose
// id is linkValue + 1016, of a file linkValue + 1080.
constexpr uint32_t kCpkFolderLinkStep = 1016;
constexpr uint32_t kCpkFileLinkStep = 1080;
// A scanned file whose data is longer than this is taken for stored.
constexpr uint32_t kCpkScanStoredAbove = 0x400000;
// A file's name ends this many bytes in front of its marker (its 0, the byte
// after it, and the trailer in front of the marker).
constexpr uint32_t kCpkNameBackFromMarker = kCpkTrailerMarker + 3;
// The bytes the scan takes for part of a file's name, going back from its
// trailer: a name of other bytes, or data ending in these, is misread.
inline bool CpkIsScanNameChar(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.';
}
// Past a marker, the next one starts at least this far on: a name of at
// least one byte, its 0 and the byte after, and a whole trailer.
constexpr uint32_t kCpkSkipAfterMarker = kCpkTrailerSize + 1;
