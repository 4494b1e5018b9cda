// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes what the preview reads of sounds, videos and texts: WAV chunks, MP3
// frame headers, Bink headers, the text test and the hex dump, through the
// preview's own dispatch. The first byte picks the entry's name and whether
// the data is the whole entry or only its start.
#include <cstdint>
#include <cstdlib>

#include "FuzzScratch.h"
#include "media/Preview.h"

namespace {

constexpr size_t kMaxInput = 128 << 10;

}  // namespace

FUZZ_INPUT_LIMIT(kMaxInput)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > kMaxInput) return 0;
    static const char* const kNames[8] = {"a.wav", "a.mp3", "a.bik", "a.txt",
                                          "a.ini", "a.dat", "a",     "a.MP3"};
    const char* name = kNames[data[0] & 7];
    // The start of a long entry, as the preview reads one beyond its limit.
    uint64_t entrySize = (data[0] & 8) ? (uint64_t)(size - 1) * 1000 + 7 : size - 1;
    const unsigned char* body = data + 1;
    size_t length = size - 1;

    // Images have their own targets; this one starts past them.
    if (ImageSniff(body, length, name) != IMAGE_NONE) return 0;
    MediaPreview preview;
    MediaPreviewMake(body, length, entrySize, name, &preview);
    if (preview.error >= MEDIA_ERROR_COUNT || preview.kind == MEDIA_KIND_IMAGE) abort();
    if (preview.kind == MEDIA_KIND_TEXT && preview.text.bytes.size() > kMediaTextLimit) abort();
    if (preview.hex.size() > (kMediaHexLimit / 16) * 79) abort();

    // Each reader on its own as well, whatever the sniffers said.
    MediaSound sound;
    WavRead(body, length, entrySize, &sound);
    Mp3Read(body, length, entrySize, &sound);
    MediaSoundDescription(sound);
    MediaVideo video;
    if (BinkRead(body, length, &video) == MEDIA_OK) MediaVideoDescription(video);
    return 0;
}
