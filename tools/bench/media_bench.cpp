// SPDX-License-Identifier: GPL-2.0-or-later
// Decode speed of the DXT blocks: the decoder in media/ against Debian's
// libsquish (where it is installed), on a 2048 x 2048 texture of random
// blocks in each format; and DDS -> PNG as `extract --convert png` does it.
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
    } formats[] = {{"DXT1", DXT_1, 1}, {"DXT3", DXT_3, 2}, {"DXT5", DXT_5, 4}};
    for (const auto& f : formats) {
        std::vector<unsigned char> blocks(DxtImageBytes(f.format, kSide, kSide));
        for (auto& b : blocks) b = (unsigned char)random();
        double own = Fastest(repeat, [&] { DxtDecodeImage(f.format, blocks.data(), kSide, kSide, pixels.data()); });
        printf("  %s  media/Dxt:  %7.2f ms  %7.1f Mpixel/s\n", f.name, own, megapixels / own * 1000);
#ifdef VARKEL_HAVE_SQUISH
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
    return status;
}
