// SPDX-License-Identifier: GPL-2.0-or-later
// JPEG files, read with libjpeg(-turbo): baseline, progressive and
// arithmetic-coded, in grey, YCbCr, RGB, CMYK or YCCK. The sides the header
// claims are checked against the limits and the data before anything is
// allocated; the decoder's own memory is bounded, and so is the number of
// scans a progressive file may have.
#pragma once

#include <cstddef>

#include "media/Media.h"

// The most scans a file may have; real files have a dozen at most, and each
// scan costs a pass over the whole image.
constexpr int kJpegMaxScans = 100;

MediaError JpegDecode(const unsigned char* data, size_t size, MediaImage* image,
                      MediaImageInfo* info);
