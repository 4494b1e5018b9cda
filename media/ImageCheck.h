// SPDX-License-Identifier: GPL-2.0-or-later
// The checks every reader of PNG, JPEG, BMP, TGA and GIF files passes first:
// the sides the header claims, and whether the data can hold that many
// pixels, before anything is allocated for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "media/Image.h"

// The sides the header gives, read here so that a file too large for the
// preview is told apart from a damaged one. False when the data holds no
// readable header.
bool ImageHeaderSides(ImageFormat format, const unsigned char* data, size_t size, uint64_t* width,
                      uint64_t* height);

// A reader may take the data for longer than it is, or allocate the whole
// image before it reads the pixels. So the header's claim is held against
// the most pixels that many bytes can encode:
//   PNG: deflate turns a byte into at most 1,032 bytes of filtered rows;
//   TGA: an RLE packet of 1 + bytes-per-pixel bytes gives at most 128
//        pixels, an uncompressed image needs all its bytes;
//   GIF: an LZW code of at most 12 bits gives at most 8,192 pixels before the
//        table must be cleared (about 2,730 pixels a byte);
//   JPEG: at least one bit for each 8 x 8 block's DC value in the first scan;
//   BMP: at least one bit a pixel, or for run-length encoded bitmaps 255
//        pixels for each 2-byte run.
// A larger claim means the file was cut short or lies about its size.
// `variant` receives what the header says of the pixels ("RGB 8-bit").
bool ImageDataCanHold(ImageFormat format, const unsigned char* data, size_t size, uint64_t width,
                      uint64_t height, std::string* variant);
