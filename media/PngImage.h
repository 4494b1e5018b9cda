// SPDX-License-Identifier: GPL-2.0-or-later
// PNG files, read with libpng: every colour type and bit depth, interlaced
// or not, transparency chunks applied, as 8-bit RGBA (16-bit samples cut to
// their high byte, no gamma or colour space applied). The sides the header
// claims are checked against the limits and the data before anything is
// allocated for the pixels; libpng's user limits bound the sides and what
// it keeps of the other chunks.
#pragma once

#include <cstddef>

#include "media/Media.h"

MediaError PngDecode(const unsigned char* data, size_t size, MediaImage* image,
                     MediaImageInfo* info);
