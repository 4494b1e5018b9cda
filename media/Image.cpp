// SPDX-License-Identifier: GPL-2.0-or-later
#include "media/Image.h"

#include <cstring>

#include "media/Dds.h"
#include "media/JpegImage.h"
#include "media/MediaName.h"
#include "media/PngImage.h"
#include "media/PngWrite.h"
#include "media/StbImage.h"

namespace {

// False when the data is shorter than the signature, so memcmp never reads past `size`.
bool StartsWith(const unsigned char* data, size_t size, const char* signature, size_t length) {
    return size >= length && memcmp(data, signature, length) == 0;
}

// The fixed fields of an 18-byte TGA header that stb would read, as far as
// the data reaches (a short file is then reported as cut short).
bool TgaHeaderPlausible(const unsigned char* data, size_t size) {
    if (size == 0) return false;
    // Byte 1 says whether a colour map follows and may only be 0 or 1.
    if (size >= 2 && data[1] > 1) return false;
    if (size >= 3) {
        // Bit 8 marks run-length encoding and is cleared here, so type 10 becomes 2 and type 9
        // becomes 1.
        unsigned type = data[2] & ~8u;
        // Types above 11 are refused. With a colour map only type 1 or 9 passes; without one, only
        // 2, 3, 10 or 11 do.
        if (data[2] > 11 || (data[1] ? type != 1 : type != 2 && type != 3)) return false;
    }
    if (size < 17) return true;
    // Byte 16 holds the bits per pixel.
    unsigned bits = data[16];
    return bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32;
}

}  // namespace

// DDS is tried first and TGA last, because TGA is accepted only by its name and header and has no
// signature of its own.
ImageFormat ImageSniff(const unsigned char* data, size_t size, const char* name) {
    if (DdsSniff(data, size)) return IMAGE_DDS;
    if (StartsWith(data, size, "\x89PNG\r\n\x1a\n", 8)) return IMAGE_PNG;
    if (StartsWith(data, size, "\xFF\xD8\xFF", 3)) return IMAGE_JPEG;
    if (StartsWith(data, size, "GIF87a", 6) || StartsWith(data, size, "GIF89a", 6)) return IMAGE_GIF;
    // Data that starts with "BM" but has fewer than 18 bytes is not taken as BMP; it goes on to
    // the TGA test or to IMAGE_NONE.
    if (StartsWith(data, size, "BM", 2) && size >= 18) return IMAGE_BMP;
    // A null name has no extension, so without a name a TGA is never recognised.
    if (NameHasExtension(name, ".tga") && TgaHeaderPlausible(data, size)) return IMAGE_TGA;
    return IMAGE_NONE;
}

MediaError ImageDecode(const unsigned char* data, size_t size, const char* name,
                       MediaImage* image, MediaImageInfo* info) {
    ImageFormat format = ImageSniff(data, size, name);
    switch (format) {
        // The info is reset here, so its format stays empty for data no decoder claims.
        case IMAGE_NONE:
            *info = MediaImageInfo();
            return MEDIA_UNKNOWN_FORMAT;
        case IMAGE_DDS:
            return DdsDecode(data, size, image, info);
        case IMAGE_JPEG:
            return JpegDecode(data, size, image, info);
        case IMAGE_PNG:
            return PngDecode(data, size, image, info);
        // TGA, BMP and GIF are decoded by StbDecode, which is told which of them the data is.
        default:
            return StbDecode(format, data, size, image, info);
    }
}

bool ImageEncodePng(const MediaImage& image, std::string* png) {
    return PngWrite(image, PngWriteOptions(), png);
}
