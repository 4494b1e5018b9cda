// SPDX-License-Identifier: GPL-2.0-or-later
// The S3TC block formats of DDS textures: every 4 x 4 pixels are one block of
// two 16-bit end colours and 2-bit indices between them (DXT1), preceded in
// DXT3 by sixteen 4-bit alphas and in DXT5 by two end alphas with 3-bit
// indices between them.
#pragma once

#include <cstdint>

enum DxtFormat { DXT_1, DXT_3, DXT_5 };

// 8 bytes for DXT1, 16 for DXT3 and DXT5.
uint32_t DxtBlockBytes(DxtFormat format);
// The bytes of the blocks that cover a `width` x `height` image: the last
// column and row of blocks also cover the pixels of a side that is not a
// multiple of 4.
uint64_t DxtImageBytes(DxtFormat format, uint32_t width, uint32_t height);
// Decodes one block into 16 RGBA pixels, row by row.
void DxtDecodeBlock(DxtFormat format, const unsigned char* block, unsigned char rgba[64]);
// Decodes a whole image; `blocks` holds DxtImageBytes bytes, `rgba` room for
// width * height pixels. Pixels of the last blocks beyond the image are
// dropped.
void DxtDecodeImage(DxtFormat format, const unsigned char* blocks, uint32_t width,
                    uint32_t height, unsigned char* rgba);
