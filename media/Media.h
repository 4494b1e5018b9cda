// SPDX-License-Identifier: GPL-2.0-or-later
// The records the preview's decoders share: a decoded image, the reasons a
// file cannot be shown, and the limits every decoder keeps. The decoders take
// the bytes of one entry and never touch a window or the file system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// No side of a decoded image may be longer than this; larger images are
// described, not decoded.
constexpr uint32_t kMediaMaxSide = 16384;
// The decoded pixels of one image never take more than this (a
// kMediaMaxSide square in RGBA).
constexpr uint64_t kMediaMaxImageBytes = 4ull * kMediaMaxSide * kMediaMaxSide;

// Why a file cannot be shown.
enum MediaError {
    MEDIA_OK = 0,
    MEDIA_UNKNOWN_FORMAT,  // not a kind of file the preview knows
    MEDIA_UNSUPPORTED,     // a known format in a variant the decoders do not read
    MEDIA_TRUNCATED,       // the data ends before what the header describes
    MEDIA_CORRUPT,         // the header or the data contradicts itself
    MEDIA_TOO_LARGE,       // larger than kMediaMaxSide or kMediaMaxImageBytes
    MEDIA_NO_MEMORY,
    MEDIA_ERROR_COUNT
};

// A short English reason, for the CLI and for logs.
const char* MediaErrorText(MediaError error);

// Pixels as 8-bit red, green, blue and alpha (not premultiplied), rows from
// the top, `width` * 4 bytes each with no padding.
struct MediaImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<unsigned char> rgba;
};

// What a decoder learnt about an image, also when it could not decode it
// (then the fields read so far are filled in and the rest are zero).
struct MediaImageInfo {
    const char* format = "";  // "DDS", "TGA", "PNG", "BMP", "JPEG", "GIF"
    std::string variant;      // "DXT5", "A8R8G8B8", "RLE colour-mapped", ...; may be empty
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t mipmaps = 0;  // 0 when the format has none
    bool cubeMap = false;  // the first face is the image
    bool alpha = false;    // the pixels carry transparency
};

// "DDS DXT5 · 512 × 512 · 10 mipmaps" (UTF-8).
std::string MediaImageDescription(const MediaImageInfo& info);

// Why an image cannot be shown, naming what the decoder read of it where
// that says more: "DDS BC7 is not supported", "BMP RLE4 is not supported";
// MediaErrorText otherwise.
std::string MediaImageErrorText(MediaError error, const MediaImageInfo& info);

// Allocates the pixels of a `width` x `height` image after checking both
// limits; the caller has checked that the data can hold that many pixels.
MediaError MediaImageAllocate(MediaImage* image, uint32_t width, uint32_t height);
