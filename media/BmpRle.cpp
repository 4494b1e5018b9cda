// SPDX-License-Identifier: GPL-2.0-or-later
#include "media/BmpRle.h"

#include "archive/ByteOrder.h"
#include "media/Image.h"
#include "media/ImageCheck.h"

namespace {

// Where one decoded index goes: rows are stored from the bottom unless the
// height is negative; indices outside the palette are black.
struct Canvas {
    MediaImage* image;
    bool topDown;
    const unsigned char* palette;  // BGRx entries
    uint32_t colours;

    void Put(uint64_t x, uint64_t y, unsigned index) const {
        if (x >= image->width || y >= image->height) return;
        uint64_t row = topDown ? y : image->height - 1 - y;
        unsigned char* p = image->rgba.data() + (row * image->width + x) * 4;
        if (index < colours) {
            p[0] = palette[4 * index + 2], p[1] = palette[4 * index + 1], p[2] = palette[4 * index];
        } else {
            p[0] = p[1] = p[2] = 0;
        }
        p[3] = 255;
    }
};

}  // namespace

bool BmpIsRle(const unsigned char* data, size_t size) {
    if (size < 34 || data[0] != 'B' || data[1] != 'M' || LoadU32(data + 14) < 40) return false;
    uint32_t compression = LoadU32(data + 30);
    return compression == 1 || compression == 2;
}

MediaError BmpRleDecode(const unsigned char* data, size_t size, MediaImage* image,
                        MediaImageInfo* info) {
    *info = MediaImageInfo();
    info->format = "BMP";
    if (!BmpIsRle(data, size)) return MEDIA_UNKNOWN_FORMAT;
    bool eight = LoadU32(data + 30) == 1;
    info->variant = eight ? "RLE8" : "RLE4";
    if (size < 54) return MEDIA_TRUNCATED;
    uint32_t headerSize = LoadU32(data + 14), offset = LoadU32(data + 10);
    int32_t width = static_cast<int32_t>(LoadU32(data + 18));
    int32_t height = static_cast<int32_t>(LoadU32(data + 22));
    unsigned bits = LoadU16(data + 28);
    uint64_t sideY = height < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(height)) : uint64_t(height);
    info->width = width < 0 ? 0 : static_cast<uint32_t>(width);
    info->height = sideY > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sideY);
    if (width <= 0 || height == 0 || bits != (eight ? 8u : 4u)) return MEDIA_CORRUPT;
    if (info->width > kMediaMaxSide || info->height > kMediaMaxSide) return MEDIA_TOO_LARGE;
    uint64_t paletteAt = 14 + uint64_t(headerSize);
    uint32_t colours = LoadU32(data + 46);
    if (colours == 0 || colours > (1u << bits)) colours = 1u << bits;
    if (paletteAt > size) return MEDIA_TRUNCATED;
    if ((size - paletteAt) / 4 < colours) colours = static_cast<uint32_t>((size - paletteAt) / 4);
    if (offset > size) return MEDIA_TRUNCATED;
    if (!ImageDataCanHold(IMAGE_BMP, data, size, info->width, info->height, &info->variant))
        return MEDIA_TRUNCATED;
    if (!image) return MEDIA_OK;

    MediaError error = MediaImageAllocate(image, info->width, info->height);
    if (error != MEDIA_OK) return error;
    info->alpha = true;  // pixels the data passes over stay clear
    Canvas canvas{image, height < 0, data + paletteAt, colours};
    uint64_t x = 0, y = 0;
    // Each pair of bytes yields at most 255 pixels; positions beyond the
    // image are dropped, so the work follows the size of the data.
    for (size_t at = offset; size - at >= 2 && y < info->height;) {
        unsigned count = data[at], value = data[at + 1];
        at += 2;
        if (count) {
            for (unsigned i = 0; i < count; ++i, ++x)
                canvas.Put(x, y, eight ? value : (i & 1) ? value & 0x0F : value >> 4);
        } else if (value == 0) {  // end of line
            x = 0, ++y;
        } else if (value == 1) {  // end of bitmap
            break;
        } else if (value == 2) {  // jump right and up
            if (size - at < 2) break;
            x += data[at], y += data[at + 1];
            at += 2;
        } else {  // `value` indices as they stand, padded to a 16-bit boundary
            size_t bytes = eight ? value : (value + 1) / 2;
            for (unsigned i = 0; i < value && at + (eight ? i : i / 2) < size; ++i, ++x) {
                unsigned byte = data[at + (eight ? i : i / 2)];
                canvas.Put(x, y, eight ? byte : (i & 1) ? byte & 0x0F : byte >> 4);
            }
            at += bytes + (bytes & 1);
            if (at > size) break;
        }
    }
    return MEDIA_OK;
}
