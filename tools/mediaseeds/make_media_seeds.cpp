// SPDX-License-Identifier: GPL-2.0-or-later
// Writes the seed corpus of the decoders' fuzz targets: a few tiny files of
// every format and variant they read.
//   make_media_seeds <corpus folder>
//     -> <folder>/fuzz_dds/*, <folder>/fuzz_image/*, <folder>/fuzz_sound/*
// fuzz_image and fuzz_sound take a flag byte in front (see the targets).
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "media/Image.h"
#include "tools/mediaseeds/MediaFixtures.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

using namespace media_fixture;

namespace {

bool Write(const std::string& folder, const std::string& name, const std::string& bytes) {
    mkdir(folder.c_str(), 0755);
    std::string path = folder + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    bool ok = f && fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f && fclose(f) != 0) ok = false;
    if (!ok) fprintf(stderr, "make_media_seeds: cannot write %s\n", path.c_str());
    return ok;
}

void AppendTo(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), (size_t)size);
}

// A 6 x 5 image with every alpha, for the encoders.
MediaImage Gradient() {
    MediaImage image;
    MediaImageAllocate(&image, 6, 5);
    for (size_t i = 0; i < image.rgba.size(); ++i) image.rgba[i] = (unsigned char)(i * 37);
    return image;
}

std::string DdsSeeds(const std::string& folder) {
    std::string failed;
    std::string block8 = Dxt1Block(kRed565, kBlue565, 0xE4);
    std::string block16 = std::string("\xFF\x00\x88\x0E\0\0\0\0", 8) + block8;
    const uint32_t argb[4] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    const uint32_t rgb565[4] = {0xF800, 0x7E0, 0x1F, 0};
    const uint32_t a8l8[4] = {0xFF, 0, 0, 0xFF00};
    std::string dx10 = DdsBlockHeader(4, 4, "DX10");
    PutU32(&dx10, 77);
    dx10.append(16, '\0');
    dx10 += block16;
    std::string mips = DdsBlockHeader(8, 8, "DXT1", 4);
    for (int i = 0; i < 7; ++i) mips += block8;
    std::string cube = DdsBlockHeader(4, 4, "DXT5", 0, kCubeMapAllFaces);
    for (int i = 0; i < 6; ++i) cube += block16;
    struct Seed {
        const char* name;
        std::string bytes;
    } seeds[] = {
        {"dxt1_odd_5x3", DdsBlockHeader(5, 3, "DXT1") + block8 + block8},
        {"dxt3", DdsBlockHeader(4, 4, "DXT3") + block16},
        {"dxt5_mipmaps", mips},
        {"dxt5_cube", cube},
        {"dx10_bc3", dx10},
        {"a8r8g8b8_2x2", DdsHeader(2, 2, kDdpfRgb | kDdpfAlphaPixels, nullptr, 32, argb) + std::string(16, '\x7F')},
        {"r5g6b5_3x1", DdsHeader(3, 1, kDdpfRgb, nullptr, 16, rgb565) + "\x1F\xF8\xE0\x07\x00\xF8"},
        {"a8l8_1x1", DdsHeader(1, 1, kDdpfLuminance | kDdpfAlphaPixels, nullptr, 16, a8l8) + "\x5A\x40"},
        {"truncated", DdsBlockHeader(64, 64, "DXT5") + block16},
    };
    for (const Seed& s : seeds)
        if (!Write(folder, s.name, s.bytes)) failed = s.name;
    return failed;
}

