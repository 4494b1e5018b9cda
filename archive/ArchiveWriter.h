// SPDX-License-Identifier: GPL-2.0-or-later
// Writer of CPK archives: an in-memory model of folders and files that is
// laid out and written as a version-3 archive (28-byte table), a version-4
// archive in the scan layout (32-byte table, entries found by their trailers)
// or a single-entry ".smp" file. `varkel4-cli pack` writes real archives with
// it; tests use it, through a layer of their own on top of CpkWriterHooks, as
// an independent generator of archives, broken ones included.
//
// The bytes are derived from the container layout alone: header, table, and
// per entry [data][name][0][x][56-byte trailer].
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive/CpkFormat.h"

enum CpkVersion {
    CPK_VERSION3,    // 28-byte table describing every entry
    CPK_VERSION4,    // 32-byte table; entries found by the scan, the rest from records 128+
    // One stored file whose name block must hold the ".smp" file's own name:
    // give the entry the name the file will have.
    CPK_SINGLE_SMP,
};

// Version 4: how an entry is described.
enum CpkPlacement {
    // Left to the scan, unless the scan would misread it (a file name that is
    // empty, longer than 200 bytes or holds other than letters, digits, "_"
    // and "."; stored data ending in such a character, which the scan would
    // take for part of the name; a stored/compressed kind the scan would guess
    // wrong from the packed size and extension), or 128 entries were already
    // left to the scan: then by a table record.
    CPK_PLACE_AUTO,
    CPK_PLACE_TABLE, // a table record from index 128 on
    CPK_PLACE_SCAN,  // left to the scan even when it will misread it
};

enum CpkMethod {
    CPK_AUTO,     // stored for .bik/.mp3 or when compression does not help, else LZO1X
    CPK_STORE,
    CPK_COMPRESS, // LZO1X even when it does not help
};

// Supplies an entry's data when the builder is written, for trees too large
// to hold in memory. Returns 0 (with a reason) when the data cannot be had.
typedef std::function<int(std::string* data, std::string* error)> CpkDataSource;

struct CpkEntry {
    bool folder;
    std::string name;       // bytes as stored; no check is made on them
    uint32_t parent;        // handle of the parent folder, 0 for the top level
    std::string data;       // unpacked bytes, unless `source` is set
    CpkDataSource source;
    uint64_t sourceSize;    // size announced for `source`, for the limit checks
    CpkMethod method;
    // Version 4 only. At most 128 entries can be left to the scan: records
    // from 128 on are all table entries and the scan stops after entryCount.
    CpkPlacement placement;
};

// What the writer put into the archive for one entry (as the hooks left it).
struct CpkRecord {
    uint32_t id;
    uint32_t kindWord;
    uint32_t parentId;
    uint32_t dataOffset;
    uint32_t packedSize;
    uint32_t unpackedSize;
    uint32_t nameBlockLength;
    uint32_t linkValue;
    uint32_t tableIndex;    // index in the entry table; kCpkNoSize for scanned entries
    uint64_t blockOffset;   // where the entry's data was written (whatever the record says)
    uint64_t nameOffset;    // where its name block was written
};

// The header fields the writer fills in.
struct CpkHeaderFields {
    uint32_t magic; // the first four bytes, little-endian
    uint32_t tableOffset;
    uint32_t layoutWord;
    uint32_t entryCount;
    uint32_t recordedSize;
};

// Where a layer above the writer may bend what is laid down: each hook is
// shown a value the writer worked out and may change it. An entry's placement
// is decided before its hooks run. Real archives have no hooks.
struct CpkWriterHooks {
    virtual ~CpkWriterHooks() = default;
    // The entry's packed bytes, after its placement was decided and before
    // they are written.
    virtual void AdjustPacked(uint32_t handle, std::string* packed) const = 0;
    // The trailer values written into the entry's name block.
    virtual void AdjustTrailer(uint32_t handle, uint32_t* folderMark,
                               uint32_t* linkValue) const = 0;
    // The entry's table record, once every entry is written.
    virtual void AdjustRecord(uint32_t handle, CpkRecord* record) const = 0;
    virtual void AdjustHeader(CpkHeaderFields* fields) const = 0;
    // Version 4: the byte the unused records 0-127 are filled with.
    virtual uint8_t UnusedRecordFill() const = 0;
};

struct CpkBuilder {
    CpkVersion version;
    std::vector<CpkEntry> entries;   // handle h is entries[h - 1]
    // Order of the entries' blocks in the data region, as handles; empty means
    // the order in which they were added. Must name every entry once.
    std::vector<uint32_t> dataOrder;
    // Table records reserved in front of the data (at least what the entries
    // need; version 4 keeps room for 128 + the entry count); real archives
    // reserve 32,768, which puts the data at layoutWord.
    uint32_t tableRoom;
    const CpkWriterHooks* hooks = nullptr; // not owned; null for real archives
};

struct CpkImage {
    std::string bytes;
    std::vector<CpkRecord> records; // per handle: records[h - 1]
    uint32_t entryCount;            // as written in the header
    uint32_t tableOffset;
    uint32_t dataStart;             // first byte after the reserved table
    uint32_t scanStart;             // version 4: where the data region begins
};

// Empties the model; the hooks stay as they are.
void CpkBuilderInit(CpkBuilder* builder, CpkVersion version);
void CpkBuilderFree(CpkBuilder* builder);
// Both return the new entry's handle (1, 2, ...); parent 0 is the top level.
uint32_t CpkAddFolder(CpkBuilder* builder, const std::string& name, uint32_t parent = 0);
uint32_t CpkAddFile(CpkBuilder* builder, const std::string& name, uint32_t parent,
                    const std::string& data, CpkMethod method = CPK_AUTO);
uint32_t CpkAddFileSource(CpkBuilder* builder, const std::string& name, uint32_t parent,
                          uint64_t size, CpkDataSource source, CpkMethod method = CPK_AUTO);
CpkEntry* CpkGetEntry(CpkBuilder* builder, uint32_t handle);

// Lays the archive out and produces its bytes. 0 with a reason when the
// model cannot be written (too large for 32-bit offsets, a source failed, a
// version-4 tree the scan cannot rebuild, ...).
int CpkBuildImage(const CpkBuilder* builder, CpkImage* image, std::string* error);
// Writes the archive to a file, streaming entry data so that only one entry
// is in memory at a time. `records` (optional) receives what CpkBuildImage
// would report.
int CpkWriteFile(const CpkBuilder* builder, const char* path, std::string* error,
                 std::vector<CpkRecord>* records = nullptr);

// True when the name's extension (from its last dot) begins with ".bik" or
// ".mp3", any case: such data is stored, not compressed.
bool CpkIsStoredName(const std::string& name);
// The LZO1X stream of data (lzo1x_999 for small inputs, lzo1x_1 otherwise).
int CpkCompress(const std::string& data, std::string* packed);

// Adds the tree below `dir` from disk under `parent`: in each folder its
// folders (each followed by its contents), then its files, by name. File data
// is read when the archive is written. Links to folders are not followed (a
// link cycle would never end); `skipPath`, when it names an existing file, is
// left out (the archive being written, when it lies inside the tree).
int CpkAddDirectory(CpkBuilder* builder, const std::string& dir, uint32_t parent,
                    std::string* error, const std::string& skipPath = "");
