// SPDX-License-Identifier: GPL-2.0-or-later
#include "media/JpegImage.h"

#include <csetjmp>
#include <cstdio>
#include <new>
#include <string>

#include <jpeglib.h>
#include <jerror.h>

#include "media/BigEndian.h"
#include "media/Image.h"
#include "media/ImageCheck.h"

namespace {

// libjpeg reports errors through this record; the decoder's frame is left
// with longjmp, so the frame that calls setjmp holds no object with a
// destructor, and everything it reads after the jump is reached through
// its `Job` pointer.
struct ErrorManager {
    jpeg_error_mgr pub;  // first: libjpeg sees only this
    jmp_buf jump;
    bool tooManyScans;
    bool dataEnded;  // the data ended before the image did
};

struct Job {
    jpeg_decompress_struct cinfo;
    ErrorManager error;
    jpeg_progress_mgr progress;
    const unsigned char* data;
    size_t size;
    MediaImage* image;
    MediaImageInfo* info;
    MediaError result;
};

void OnError(j_common_ptr cinfo) {
    longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// Warnings (data that ends early, a damaged stretch) are passed over: the
// image is shown as far as it decodes.
void OnMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;
    ++cinfo->err->num_warnings;
    if (cinfo->err->msg_code == JWRN_JPEG_EOF)
        reinterpret_cast<ErrorManager*>(cinfo->err)->dataEnded = true;
}

void OnOutput(j_common_ptr) {}

void OnProgress(j_common_ptr cinfo) {
    j_decompress_ptr d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kJpegMaxScans) {
        reinterpret_cast<ErrorManager*>(cinfo->err)->tooManyScans = true;
        longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
    }
}

// "baseline", "progressive", "lossless", ...: the kind of frame the first
// start-of-frame marker names; empty when none is found before the first scan.
const char* FrameKind(const unsigned char* data, size_t size, unsigned* precision) {
    for (size_t at = 2; at < size && size - at >= 5 && data[at] == 0xFF;) {
        unsigned marker = data[at + 1];
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            *precision = data[at + 4];
            switch (marker) {
                case 0xC0: return "baseline";
                case 0xC1: return "extended";
                case 0xC2: return "progressive";
                case 0xC3: return "lossless";
                case 0xC9: return "arithmetic";
                case 0xCA: return "progressive arithmetic";
                case 0xCB: return "lossless arithmetic";
                default: return "hierarchical";
            }
        }
        if (marker == 0xDA || marker == 0xD9) break;
        at += 2 + LoadU16BE(data + at + 2);
    }
    return "";
}

// Adobe's CMYK and YCCK files hold inverted inks: a pixel's red is C * K.
void CmykRowToRgba(const unsigned char* cmyk, uint32_t width, unsigned char* rgba) {
    for (uint32_t x = 0; x < width; ++x, cmyk += 4, rgba += 4) {
        unsigned k = cmyk[3];
        for (int i = 0; i < 3; ++i) rgba[i] = static_cast<unsigned char>((cmyk[i] * k + 127) / 255);
        rgba[3] = 255;
    }
}

MediaError MapError(Job* job) {
    if (job->error.tooManyScans) return MEDIA_CORRUPT;
    switch (job->error.pub.msg_code) {
        case JERR_OUT_OF_MEMORY: return MEDIA_NO_MEMORY;
        case JERR_NO_BACKING_STORE: return MEDIA_TOO_LARGE;
        default: break;
    }
    // Whatever else went wrong once the data had run out: it was cut short.
    if (job->error.dataEnded) return MEDIA_TRUNCATED;
    switch (job->error.pub.msg_code) {
        case JERR_BAD_PRECISION:
        case JERR_SOF_UNSUPPORTED:
        case JERR_NOT_COMPILED:
        case JERR_ARITH_NOTIMPL:
        case JERR_CONVERSION_NOTIMPL:
        case JERR_NOTIMPL:
            return MEDIA_UNSUPPORTED;
        case JERR_INPUT_EMPTY:
        case JERR_INPUT_EOF:
            return MEDIA_TRUNCATED;
        default:
            return MEDIA_CORRUPT;
    }
}

