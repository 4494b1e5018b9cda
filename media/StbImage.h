// SPDX-License-Identifier: GPL-2.0-or-later
// The formats read and written through the stb headers: BMP, TGA and GIF in,
// PNG out.
#pragma once

#include <cstddef>
#include <string>

#include "media/Image.h"

// `format` is what ImageSniff found (BMP, TGA or GIF). Checks that the data can hold
// the pixels the header claims before stb allocates anything for them.
MediaError StbDecode(ImageFormat format, const unsigned char* data, size_t size,
                     MediaImage* image, MediaImageInfo* info);
bool StbEncodePng(const MediaImage& image, std::string* png);
