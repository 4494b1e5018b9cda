// SPDX-License-Identifier: GPL-2.0-or-later
// The preview of one archive entry: its bytes and name in, something a pane
// can draw or show out (an image, a text, what a sound or a video is, or a
// hex dump), or the reason it cannot be shown. Runs on any thread; touches
// no window and no file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "media/Bink.h"
#include "media/HexDump.h"
#include "media/Image.h"
#include "media/Media.h"
#include "media/Sound.h"
#include "media/Text.h"

// Entries larger than this are not read whole: the preview gets their
// first kMediaHexLimit bytes and describes what it can from them.
constexpr uint64_t kMediaMaxEntry = 64ull << 20;

enum MediaKind { MEDIA_KIND_IMAGE, MEDIA_KIND_TEXT, MEDIA_KIND_SOUND, MEDIA_KIND_VIDEO, MEDIA_KIND_HEX };

struct MediaPreview {
    MediaKind kind = MEDIA_KIND_HEX;
    // MEDIA_OK, or why the entry cannot be shown as `kind`; then
    // `description` says what is known of it and `hex` holds its first bytes.
    MediaError error = MEDIA_OK;
    std::string description;  // one line, UTF-8
    MediaImageInfo imageInfo;
    MediaImage image;  // MEDIA_KIND_IMAGE
    MediaText text;    // MEDIA_KIND_TEXT
    MediaSound sound;  // MEDIA_KIND_SOUND
    MediaVideo video;  // MEDIA_KIND_VIDEO
    std::string hex;   // MEDIA_KIND_HEX, and every failure
};

// Why the preview cannot show the entry (preview.error is not MEDIA_OK):
// an image's refusal names its variant (MediaImageErrorText).
std::string MediaPreviewErrorText(const MediaPreview& preview);

// `data` holds the entry's first `size` bytes, `entrySize` is its whole
// size (equal to `size` when it was read whole); `name` gives the
// extension. An entry that was not read whole is described, not decoded.
void MediaPreviewMake(const unsigned char* data, size_t size, uint64_t entrySize,
                      const char* name, MediaPreview* preview);
