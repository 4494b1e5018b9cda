// SPDX-License-Identifier: GPL-2.0-or-later
#include "media/PngImage.h"

#include <cstring>
#include <string>

#include <png.h>

#include "media/Image.h"
#include "media/ImageCheck.h"

namespace {

// libpng's simplified interface says why it failed in words only.
MediaError ReasonToError(const char* message) {
    if (strstr(message, "memory")) return MEDIA_NO_MEMORY;
    if (strstr(message, "end of data") || strstr(message, "Not enough image data") ||
        strstr(message, "unexpected end"))
        return MEDIA_TRUNCATED;
    if (strstr(message, "too large") || strstr(message, "exceeds")) return MEDIA_TOO_LARGE;
    return MEDIA_CORRUPT;
}

}  // namespace

MediaError PngDecode(const unsigned char* data, size_t size, MediaImage* image,
                     MediaImageInfo* info) {
    *info = MediaImageInfo();
    info->format = "PNG";
    if (image) *image = MediaImage();
    uint64_t sideX = 0, sideY = 0;
    if (!ImageHeaderSides(IMAGE_PNG, data, size, &sideX, &sideY) || size < 33) return MEDIA_TRUNCATED;
    info->width = sideX > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sideX);
    info->height = sideY > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sideY);
    if (sideX > kMediaMaxSide || sideY > kMediaMaxSide) return MEDIA_TOO_LARGE;
    // Before libpng reads a byte: the first chunk must be a whole header
    // that claims no more pixels than the data can hold.
    if (memcmp(data + 12, "IHDR", 4) != 0) return MEDIA_CORRUPT;
    if (!ImageDataCanHold(IMAGE_PNG, data, size, sideX, sideY, &info->variant))
        return MEDIA_TRUNCATED;

    png_image png;
    memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, data, size)) {
        MediaError error = ReasonToError(png.message);
        png_image_free(&png);
        return error;
    }
    info->width = png.width;
    info->height = png.height;
    info->alpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    if (!png.width || !png.height || png.width != sideX || png.height != sideY) {
        png_image_free(&png);
        return MEDIA_CORRUPT;
    }
    if (!image) {
        png_image_free(&png);
        return MEDIA_OK;
    }
    MediaError error = MediaImageAllocate(image, png.width, png.height);
    if (error != MEDIA_OK) {
        png_image_free(&png);
        return error;
    }
    png.format = PNG_FORMAT_RGBA;
    if (!png_image_finish_read(&png, nullptr, image->rgba.data(),
                               static_cast<png_int_32>(png.width * 4), nullptr)) {
        error = ReasonToError(png.message);
        png_image_free(&png);
        *image = MediaImage();
        return error;
    }
    png_image_free(&png);
    return MEDIA_OK;
}
