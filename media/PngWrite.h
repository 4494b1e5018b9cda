// SPDX-License-Identifier: GPL-2.0-or-later
// Writes a decoded image as a PNG file: the smallest colour type that holds
// its pixels exactly (grey, a palette of at most 256 colours, grey with
// alpha, RGB or RGBA), rows filtered, and the whole compressed by libdeflate
// in one call.
#pragma once

#include <cstdint>
#include <string>

#include "media/Media.h"

// libdeflate's levels: 1 is the fastest, 12 the smallest. The default, by
// measurement on the DDS and TGA textures of two games' data: a seventh of
// the time stb's writer took with its files a third smaller, and together
// no larger than ImageMagick's (see the README).
constexpr int kPngLevelFastest = 1;
constexpr int kPngLevelSmallest = 12;
constexpr int kPngLevelDefault = 1;

// How the rows are filtered before compression. PNG_FILTER_CHOOSE picks one
// of the five filters per row (the one with the smallest sum of residues),
// PNG_FILTER_UP always takes the row above as the prediction (best where
// rows repeat, as in block-compressed textures); palette images are never
// filtered.
enum PngFilterMode { PNG_FILTER_CHOOSE, PNG_FILTER_UP };

struct PngWriteOptions {
    int level = kPngLevelDefault;
    PngFilterMode filter = PNG_FILTER_CHOOSE;
};

// The PNG file of `image` (RGBA rows as MediaImage holds them). False for an
// empty or inconsistent image or when memory runs out; `png` is then empty.
bool PngWrite(const MediaImage& image, const PngWriteOptions& options, std::string* png);

// The most memory PngWrite takes beyond the image itself for a `width` x
// `height` image: the filtered rows, the compressor's output and its tables.
uint64_t PngWriteMemory(uint32_t width, uint32_t height);
