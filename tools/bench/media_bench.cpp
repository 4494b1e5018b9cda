// SPDX-License-Identifier: GPL-2.0-or-later
// Decode speed of the DXT blocks: the decoder in media/ against Debian's
// libsquish (where it is installed), on a 2048 x 2048 texture of random
// blocks in each format; DDS -> PNG as `extract --convert png` does it; and
// the JPEG and PNG readers against stb_image.
// Both decoders must give the same pixels.
//   media_bench [REPEAT]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "media/Dds.h"
#include "media/Dxt.h"
#include "media/Image.h"
#include "tools/mediaseeds/MediaFixtures.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#include <stb_image.h>
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

#ifdef VARKEL_HAVE_SQUISH
#include <squish.h>
#endif

namespace {

constexpr uint32_t kSide = 2048;

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The fastest of `repeat` runs, in milliseconds.
template <typename F>
double Fastest(int repeat, F run) {
    double best = 1e9;
    for (int i = 0; i < repeat; ++i) {
        auto start = std::chrono::steady_clock::now();
        run();
        double s = Seconds(start);
        if (s < best) best = s;
    }
    return best * 1000;
}

void AppendTo(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

// JPEG and PNG files of a smooth 2048 x 2048 picture, read by the preview's
// readers (libjpeg, libpng) and, for comparison, by stb_image, which read
// them before.
void ReaderBench(int repeat) {
    MediaImage picture;
    MediaImageAllocate(&picture, kSide, kSide);
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x) {
            unsigned char* p = &picture.rgba[(size_t(y) * kSide + x) * 4];
            p[0] = (unsigned char)(x / 8), p[1] = (unsigned char)(y / 8), p[2] = (unsigned char)((x ^ y) & 0x3F);
            p[3] = 255;
        }
    std::string jpeg, png;
    stbi_write_jpg_to_func(AppendTo, &jpeg, kSide, kSide, 4, picture.rgba.data(), 90);
    ImageEncodePng(picture, &png);
    printf("Reading a %u x %u picture, fastest of %d runs\n", kSide, kSide, repeat);
    const struct {
        const char* name;
        const std::string& file;
    } files[] = {{"JPEG", jpeg}, {"PNG", png}};
    for (const auto& f : files) {
        const unsigned char* data = (const unsigned char*)f.file.data();
        MediaImage image;
        MediaImageInfo info;
        double ours = Fastest(repeat, [&] { ImageDecode(data, f.file.size(), "x", &image, &info); });
        double stb = Fastest(repeat, [&] {
            int w, h, n;
            stbi_image_free(stbi_load_from_memory(data, (int)f.file.size(), &w, &h, &n, 4));
        });
        printf("  %-4s (%zu bytes)  preview's reader: %7.2f ms   stb_image: %7.2f ms\n", f.name,
               f.file.size(), ours, stb);
    }
}

}  // namespace

int main(int argc, char** argv) {
    int repeat = argc > 1 ? atoi(argv[1]) : 10;
    if (repeat < 1) repeat = 1;
    std::mt19937 random(2048);
    std::vector<unsigned char> pixels(4ull * kSide * kSide);
    double megapixels = kSide * kSide / 1e6;
    int status = 0;
    printf("DXT decode of a %u x %u texture, fastest of %d runs\n", kSide, kSide, repeat);
    const struct {
        const char* name;
        DxtFormat format;
        int squishFlag;
    } formats[] = {{"DXT1", DXT_1, 1}, {"DXT3", DXT_3, 2}, {"DXT5", DXT_5, 4},
                   {"BC4", DXT_BC4, 0}, {"BC5", DXT_BC5, 0}};
    for (const auto& f : formats) {
        std::vector<unsigned char> blocks(DxtImageBytes(f.format, kSide, kSide));
        for (auto& b : blocks) b = (unsigned char)random();
        double own = Fastest(repeat, [&] { DxtDecodeImage(f.format, blocks.data(), kSide, kSide, pixels.data()); });
        printf("  %s  media/Dxt:  %7.2f ms  %7.1f Mpixel/s\n", f.name, own, megapixels / own * 1000);
#ifdef VARKEL_HAVE_SQUISH
        if (!f.squishFlag) continue;  // libsquish reads no BC4 or BC5
        std::vector<unsigned char> theirs(pixels.size());
        double squishMs = Fastest(repeat, [&] {
            squish::DecompressImage(theirs.data(), kSide, kSide, blocks.data(), f.squishFlag);
        });
        printf("  %s  libsquish:  %7.2f ms  %7.1f Mpixel/s\n", f.name, squishMs, megapixels / squishMs * 1000);
        if (theirs != pixels) {
            printf("  %s  the decoders disagree\n", f.name);
            status = 1;
        }
#endif
    }

    // A whole DDS (DXT5) to PNG, as the CLI converts one.
    std::string dds = media_fixture::DdsBlockHeader(kSide, kSide, "DXT5");
    std::vector<unsigned char> blocks(DxtImageBytes(DXT_5, kSide, kSide));
    for (auto& b : blocks) b = (unsigned char)(random() & 0x11);  // compressible, like real art
    dds.append((const char*)blocks.data(), blocks.size());
    MediaImage image;
    MediaImageInfo info;
    std::string png;
    double decode = Fastest(repeat, [&] { DdsDecode((const unsigned char*)dds.data(), dds.size(), &image, &info); });
    double encode = Fastest(repeat > 3 ? 3 : repeat, [&] { ImageEncodePng(image, &png); });
    printf("DDS DXT5 %u x %u -> PNG: decode %.2f ms, PNG %.1f ms (%zu bytes)\n", kSide, kSide, decode,
           encode, png.size());
    ReaderBench(repeat);
    return status;
}
