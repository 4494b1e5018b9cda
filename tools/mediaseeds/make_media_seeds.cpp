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

// Creates the folder every time; the result is ignored, so an existing folder is fine. Reports
// failure unless every byte was written and fclose succeeded.
bool Write(const std::string& folder, const std::string& name, const std::string& bytes) {
    mkdir(folder.c_str(), 0755);
    std::string path = folder + "/" + name;
    FILE* f = fopen(path.c_str(), "wb");
    bool ok = f && fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f && fclose(f) != 0) ok = false;
    if (!ok) fprintf(stderr, "make_media_seeds: cannot write %s\n", path.c_str());
    return ok;
}

// Output callback for the stb_image_write *_to_func calls: each piece is appended to the
// std::string passed as context.
void AppendTo(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), (size_t)size);
}

// A 6 x 5 image with every alpha, for the encoders.
MediaImage Gradient() {
    MediaImage image;
    MediaImageAllocate(&image, 6, 5);
    // Byte i gets i * 37 cut to 8 bits, so the first pixel is 0, 37, 74, 111 and the channels,
    // alpha included, differ from pixel to pixel.
    for (size_t i = 0; i < image.rgba.size(); ++i) image.rgba[i] = (unsigned char)(i * 37);
    return image;
}

// Returns the name of the last seed that could not be written, or an empty string when all were; a
// failure does not stop the remaining seeds.
std::string DdsSeeds(const std::string& folder) {
    std::string failed;
    // Index word 0xE4 gives pixels 0 to 3 the indices 0, 1, 2, 3 (two bits each, pixel 0 lowest)
    // and every other pixel index 0.
    std::string block8 = Dxt1Block(kRed565, kBlue565, 0xE4);
    // A 16-byte block is eight bytes in front of the DXT1 block; the ati1 and dx10_bc5 seeds reuse
    // only those first eight.
    std::string block16 = std::string("\xFF\x00\x88\x0E\0\0\0\0", 8) + block8;
    const uint32_t argb[4] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    const uint32_t rgb565[4] = {0xF800, 0x7E0, 0x1F, 0};
    const uint32_t a8l8[4] = {0xFF, 0, 0, 0xFF00};
    std::string dx10 = DdsBlockHeader(4, 4, "DX10");
    // The DX10 extension header is 20 bytes: this format value and 16 zero bytes, followed by the
    // block data.
    PutU32(&dx10, 77);
    dx10.append(16, '\0');
    dx10 += block16;
    std::string dx10bc5 = DdsBlockHeader(4, 4, "DX10");
    PutU32(&dx10bc5, 83);
    dx10bc5.append(16, '\0');
    dx10bc5 += block16.substr(0, 8) + std::string("\x10\x60\xFF\xFF\0\0\x24\x92", 8);
    // 8 x 8 with 4 levels needs 4 + 1 + 1 + 1 = 7 eight-byte blocks, for 8 x 8, 4 x 4, 2 x 2 and 1
    // x 1, since every level takes at least one block.
    std::string mips = DdsBlockHeader(8, 8, "DXT1", 4);
    for (int i = 0; i < 7; ++i) mips += block8;
    std::string cube = DdsBlockHeader(4, 4, "DXT5", 0, kCubeMapAllFaces);
    // One 4 x 4 block for each of the six faces.
    for (int i = 0; i < 6; ++i) cube += block16;
    // Sizes round up to whole 4 x 4 blocks: dxt1_odd_5x3 needs 2 x 1 blocks and ati1_6x5 needs 2 x
    // 2. truncated declares 64 x 64 (256 blocks) but carries one. The uncompressed seeds carry
    // width x height x bytes per pixel, e.g. 2 x 2 x 4 = 16.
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
        {"ati1_6x5", DdsBlockHeader(6, 5, "ATI1") + block16.substr(0, 8) + block16.substr(0, 8) +
                         block16.substr(0, 8) + block16.substr(0, 8)},
        {"ati2", DdsBlockHeader(4, 4, "ATI2") + block16},
        {"bc4s", DdsBlockHeader(4, 4, "BC4S") + std::string("\x81\x7F\x88\x0E\0\0\0\0", 8)},
        {"dx10_bc5", dx10bc5},
    };
    for (const Seed& s : seeds)
        if (!Write(folder, s.name, s.bytes)) failed = s.name;
    return failed;
}

// A 2 x 1 BMP whose bit masks stand in its 56-byte info header, or follow a
// 40-byte one (BI_ALPHABITFIELDS).
std::string BmpV3(uint32_t headerSize, uint16_t bits, uint32_t compression, const std::string& masks,
                  const std::string& pixels) {
    // The pixel offset always counts a 40-byte header plus the masks. With headerSize 56 and 16
    // mask bytes the masks are the header's last 16 bytes; with 40 they follow it. Example:
    // bmp_v3_argb has 8 pixel bytes, so offset 70 and file size 78.
    uint32_t offset = 14 + 40 + static_cast<uint32_t>(masks.size());
    std::string s = "BM";
    PutU32(&s, offset + static_cast<uint32_t>(pixels.size()));
    PutU32(&s, 0);
    PutU32(&s, offset);
    PutU32(&s, headerSize);
    PutU32(&s, 2);
    PutU32(&s, 1);
    PutU16(&s, 1);
    PutU16(&s, bits);
    PutU32(&s, compression);
    PutU32(&s, static_cast<uint32_t>(pixels.size()));
    // Horizontal and vertical resolution, colours used and important colours, all zero.
    s.append(16, '\0');
    return s + masks + pixels;
}

