// SPDX-License-Identifier: GPL-2.0-or-later
// Run-length encoded BMP files (RLE8 and RLE4), which stb does not read:
// runs of one palette index, literal stretches, line ends, jumps and the
// bitmap's end. Pixels the data never reaches (passed over by a jump, or
// after an early end) are transparent.
#pragma once

#include <cstddef>

#include "media/Media.h"

// True when the BMP's info header names RLE8 or RLE4 compression.
bool BmpIsRle(const unsigned char* data, size_t size);
// `info` gets the sides and "RLE8" or "RLE4" even on failure; `image` may be
// null for the header only. The sides are checked against the limits and
// the data before the pixels are allocated.
MediaError BmpRleDecode(const unsigned char* data, size_t size, MediaImage* image,
                        MediaImageInfo* info);
