// SPDX-License-Identifier: GPL-2.0-or-later
#include "media/Dds.h"

#include <utility>
#include <cstring>

#include "archive/ByteOrder.h"
#include "media/Dxt.h"

namespace {

// Offsets into the file: the signature, then the 124-byte header with the
// 32-byte pixel format inside it.
constexpr size_t kHeaderEnd = 4 + 124;
// The extended header follows the classic one with 20 more bytes. Only its first field, the DXGI
// format at kHeaderEnd, is read, and pixel data then starts at kExtendedHeaderEnd.
constexpr size_t kExtendedHeaderEnd = kHeaderEnd + 20;
// Offsets count from the start of the file, signature included. For example, kWidth 16 is the
// 4-byte signature plus 12.
constexpr size_t kFlags = 8, kHeight = 12, kWidth = 16, kMipmapCount = 28;
constexpr size_t kFormatSize = 76, kFormatFlags = 80, kFourCc = 84, kBitCount = 88;
constexpr size_t kMasks = 92;  // red, green, blue, alpha
constexpr size_t kCaps2 = 112;

// Only with this flag set is the mipmap count reported. The count is only shown; only the top
// level is decoded.
constexpr uint32_t DDSD_MIPMAPCOUNT = 0x20000;
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1, DDPF_ALPHA = 0x2, DDPF_FOURCC = 0x4, DDPF_RGB = 0x40,
                   DDPF_LUMINANCE = 0x20000;
constexpr uint32_t DDSCAPS2_CUBEMAP = 0x200;

// Packs the first character into the lowest byte, the same order in which ReadLayout compares it
// with the field loaded by LoadU32.
constexpr uint32_t FourCc(const char* s) {
    return static_cast<uint32_t>(static_cast<unsigned char>(s[0])) |
           static_cast<uint32_t>(static_cast<unsigned char>(s[1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[3])) << 24;
}

// How the pixels of the first image are laid out.
struct Layout {
    // When blocks is set, only dxt matters. Otherwise bitCount and masks describe each pixel.
    bool blocks;
    DxtFormat dxt;
    uint32_t bitCount;
    uint32_t masks[4];  // red, green, blue, alpha; a luminance format has its mask as red
    bool luminance;
};

// Prints the four bytes lowest first, turning any unprintable byte into '?'.
std::string FourCcText(uint32_t code) {
    std::string text;
    for (int i = 0; i < 4; ++i) {
        unsigned char c = static_cast<unsigned char>(code >> (8 * i));
        text += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    return text;
}

// Some writers put a numeric format code where the four letters go.
std::string FourCcName(uint32_t code) {
    switch (code) {
        case 36: return "A16B16G16R16";
        case 111: return "R16 float";
        case 112: return "G16R16 float";
        case 113: return "A16B16G16R16 float";
        case 114: return "R32 float";
        case 115: return "G32R32 float";
        case 116: return "A32B32G32R32 float";
        // Codes below 0x100 that are not named above are shown as a number, and larger ones as
        // their four characters.
        default: return code < 0x100 ? "format " + std::to_string(code) : FourCcText(code);
    }
}

// Counts the zero bits below the mask; 0xF800 gives 11. A zero mask gives 0, and Scale then treats
// that channel as empty because its max is 0.
int LowestBit(uint32_t mask) {
    int shift = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++shift;
    return shift;
}

int BitsSet(uint32_t mask) {
    int n = 0;
    // Each pass clears the lowest set bit, so 0xF800 counts 5.
    for (; mask; mask &= mask - 1) ++n;
    return n;
}

// "A8R8G8B8", "R5G6B5", "X8R8G8B8", "L8", "A8L8": the channels from the
// highest bits down, unused bits as X.
std::string MaskName(const Layout& layout) {
    struct Channel {
        char letter;
        uint32_t mask;
    };
    Channel channels[5];
    int n = 0;
    // For luminance, the red slot is named L and the alpha slot A. The blank letters skip the
    // green and blue slots, which ReadLayout has already zeroed.
    const char* letters = layout.luminance ? "L  A" : "RGBA";
    uint32_t used = 0;
    for (int i = 0; i < 4; ++i) {
        if (layout.masks[i] && letters[i] != ' ') channels[n++] = {letters[i], layout.masks[i]};
        used |= layout.masks[i];
    }
    // A 32-bit pixel is handled apart because 1u << 32 is undefined.
    uint32_t all = layout.bitCount >= 32 ? 0xFFFFFFFFu : (1u << layout.bitCount) - 1;
    // Pixel bits that no channel uses become an X channel. For example, 32 bits with masks
    // 0xFF0000, 0xFF00, 0xFF and 0 leave 0xFF000000, which sorts to "X8R8G8B8". Masks 0xF800,
    // 0x7E0 and 0x1F fill all 16 bits and give "R5G6B5".
    if (all & ~used) channels[n++] = {'X', all & ~used};
    // At most five channels: a plain insertion sort, highest mask first.
    for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && channels[j].mask > channels[j - 1].mask; --j)
            std::swap(channels[j], channels[j - 1]);
    std::string name;
    for (int i = 0; i < n; ++i) name += channels[i].letter + std::to_string(BitsSet(channels[i].mask));
    return name;
}

// The names of the extended header's formats that are not read, so that a
// refusal says which one it is ("BC7"); null for the rest.
const char* DxgiName(uint32_t dxgi) {
    switch (dxgi) {
        case 2: return "R32G32B32A32 float";
        case 10: return "R16G16B16A16 float";
        case 11: return "R16G16B16A16";
        case 16: return "R32G32 float";
        case 24: return "R10G10B10A2";
        case 26: return "R11G11B10 float";
        case 34: return "R16G16 float";
        case 41: return "R32 float";
        case 49: return "R8G8";
        case 54: return "R16 float";
        case 56: return "R16";
        case 61: return "R8";
        case 65: return "A8";
        case 85: return "B5G6R5";
        case 86: return "B5G5R5A1";
        case 94: case 95: return "BC6H";
        case 96: return "BC6H signed";
        case 97: case 98: case 99: return "BC7";
        case 115: return "B4G4R4A4";
        default: return nullptr;
    }
}

// The formats of the extended header that the classic one could also hold,
// and the one- and two-channel block formats.
bool ExtendedLayout(uint32_t dxgi, Layout* layout, std::string* variant) {
    // The block cases change only blocks and dxt, leaving the rest as ReadLayout reset it. The
    // uncompressed cases replace the whole layout.
    switch (dxgi) {
        case 79: case 80:
            layout->blocks = true, layout->dxt = DXT_BC4, *variant = "BC4";
            return true;
        case 81:
            layout->blocks = true, layout->dxt = DXT_BC4_SIGNED, *variant = "BC4 signed";
            return true;
        case 82: case 83:
            layout->blocks = true, layout->dxt = DXT_BC5, *variant = "BC5";
            return true;
        case 84:
            layout->blocks = true, layout->dxt = DXT_BC5_SIGNED, *variant = "BC5 signed";
            return true;
        case 70: case 71: case 72:
            layout->blocks = true, layout->dxt = DXT_1, *variant = "BC1";
            return true;
        case 73: case 74: case 75:
            layout->blocks = true, layout->dxt = DXT_3, *variant = "BC2";
            return true;
        case 76: case 77: case 78:
            layout->blocks = true, layout->dxt = DXT_5, *variant = "BC3";
            return true;
        // The masks follow DecodeMasked, which builds each pixel with its first byte lowest. Red,
        // stored first, therefore has mask 0xFF.
        case 27: case 28: case 29:  // R8G8B8A8
            *layout = {false, DXT_1, 32, {0xFF, 0xFF00, 0xFF0000, 0xFF000000u}, false};
            *variant = "R8G8B8A8";
            return true;
        case 87: case 90: case 91:  // B8G8R8A8
            *layout = {false, DXT_1, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000u}, false};
            *variant = "B8G8R8A8";
            return true;
        case 88: case 92: case 93:  // B8G8R8X8
            *layout = {false, DXT_1, 32, {0xFF0000, 0xFF00, 0xFF, 0}, false};
            *variant = "B8G8R8X8";
            return true;
        default:
            return false;
    }
}

// Reads the pixel format; on failure says why.
MediaError ReadLayout(const unsigned char* data, size_t size, Layout* layout, size_t* dataStart,
                      MediaImageInfo* info) {
    *layout = {};
    *dataStart = kHeaderEnd;
    uint32_t flags = LoadU32(data + kFormatFlags);
    uint32_t fourCc = LoadU32(data + kFourCc);
    // The four-letter code takes precedence: with this flag set, the RGB, luminance and alpha
    // flags are never looked at.
    if (flags & DDPF_FOURCC) {
        layout->blocks = true;
        if (fourCc == FourCc("DXT1")) {
            layout->dxt = DXT_1;
        } else if (fourCc == FourCc("DXT2") || fourCc == FourCc("DXT3")) {
            layout->dxt = DXT_3;
        } else if (fourCc == FourCc("DXT4") || fourCc == FourCc("DXT5")) {
            layout->dxt = DXT_5;
        } else if (fourCc == FourCc("ATI1") || fourCc == FourCc("BC4U")) {
            layout->dxt = DXT_BC4;
        } else if (fourCc == FourCc("BC4S")) {
            layout->dxt = DXT_BC4_SIGNED;
        } else if (fourCc == FourCc("ATI2") || fourCc == FourCc("BC5U")) {
            layout->dxt = DXT_BC5;
        } else if (fourCc == FourCc("BC5S")) {
            layout->dxt = DXT_BC5_SIGNED;
        } else if (fourCc == FourCc("DX10")) {
            // The DXGI field lies past the classic header, so the extra 20 bytes must be present
            // before it is read.
            if (size < kExtendedHeaderEnd) return MEDIA_TRUNCATED;
            *dataStart = kExtendedHeaderEnd;
            uint32_t dxgi = LoadU32(data + kHeaderEnd);
            if (!ExtendedLayout(dxgi, layout, &info->variant)) {
                const char* name = DxgiName(dxgi);
                info->variant = name ? name : "DXGI format " + std::to_string(dxgi);
                return MEDIA_UNSUPPORTED;
            }
            // Returns here so that the variant keeps the name set by ExtendedLayout instead of the
            // four letters "DX10".
            return MEDIA_OK;
        } else {
            // An unknown code is still named, for example "format 114" or its letters, so the
            // refusal can say which format it was.
            info->variant = FourCcName(fourCc);
            return MEDIA_UNSUPPORTED;
        }
        info->variant = FourCcText(fourCc);
        // Only DXT3 and DXT5 report alpha. DXT1's transparent black is not counted.
        info->alpha = layout->dxt == DXT_3 || layout->dxt == DXT_5;
        return MEDIA_OK;
    }
    // Without a four-letter code, one of these flags must say how the mask fields are meant.
    if (!(flags & (DDPF_RGB | DDPF_LUMINANCE | DDPF_ALPHA))) return MEDIA_UNSUPPORTED;
    layout->bitCount = LoadU32(data + kBitCount);
    // Only whole bytes are accepted, because DecodeMasked reads bitCount / 8 bytes per pixel with
    // no padding between rows.
    if (layout->bitCount != 8 && layout->bitCount != 16 && layout->bitCount != 24 &&
        layout->bitCount != 32)
        return MEDIA_CORRUPT;
    for (int i = 0; i < 4; ++i) layout->masks[i] = LoadU32(data + kMasks + 4 * i);
    // An alpha mask counts only when a flag says alpha is present, so a stray mask in an X8R8G8B8
    // file still decodes opaque.
    if (!(flags & (DDPF_ALPHAPIXELS | DDPF_ALPHA))) layout->masks[3] = 0;
    layout->luminance = (flags & DDPF_LUMINANCE) != 0;
    // An alpha-only texture keeps just an alpha mask, taken from the red field when the alpha
    // field is empty, and the colour channels read as zero.
    if (flags & DDPF_ALPHA && !(flags & (DDPF_RGB | DDPF_LUMINANCE))) {
        // Alpha only: the mask may stand in the alpha field or the red one.
        if (!layout->masks[3]) layout->masks[3] = layout->masks[0];
        layout->masks[0] = layout->masks[1] = layout->masks[2] = 0;
    } else if (layout->luminance) {
        layout->masks[1] = layout->masks[2] = 0;
    }
    // If no mask is left after this cleanup, the pixel format holds no channel at all.
    if (!(layout->masks[0] | layout->masks[1] | layout->masks[2] | layout->masks[3]))
        return MEDIA_CORRUPT;
    info->variant = MaskName(*layout);
    info->alpha = layout->masks[3] != 0;
    return MEDIA_OK;
}

// A channel's bits scaled to 0..255.
struct Channel {
    uint32_t mask;
    int shift;
    uint64_t max;
};

// max is the mask shifted down to bit 0. For example, 0xF800 gives shift 11 and max 31.
Channel MakeChannel(uint32_t mask) {
    Channel c{mask, LowestBit(mask), 0};
    c.max = mask >> c.shift;
    return c;
}

unsigned char Scale(const Channel& c, uint32_t pixel) {
    if (!c.max) return 0;
    uint64_t v = (pixel & c.mask) >> c.shift;
    // Scales to 0..255 with rounding. A 5-bit value of 31 gives 255, and 16 gives (4080 + 15) / 31
    // = 132.
    return static_cast<unsigned char>((v * 255 + c.max / 2) / c.max);
}

void DecodeMasked(const Layout& layout, const unsigned char* src, uint32_t width, uint32_t height,
                  unsigned char* rgba) {
    uint32_t bytes = layout.bitCount / 8;
    // Rows are assumed to be packed tightly, width × bytes apart, with no row padding.
    size_t pitch = static_cast<size_t>(width) * bytes;
    Channel channels[4];
    for (int i = 0; i < 4; ++i) channels[i] = MakeChannel(layout.masks[i]);
    for (uint32_t y = 0; y < height; ++y) {
        const unsigned char* row = src + y * pitch;
        for (uint32_t x = 0; x < width; ++x, rgba += 4) {
            uint32_t pixel = 0;
            // Builds the pixel value with the first byte lowest, which is the order the masks are
            // written in.
            for (uint32_t b = 0; b < bytes; ++b) pixel |= static_cast<uint32_t>(row[x * bytes + b]) << (8 * b);
            rgba[0] = Scale(channels[0], pixel);
            // A luminance pixel copies its grey value into green and blue.
            rgba[1] = layout.luminance ? rgba[0] : Scale(channels[1], pixel);
            rgba[2] = layout.luminance ? rgba[0] : Scale(channels[2], pixel);
            rgba[3] = layout.masks[3] ? Scale(channels[3], pixel) : 255;
        }
    }
}

}  // namespace

