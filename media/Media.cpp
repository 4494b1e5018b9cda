// SPDX-License-Identifier: GPL-2.0-or-later
#include "media/Media.h"

#include <new>

// Any value outside the enum, MEDIA_ERROR_COUNT among them, gets "unknown error".
const char* MediaErrorText(MediaError error) {
    switch (error) {
        case MEDIA_OK: return "no error";
        case MEDIA_UNKNOWN_FORMAT: return "not a known format";
        case MEDIA_UNSUPPORTED: return "a variant of the format that is not supported";
        case MEDIA_TRUNCATED: return "the file ends before its data";
        case MEDIA_CORRUPT: return "the file is damaged";
        case MEDIA_TOO_LARGE: return "the image is larger than 16,384 x 16,384";
        case MEDIA_NO_MEMORY: return "not enough memory";
        default: return "unknown error";
    }
}

// The sides are added only when both are non-zero, and mipmaps only when there are two or more.
std::string MediaImageDescription(const MediaImageInfo& info) {
    std::string text = info.format;
    if (!info.variant.empty()) text += " " + info.variant;
    if (info.width && info.height)
        text += " \xC2\xB7 " + std::to_string(info.width) + " \xC3\x97 " + std::to_string(info.height);
    if (info.mipmaps > 1) text += " \xC2\xB7 " + std::to_string(info.mipmaps) + " mipmaps";
    if (info.cubeMap) text += " \xC2\xB7 cube map";
    return text;
}

std::string MediaImageErrorText(MediaError error, const MediaImageInfo& info) {
    // Only MEDIA_UNSUPPORTED with a non-empty format names what was read. An empty variant gives
    // the format alone.
    if (error != MEDIA_UNSUPPORTED || !*info.format) return MediaErrorText(error);
    if (info.variant.empty()) return std::string(info.format) + " of this kind is not supported";
    return std::string(info.format) + " " + info.variant + " is not supported";
}

// The image is emptied first, so on every failure it has zero sides and no pixels.
MediaError MediaImageAllocate(MediaImage* image, uint32_t width, uint32_t height) {
    image->width = image->height = 0;
    image->rgba.clear();
    if (width == 0 || height == 0) return MEDIA_CORRUPT;
    if (width > kMediaMaxSide || height > kMediaMaxSide) return MEDIA_TOO_LARGE;
    // The 4ull keeps the product in 64 bits: 16384 x 16384 x 4 is 1 GiB.
    uint64_t bytes = 4ull * width * height;
    if (bytes > kMediaMaxImageBytes) return MEDIA_TOO_LARGE;
    try {
        image->rgba.resize(static_cast<size_t>(bytes));
    } catch (const std::bad_alloc&) {
        // Assigning a fresh vector releases whatever the old one held.
        image->rgba = std::vector<unsigned char>();
        return MEDIA_NO_MEMORY;
    }
    // The sides are set only once the pixels exist.
    image->width = width;
    image->height = height;
    return MEDIA_OK;
}
