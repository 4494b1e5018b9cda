// SPDX-License-Identifier: GPL-2.0-or-later
// A second file made from an entry as it is extracted (a texture's PNG): the
// entry is written raw as always, and the converter's output lands beside it
// under the entry's name followed by Suffix(), through the same output rules
// (temporary file, then replace). A conversion that fails only leaves a note
// in the report; the raw file stays written.
//
// This is all the extraction engine knows of a converter and all a
// converter knows of the engine: the engine (extract/) calls it, the image
// code (media/) implements it, and neither includes the other. The engine
// keeps the costs in bounds: it converts the data of records that share
// one block once, and leases the memory a conversion says it needs from a
// budget of its own before the conversion starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "archive/ArchiveNode.h"

// What the conversions of one command may hold at once, whatever the number
// of workers: a 32-bit process has room for a few large images, not one per
// worker. A conversion that needs more is refused as too large.
constexpr uint64_t kConvertBudget = sizeof(void*) >= 8 ? 1ull << 30 : 256ull << 20;

class EntryConverter {
public:
    virtual ~EntryConverter() = default;
    // Appended to the entry's name for the second file (".png").
    virtual const char* Suffix() const = 0;
    // Whether the converter wants this file entry (by its name). Called on
    // the workers' threads.
    virtual bool Wants(const ArchiveNode* node) const = 0;
    // The most bytes of an entry that are kept for a conversion; a longer
    // entry is noted as too large and not converted.
    virtual uint64_t MaxInput() const = 0;
    // Whether this record's second file may be written at all (false with a
    // reason: its name is taken by an entry of the archive, ...). Asked
    // first: a record refused here costs no conversion.
    virtual bool Allowed(const ArchiveNode* node, std::string* reason) const = 0;
    // Records with the same data and the same kind make the same file: the
    // engine converts once and writes that file for each of them.
    virtual uint32_t Kind(const ArchiveNode* node) const = 0;
    // Reads only what the conversion will cost: the bytes of memory it
    // takes at most, or false with a reason (not a kind the converter reads,
    // or more than the archive's `packed` bytes of this data justify).
    virtual bool Plan(const ArchiveNode* node, uint64_t packed, const unsigned char* data,
                      size_t size, uint64_t* memory, std::string* reason) = 0;
    // The second file's bytes made from the entry's, or false with a short
    // reason. Called on the workers' threads, several at a time, each after
    // a Plan that accepted the same bytes.
    virtual bool Convert(const ArchiveNode* node, const unsigned char* data, size_t size,
                         std::string* out, std::string* reason) = 0;
};
