// SPDX-License-Identifier: GPL-2.0-or-later
#include "media/Sound.h"

#include <cstring>
#include <string>

#include "archive/ByteOrder.h"
#include "media/BigEndian.h"
#include "text/TextTemplate.h"

namespace {

constexpr size_t kMp3SearchLimit = 65536;

const char* WavCodec(uint32_t tag) {
    switch (tag) {
        case 0x0001: return "PCM";
        case 0x0002: return "MS ADPCM";
        case 0x0003: return "IEEE float";
        case 0x0006: return "A-law";
        case 0x0007: return "\xC2\xB5-law";
        case 0x0011: return "IMA ADPCM";
        case 0x0055: return "MP3";
        case 0xFFFE: return "extensible";
        default: return "compressed";
    }
}

// One MPEG audio frame header, decoded.
struct FrameHeader {
    int version;  // 1, 2, or 25 for MPEG 2.5
    int layer;    // 1, 2, 3
    uint32_t bitrate;
    uint32_t sampleRate;
    uint32_t channels;
    uint32_t length;   // bytes of the whole frame
    uint32_t samples;  // a channel's samples in the frame
    bool mono;
};

bool ReadFrameHeader(const unsigned char* p, FrameHeader* h) {
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
    unsigned versionBits = (p[1] >> 3) & 3, layerBits = (p[1] >> 1) & 3;
    unsigned bitrateIndex = p[2] >> 4, rateIndex = (p[2] >> 2) & 3, padding = (p[2] >> 1) & 1;
    if (versionBits == 1 || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return false;
    static const uint16_t kBitrates[5][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG-1 I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG-1 II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG-1 III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG-2 I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG-2 II, III
    };
    static const uint32_t kRates[3] = {44100, 48000, 32000};
    h->version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 25;
    h->layer = 4 - static_cast<int>(layerBits);
    int table = h->version == 1 ? h->layer - 1 : h->layer == 1 ? 3 : 4;
    h->bitrate = kBitrates[table][bitrateIndex] * 1000u;
    h->sampleRate = kRates[rateIndex] >> (h->version == 1 ? 0 : h->version == 2 ? 1 : 2);
    h->mono = (p[3] >> 6) == 3;
    h->channels = h->mono ? 1 : 2;
    if (h->layer == 1) {
        h->samples = 384;
        h->length = (12 * h->bitrate / h->sampleRate + padding) * 4;
    } else {
        h->samples = h->layer == 3 && h->version != 1 ? 576 : 1152;
        h->length = h->samples / 8 * h->bitrate / h->sampleRate + padding;
    }
    return h->length >= 4;
}

// A frame header at `at` whose successor, if the data reaches it, is a
// frame header of the same stream.
bool FrameAt(const unsigned char* data, size_t size, size_t at, FrameHeader* h) {
    if (size - at < 4 || !ReadFrameHeader(data + at, h)) return false;
    size_t next = at + h->length;
    if (next > size || size - next < 4) return true;
    FrameHeader n;
    return ReadFrameHeader(data + next, &n) && n.version == h->version && n.layer == h->layer &&
           n.sampleRate == h->sampleRate;
}

// The bytes of an ID3v2 tag at the start (its size is kept in 7-bit bytes).
size_t Id3v2Length(const unsigned char* data, size_t size) {
    if (size < 10 || memcmp(data, "ID3", 3) != 0) return 0;
    if ((data[6] | data[7] | data[8] | data[9]) & 0x80) return 0;
    size_t length = 10 + (static_cast<size_t>(data[6]) << 21 | static_cast<size_t>(data[7]) << 14 |
                          static_cast<size_t>(data[8]) << 7 | data[9]);
    if (data[5] & 0x10) length += 10;  // a footer follows the tag
    return length;
}

// The first frame at or after `from` within the search limit; SIZE_MAX if
// there is none.
size_t FindFrame(const unsigned char* data, size_t size, size_t from, FrameHeader* h) {
    size_t end = size - from > kMp3SearchLimit ? from + kMp3SearchLimit : size;
    for (size_t at = from; at < end; ++at)
        if (data[at] == 0xFF && FrameAt(data, size, at, h)) return at;
    return SIZE_MAX;
}

// The frame count of a Xing/Info header (after the side information of the
// first frame) or a VBRI header (32 bytes after the frame header); 0 when
// there is neither.
uint32_t VbrFrameCount(const unsigned char* frame, size_t available, const FrameHeader& h) {
    size_t side = h.version == 1 ? (h.mono ? 17 : 32) : (h.mono ? 9 : 17);
    size_t xing = 4 + side;
    if (h.layer == 3 && available >= xing + 12 && h.length >= xing + 12 &&
        (memcmp(frame + xing, "Xing", 4) == 0 || memcmp(frame + xing, "Info", 4) == 0) &&
        (LoadU32BE(frame + xing + 4) & 1))
        return LoadU32BE(frame + xing + 8);
    if (available >= 36 + 18 && h.length >= 36 + 18 && memcmp(frame + 36, "VBRI", 4) == 0)
        return LoadU32BE(frame + 36 + 14);
    return 0;
}

bool SameStream(const FrameHeader& a, const FrameHeader& b) {
    return a.version == b.version && a.layer == b.layer && a.sampleRate == b.sampleRate;
}

// The frames of one stream from the first, as far as the data reaches.
struct FrameWalk {
    uint64_t samples = 0;  // a channel's samples in the frames walked
    uint64_t bytes = 0;    // the frames' bytes
    size_t end = 0;        // where the last frame walked ends
    bool mixedBitrates = false;
};

// Walks the frames that follow the one at `at` (header `first`) up to `end`:
// frames of the same version, layer and sample rate, one after another.
// Bytes between frames that are none (a damaged frame, a tag in the
// middle) are passed over up to the search limit to the next frame whose
// successor follows it.
FrameWalk WalkFrames(const unsigned char* data, size_t end, size_t at, const FrameHeader& first) {
    FrameWalk walk;
    FrameHeader h = first;
    while (at < end && end - at >= h.length) {
        walk.samples += h.samples;
        walk.bytes += h.length;
        walk.mixedBitrates |= h.bitrate != first.bitrate;
        at += h.length;
        walk.end = at;
        if (end - at < 4) break;
        if (ReadFrameHeader(data + at, &h) && SameStream(h, first)) continue;
        size_t limit = end - at > kMp3SearchLimit ? at + kMp3SearchLimit : end;
        size_t next = at + 1;
        while (next < limit && !(data[next] == 0xFF && FrameAt(data, end, next, &h) && SameStream(h, first)))
            ++next;
        if (next >= limit) break;
        at = next;
    }
    return walk;
}

}  // namespace

bool WavSniff(const unsigned char* data, size_t size) {
    return size >= 12 && memcmp(data, "RIFF", 4) == 0 && memcmp(data + 8, "WAVE", 4) == 0;
}

MediaError WavRead(const unsigned char* data, size_t size, uint64_t entrySize, MediaSound* sound) {
    *sound = MediaSound();
    sound->kind = SOUND_WAV;
    if (!WavSniff(data, size)) return MEDIA_UNKNOWN_FORMAT;
    bool haveFormat = false, haveData = false, haveFact = false;
    uint32_t byteRate = 0, blockAlign = 0, samplesPerBlock = 0, factSamples = 0;
    uint64_t dataBytes = 0;
    // Chunks follow one another, each padded to an even length. The `fact`
    // chunk (a compressed stream's length in samples) usually comes before
    // the data, but may follow it.
    for (size_t at = 12; size - at >= 8;) {
        uint32_t length = LoadU32(data + at + 4);
        const unsigned char* body = data + at + 8;
        size_t available = size - at - 8;
        if (memcmp(data + at, "fmt ", 4) == 0 && !haveFormat) {
            if (length < 16 || available < 16) return length < 16 ? MEDIA_CORRUPT : MEDIA_TRUNCATED;
            sound->formatTag = LoadU16(body);
            sound->channels = LoadU16(body + 2);
            sound->sampleRate = LoadU32(body + 4);
            byteRate = LoadU32(body + 8);
            blockAlign = LoadU16(body + 12);
            sound->bitsPerSample = LoadU16(body + 14);
            // The ADPCM formats give their samples a block in the extra bytes.
            if (length >= 20 && available >= 20 && LoadU16(body + 16) >= 2)
                samplesPerBlock = LoadU16(body + 18);
            sound->codec = WavCodec(sound->formatTag);
            sound->bitrate = byteRate > UINT32_MAX / 8 ? UINT32_MAX : byteRate * 8;
            if (!sound->channels || !sound->sampleRate || !byteRate) return MEDIA_CORRUPT;
            haveFormat = true;
        } else if (memcmp(data + at, "fact", 4) == 0 && length >= 4 && available >= 4 && !haveFact) {
            factSamples = LoadU32(body);
            haveFact = true;
        } else if (memcmp(data + at, "data", 4) == 0 && !haveData) {
            if (!haveFormat) return MEDIA_CORRUPT;
            // A stream written without knowing its end may give a length
            // beyond the file; what is there is what plays.
            uint64_t present = entrySize - (at + 8);
            dataBytes = length < present ? length : present;
            haveData = true;
        }
        if (haveData && (haveFact || sound->formatTag == 0x0001)) break;
        uint64_t next = static_cast<uint64_t>(at) + 8 + length + (length & 1);
        if (next > size) break;
        at = static_cast<size_t>(next);
    }
    if (!haveData) return MEDIA_TRUNCATED;
    bool compressed = sound->formatTag != 0x0001 && sound->formatTag != 0x0003 &&
                      sound->formatTag != 0xFFFE;
    if (compressed && haveFact && factSamples) {
        sound->durationMs = static_cast<uint64_t>(factSamples) * 1000 / sound->sampleRate;
    } else if (compressed && samplesPerBlock && blockAlign) {
        // Whole blocks; a last, shorter block still starts with its header.
        uint64_t blocks = dataBytes / blockAlign;
        sound->durationMs = blocks * samplesPerBlock * 1000 / sound->sampleRate;
    } else {
        sound->durationMs = dataBytes * 1000 / byteRate;
    }
    return MEDIA_OK;
}

bool Mp3Sniff(const unsigned char* data, size_t size, bool byName) {
    FrameHeader h;
    if (Id3v2Length(data, size)) return true;
    if (byName) return FindFrame(data, size, 0, &h) != SIZE_MAX;
    if (!FrameAt(data, size, 0, &h)) return false;
    // A lone frame header at the start is easy to meet by chance; ask for
    // its successor.
    return h.length < size && size - h.length >= 4;
}

MediaError Mp3Read(const unsigned char* data, size_t size, uint64_t entrySize, MediaSound* sound) {
    *sound = MediaSound();
    sound->kind = SOUND_MP3;
    size_t tag = Id3v2Length(data, size);
    if (tag >= size) return tag ? MEDIA_TRUNCATED : MEDIA_UNKNOWN_FORMAT;
    FrameHeader h;
    size_t at = FindFrame(data, size, tag, &h);
    if (at == SIZE_MAX) return MEDIA_CORRUPT;
    static const char* kCodecs[3][3] = {
        {"MPEG-1 Layer I", "MPEG-1 Layer II", "MPEG-1 Layer III"},
        {"MPEG-2 Layer I", "MPEG-2 Layer II", "MPEG-2 Layer III"},
        {"MPEG-2.5 Layer I", "MPEG-2.5 Layer II", "MPEG-2.5 Layer III"}};
    sound->codec = kCodecs[h.version == 1 ? 0 : h.version == 2 ? 1 : 2][h.layer - 1];
    sound->channels = h.channels;
    sound->sampleRate = h.sampleRate;
    sound->bitrate = h.bitrate;
    uint32_t frames = VbrFrameCount(data + at, size - at, h);
    if (frames) {
        sound->durationMs = static_cast<uint64_t>(frames) * h.samples * 1000 / h.sampleRate;
        return MEDIA_OK;
    }
    // Without a frame count, the frames themselves are counted: their
    // bitrate may change from frame to frame. An ID3v1 tag takes the last
    // 128 bytes when the whole file is here.
    size_t end = size;
    if (entrySize == size && size - at >= 128 && memcmp(data + size - 128, "TAG", 3) == 0) end -= 128;
    FrameWalk walk = WalkFrames(data, end, at, h);
    uint64_t audio = (entrySize == size ? end : entrySize) - at;
    if (walk.mixedBitrates && walk.samples)
        sound->bitrate = static_cast<uint32_t>(walk.bytes * 8 * h.sampleRate / walk.samples);
    sound->variableBitrate = walk.mixedBitrates;
    if (entrySize == size && walk.samples && end - walk.end < kMp3SearchLimit) {
        // The frames reach the end (but for what a search passes over).
        sound->durationMs = walk.samples * 1000 / h.sampleRate;
        return MEDIA_OK;
    }
    // Only a part was walked: the rest is taken to be like it.
    if (walk.samples && walk.bytes)
        sound->durationMs = audio * walk.samples * 1000 / walk.bytes / h.sampleRate;
    else
        sound->durationMs = audio * 8000 / h.bitrate;
    sound->durationEstimated = true;
    return MEDIA_OK;
}

std::string MediaSoundDescription(const MediaSound& sound) {
    std::string text = sound.kind == SOUND_WAV ? "WAV " : "MP3 ";
    text += sound.codec;
    const char* dot = " \xC2\xB7 ";
    if (sound.channels)
        text += dot + std::to_string(sound.channels) + (sound.channels == 1 ? " channel" : " channels");
    if (sound.sampleRate) text += dot + GroupedNumber(sound.sampleRate) + " Hz";
    if (sound.kind == SOUND_WAV && sound.bitsPerSample) text += dot + std::to_string(sound.bitsPerSample) + "-bit";
    if (sound.kind == SOUND_MP3 && sound.bitrate)
        text += dot + std::to_string(sound.bitrate / 1000) + " kbit/s" +
                (sound.variableBitrate ? " on average" : "");
    uint64_t seconds = (sound.durationMs + 500) / 1000;
    std::string ss = std::to_string(seconds % 60);
    text += dot + (sound.durationEstimated ? std::string("about ") : std::string()) +
            std::to_string(seconds / 60) + ":" + (ss.size() < 2 ? "0" : "") + ss;
    return text;
}
