// SPDX-License-Identifier: GPL-2.0-or-later
#include "media/Bink.h"

#include <cstdio>
#include <cstring>

#include "archive/ByteOrder.h"

namespace {

// BinkRead needs at least this many bytes before reading any field, because the last field read
// (audio tracks, at offset 40) ends at byte 44.
constexpr size_t kHeaderSize = 44;
constexpr size_t kFrames = 8, kWidth = 20, kHeight = 24, kRateNumerator = 28,
                 kRateDenominator = 32, kAudioTracks = 40;

}  // namespace

bool BinkSniff(const unsigned char* data, size_t size) {
    // A match needs all 4 bytes: three generation letters, then a lowercase revision letter. For
    // example, "BIKi" passes and "BIKI" does not.
    return size >= 4 && (memcmp(data, "BIK", 3) == 0 || memcmp(data, "KB2", 3) == 0) &&
           data[3] >= 'a' && data[3] <= 'z';
}

MediaError BinkRead(const unsigned char* data, size_t size, MediaVideo* video) {
    *video = MediaVideo();
    if (!BinkSniff(data, size)) return MEDIA_UNKNOWN_FORMAT;
    // The signature is copied before the length check, so a truncated file still reports its
    // generation. The fifth byte stays zero from the reset, which ends the string.
    memcpy(video->signature, data, 4);
    if (size < kHeaderSize) return MEDIA_TRUNCATED;
    video->frames = LoadU32(data + kFrames);
    video->width = LoadU32(data + kWidth);
    video->height = LoadU32(data + kHeight);
    video->rateNumerator = LoadU32(data + kRateNumerator);
    video->rateDenominator = LoadU32(data + kRateDenominator);
    video->audioTracks = LoadU32(data + kAudioTracks);
    // A zero side or a zero rate term is refused as corrupt. A zero denominator would leave the
    // frame rate undefined.
    if (!video->width || !video->height || !video->rateNumerator || !video->rateDenominator)
        return MEDIA_CORRUPT;
    if (video->width > kMediaMaxSide || video->height > kMediaMaxSide) return MEDIA_CORRUPT;
    return MEDIA_OK;
}

std::string MediaVideoDescription(const MediaVideo& video) {
    const char* dot = " \xC2\xB7 ";
    std::string text = video.signature[0] == 'K' ? "Bink 2 video" : "Bink video";
    text += dot + std::to_string(video.width) + " \xC3\x97 " + std::to_string(video.height);
    text += dot + std::to_string(video.frames) + (video.frames == 1 ? " frame" : " frames");
    if (video.rateNumerator && video.rateDenominator) {
        char rate[32];
        double fps = static_cast<double>(video.rateNumerator) / video.rateDenominator;
        // A whole rate prints without decimals and any other rate prints with two. For example,
        // 30/1 shows "30" and 30000/1001 shows "29.97".
        snprintf(rate, sizeof rate, fps == static_cast<double>(static_cast<uint64_t>(fps)) ? "%.0f" : "%.2f", fps);
        text += dot + std::string(rate) + " fps";
        // Computes the duration in seconds, rounded to the nearest second, as frames × denominator
        // / numerator. For example, 300 frames at 15/1 gives (300 + 7) / 15 = 20, shown as "0:20".
        uint64_t seconds = (static_cast<uint64_t>(video.frames) * video.rateDenominator +
                            video.rateNumerator / 2) / video.rateNumerator;
        // Seconds are padded to two digits. Minutes are not capped, so 3725 seconds shows "62:05".
        std::string ss = std::to_string(seconds % 60);
        text += dot + std::to_string(seconds / 60) + ":" + (ss.size() < 2 ? "0" : "") + ss;
    }
    return text;
}
