// SPDX-License-Identifier: GPL-2.0-or-later
// The S3TC block formats of DDS textures: every 4 x 4 pixels are one block of
// two 16-bit end colours and 2-bit indices between them (DXT1), preceded in
// DXT3 by sixteen 4-bit alphas and in DXT5 by two end alphas with 3-bit
// indices between them. BC4 holds one channel and BC5 two, each coded as
// DXT5's alpha is (unsigned, or signed with end values from -127 to 127).
#pragma once

#include <cstdint>

enum DxtFormat { DXT_1, DXT_3, DXT_5, DXT_BC4, DXT_BC4_SIGNED, DXT_BC5, DXT_BC5_SIGNED };

// 8 bytes for DXT1 and BC4, 16 for the others.
uint32_t DxtBlockBytes(DxtFormat format);
// The bytes of the blocks that cover a `width` x `height` image: the last
// column and row of blocks also cover the pixels of a side that is not a
// multiple of 4.
uint64_t DxtImageBytes(DxtFormat format, uint32_t width, uint32_t height);
// Decodes one block into 16 RGBA pixels, row by row. BC4 shows its channel
// as grey, BC5 its two as red and green with no blue; both are opaque, and
// signed values are shown shifted to 0..255 (-127 is 1, 0 is 128).
void DxtDecodeBlock(DxtFormat format, const unsigned char* block, unsigned char rgba[64]);
// Decodes a whole image; `blocks` holds DxtImageBytes bytes, `rgba` room for
// width * height pixels. Pixels of the last blocks beyond the image are
// dropped.
void DxtDecodeImage(DxtFormat format, const unsigned char* blocks, uint32_t width,
                    uint32_t height, unsigned char* rgba);
