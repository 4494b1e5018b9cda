// SPDX-License-Identifier: GPL-2.0-or-later
#include "media/ImageCheck.h"

#include "archive/ByteOrder.h"
#include "media/BigEndian.h"

// Reads the sides from fixed offsets of each format's header. When it returns false, `width` and
// `height` are left as they were.
bool ImageHeaderSides(ImageFormat format, const unsigned char* data, size_t size, uint64_t* width,
                 uint64_t* height) {
    switch (format) {
        case IMAGE_PNG:
            // 24 bytes reach past the 8-byte signature and the IHDR chunk's length and type. Width
            // and height follow big-endian at 16 and 20.
            if (size < 24) return false;
            *width = LoadU32BE(data + 16), *height = LoadU32BE(data + 20);
            return true;
        case IMAGE_GIF:
            // The logical screen's sides are little-endian 16-bit values, after the 6-byte
            // signature.
            if (size < 10) return false;
            *width = LoadU16(data + 6), *height = LoadU16(data + 8);
            return true;
        case IMAGE_BMP: {
            // 26 bytes hold the 14-byte file header, the info header's size at 14, and the sides
            // at 18 and 22.
            if (size < 26) return false;
            if (LoadU32(data + 14) == 12) {  // the old 12-byte header: 16-bit sides
                *width = LoadU16(data + 18), *height = LoadU16(data + 20);
                return true;
            }
            // Top-down bitmaps give a negative height.
            int32_t h = static_cast<int32_t>(LoadU32(data + 22));
            *width = LoadU32(data + 18);
            *height = h < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(h)) : static_cast<uint64_t>(h);
            // The height is negated in 64 bits, so -100 gives 100 and INT32_MIN gives 2147483648
            // without overflow.
            return true;
        }
        case IMAGE_TGA:
            // TGA sides are 16-bit little-endian values at 12 and 14.
            if (size < 18) return false;
            *width = LoadU16(data + 12), *height = LoadU16(data + 14);
            return true;
        case IMAGE_JPEG:
            // Markers with their lengths up to the first start of frame.
            for (size_t at = 2; at < size && size - at >= 9 && data[at] == 0xFF;) {
                unsigned marker = data[at + 1];
                // These are the start-of-frame markers. The frame header gives its length and
                // precision first, then the height before the width.
                if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
                    *height = LoadU16BE(data + at + 5), *width = LoadU16BE(data + at + 7);
                    return true;
                }
                at += 2 + LoadU16BE(data + at + 2);
            }
            return false;
        default:
            return false;
    }
}

namespace {

// "24-bit", "8-bit palette", "16-bit bitfields", "RLE8": what a BMP's info
// header says of its pixels; false when the data is too short to say.
bool BmpVariant(const unsigned char* data, size_t size, std::string* variant, bool* rle) {
    *rle = false;
    // 30 bytes are needed to read the bit count at 28. The old 12-byte header keeps it at 24.
    if (size < 30) return false;
    uint32_t headerSize = LoadU32(data + 14);
    unsigned bits = headerSize == 12 ? LoadU16(data + 24) : LoadU16(data + 28);
    // Old headers and data shorter than 34 bytes are taken as uncompressed.
    uint32_t compression = headerSize == 12 || size < 34 ? 0 : LoadU32(data + 30);
    static const char* const kCompressions[] = {"", "RLE8", "RLE4", "bitfields", "JPEG", "PNG", "alpha bitfields"};
    // Run-length bitmaps are named by the table alone, such as "RLE8", and without their bit
    // count.
    if (compression == 1 || compression == 2) {
        *variant = kCompressions[compression];
        *rle = true;
        return true;
    }
    *variant = std::to_string(bits) + "-bit";
    if (compression == 0 && bits <= 8) *variant += " palette";
    else if (compression < 7 && compression) *variant += std::string(" ") + kCompressions[compression];
    else if (compression) *variant += " compression " + std::to_string(compression);
    return true;
}

}  // namespace

bool ImageDataCanHold(ImageFormat format, const unsigned char* data, size_t size, uint64_t width,
                      uint64_t height, std::string* variant) {
    uint64_t pixels = width * height;
    uint64_t bytes = size;
    switch (format) {
        case IMAGE_PNG: {
            // 29 bytes reach through the IHDR fields after the bit depth (24) and the colour type
            // (25).
            if (size < 29) return false;
            // Channels for each colour type. Types 1 and 5 are undefined and get 0.
            static const unsigned channelsByType[7] = {1, 0, 3, 1, 2, 0, 4};
            unsigned depth = data[24], type = data[25];
            unsigned channels = type < 7 ? channelsByType[type] : 0;
            static const char* names[7] = {"grey", "", "RGB", "palette", "grey and alpha", "", "RGBA"};
            if (channels) *variant = std::string(names[type]) + " " + std::to_string(depth) + "-bit";
            if (!channels || !depth) return true;  // the reader refuses it itself
            // Each row is one filter byte plus its bits rounded up to whole bytes. For 100 x 10
            // RGB 8-bit this is 10 * (1 + 300) = 3010 bytes, which needs at least two bytes of
            // data.
            uint64_t rows = height * (1 + (width * channels * depth + 7) / 8);
            return rows <= 1032 * bytes + 1024;
        }
        case IMAGE_TGA: {
            unsigned idLength = data[0], mapped = data[1], type = data[2];
            unsigned mapLength = LoadU16(data + 5), mapBits = data[7], bits = data[16];
            // Pixels follow the 18-byte header, the ID field and the colour map. An ID of 0 and
            // 256 map entries of 24 bits give 18 + 768 = 786.
            uint64_t start = 18 + idLength + (mapped == 1 ? uint64_t(mapLength) * ((mapBits + 7) / 8) : 0);
            uint64_t pixelBytes = (bits + 7) / 8;
            bool rle = type >= 8;
            unsigned kind = type & 7;
            *variant = std::string(kind == 1 ? "colour-mapped" : kind == 3 ? "grey" : "true-colour") +
                       (rle ? " RLE" : "") + " " + std::to_string(bits) + "-bit";
            if (start > bytes) return false;
            // Each packet of one header byte and one pixel gives at most 128 pixels. With 1000
            // bytes at 24 bits that is 250 packets, or 32000 pixels.
            if (rle) return pixels <= 128 * ((bytes - start) / (1 + pixelBytes));
            return pixels * pixelBytes <= bytes - start;
        }
        // The added constant lets a very small file claim a small image.
        case IMAGE_GIF: return pixels <= 4096 * bytes + 65536;
        case IMAGE_JPEG: return pixels <= 512 * bytes + 65536;
        case IMAGE_BMP: {
            bool rle = false;
            // When the data is too short for BmpVariant, `rle` stays false and the stricter bound
            // of eight pixels a byte applies.
            BmpVariant(data, size, variant, &rle);
            return pixels <= (rle ? 256 : 8) * bytes + 65536;
        }
        // DDS and IMAGE_NONE are not limited here.
        default: return true;
    }
}

