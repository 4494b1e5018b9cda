// SPDX-License-Identifier: GPL-2.0-or-later
#include "media/PngImage.h"

#include <cstring>
#include <new>
#include <string>

#include <png.h>

#include "media/Image.h"
#include "media/ImageCheck.h"

namespace {

// What libpng keeps of the other chunks: text, profiles and the like are
// passed over beyond these.
constexpr png_alloc_size_t kChunkBytes = 8u << 20;
constexpr png_uint_32 kChunksKept = 128;

// libpng reports errors through OnError, which leaves the decoder's frame
// with longjmp; so the frame that calls setjmp holds no object with a
// destructor, and what it reads after the jump is reached through its `Job`.
struct Job {
    const unsigned char* data;
    size_t size;
    size_t at;  // the next byte libpng reads
    MediaImage* image;
    MediaImageInfo* info;
    MediaError result;
    bool dataEnded;  // libpng asked for bytes past the end
    bool tooLarge;   // the header passes libpng's limits on the sides
};

void OnRead(png_structp png, png_bytep out, size_t length) {
    Job* job = static_cast<Job*>(png_get_io_ptr(png));
    if (job->size - job->at < length) {
        job->dataEnded = true;
        png_error(png, "read beyond end of data");
    }
    memcpy(out, job->data + job->at, length);
    job->at += length;
}

void OnError(png_structp png, png_const_charp message) {
    Job* job = static_cast<Job*>(png_get_error_ptr(png));
    if (message && (strstr(message, "exceeds user limit") || strstr(message, "too large")))
        job->tooLarge = true;
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

MediaError ErrorOf(const Job* job) {
    if (job->dataEnded) return MEDIA_TRUNCATED;
    if (job->tooLarge) return MEDIA_TOO_LARGE;
    return MEDIA_CORRUPT;
}

// Reads the header and, when an image is wanted, the pixels as 8-bit RGBA:
// palettes, grey and transparency chunks expanded, 16-bit samples cut to
// their high byte. No gamma or colour space is applied: the samples are
// shown as they are stored, as browsers show untagged images.
void Decode(Job* job) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, job, OnError, OnWarning);
    if (!png) {
        job->result = MEDIA_NO_MEMORY;
        return;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        job->result = MEDIA_NO_MEMORY;
        return;
    }
    if (setjmp(png_jmpbuf(png))) {
        job->result = ErrorOf(job);
        png_destroy_read_struct(&png, &info, nullptr);
        return;
    }
    png_set_user_limits(png, kMediaMaxSide, kMediaMaxSide);
    png_set_chunk_malloc_max(png, kChunkBytes);
    png_set_chunk_cache_max(png, kChunksKept);
    png_set_read_fn(png, job, OnRead);
    png_read_info(png, info);

    png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
    int colourType = png_get_color_type(png, info);
    bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    job->info->width = width;
    job->info->height = height;
    job->info->alpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || transparency;
    job->result = MEDIA_OK;
    if (!job->image) {
        png_destroy_read_struct(&png, &info, nullptr);
        return;
    }
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    if (!job->info->alpha) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 4) {
        job->result = MEDIA_CORRUPT;
        png_destroy_read_struct(&png, &info, nullptr);
        return;
    }
    job->result = MediaImageAllocate(job->image, width, height);
    if (job->result != MEDIA_OK) {
        png_destroy_read_struct(&png, &info, nullptr);
        return;
    }
    // Each pass of an interlaced image fills in more pixels of the rows.
    unsigned char* rows = job->image->rgba.data();
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, rows + size_t(y) * width * 4, nullptr);
    // What follows the pixels (the end chunk, text) is not read.
    png_destroy_read_struct(&png, &info, nullptr);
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

    Job* job = new (std::nothrow) Job();
    if (!job) return MEDIA_NO_MEMORY;
    *job = Job{data, size, 0, image, info, MEDIA_CORRUPT, false, false};
    Decode(job);
    MediaError result = job->result;
    delete job;
    if (result == MEDIA_OK && (!info->width || !info->height)) result = MEDIA_CORRUPT;
    if (result != MEDIA_OK && image) *image = MediaImage();
    return result;
}
