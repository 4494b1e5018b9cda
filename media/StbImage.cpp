// SPDX-License-Identifier: GPL-2.0-or-later
#include "media/StbImage.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "archive/ByteOrder.h"
#include "media/BigEndian.h"
#include "media/BmpRle.h"
#include "media/ImageCheck.h"

// stb reads from memory only, refuses sides beyond the preview's limit while
// it reads the header, and keeps its functions to this file. It reads only
// the formats no library of their own reads here (JPEG and PNG go through
// libjpeg and libpng).
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_ONLY_GIF
#define STBI_MAX_DIMENSIONS 16384
// Zeroed memory: a damaged file can make stb read what it never filled;
// zeros are then what it reads, never leftover bytes.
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

// A true-colour TGA of 16-bit pixels whose header gives one alpha bit: the
// top bit of each pixel says whether it is opaque, which stb leaves out.
bool TgaHasOneBitAlpha(const unsigned char* data) {
    unsigned type = data[2] & 7;
    return type == 2 && data[16] == 16 && (data[17] & 0x0F) == 1;
}

// The alpha of such a TGA, from its pixels as they are stored (raw or in
// run-length packets), into the image stb made of it: rows from the bottom
// unless bit 5 of the descriptor says the top (stb turns nothing else).
// Pixels past the end of the data are 0, as stb reads them.
void TgaApplyOneBitAlpha(const unsigned char* data, size_t size, MediaImage* image) {
    size_t at = 18 + static_cast<size_t>(data[0]);
    if (data[1] == 1) at += static_cast<size_t>(LoadU16(data + 5)) * ((data[7] + 7u) / 8);
    bool rle = data[2] >= 8, topDown = (data[17] & 0x20) != 0;
    uint64_t count = static_cast<uint64_t>(image->width) * image->height;
    auto byteAt = [&](size_t i) -> unsigned { return i < size ? data[i] : 0; };
    unsigned run = 0, value = 0;
    bool repeat = false;
    for (uint64_t i = 0; i < count; ++i) {
        if (!rle) {
            value = byteAt(at + 1), at += 2;
        } else if (run == 0) {
            unsigned packet = byteAt(at++);
            run = (packet & 0x7F) + 1, repeat = (packet & 0x80) != 0;
            value = byteAt(at + 1), at += 2;
        } else if (!repeat) {
            value = byteAt(at + 1), at += 2;
        }
        if (rle) --run;
        uint64_t row = i / image->width, column = i % image->width;
        if (!topDown) row = image->height - 1 - row;
        image->rgba[(row * image->width + column) * 4 + 3] = (value & 0x80) ? 255 : 0;
    }
}

// stb reads a BMP's bit masks from a 40-byte header followed by three masks
// (BI_BITFIELDS) or from the 108- and 124-byte headers, but not from the
// 52- and 56-byte headers that hold them within (as some editors write
// them), nor the four of BI_ALPHABITFIELDS. Such a file is given to stb with
// a 108-byte header holding the same masks; `converted` stays empty for any
// other file.
MediaError BmpMasksForStb(const unsigned char* data, size_t size, std::string* converted) {
    if (size < 34) return MEDIA_OK;
    uint32_t headerSize = LoadU32(data + 14), compression = LoadU32(data + 30);
    size_t masks;  // the masks' bytes, within or after the header
    if ((headerSize == 52 || headerSize == 56) && (compression == 0 || compression == 3 || compression == 6))
        masks = headerSize - 40;
    else if (headerSize == 40 && compression == 6)
        masks = 16;
    else
        return MEDIA_OK;
    size_t pixelsFrom = 14 + 40 + masks;
    if (size < pixelsFrom) return MEDIA_TRUNCATED;
    uint32_t offset = LoadU32(data + 10);
    size_t grow = 108 - 40 - masks;
    std::string out(reinterpret_cast<const char*>(data), 14 + 40);
    out.append(reinterpret_cast<const char*>(data) + 14 + 40, masks);
    out.append(108 - 40 - masks, '\0');  // no alpha mask, then no colour space
    out.append(reinterpret_cast<const char*>(data) + pixelsFrom, size - pixelsFrom);
    auto store = [&out](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>(value >> (8 * i));
    };
    store(10, offset > UINT32_MAX - grow ? UINT32_MAX : offset + static_cast<uint32_t>(grow));
    store(14, 108);
    // Masks in a header without BI_BITFIELDS are not used; the alpha mask
    // of a 56-byte header is.
    if (compression == 6) store(30, 3);
    converted->swap(out);
    return MEDIA_OK;
}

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

