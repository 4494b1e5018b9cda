// SPDX-License-Identifier: GPL-2.0-or-later
#include "media/Dxt.h"

#include <cstring>

#include "archive/ByteOrder.h"

namespace {

// An end colour from 5:6:5 bits, the high bits repeated into the low ones so
// that full intensity stays 255.
void Expand565(uint16_t v, unsigned char* rgb) {
    unsigned r = (v >> 11) & 0x1F, g = (v >> 5) & 0x3F, b = v & 0x1F;
    rgb[0] = static_cast<unsigned char>(r << 3 | r >> 2);
    rgb[1] = static_cast<unsigned char>(g << 2 | g >> 4);
    rgb[2] = static_cast<unsigned char>(b << 3 | b >> 2);
}

// The colour half of every format. DXT1 alone has the three-colour mode
// with transparent black when the first end colour is not the larger one;
// DXT3 and DXT5 always interpolate four colours.
void DecodeColours(const unsigned char* block, bool dxt1, unsigned char* rgba) {
    uint16_t c0 = LoadU16(block), c1 = LoadU16(block + 2);
    unsigned char palette[4][4];
    Expand565(c0, palette[0]);
    Expand565(c1, palette[1]);
    bool threeColours = dxt1 && c0 <= c1;
    for (int i = 0; i < 3; ++i) {
        unsigned a = palette[0][i], b = palette[1][i];
        if (threeColours) {
            palette[2][i] = static_cast<unsigned char>((a + b) / 2);
            palette[3][i] = 0;
        } else {
            palette[2][i] = static_cast<unsigned char>((2 * a + b) / 3);
            palette[3][i] = static_cast<unsigned char>((a + 2 * b) / 3);
        }
    }
    palette[0][3] = palette[1][3] = palette[2][3] = 255;
    palette[3][3] = threeColours ? 0 : 255;
    uint32_t indices = LoadU32(block + 4);
    for (int p = 0; p < 16; ++p, indices >>= 2) memcpy(rgba + 4 * p, palette[indices & 3], 4);
}

// DXT3: sixteen explicit 4-bit alphas, low nibble first.
void DecodeExplicitAlpha(const unsigned char* block, unsigned char* rgba) {
    for (int p = 0; p < 16; ++p) {
        unsigned nibble = (block[p / 2] >> (4 * (p & 1))) & 0xF;
        rgba[4 * p + 3] = static_cast<unsigned char>(nibble * 17);
    }
}

// DXT5: two end alphas and 3-bit indices; eight interpolated steps when the
// first is larger, else six and the fixed values 0 and 255.
void DecodeInterpolatedAlpha(const unsigned char* block, unsigned char* rgba) {
    unsigned a0 = block[0], a1 = block[1];
    unsigned char codes[8] = {static_cast<unsigned char>(a0), static_cast<unsigned char>(a1)};
    if (a0 > a1) {
        for (unsigned i = 1; i < 7; ++i)
            codes[1 + i] = static_cast<unsigned char>(((7 - i) * a0 + i * a1) / 7);
    } else {
        for (unsigned i = 1; i < 5; ++i)
            codes[1 + i] = static_cast<unsigned char>(((5 - i) * a0 + i * a1) / 5);
        codes[6] = 0;
        codes[7] = 255;
    }
    uint64_t indices = 0;
    for (int i = 0; i < 6; ++i) indices |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
    for (int p = 0; p < 16; ++p, indices >>= 3) rgba[4 * p + 3] = codes[indices & 7];
}

// BC4 and BC5: one channel coded like DXT5's alpha, written to byte
// `channel` of each pixel. Signed blocks keep their end values as -127..127
// (-128 counts as -127), interpolate them as such and store them shifted by
// 128; with the first end value not the larger one, the fixed values are
// -127 and 127.
void DecodeChannel(const unsigned char* block, bool isSigned, int channel, unsigned char* rgba) {
    if (!isSigned) {
        unsigned char alpha[64];
        DecodeInterpolatedAlpha(block, alpha);
        for (int p = 0; p < 16; ++p) rgba[4 * p + channel] = alpha[4 * p + 3];
        return;
    }
    int a0 = static_cast<signed char>(block[0]), a1 = static_cast<signed char>(block[1]);
    if (a0 < -127) a0 = -127;
    if (a1 < -127) a1 = -127;
    int codes[8] = {a0, a1};
    if (a0 > a1) {
        for (int i = 1; i < 7; ++i) codes[1 + i] = ((7 - i) * a0 + i * a1) / 7;
    } else {
        for (int i = 1; i < 5; ++i) codes[1 + i] = ((5 - i) * a0 + i * a1) / 5;
        codes[6] = -127;
        codes[7] = 127;
    }
    uint64_t indices = 0;
    for (int i = 0; i < 6; ++i) indices |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
    for (int p = 0; p < 16; ++p, indices >>= 3)
        rgba[4 * p + channel] = static_cast<unsigned char>(codes[indices & 7] + 128);
}

}  // namespace

uint32_t DxtBlockBytes(DxtFormat format) {
    return format == DXT_1 || format == DXT_BC4 || format == DXT_BC4_SIGNED ? 8 : 16;
}

uint64_t DxtImageBytes(DxtFormat format, uint32_t width, uint32_t height) {
    uint64_t across = (static_cast<uint64_t>(width) + 3) / 4;
    uint64_t down = (static_cast<uint64_t>(height) + 3) / 4;
    return across * down * DxtBlockBytes(format);
}

void DxtDecodeBlock(DxtFormat format, const unsigned char* block, unsigned char rgba[64]) {
    switch (format) {
        case DXT_1:
            DecodeColours(block, true, rgba);
            break;
        case DXT_3:
            DecodeColours(block + 8, false, rgba);
            DecodeExplicitAlpha(block, rgba);
            break;
        case DXT_5:
            DecodeColours(block + 8, false, rgba);
            DecodeInterpolatedAlpha(block, rgba);
            break;
        case DXT_BC4:
        case DXT_BC4_SIGNED:
            DecodeChannel(block, format == DXT_BC4_SIGNED, 0, rgba);
            for (int p = 0; p < 16; ++p) {
                rgba[4 * p + 1] = rgba[4 * p + 2] = rgba[4 * p];
                rgba[4 * p + 3] = 255;
            }
            break;
        case DXT_BC5:
        case DXT_BC5_SIGNED:
            DecodeChannel(block, format == DXT_BC5_SIGNED, 0, rgba);
            DecodeChannel(block + 8, format == DXT_BC5_SIGNED, 1, rgba);
            for (int p = 0; p < 16; ++p) {
                rgba[4 * p + 2] = 0;
                rgba[4 * p + 3] = 255;
            }
            break;
    }
}

void DxtDecodeImage(DxtFormat format, const unsigned char* blocks, uint32_t width,
                    uint32_t height, unsigned char* rgba) {
    uint32_t blockBytes = DxtBlockBytes(format);
    size_t rowBytes = static_cast<size_t>(width) * 4;
    unsigned char pixels[64];
    for (uint32_t by = 0; by < height; by += 4) {
        uint32_t rows = height - by < 4 ? height - by : 4;
        for (uint32_t bx = 0; bx < width; bx += 4, blocks += blockBytes) {
            DxtDecodeBlock(format, blocks, pixels);
            uint32_t columns = width - bx < 4 ? width - bx : 4;
            unsigned char* out = rgba + by * rowBytes + static_cast<size_t>(bx) * 4;
            for (uint32_t y = 0; y < rows; ++y) memcpy(out + y * rowBytes, pixels + 16 * y, 4 * columns);
        }
    }
}
