// SPDX-License-Identifier: GPL-2.0-or-later
// A second file made from an entry as it is extracted (a texture's PNG): the
// entry is written raw as always, and the converter's output lands beside it
// under the entry's name followed by Suffix(), through the same output rules
// (temporary file, then replace). A conversion that fails only leaves a note
// in the report; the raw file stays written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "archive/ArchiveNode.h"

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
    // The second file's bytes made from the entry's, or false with a short
    // reason. Called on the workers' threads, several at a time.
    virtual bool Convert(const ArchiveNode* node, const unsigned char* data, size_t size,
                         std::string* out, std::string* reason) = 0;
};