bool DdsSniff(const unsigned char* data, size_t size) {
    return size >= 4 && memcmp(data, "DDS ", 4) == 0;
}

MediaError DdsDecode(const unsigned char* data, size_t size, MediaImage* image,
                     MediaImageInfo* info) {
    *info = MediaImageInfo();
    info->format = "DDS";
    if (!DdsSniff(data, size)) return MEDIA_UNKNOWN_FORMAT;
    if (size < kHeaderEnd) return MEDIA_TRUNCATED;
    // Both size fields must hold exactly the header sizes, or the offsets above would not fit.
    if (LoadU32(data + 4) != 124 || LoadU32(data + kFormatSize) != 32) return MEDIA_CORRUPT;
    info->width = LoadU32(data + kWidth);
    info->height = LoadU32(data + kHeight);
    if (LoadU32(data + kFlags) & DDSD_MIPMAPCOUNT) info->mipmaps = LoadU32(data + kMipmapCount);
    info->cubeMap = (LoadU32(data + kCaps2) & DDSCAPS2_CUBEMAP) != 0;

    Layout layout;
    size_t start;
    // ReadLayout may move start past the extended header and, on failure, still leaves a variant
    // naming the format.
    MediaError error = ReadLayout(data, size, &layout, &start, info);
    if (error != MEDIA_OK) return error;
    // The sides are checked only after the layout, so info->variant is filled even when the sides
    // are bad.
    if (info->width == 0 || info->height == 0) return MEDIA_CORRUPT;
    if (info->width > kMediaMaxSide || info->height > kMediaMaxSide) return MEDIA_TOO_LARGE;
    // Both sides are at most 16,384 here, so none of these products overflow.
    uint64_t needed = layout.blocks ? DxtImageBytes(layout.dxt, info->width, info->height)
                                    : uint64_t(info->width) * info->height * (layout.bitCount / 8);
    // start never exceeds size here, because size is at least kHeaderEnd and the extended header
    // was checked, so the subtraction cannot wrap.
    if (size - start < needed) return MEDIA_TRUNCATED;
    // A null image asks for the header only, after all the checks have run.
    if (!image) return MEDIA_OK;

    error = MediaImageAllocate(image, info->width, info->height);
    if (error != MEDIA_OK) return error;
    if (layout.blocks)
        DxtDecodeImage(layout.dxt, data + start, info->width, info->height, image->rgba.data());
    else
        DecodeMasked(layout, data + start, info->width, info->height, image->rgba.data());
    return MEDIA_OK;
}