std::string ImageSeeds(const std::string& folder) {
    std::string argbMasks, a1r5g5b5Masks;
    for (uint32_t m : {0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u}) PutU32(&argbMasks, m);
    for (uint32_t m : {0x7C00u, 0x3E0u, 0x1Fu, 0x8000u}) PutU32(&a1r5g5b5Masks, m);
    std::string failed;
    std::string png;
    // The PNG comes from ImageEncodePng and the JPEG, BMP and TGA from stb_image_write, all of the
    // same gradient; 90 is the JPEG quality and 4 the channel count.
    ImageEncodePng(Gradient(), &png);
    MediaImage g = Gradient();
    std::string jpeg, progressive, bmp, tgaStb;
    stbi_write_jpg_to_func(AppendTo, &jpeg, (int)g.width, (int)g.height, 4, g.rgba.data(), 90);
    stbi_write_bmp_to_func(AppendTo, &bmp, (int)g.width, (int)g.height, 4, g.rgba.data());
    stbi_write_tga_to_func(AppendTo, &tgaStb, (int)g.width, (int)g.height, 4, g.rgba.data());
    std::string gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xFF\xFF\xFF\x00\x00\x00"
                    ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;", 35);
    // One 3-byte pixel. tga_24_bottom_up uses four of them for its 2 x 2 pixels with descriptor 0,
    // so its rows run from the bottom, while 0x20 puts the origin at the top.
    std::string bgr("\0\0\xFF", 3);
    // Two 24-bit colour map entries, six bytes, which the mapped seeds index.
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
        {"tga_16_alpha", "\1" + TgaHeader(2, 2, 1, 16, 0x21) + std::string("\x00\xFC\x1F\x00", 4)},
        {"tga_16_rle_alpha", "\1" + TgaHeader(10, 3, 2, 16, 0x01) +
                                 std::string("\x82\x00\xFC\x02\x1F\x00\xE0\x83\x00\x7C", 10)},
        {"bmp_v3_argb", std::string(1, '\0') + BmpV3(56, 32, 3, argbMasks, std::string(8, '\x80'))},
        {"bmp_v3_a1r5g5b5", std::string(1, '\0') + BmpV3(56, 16, 3, a1r5g5b5Masks, std::string("\x00\xFC\xE0\x03", 4))},
        {"bmp_alphabitfields", std::string(1, '\0') + BmpV3(40, 32, 6, argbMasks, std::string(8, '\x40'))},
    };
    for (const Seed& s : seeds)
        if (!Write(folder, s.name, s.bytes)) failed = s.name;
    return failed;
}

std::string SoundSeeds(const std::string& folder) {
    std::string failed;
    std::string cbr = Mp3Frames(kMp3Header128k, kMp3Frame128k, 4);
    std::string vbr = cbr;
    // Overwrites the 12 bytes right after the 4-byte frame header and 32 bytes of side
    // information, where a Xing header is looked for.
    vbr.replace(4 + 32, 12, std::string("Xing\0\0\0\x01\0\0\x03\xE8", 12));
    // The 10-byte ID3 header ends with size byte 0x20, matched by 0x20 filler bytes before the
    // frames.
    std::string id3 = std::string("ID3\x03\0\0\0\0\0\x20", 10) + std::string(0x20, 'x') + cbr;
    const char header320[4] = {'\xFF', '\xFB', '\xE0', '\x00'};
    // IMA ADPCM, 505 samples a block, with a fact chunk.
    std::string adpcm = "RIFF";
    // The RIFF size is 4 for WAVE, 28 for the fmt chunk (8 + 20), 12 for fact (8 + 4), 8 for the
    // data chunk header and 256 data bytes.
    PutU32(&adpcm, 4 + 28 + 12 + 8 + 256);
    adpcm += "WAVEfmt ";
    PutU32(&adpcm, 20);
    for (uint32_t v : {0x11u, 1u}) PutU16(&adpcm, v);
    for (uint32_t v : {22050u, 11100u}) PutU32(&adpcm, v);
    // For mono 4-bit IMA ADPCM, a 256-byte block holds (256 - 4) x 2 + 1 = 505 samples: the header
    // sample plus two per remaining byte.
    for (uint32_t v : {256u, 4u, 2u, 505u}) PutU16(&adpcm, v);
    adpcm += "fact";
    PutU32(&adpcm, 4);
    PutU32(&adpcm, 505);
    adpcm += "data";
    PutU32(&adpcm, 256);
    adpcm.append(256, '\x11');
    // Flag byte: bits 0-2 pick the name (a.wav, a.mp3, a.bik, a.txt, a.ini,
    // a.dat, a, a.MP3), bit 3 makes the data the start of a longer entry.
    struct Seed {
        // Flag byte examples: 0x08 is a.wav as the start of a longer entry, 0x0F is a.MP3
        // likewise, 0x06 is the bare name a, and 0x03, 0x04 and 0x05 are a.txt, a.ini and a.dat.
        // wav_partial declares 1 << 20 data bytes but carries 64.
        const char* name;
        std::string bytes;
    } seeds[] = {
        {"wav_pcm", std::string(1, '\0') + Wav(1, 8000, 8, 64, 64)},
        {"wav_partial", "\x08" + Wav(2, 44100, 16, 1 << 20, 64)},
        {"mp3_cbr", "\x01" + cbr},
        {"mp3_xing", "\x06" + vbr},
        {"mp3_id3", "\x0F" + id3},
        {"mp3_vbr_frames", "\x01" + Mp3Frames(kMp3Header128k, kMp3Frame128k, 2) +
                               Mp3Frames(header320, 1044, 2) + std::string(40, '\x55') +
                               Mp3Frames(kMp3Header128k, kMp3Frame128k, 1)},
        {"wav_adpcm_fact", std::string(1, '\0') + adpcm},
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

// Each folder's seeds are made even after another folder failed, because ok is tested after the
// call. Status is 2 for usage and 1 when any file failed.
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
