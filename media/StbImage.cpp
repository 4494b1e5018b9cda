// SPDX-License-Identifier: GPL-2.0-or-later
#include "media/StbImage.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "archive/ByteOrder.h"
#include "media/BigEndian.h"

// stb reads from memory only, refuses sides beyond the preview's limit while
// it reads the header, and keeps its functions to this file.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_ONLY_GIF
#define STBI_MAX_DIMENSIONS 16384
// Zeroed memory: a damaged file can make stb read tables it never filled
// (a JPEG scan naming a Huffman table no segment defined); zeros are tables
// that decode nothing, where leftover bytes would index past them.
#define STBI_MALLOC(size) calloc(1, size)
#define STBI_REALLOC(pointer, size) realloc(pointer, size)
#define STBI_FREE(pointer) free(pointer)
#include <stb_image.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

static_assert(STBI_MAX_DIMENSIONS == kMediaMaxSide, "stb keeps the preview's side limit");

namespace {

const char* FormatName(ImageFormat format) {
    switch (format) {
        case IMAGE_TGA: return "TGA";
        case IMAGE_PNG: return "PNG";
        case IMAGE_BMP: return "BMP";
        case IMAGE_JPEG: return "JPEG";
        case IMAGE_GIF: return "GIF";
        default: return "";
    }
}

// The sides the header gives, read here so that a file too large for the
// preview is told apart from a damaged one (stb gives both the same way).
// False when the data holds no readable header.
bool HeaderSides(ImageFormat format, const unsigned char* data, size_t size, uint64_t* width,
                 uint64_t* height) {
    switch (format) {
        case IMAGE_PNG:
            if (size < 24) return false;
            *width = LoadU32BE(data + 16), *height = LoadU32BE(data + 20);
            return true;
        case IMAGE_GIF:
            if (size < 10) return false;
            *width = LoadU16(data + 6), *height = LoadU16(data + 8);
            return true;
        case IMAGE_BMP: {
            if (size < 26) return false;
            if (LoadU32(data + 14) == 12) {  // the old 12-byte header: 16-bit sides
                *width = LoadU16(data + 18), *height = LoadU16(data + 20);
                return true;
            }
            // Top-down bitmaps give a negative height.
            int32_t h = static_cast<int32_t>(LoadU32(data + 22));
            *width = LoadU32(data + 18);
            *height = h < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(h)) : static_cast<uint64_t>(h);
            return true;
        }
        case IMAGE_TGA:
            if (size < 18) return false;
            *width = LoadU16(data + 12), *height = LoadU16(data + 14);
            return true;
        case IMAGE_JPEG:
            // Markers with their lengths up to the first start of frame.
            for (size_t at = 2; at < size && size - at >= 9 && data[at] == 0xFF;) {
                unsigned marker = data[at + 1];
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

// stb (2.27) trusts the sum of a Huffman table's code counts, which may
// reach 4,080 where 256 symbols fit, and writes past the table. Such a
// table is refused here before stb reads anything.

// The tables of one Huffman segment as stb reads them, from the byte after
// its marker: as many tables as its length leaves room for, bytes past the
// end read as 0. False when one holds more than 256 symbols. `work` counts
// the tables read.
bool HuffmanSegmentFits(const unsigned char* data, size_t size, size_t at, size_t* end,
                        uint64_t* work) {
    auto byte = [&](size_t i) -> size_t { return i < size ? data[i] : 0; };
    int64_t left = static_cast<int64_t>(byte(at) << 8 | byte(at + 1)) - 2;
    size_t table = at + 2;
    while (left > 0 && table < size) {
        size_t symbols = 0;
        for (size_t i = 0; i < 16; ++i) symbols += byte(table + 1 + i);
        if (symbols > 256) return false;
        table += 17 + symbols;
        left -= static_cast<int64_t>(17 + symbols);
        ++*work;
    }
    *end = table;
    return true;
}

// Up to the first scan stb reads segment after segment (passing over
// padding between them), which is followed here. Within and after the
// scans it meets a marker wherever its decoding stops, which only decoding
// could tell: there every 0xFF (0xFF ...) 0xC4 in the data is taken for a
// Huffman segment that stb might read (the entropy-coded data of a valid
// file never holds one). The work is bounded by the size of the data; a
// file that needs more is refused.
bool JpegHuffmanTablesFit(const unsigned char* data, size_t size) {
    uint64_t work = 0, budget = 4 * static_cast<uint64_t>(size) + 4096;
    size_t at = 2;
    while (at < size) {
        if (data[at] != 0xFF) {
            ++at;
            continue;
        }
        while (at < size && data[at] == 0xFF) ++at;  // fill bytes
        if (at >= size) return true;
        unsigned marker = data[at++];
        if (marker == 0xD9) return true;  // end of image
        if (marker == 0xDA) break;        // the first scan
        if (marker == 0xC4) {
            if (!HuffmanSegmentFits(data, size, at, &at, &work)) return false;
            continue;
        }
        size_t length = (at < size ? data[at] : 0) << 8 | (at + 1 < size ? data[at + 1] : 0);
        at += length;
    }
    for (size_t i = at; i < size; ++i) {
        if (data[i] != 0xFF) continue;
        size_t j = i;
        while (j < size && data[j] == 0xFF) ++j;
        size_t end;
        if (j < size && data[j] == 0xC4 && !HuffmanSegmentFits(data, size, j + 1, &end, &work))
            return false;
        if (work > budget) return false;
        i = j - 1;
    }
    return true;
}

// stb grows its buffer for a PNG's data chunk to the length the chunk
// claims before it reads it, up to 1 GiB. So every chunk up to the end
// chunk must lie within the data.
bool PngChunksFit(const unsigned char* data, size_t size) {
    for (size_t at = 8; at < size;) {
        if (size - at < 12) return false;
        uint32_t length = LoadU32BE(data + at);
        if (length > size - at - 12) return false;
        if (memcmp(data + at + 4, "IEND", 4) == 0) return true;
        at += 12 + static_cast<size_t>(length);
    }
    return false;
}

// stb reads past the end of the data as zero bytes and, for most formats,
// allocates the whole image before it reads the pixels. So the header's
// claim is held against the most pixels that many bytes can encode:
//   PNG: deflate turns a byte into at most 1,032 bytes of filtered rows;
//   TGA: an RLE packet of 1 + bytes-per-pixel bytes gives at most 128
//        pixels, an uncompressed image needs all its bytes;
//   GIF: an LZW code of at most 12 bits gives at most 8,192 pixels before the
//        table must be cleared (about 2,730 pixels a byte);
//   JPEG: at least one bit for each 8 x 8 block's DC value in the first scan;
//   BMP: at least one bit a pixel (stb reads no RLE bitmaps).
// A larger claim means the file was cut short or lies about its size.
bool DataCanHold(ImageFormat format, const unsigned char* data, size_t size, uint64_t width,
                 uint64_t height, std::string* variant) {
    uint64_t pixels = width * height;
    uint64_t bytes = size;
    switch (format) {
        case IMAGE_PNG: {
            if (size < 29) return false;
            static const unsigned channelsByType[7] = {1, 0, 3, 1, 2, 0, 4};
            unsigned depth = data[24], type = data[25];
            unsigned channels = type < 7 ? channelsByType[type] : 0;
            static const char* names[7] = {"grey", "", "RGB", "palette", "grey and alpha", "", "RGBA"};
            if (channels) *variant = std::string(names[type]) + " " + std::to_string(depth) + "-bit";
            if (!channels || !depth) return true;  // stb refuses it itself
            uint64_t rows = height * (1 + (width * channels * depth + 7) / 8);
            return rows <= 1032 * bytes + 1024;
        }
        case IMAGE_TGA: {
            unsigned idLength = data[0], mapped = data[1], type = data[2];
            unsigned mapLength = LoadU16(data + 5), mapBits = data[7], bits = data[16];
            uint64_t start = 18 + idLength + (mapped == 1 ? uint64_t(mapLength) * ((mapBits + 7) / 8) : 0);
            uint64_t pixelBytes = (bits + 7) / 8;
            bool rle = type >= 8;
            unsigned kind = type & 7;
            *variant = std::string(kind == 1 ? "colour-mapped" : kind == 3 ? "grey" : "true-colour") +
                       (rle ? " RLE" : "") + " " + std::to_string(bits) + "-bit";
            if (start > bytes) return false;
            if (rle) return pixels <= 128 * ((bytes - start) / (1 + pixelBytes));
            return pixels * pixelBytes <= bytes - start;
        }
        case IMAGE_GIF: return pixels <= 4096 * bytes + 65536;
        case IMAGE_JPEG: return pixels <= 512 * bytes + 65536;
        case IMAGE_BMP: return pixels <= 8 * bytes + 65536;
        default: return true;
    }
}

// A 32-bit TGA whose header gives no alpha bits and whose alpha bytes are
// all 0 is opaque: its writer left the fourth byte unused.
void OpaqueUnusedTgaAlpha(const unsigned char* data, MediaImage* image) {
    if (data[16] != 32 || (data[17] & 0x0F) != 0) return;
    size_t n = image->rgba.size();
    for (size_t i = 3; i < n; i += 4)
        if (image->rgba[i]) return;
    for (size_t i = 3; i < n; i += 4) image->rgba[i] = 255;
}

void AppendToString(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

}  // namespace

MediaError StbDecode(ImageFormat format, const unsigned char* data, size_t size,
                     MediaImage* image, MediaImageInfo* info) {
    *info = MediaImageInfo();
    info->format = FormatName(format);
    if (size > INT_MAX) return MEDIA_TOO_LARGE;
    if (format == IMAGE_TGA && size < 18) return MEDIA_TRUNCATED;
    uint64_t sideX = 0, sideY = 0;
    if (HeaderSides(format, data, size, &sideX, &sideY)) {
        info->width = sideX > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sideX);
        info->height = sideY > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sideY);
        if (sideX > kMediaMaxSide || sideY > kMediaMaxSide) return MEDIA_TOO_LARGE;
    }
    // Before stb reads the header (which holds the tables).
    if (format == IMAGE_JPEG && !JpegHuffmanTablesFit(data, size)) return MEDIA_CORRUPT;
    if (format == IMAGE_PNG && !PngChunksFit(data, size)) return MEDIA_TRUNCATED;
    // stb reads no run-length encoded bitmaps.
    if (format == IMAGE_BMP && size >= 34 && LoadU32(data + 14) >= 40 &&
        (LoadU32(data + 30) == 1 || LoadU32(data + 30) == 2)) {
        info->variant = LoadU32(data + 30) == 1 ? "RLE8" : "RLE4";
        return MEDIA_UNSUPPORTED;
    }
    int width = 0, height = 0, channels = 0;
    int length = static_cast<int>(size);
    if (!stbi_info_from_memory(data, length, &width, &height, &channels))
        return size < 64 ? MEDIA_TRUNCATED : MEDIA_CORRUPT;  // too short for a header: cut short
    info->width = static_cast<uint32_t>(width);
    info->height = static_cast<uint32_t>(height);
    info->alpha = channels == 2 || channels == 4;
    if (width <= 0 || height <= 0) return MEDIA_CORRUPT;
    if (info->width > kMediaMaxSide || info->height > kMediaMaxSide) return MEDIA_TOO_LARGE;
    if (!DataCanHold(format, data, size, info->width, info->height, &info->variant))
        return MEDIA_TRUNCATED;
    if (!image) return MEDIA_OK;

    unsigned char* pixels = stbi_load_from_memory(data, length, &width, &height, &channels, 4);
    if (!pixels) {
        const char* why = stbi_failure_reason();
        if (why && strstr(why, "outofmem")) return MEDIA_NO_MEMORY;
        if (why && strstr(why, "too large")) return MEDIA_TOO_LARGE;
        return MEDIA_CORRUPT;
    }
    MediaError error = MEDIA_CORRUPT;
    if (static_cast<uint32_t>(width) == info->width && static_cast<uint32_t>(height) == info->height)
        error = MediaImageAllocate(image, info->width, info->height);
    if (error != MEDIA_OK) {
        stbi_image_free(pixels);
        return error;
    }
    memcpy(image->rgba.data(), pixels, image->rgba.size());
    stbi_image_free(pixels);
    if (format == IMAGE_TGA) OpaqueUnusedTgaAlpha(data, image);
    return MEDIA_OK;
}

bool StbEncodePng(const MediaImage& image, std::string* png) {
    png->clear();
    if (!image.width || !image.height || image.rgba.size() != 4ull * image.width * image.height)
        return false;
    try {
        return stbi_write_png_to_func(AppendToString, png, static_cast<int>(image.width),
                                      static_cast<int>(image.height), 4, image.rgba.data(),
                                      static_cast<int>(image.width * 4)) != 0;
    } catch (const std::bad_alloc&) {
        png->clear();
        return false;
    }
}
