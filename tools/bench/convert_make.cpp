// SPDX-License-Identifier: GPL-2.0-or-later
// Writes the archives of the PNG conversion's benchmark.
//   convert_make bombs OUT     a PNG of 16384 x 16384 named bomb.dds (deflated
//                              zeros, then LZO) and an RLE TGA of 16384 x 16384
//   convert_make shared OUT    four records in four folders on one block: the
//                              RLE TGA of 16384 x 16384
//   convert_make textures OUT  16 honest 1024 x 1024 textures: 8 DXT1 DDS and
//                              8 32-bit TGA of smooth shapes with noise
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tools/cpkwrite/CpkTestWriter.h"
#include "tools/mediaseeds/ImageBombs.h"

using namespace media_fixture;

namespace {

// Builds the archive image from the builder and writes its bytes to out; prints the error and
// returns 1 if either step fails.
int Save(CpkTestBuilder* b, const char* out) {
    CpkImage image;
    std::string error;
    if (!CpkBuildImage(b, &image, &error) || !CpkSaveBytes(out, image.bytes)) {
        fprintf(stderr, "convert_make: cannot write %s %s\n", out, error.c_str());
        return 1;
    }
    CpkBuilderFree(b);
    return 0;
}

int Bombs(const char* out) {
    CpkTestBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    CpkAddFile(&b, "bomb.dds", 0, ZeroPng(16384, 16384), CPK_COMPRESS);
    CpkAddFile(&b, "bomb.tga", 0, RleTga(16384, 16384), CPK_COMPRESS);
    return Save(&b, out);
}

int Shared(const char* out) {
    CpkTestBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    std::vector<uint32_t> files;
    // Each file "t.tga" sits in its own folder d0 to d3; only the first holds the 16384 x 16384
    // RLE TGA, and the other three hold one byte until their records are pointed at its block.
    for (int i = 0; i < 4; ++i)
        files.push_back(CpkAddFile(&b, "t.tga", CpkAddFolder(&b, "d" + std::to_string(i), 0),
                                   i ? std::string("x") : RleTga(16384, 16384), CPK_COMPRESS));
    CpkImage image;
    std::string error;
    if (!CpkBuildImage(&b, &image, &error)) {
        fprintf(stderr, "convert_make: %s\n", error.c_str());
        return 1;
    }
    // The records of the built image are indexed by file id less one; this first build only serves
    // to learn where the first file's block landed and how large it is.
    const CpkRecord& block = image.records[files[0] - 1];
    // Files 1 to 3 take the first file's offset and both sizes, so all four records describe the
    // same bytes; Save then builds the image again with these overrides.
    for (int i = 1; i < 4; ++i) {
        CpkEntryOverrides* o = CpkOverrides(&b, files[i]);
        o->dataOffset = block.dataOffset;
        o->packedSize = block.packedSize;
        o->unpackedSize = block.unpackedSize;
    }
    return Save(&b, out);
}

// A texture-like colour at (x, y): soft bands and rings, a little noise.
void Colour(int kind, int x, int y, std::mt19937* noise, unsigned char rgb[3]) {
    double u = x / 1024.0, v = y / 1024.0;
    double r = std::sin(6.0 * u + kind) * 0.5 + 0.5, g = std::cos(9.0 * v * u + kind) * 0.5 + 0.5;
    double ring = std::sin(40.0 * std::hypot(u - 0.5, v - 0.5)) * 0.5 + 0.5;
    // The generator's value % 17 lies in 0 to 16, so the noise is -8 to 8.
    int n = (int)((*noise)() % 17) - 8;
    double c[3] = {r * 200 + ring * 40, g * 180 + ring * 60, (r + g) * 90 + ring * 50};
    for (int k = 0; k < 3; ++k) {
        int value = (int)c[k] + n;
        // Each channel is clamped to 0 to 255 after the noise is added.
        rgb[k] = (unsigned char)(value < 0 ? 0 : value > 255 ? 255 : value);
    }
}

uint16_t To565(const unsigned char rgb[3]) {
    // Red keeps its top 5 bits in bits 11 to 15, green 6 bits in 5 to 10, and blue 5 bits in 0 to
    // 4; (255, 128, 0) gives 0xF800 | 0x0400 = 0xFC00.
    return (uint16_t)((rgb[0] >> 3) << 11 | (rgb[1] >> 2) << 5 | rgb[2] >> 3);
}

std::string Dxt1Texture(int kind, std::mt19937* noise) {
    std::string dds = DdsBlockHeader(1024, 1024, "DXT1");
    // 256 x 256 blocks of 4 x 4 pixels cover the 1024 x 1024 texture; each block's two endpoint
    // colours come from its top-left and bottom-right pixels.
    for (int by = 0; by < 256; ++by)
        for (int bx = 0; bx < 256; ++bx) {
            unsigned char a[3], c[3];
            Colour(kind, bx * 4, by * 4, noise, a);
            Colour(kind, bx * 4 + 3, by * 4 + 3, noise, c);
            uint16_t c0 = To565(a), c1 = To565(c);
            // In DXT1, c0 above c1 selects the four-colour mode, so the larger value is put first;
            // equal endpoints still give the three-colour mode.
            if (c0 < c1) std::swap(c0, c1);
            // A random 32-bit index word picks one colour for each of the block's 16 pixels.
            dds += Dxt1Block(c0, c1, (uint32_t)(*noise)());
        }
    return dds;
}

std::string TgaTexture(int kind, std::mt19937* noise) {
    std::string tga = TgaHeader(2, 1024, 1024, 32, 0x28);
    tga.reserve(tga.size() + 4u * 1024 * 1024);
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 1024; ++x) {
            unsigned char rgb[3];
            Colour(kind, x, y, noise, rgb);
            // Pixels are written in blue, green, red order, then alpha.
            tga += (char)rgb[2], tga += (char)rgb[1], tga += (char)rgb[0];
            // The left half is opaque; on the right the alpha runs from 128 to 255 and repeats
            // every 128 rows.
            tga += (char)(x < 512 ? 255 : 128 + (y & 127));
        }
    return tga;
}

int Textures(const char* out) {
    CpkTestBuilder b;
    CpkBuilderInit(&b, CPK_VERSION3);
    // A fixed seed keeps the textures the same on every run.
    std::mt19937 noise(4);
    uint32_t folder = CpkAddFolder(&b, "tex", 0);
    for (int i = 0; i < 8; ++i) {
        CpkAddFile(&b, "t" + std::to_string(i) + ".dds", folder, Dxt1Texture(i, &noise), CPK_COMPRESS);
        CpkAddFile(&b, "t" + std::to_string(i) + ".tga", folder, TgaTexture(i, &noise), CPK_COMPRESS);
    }
    return Save(&b, out);
}

}  // namespace

int main(int argc, char** argv) {
    // Each mode takes exactly one output path; anything else prints the usage and returns 2.
    if (argc == 3 && strcmp(argv[1], "bombs") == 0) return Bombs(argv[2]);
    if (argc == 3 && strcmp(argv[1], "shared") == 0) return Shared(argv[2]);
    if (argc == 3 && strcmp(argv[1], "textures") == 0) return Textures(argv[2]);
    fprintf(stderr, "usage: convert_make bombs|shared|textures OUT\n");
    return 2;
}
