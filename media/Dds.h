// SPDX-License-Identifier: GPL-2.0-or-later
// DDS textures: the DXT1, DXT3 and DXT5 block formats (DXT2 and DXT4 read as
// their straight-alpha kin), the one- and two-channel BC4 and BC5 ones (ATI1,
// ATI2) and uncompressed pixels described by bit masks
// (RGB, RGBA, luminance, alpha), in the classic header or the extended one.
// Only the first image is decoded: the top mipmap level of the first cube
// face or volume slice, which every writer stores first.
#pragma once

#include <cstddef>

#include "media/Media.h"

// True when the data starts with the "DDS " signature.
bool DdsSniff(const unsigned char* data, size_t size);
// Reads the header into `info` and, when `image` is given, decodes the first
// image into it. Every size is checked against the data before anything is
// allocated; `info` keeps what was read even on failure.
MediaError DdsDecode(const unsigned char* data, size_t size, MediaImage* image,
                     MediaImageInfo* info);
