// SPDX-License-Identifier: GPL-2.0-or-later
// Bink videos: what their 44-byte header tells (the preview plays none).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "media/Media.h"

struct MediaVideo {
    char signature[5] = {};  // "BIKi", "KB2g": the generation and its revision
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t frames = 0;
    uint32_t rateNumerator = 0;  // frames a second = numerator / denominator
    uint32_t rateDenominator = 0;
    uint32_t audioTracks = 0;
};

// "BIK" or "KB2" followed by a revision letter.
bool BinkSniff(const unsigned char* data, size_t size);
MediaError BinkRead(const unsigned char* data, size_t size, MediaVideo* video);
// "Bink video · 640 × 480 · 300 frames · 15 fps · 0:20" (UTF-8).
std::string MediaVideoDescription(const MediaVideo& video);
