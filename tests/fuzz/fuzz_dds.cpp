// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the DDS reader and the DXT block decoder: whatever the bytes, the
// reader refuses them with a reason or yields exactly width x height pixels;
// a small image written as PNG reads back unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzScratch.h"
#include "media/Dds.h"
#include "media/Image.h"

namespace {

constexpr size_t kMaxInput = 256 << 10;

}  // namespace

FUZZ_INPUT_LIMIT(kMaxInput)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return 0;
    MediaImage image;
    MediaImageInfo info;
    MediaError error = DdsDecode(data, size, &image, &info);
    MediaImageDescription(info);
    if (error != MEDIA_OK) {
        if (!image.rgba.empty() || error >= MEDIA_ERROR_COUNT) abort();
        return 0;
    }
    if (image.width != info.width || image.height != info.height ||
        image.rgba.size() != 4ull * image.width * image.height)
        abort();
    if (image.rgba.size() <= 4096 * 4) {
        std::string png;
        if (!ImageEncodePng(image, &png)) abort();
        MediaImage back;
        MediaImageInfo backInfo;
        if (ImageDecode((const unsigned char*)png.data(), png.size(), "x.png", &back, &backInfo) != MEDIA_OK ||
            back.rgba != image.rgba)
            abort();
    }
    return 0;
}
