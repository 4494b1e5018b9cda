// SPDX-License-Identifier: GPL-2.0-or-later
// Images that claim far more pixels than their bytes: what a hostile archive
// hands the PNG conversion. Made without ever holding the pixels, so tests
// and benchmarks can build them in a moment.
#pragma once

#include <libdeflate.h>

#include <cstdint>
#include <string>

#include "tools/mediaseeds/MediaFixtures.h"

namespace media_fixture {

// Bits of a DEFLATE stream, least significant first.
class BitWriter {
public:
    // `count` (at most 32) bits of `value`, its lowest first.
    void Bits(uint32_t value, int count) {
        held_ |= (uint64_t)value << fill_;
        fill_ += count;
        for (; fill_ >= 8; fill_ -= 8, held_ >>= 8) bytes_ += (char)(held_ & 0xFF);
    }
    // A Huffman code, its first bit the most significant.
    void Code(uint32_t code, int length) { Bits(Reversed(code, length), length); }
    std::string Finish() {
        if (fill_) bytes_ += (char)(held_ & 0xFF);
        fill_ = 0, held_ = 0;
        return bytes_;
    }
    static uint32_t Reversed(uint32_t code, int length) {
        uint32_t r = 0;
        for (int i = 0; i < length; ++i) r |= ((code >> i) & 1) << (length - 1 - i);
        return r;
    }

private:
    std::string bytes_;
    uint64_t held_ = 0;
    int fill_ = 0;
};

// A zlib stream of `count` zero bytes in one block of the fixed codes: a
// literal zero, then copies of 258 bytes at distance 1 (13 bits each).
inline std::string ZlibZeros(uint64_t count) {
    BitWriter w;
    w.Bits(1, 1);     // the last block
    w.Bits(1, 2);     // fixed codes
    w.Code(0x30, 8);  // literal 0
    uint64_t left = count - 1;
    // Length 258 (code 285) and distance 1 (code 0), as one 13-bit group.
    const uint32_t copy = BitWriter::Reversed(0xC5, 8);
    for (; left >= 258; left -= 258) w.Bits(copy, 13);
    for (; left > 0; --left) w.Code(0x30, 8);
    w.Code(0, 7);  // end of block
    uint32_t b = (uint32_t)(count % 65521);  // Adler-32 of zeros: a = 1
    std::string z("\x78\x01", 2);
    z += w.Finish();
    for (int shift = 24; shift >= 0; shift -= 8) z += (char)((((b << 16) | 1u) >> shift) & 0xFF);
    return z;
}

inline void PngChunk(std::string* png, const char* type, const std::string& data) {
    std::string body = std::string(type, 4) + data;
    for (int shift = 24; shift >= 0; shift -= 8) *png += (char)((data.size() >> shift) & 0xFF);
    *png += body;
    uint32_t crc = libdeflate_crc32(0, body.data(), body.size());
    for (int shift = 24; shift >= 0; shift -= 8) *png += (char)((crc >> shift) & 0xFF);
}

// A complete, valid RGBA PNG of `width` x `height` transparent black pixels.
inline std::string ZeroPng(uint32_t width, uint32_t height) {
    std::string png("\x89PNG\r\n\x1a\n", 8), header;
    for (uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) header += (char)((v >> shift) & 0xFF);
    header += std::string("\x08\x06\x00\x00\x00", 5);
    PngChunk(&png, "IHDR", header);
    PngChunk(&png, "IDAT", ZlibZeros((uint64_t)height * (1 + 4ull * width)));
    PngChunk(&png, "IEND", "");
    return png;
}

// A run-length grey TGA of `width` x `height` pixels of one value: runs of
// 128, two bytes each.
inline std::string RleTga(uint16_t width, uint16_t height, unsigned char grey = 0x80) {
    std::string tga = TgaHeader(11, width, height, 8, 0x20);
    uint64_t pixels = (uint64_t)width * height;
    tga.reserve(tga.size() + 2 * (pixels / 128 + 1));
    for (; pixels >= 128; pixels -= 128) tga += "\xFF", tga += (char)grey;
    if (pixels) tga += (char)(0x80 | (pixels - 1)), tga += (char)grey;
    return tga;
}

}  // namespace media_fixture
