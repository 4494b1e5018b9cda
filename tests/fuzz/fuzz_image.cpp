// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the image readers (JPEG through libjpeg, PNG through libpng, BMP,
// GIF and TGA through stb, run-length encoded BMP) with the size checks in
// front of them. The first byte picks the entry's name (odd:
// ".tga", since TGA is known by its name); whatever the rest, the reader
// refuses it with a reason or yields exactly width x height pixels.
#include <cstdint>
#include <cstdlib>

#include "FuzzScratch.h"
#include "media/Image.h"

namespace {

// Small: a few kilobytes of a well-compressed format can claim many
// megapixels, and each input should take milliseconds.
constexpr size_t kMaxInput = 16 << 10;

}  // namespace

FUZZ_INPUT_LIMIT(kMaxInput)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > kMaxInput) return 0;
    const char* name = (data[0] & 1) ? "textures/a.tga" : "textures/a.img";
    MediaImage image;
    MediaImageInfo info;
    MediaError error = ImageDecode(data + 1, size - 1, name, &image, &info);
    MediaImageDescription(info);
    if (error != MEDIA_OK) {
        if (!image.rgba.empty() || error >= MEDIA_ERROR_COUNT) abort();
        return 0;
    }
    if (image.width != info.width || image.height != info.height || !image.width ||
        image.rgba.size() != 4ull * image.width * image.height)
        abort();
    return 0;
}