// Reads the header, checks it and decodes. Returns through `job->result`.
void Decompress(Job* job) {
    jpeg_decompress_struct* cinfo = &job->cinfo;
    cinfo->err = jpeg_std_error(&job->error.pub);
    job->error.pub.error_exit = OnError;
    job->error.pub.emit_message = OnMessage;
    job->error.pub.output_message = OnOutput;
    job->error.tooManyScans = false;
    job->error.dataEnded = false;
    if (setjmp(job->error.jump)) {
        job->result = MapError(job);
        jpeg_destroy_decompress(cinfo);
        return;
    }
    jpeg_create_decompress(cinfo);
    job->progress.progress_monitor = OnProgress;
    cinfo->progress = &job->progress;
    jpeg_mem_src(cinfo, job->data, static_cast<unsigned long>(job->size));
    jpeg_read_header(cinfo, TRUE);

    MediaImageInfo* info = job->info;
    info->width = cinfo->image_width;
    info->height = cinfo->image_height;
    if (!info->width || !info->height) {
        job->result = MEDIA_CORRUPT;
    } else if (info->width > kMediaMaxSide || info->height > kMediaMaxSide) {
        job->result = MEDIA_TOO_LARGE;
    } else if (!ImageDataCanHold(IMAGE_JPEG, job->data, job->size, info->width, info->height,
                                 &info->variant)) {
        job->result = MEDIA_TRUNCATED;
    } else {
        job->result = MEDIA_OK;
    }
    if (job->result != MEDIA_OK || !job->image) {
        jpeg_destroy_decompress(cinfo);
        return;
    }

    bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    // Progressive and multi-scan files keep every coefficient of the image
    // until the last scan: a few bytes a pixel, bounded here.
    uint64_t pixels = uint64_t(info->width) * info->height;
    uint64_t limit = 8 * pixels + (16u << 20);
    if (limit > kMediaMaxImageBytes) limit = kMediaMaxImageBytes;
    cinfo->mem->max_memory_to_use = static_cast<long>(limit);
    job->result = MediaImageAllocate(job->image, info->width, info->height);
    if (job->result != MEDIA_OK) {
        jpeg_destroy_decompress(cinfo);
        return;
    }
    jpeg_start_decompress(cinfo);
    if (cinfo->output_width != info->width || cinfo->output_height != info->height ||
        cinfo->output_components != 4) {
        job->result = MEDIA_CORRUPT;
        jpeg_destroy_decompress(cinfo);
        return;
    }
    size_t rowBytes = size_t(info->width) * 4;
    unsigned char* out = job->image->rgba.data();
    JSAMPARRAY row = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                  static_cast<JDIMENSION>(rowBytes), 1);
    while (cinfo->output_scanline < cinfo->output_height) {
        unsigned char* target = out + size_t(cinfo->output_scanline) * rowBytes;
        JSAMPROW rows[1] = {cmyk ? row[0] : target};
        if (jpeg_read_scanlines(cinfo, rows, 1) != 1) break;
        if (cmyk) CmykRowToRgba(row[0], info->width, target);
    }
    // Rows the data did not reach stay as allocated (zero: transparent).
    jpeg_destroy_decompress(cinfo);
    job->result = MEDIA_OK;
}

}  // namespace

MediaError JpegDecode(const unsigned char* data, size_t size, MediaImage* image,
                      MediaImageInfo* info) {
    *info = MediaImageInfo();
    info->format = "JPEG";
    if (image) *image = MediaImage();
    uint64_t sideX = 0, sideY = 0;
    if (ImageHeaderSides(IMAGE_JPEG, data, size, &sideX, &sideY)) {
        info->width = static_cast<uint32_t>(sideX);
        info->height = static_cast<uint32_t>(sideY);
        if (sideX > kMediaMaxSide || sideY > kMediaMaxSide) return MEDIA_TOO_LARGE;
    }
    unsigned precision = 8;
    std::string kind = FrameKind(data, size, &precision);
    if (precision != 8 && !kind.empty()) kind += " " + std::to_string(precision) + "-bit";
    if (size > (1u << 30)) return MEDIA_TOO_LARGE;
    Job* job = new (std::nothrow) Job();
    if (!job) return MEDIA_NO_MEMORY;
    job->data = data;
    job->size = size;
    job->image = image;
    job->info = info;
    job->result = MEDIA_CORRUPT;
    Decompress(job);
    MediaError result = job->result;
    delete job;
    // The kind of frame says more than the pixels' sampling would.
    info->variant = kind;
    if (result != MEDIA_OK && image) *image = MediaImage();
    if (result == MEDIA_OK && image) info->alpha = false;
    return result;
}