// A TGA whose alpha is all 0 is opaque when the header gives no alpha bits
// (32-bit: its writer left the fourth byte unused), or only the top bit of
// 16-bit pixels (many writers set that bit count whatever the image).
void OpaqueUnusedTgaAlpha(const unsigned char* data, MediaImage* image) {
    unsigned alphaBits = data[17] & 0x0F;
    if (!(data[16] == 32 && alphaBits == 0) && !TgaHasOneBitAlpha(data)) return;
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
    if (size > INT_MAX / 2) return MEDIA_TOO_LARGE;
    if (format == IMAGE_TGA && size < 18) return MEDIA_TRUNCATED;
    uint64_t sideX = 0, sideY = 0;
    if (ImageHeaderSides(format, data, size, &sideX, &sideY)) {
        info->width = sideX > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sideX);
        info->height = sideY > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sideY);
        if (sideX > kMediaMaxSide || sideY > kMediaMaxSide) return MEDIA_TOO_LARGE;
    }
    std::string converted;
    if (format == IMAGE_BMP) {
        ImageDataCanHold(format, data, size, 0, 0, &info->variant);
        // stb reads no run-length encoded bitmaps.
        if (BmpIsRle(data, size)) return BmpRleDecode(data, size, image, info);
        // Kinds stb does not read either: other sizes of info header (OS/2's
        // 64 bytes), JPEG or PNG inside.
        if (size >= 18) {
            uint32_t headerSize = LoadU32(data + 14);
            if (headerSize != 12 && headerSize != 40 && headerSize != 52 && headerSize != 56 &&
                headerSize != 108 && headerSize != 124) {
                if (headerSize < 12 || headerSize > 1024) return MEDIA_CORRUPT;
                info->variant = "with a " + std::to_string(headerSize) + "-byte header";
                return MEDIA_UNSUPPORTED;
            }
            if (headerSize >= 40 && size >= 34 && (LoadU32(data + 30) == 4 || LoadU32(data + 30) == 5))
                return MEDIA_UNSUPPORTED;
        }
        MediaError error = BmpMasksForStb(data, size, &converted);
        if (error != MEDIA_OK) return error;
        if (!converted.empty()) {
            data = reinterpret_cast<const unsigned char*>(converted.data());
            size = converted.size();
        }
    }
    int width = 0, height = 0, channels = 0;
    int length = static_cast<int>(size);
    if (!stbi_info_from_memory(data, length, &width, &height, &channels)) {

        return size < 64 ? MEDIA_TRUNCATED : MEDIA_CORRUPT;  // too short for a header: cut short
    }
    info->width = static_cast<uint32_t>(width);
    info->height = static_cast<uint32_t>(height);
    info->alpha = channels == 2 || channels == 4 || (format == IMAGE_TGA && TgaHasOneBitAlpha(data));
    if (width <= 0 || height <= 0) return MEDIA_CORRUPT;
    if (info->width > kMediaMaxSide || info->height > kMediaMaxSide) return MEDIA_TOO_LARGE;
    if (!ImageDataCanHold(format, data, size, info->width, info->height, &info->variant))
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
    if (format == IMAGE_TGA) {
        if (TgaHasOneBitAlpha(data)) TgaApplyOneBitAlpha(data, size, image);
        OpaqueUnusedTgaAlpha(data, image);
    }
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
