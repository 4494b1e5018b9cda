// SPDX-License-Identifier: GPL-2.0-or-later
// Textures written as PNG as well as raw (the CLI's `--convert png`, the
// extraction dialog's "Convert images to PNG"). An extraction hands a
// PngConverter to the engine, which writes "name.dds.png" beside each DDS
// and TGA entry; `cat` converts one entry of any image format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>

#include "archive/ArchiveNode.h"
#include "extract/Budget.h"
#include "extract/EntryConverter.h"

// What the conversions of one command may hold at once: decoded pixels and
// the PNG being made, about 8 bytes a pixel.
constexpr uint64_t kConvertBudget = 256ull << 20;

class PngConverter : public EntryConverter {
public:
    // Learns which targets entries of the listing take themselves: a
    // conversion never lands on one ("a.dds.png" beside "a.dds").
    explicit PngConverter(const ArchiveListing* listing);

    const char* Suffix() const override { return ".png"; }
    // DDS and TGA entries, by their extension.
    bool Wants(const ArchiveNode* node) const override;
    uint64_t MaxInput() const override;
    bool Convert(const ArchiveNode* node, const unsigned char* data, size_t size, std::string* out,
                 std::string* reason) override;

private:
    std::unordered_set<std::string> taken_;  // TargetKey of every entry named *.png
    // The pixels being converted at one time, whatever the number of
    // workers: a 32-bit process has room for a few large images, not one per
    // worker. A texture larger than the whole budget waits for all of it.
    Budget budget_{kConvertBudget};
};

// The image in `data` (any format the preview reads) as a PNG file, or
// false with a short reason.
bool ImageToPng(const unsigned char* data, size_t size, const char* name, std::string* png,
                std::string* reason);