std::string ImageSeeds(const std::string& folder) {
    std::string failed;
    std::string png;
    ImageEncodePng(Gradient(), &png);
    MediaImage g = Gradient();
    std::string jpeg, progressive, bmp, tgaStb;
    stbi_write_jpg_to_func(AppendTo, &jpeg, (int)g.width, (int)g.height, 4, g.rgba.data(), 90);
    stbi_write_bmp_to_func(AppendTo, &bmp, (int)g.width, (int)g.height, 4, g.rgba.data());
    stbi_write_tga_to_func(AppendTo, &tgaStb, (int)g.width, (int)g.height, 4, g.rgba.data());
    std::string gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xFF\xFF\xFF\x00\x00\x00"
                    ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;", 35);
    std::string bgr("\0\0\xFF", 3);
    std::string map = bgr + std::string("\0\xFF\0", 3);
    // Flag byte 0: any name; 1: a name ending in .tga.
    struct Seed {
        const char* name;
        std::string bytes;
    } seeds[] = {
        {"png_rgba", std::string(1, '\0') + png},
        {"jpeg", std::string(1, '\0') + jpeg},
        {"bmp", std::string(1, '\0') + bmp},
        {"gif", std::string(1, '\0') + gif},
        {"tga_rle_32", std::string(1, '\1') + tgaStb},
        {"tga_24_bottom_up", "\1" + TgaHeader(2, 2, 2, 24, 0) + bgr + bgr + bgr + bgr},
        {"tga_grey", "\1" + TgaHeader(3, 2, 1, 8, 0x20) + std::string("\x10\x20", 2)},
        {"tga_mapped", "\1" + TgaHeader(1, 2, 1, 8, 0x20, 2, 24) + map + std::string("\0\1", 2)},
        {"tga_mapped_rle", "\1" + TgaHeader(9, 2, 1, 8, 0x20, 2, 24) + map + std::string("\x81\x01", 2)},
        {"tga_grey_rle", "\1" + TgaHeader(11, 2, 2, 8, 0x20) + std::string("\x01\x00\x40\x81\x80", 5)},
        {"tga_16", "\1" + TgaHeader(2, 1, 1, 16, 0x20) + std::string("\x00\x7C", 2)},
    };
    for (const Seed& s : seeds)
        if (!Write(folder, s.name, s.bytes)) failed = s.name;
    return failed;
}

std::string SoundSeeds(const std::string& folder) {
    std::string failed;
    std::string cbr = Mp3Frames(kMp3Header128k, kMp3Frame128k, 4);
    std::string vbr = cbr;
    vbr.replace(4 + 32, 12, std::string("Xing\0\0\0\x01\0\0\x03\xE8", 12));
    std::string id3 = std::string("ID3\x03\0\0\0\0\0\x20", 10) + std::string(0x20, 'x') + cbr;
    // Flag byte: bits 0-2 pick the name (a.wav, a.mp3, a.bik, a.txt, a.ini,
    // a.dat, a, a.MP3), bit 3 makes the data the start of a longer entry.
    struct Seed {
        const char* name;
        std::string bytes;
    } seeds[] = {
        {"wav_pcm", std::string(1, '\0') + Wav(1, 8000, 8, 64, 64)},
        {"wav_partial", "\x08" + Wav(2, 44100, 16, 1 << 20, 64)},
        {"mp3_cbr", "\x01" + cbr},
        {"mp3_xing", "\x06" + vbr},
        {"mp3_id3", "\x0F" + id3},
        {"bink", "\x02" + BinkHeader("BIKi", 640, 480, 300, 15, 1)},
        {"bink2", "\x06" + BinkHeader("KB2j", 1280, 720, 10, 30000, 1001)},
        {"text_utf16", std::string("\x03\xFF\xFEh\0i\0\r\0\n\0", 11)},
        {"text_gbk", "\x04[\xC4\xE3]\r\nkey=\xBA\xC3\r\n"},
        {"binary", std::string("\x05\x00\x01\x02\x03\xFF\xFE\x00", 8)},
    };
    for (const Seed& s : seeds)
        if (!Write(folder, s.name, s.bytes)) failed = s.name;
    return failed;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: make_media_seeds <corpus folder>\n");
        return 2;
    }
    std::string root = argv[1];
    mkdir(root.c_str(), 0755);
    bool ok = DdsSeeds(root + "/fuzz_dds").empty();
    ok = ImageSeeds(root + "/fuzz_image").empty() && ok;
    ok = SoundSeeds(root + "/fuzz_sound").empty() && ok;
    return ok ? 0 : 1;
}
