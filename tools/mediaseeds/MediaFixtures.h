// SPDX-License-Identifier: GPL-2.0-or-later
// Small media files built in code, for the decoders' tests and the fuzz
// seeds: DDS and TGA headers, DXT blocks, WAV, MP3 frames and Bink headers.
// Bytes are kept in std::string.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

namespace media_fixture {

inline void PutU16(std::string* s, uint32_t v) {
    s->push_back(static_cast<char>(v & 0xFF));
    s->push_back(static_cast<char>((v >> 8) & 0xFF));
}

inline void PutU32(std::string* s, uint32_t v) {
    PutU16(s, v & 0xFFFF);
    PutU16(s, v >> 16);
}

constexpr uint32_t kDdpfAlphaPixels = 0x1, kDdpfAlpha = 0x2, kDdpfFourCc = 0x4, kDdpfRgb = 0x40,
                   kDdpfLuminance = 0x20000;
constexpr uint32_t kCubeMapAllFaces = 0x200 | 0xFC00;

// The 128 bytes in front of a DDS image: signature, header, pixel format.
inline std::string DdsHeader(uint32_t width, uint32_t height, uint32_t formatFlags,
                             const char* fourCc, uint32_t bitCount, const uint32_t masks[4],
                             uint32_t mipmaps = 0, uint32_t caps2 = 0) {
    std::string s = "DDS ";
    PutU32(&s, 124);
    PutU32(&s, 0x1 | 0x2 | 0x4 | 0x1000 | (mipmaps ? 0x20000 : 0));
    PutU32(&s, height);
    PutU32(&s, width);
    PutU32(&s, 0);  // pitch or linear size: the decoders compute it
    PutU32(&s, 0);  // depth
    PutU32(&s, mipmaps);
    s.append(44, '\0');
    PutU32(&s, 32);
    PutU32(&s, formatFlags);
    s.append(fourCc ? fourCc : "\0\0\0\0", 4);
    PutU32(&s, bitCount);
    for (int i = 0; i < 4; ++i) PutU32(&s, masks ? masks[i] : 0);
    PutU32(&s, 0x1000 | (mipmaps ? 0x400008 : 0) | (caps2 ? 0x8 : 0));
    PutU32(&s, caps2);
    s.append(12, '\0');
    return s;
}

inline std::string DdsBlockHeader(uint32_t width, uint32_t height, const char* fourCc,
                                  uint32_t mipmaps = 0, uint32_t caps2 = 0) {
    return DdsHeader(width, height, kDdpfFourCc, fourCc, 0, nullptr, mipmaps, caps2);
}

// A DXT1 block of two 5:6:5 end colours and 2-bit indices (pixel 0 in the
// lowest bits).
inline std::string Dxt1Block(uint16_t c0, uint16_t c1, uint32_t indices) {
    std::string s;
    PutU16(&s, c0);
    PutU16(&s, c1);
    PutU32(&s, indices);
    return s;
}

constexpr uint16_t kRed565 = 0xF800, kGreen565 = 0x07E0, kBlue565 = 0x001F;

// The 18-byte TGA header (no image id); `mapLength` entries of `mapBits`
// must follow it for colour-mapped types.
inline std::string TgaHeader(uint8_t type, uint16_t width, uint16_t height, uint8_t bits,
                             uint8_t descriptor, uint16_t mapLength = 0, uint8_t mapBits = 0) {
    std::string s;
    s.push_back(0);                                      // no image id
    s.push_back(static_cast<char>(mapLength ? 1 : 0));  // colour map present
    s.push_back(static_cast<char>(type));
    PutU16(&s, 0);  // first map entry
    PutU16(&s, mapLength);
    s.push_back(static_cast<char>(mapBits));
    PutU16(&s, 0);
    PutU16(&s, 0);
    PutU16(&s, width);
    PutU16(&s, height);
    s.push_back(static_cast<char>(bits));
    s.push_back(static_cast<char>(descriptor));
    return s;
}

// A WAV file: a "fmt " chunk and a "data" chunk of `dataLength` declared
// bytes of which `present` are there (all 0x80).
inline std::string Wav(uint16_t channels, uint32_t rate, uint16_t bits, uint32_t dataLength,
                       uint32_t present, uint16_t tag = 1) {
    std::string s = "RIFF";
    PutU32(&s, 4 + 24 + 8 + dataLength);
    s += "WAVEfmt ";
    PutU32(&s, 16);
    PutU16(&s, tag);
    PutU16(&s, channels);
    PutU32(&s, rate);
    uint32_t block = channels * ((bits + 7u) / 8);
    PutU32(&s, rate * block);
    PutU16(&s, block);
    PutU16(&s, bits);
    s += "data";
    PutU32(&s, dataLength);
    s.append(present, '\x80');
    return s;
}

// `count` MPEG frames with the given 4-byte header, each `length` bytes.
inline std::string Mp3Frames(const char header[4], uint32_t length, int count) {
    std::string frame(header, 4);
    frame.resize(length, '\0');
    std::string s;
    for (int i = 0; i < count; ++i) s += frame;
    return s;
}

// MPEG-1 Layer III, 128 kbit/s, 44,100 Hz, stereo: frames of 417 bytes.
constexpr char kMp3Header128k[4] = {'\xFF', '\xFB', '\x90', '\x00'};
constexpr uint32_t kMp3Frame128k = 417;

inline std::string BinkHeader(const char* signature, uint32_t width, uint32_t height,
                              uint32_t frames, uint32_t rateNumerator, uint32_t rateDenominator) {
    std::string s(signature, 4);
    PutU32(&s, 0);  // file size - 8
    PutU32(&s, frames);
    PutU32(&s, 0);  // largest frame
    PutU32(&s, frames);
    PutU32(&s, width);
    PutU32(&s, height);
    PutU32(&s, rateNumerator);
    PutU32(&s, rateDenominator);
    PutU32(&s, 0);  // video flags
    PutU32(&s, 1);  // audio tracks
    return s;
}

inline const unsigned char* Bytes(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace media_fixture
