// SPDX-License-Identifier: GPL-2.0-or-later
// Textures written as PNG as well as raw (the CLI's `--convert png`, the
// extraction dialog's "Convert images to PNG"). An extraction hands a
// PngConverter to the engine, which writes "name.dds.png" beside each DDS
// and TGA entry; `cat` converts one entry of any image format.
//
// What a conversion may cost is bounded by what the archive holds: any image
// of at most kConvertFreePixels converts, a larger one only when its decoded
// pixels take at most kConvertMaxExpansion times the bytes its data take in
// the archive. A few bytes that claim a huge image (a run-length TGA, a PNG
// of deflated zeros, packed again) are refused before anything is decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>

#include "archive/ArchiveNode.h"
#include "convert/EntryConverter.h"
#include "media/Media.h"
#include "media/PngWrite.h"

// Any image of at most 4096 x 4096 pixels (16 MiB of pixels in RGBA)...
constexpr uint64_t kConvertFreePixels = 4096ull * 4096;
// ... and a larger one whose RGBA pixels take at most this many times the
// archive's bytes of its data. Real textures are far below: a DXT1 texture
// packed by LZO decodes to about 8 to 16 times its bytes, an RLE TGA rarely
// to more than 20.
constexpr uint64_t kConvertMaxExpansion = 64;

// Whether an image of info's size may be converted from `packed` bytes of
// the archive; false with a reason.
bool ConvertJustified(const MediaImageInfo& info, uint64_t packed, std::string* reason);
// The most memory converting a `width` x `height` image takes: its pixels,
// what the decoder holds beside them, and what the PNG writer takes.
uint64_t ConvertMemory(uint32_t width, uint32_t height);

class PngConverter : public EntryConverter {
public:
    // Learns which targets entries of the listing take themselves: a
    // conversion never lands on one ("a.dds.png" beside "a.dds").
    explicit PngConverter(const ArchiveListing* listing, int level = kPngLevelDefault);

    const char* Suffix() const override { return ".png"; }
    // DDS and TGA entries, by their extension.
    bool Wants(const ArchiveNode* node) const override;
    uint64_t MaxInput() const override;
    bool Allowed(const ArchiveNode* node, std::string* reason) const override;
    // A TGA is known by its name, so a ".tga" record of some data may
    // convert where a ".dds" record of the same data does not.
    uint32_t Kind(const ArchiveNode* node) const override;
    bool Plan(const ArchiveNode* node, uint64_t packed, const unsigned char* data, size_t size,
              uint64_t* memory, std::string* reason) override;
    bool Convert(const ArchiveNode* node, const unsigned char* data, size_t size, std::string* out,
                 std::string* reason) override;

private:
    std::unordered_set<std::string> taken_;  // folded path of every entry named *.png
    int level_;
};

// The image in `data` (any format the preview reads), which takes `packed`
// bytes in the archive, as a PNG file written at `level`; false with a short
// reason, also when the image is larger than `packed` justifies or its
// conversion would take more than kConvertBudget.
bool ImageToPng(const unsigned char* data, size_t size, const char* name, uint64_t packed,
                std::string* png, std::string* reason, int level = kPngLevelDefault);
