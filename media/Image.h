// SPDX-License-Identifier: GPL-2.0-or-later
// The image formats of the preview and of the PNG export: which one a file
// holds, decoding its first image to RGBA, and writing RGBA as PNG.
#pragma once

#include <cstddef>
#include <string>

#include "media/Media.h"

enum ImageFormat { IMAGE_NONE, IMAGE_DDS, IMAGE_TGA, IMAGE_PNG, IMAGE_BMP, IMAGE_JPEG, IMAGE_GIF };

// By signature; TGA has none, so a TGA is known by its name's extension
// (".tga", any case) and a header that makes sense.
ImageFormat ImageSniff(const unsigned char* data, size_t size, const char* name);
// Decodes the first image of any format ImageSniff knows (`image` may be
// null: then only `info` is filled in). Never allocates before the data has
// been found large enough for what the header claims.
MediaError ImageDecode(const unsigned char* data, size_t size, const char* name,
                       MediaImage* image, MediaImageInfo* info);
// A PNG file of the image at the default level (the smallest exact colour
// type, see PngWrite); false when memory runs out.
bool ImageEncodePng(const MediaImage& image, std::string* png);
