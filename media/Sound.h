// SPDX-License-Identifier: GPL-2.0-or-later
// What the preview tells about a sound before it is played: WAV from its
// RIFF chunks (a compressed stream's length from its `fact` chunk or its
// blocks), MP3 from the frame count of a Xing, Info or VBRI header where the
// encoder wrote one, else from its frames, counted.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/Media.h"

enum SoundKind { SOUND_WAV, SOUND_MP3 };

struct MediaSound {
    SoundKind kind = SOUND_WAV;
    const char* codec = "";  // "PCM", "IMA ADPCM", "MPEG-1 Layer III", ...
    uint32_t formatTag = 0;  // WAV: the format code of the fmt chunk
    uint32_t channels = 0;
    uint32_t sampleRate = 0;     // Hz
    uint32_t bitsPerSample = 0;  // WAV only; 0 where the codec has none
    uint32_t bitrate = 0;        // bits a second: WAV's byte rate x 8, MP3's first frame
    uint64_t durationMs = 0;
    // MP3: the frames' bitrates differ; `bitrate` is their average.
    bool variableBitrate = false;
    // MP3 without a frame count whose frames could not all be counted (only
    // the start of the file is here, or damage stops the walk): the rest is
    // taken to be like the frames counted.
    bool durationEstimated = false;
};

bool WavSniff(const unsigned char* data, size_t size);
// `entrySize` is the size of the whole file when `data` holds only its
// start (the duration comes from the data chunk's size then); else `size`.
MediaError WavRead(const unsigned char* data, size_t size, uint64_t entrySize, MediaSound* sound);

// An ID3v2 tag at the start, or two consecutive frame headers at the start;
// with `byName` (the name ends in .mp3) a frame header anywhere in the
// first 64 KiB will do.
bool Mp3Sniff(const unsigned char* data, size_t size, bool byName);
MediaError Mp3Read(const unsigned char* data, size_t size, uint64_t entrySize, MediaSound* sound);

// "WAV PCM · 2 channels · 44,100 Hz · 16-bit · 0:03" (UTF-8).
std::string MediaSoundDescription(const MediaSound& sound);
