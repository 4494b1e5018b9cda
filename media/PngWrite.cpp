// SPDX-License-Identifier: GPL-2.0-or-later
#include "media/PngWrite.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// What libdeflate's compressor holds at any level (its hash tables and, at
// the highest levels, the optimal parser's), rounded up.
constexpr uint64_t kCompressorMemory = 8ull << 20;

enum ColourType : uint8_t { PNG_GREY = 0, PNG_RGB = 2, PNG_PALETTE = 3, PNG_GREY_ALPHA = 4, PNG_RGBA = 6 };

// The colours of an image of at most 256 of them, found with a small open
// hash table; gives up at the 257th.
class Palette {
public:
    // False as soon as the image has more than 256 colours.
    bool Collect(const unsigned char* rgba, size_t pixels) {
        uint32_t last = 0;
        bool any = false;
        for (size_t i = 0; i < pixels; ++i) {
            uint32_t c;
            memcpy(&c, rgba + 4 * i, 4);
            if (any && c == last) continue;  // runs are common
            any = true;
            last = c;
            if (Find(c) < 0) {
                if (count_ == 256) return false;
                Insert(c, count_++);
            }
        }
        return true;
    }
    // Puts the colours with some transparency first, so that the alpha
    // table ends at the last of them; renumbers the table.
    void Order() {
        std::stable_sort(colours_, colours_ + count_, [](uint32_t a, uint32_t b) {
            return (Alpha(a) != 255) > (Alpha(b) != 255);
        });
        std::fill(std::begin(slots_), std::end(slots_), 0u);
        for (uint32_t i = 0; i < count_; ++i) Insert(colours_[i], i);
    }
    uint32_t Count() const { return count_; }
    uint32_t Colour(uint32_t i) const { return colours_[i]; }
    int Find(uint32_t c) const {
        for (uint32_t h = Hash(c);; h = (h + 1) & (kSlots - 1)) {
            uint32_t slot = slots_[h];
            if (!slot) return -1;
            if (colours_[slot - 1] == c) return (int)slot - 1;
        }
    }
    static uint8_t Alpha(uint32_t c) {
        unsigned char b[4];
        memcpy(b, &c, 4);
        return b[3];
    }

private:
    static constexpr uint32_t kSlots = 1024;
    static uint32_t Hash(uint32_t c) { return (c * 2654435761u) >> 22; }
    void Insert(uint32_t c, uint32_t index) {
        colours_[index] = c;
        uint32_t h = Hash(c);
        while (slots_[h]) h = (h + 1) & (kSlots - 1);
        slots_[h] = index + 1;
    }
    uint32_t slots_[kSlots] = {};  // 0: empty; else the colour's index + 1
    uint32_t colours_[256] = {};
    uint32_t count_ = 0;
};

struct Shape {
    ColourType type;
    uint8_t depth;     // bits a sample (palette indices may take fewer than 8)
    uint32_t channels;  // bytes a pixel, for the filters (1 for any palette)
};

// The smallest exact colour type: grey when every pixel is, a palette for at
// most 256 colours, and alpha only when some pixel is not opaque.
Shape ChooseShape(const MediaImage& image, Palette* palette) {
    const unsigned char* p = image.rgba.data();
    size_t pixels = (size_t)image.width * image.height;
    bool opaque = true, grey = true;
    for (size_t i = 0; i < pixels && (opaque || grey); ++i, p += 4) {
        opaque &= p[3] == 255;
        grey &= p[0] == p[1] && p[1] == p[2];
    }
    if (grey && opaque) return Shape{PNG_GREY, 8, 1};
    if (palette->Collect(image.rgba.data(), pixels)) {
        palette->Order();
        uint32_t n = palette->Count();
        uint8_t depth = n <= 2 ? 1 : n <= 4 ? 2 : n <= 16 ? 4 : 8;
        return Shape{PNG_PALETTE, depth, 1};
    }
    if (grey) return Shape{PNG_GREY_ALPHA, 8, 2};
    return opaque ? Shape{PNG_RGB, 8, 3} : Shape{PNG_RGBA, 8, 4};
}

// Row y of the image in the chosen shape, `RowBytes` bytes.
void ShapeRow(const MediaImage& image, const Shape& shape, const Palette& palette, uint32_t y,
              unsigned char* out) {
    const unsigned char* p = image.rgba.data() + (size_t)y * image.width * 4;
    uint32_t w = image.width;
    switch (shape.type) {
        case PNG_GREY:
            for (uint32_t x = 0; x < w; ++x) out[x] = p[4 * x];
            break;
        case PNG_GREY_ALPHA:
            for (uint32_t x = 0; x < w; ++x) {
                out[2 * x] = p[4 * x];
                out[2 * x + 1] = p[4 * x + 3];
            }
            break;
        case PNG_RGB:
            for (uint32_t x = 0; x < w; ++x) memcpy(out + 3 * x, p + 4 * x, 3);
            break;
        case PNG_RGBA:
            memcpy(out, p, (size_t)w * 4);
            break;
        case PNG_PALETTE: {
            uint32_t perByte = 8 / shape.depth;
            memset(out, 0, (w + perByte - 1) / perByte);
            uint32_t last = 0;
            int index = -1;
            for (uint32_t x = 0; x < w; ++x) {
                uint32_t c;
                memcpy(&c, p + 4 * x, 4);
                if (index < 0 || c != last) index = palette.Find(c), last = c;
                uint32_t shift = 8 - shape.depth * (x % perByte + 1);
                out[x / perByte] |= (unsigned char)(index << shift);
            }
            break;
        }
    }
}

size_t RowBytes(const Shape& shape, uint32_t width) {
    return ((size_t)width * shape.channels * shape.depth + 7) / 8;
}

// The Paeth predictor, written as selects so that loops of it vectorise.
inline int Paeth(int a, int b, int c) {
    int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    int nearer = pb <= pc ? b : c;
    int least = pb <= pc ? pb : pc;
    return pa <= least ? a : nearer;
}

// The residues of `row` under filter `f` (1 sub, 2 up, 3 average, 4 Paeth;
// 0 copies), the row above being `prior` (zeros for the first).
void Filter(int f, const unsigned char* row, const unsigned char* prior, size_t n, uint32_t bpp,
            unsigned char* out) {
    switch (f) {
        case 0:
            memcpy(out, row, n);
            break;
        case 1:
            for (size_t i = 0; i < n; ++i) out[i] = (unsigned char)(row[i] - (i >= bpp ? row[i - bpp] : 0));
            break;
        case 2:
            for (size_t i = 0; i < n; ++i) out[i] = (unsigned char)(row[i] - prior[i]);
            break;
        case 3:
            for (size_t i = 0; i < n; ++i)
                out[i] = (unsigned char)(row[i] - (((i >= bpp ? row[i - bpp] : 0) + prior[i]) >> 1));
            break;
        default:
            for (size_t i = 0; i < bpp && i < n; ++i) out[i] = (unsigned char)(row[i] - prior[i]);
            for (size_t i = bpp; i < n; ++i)
                out[i] = (unsigned char)(row[i] - Paeth(row[i - bpp], prior[i], prior[i - bpp]));
            break;
    }
}

// The filter whose residues, read as signed bytes, sum to the least: the
// usual predictor of what compresses best. All five in one pass over the
// first pixel and every fourth one after it.
int ChooseFilter(const unsigned char* row, const unsigned char* prior, size_t n, uint32_t bpp) {
    uint32_t sum[5] = {0, 0, 0, 0, 0};
    auto mag = [](int v) { return (uint32_t)std::abs((int)(signed char)(unsigned char)v); };
    size_t head = std::min<size_t>(bpp, n);
    for (size_t i = 0; i < head; ++i) {
        int x = row[i], b = prior[i];
        sum[0] += mag(x);
        sum[1] += mag(x);
        sum[2] += mag(x - b);
        sum[3] += mag(x - (b >> 1));
        sum[4] += mag(x - b);
    }
    uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0;
    // Every fourth pixel is enough to tell the filters apart.
    for (size_t pixel = 1; pixel * bpp < n; pixel += 4) {
        size_t end = std::min(n, (pixel + 1) * bpp);
        for (size_t i = pixel * bpp; i < end; ++i) {
            int x = row[i], b = prior[i], a = row[i - bpp], c = prior[i - bpp];
            int p = Paeth(a, b, c);
            s0 += mag(x);
            s1 += mag(x - a);
            s2 += mag(x - b);
            s3 += mag(x - ((a + b) >> 1));
            s4 += mag(x - p);
        }
    }
    sum[0] += s0, sum[1] += s1, sum[2] += s2, sum[3] += s3, sum[4] += s4;
    int best = 0;
    for (int f = 1; f < 5; ++f)
        if (sum[f] < sum[best]) best = f;
    return best;
}

void PutBe32(unsigned char* p, uint32_t v) {
    p[0] = (unsigned char)(v >> 24);
    p[1] = (unsigned char)(v >> 16);
    p[2] = (unsigned char)(v >> 8);
    p[3] = (unsigned char)v;
}

// A chunk of `length` data bytes whose type and data are already at
// `chunk` + 4: its length before, its CRC after.
void SealChunk(unsigned char* chunk, uint32_t length) {
    PutBe32(chunk, length);
    PutBe32(chunk + 8 + length, libdeflate_crc32(0, chunk + 4, 4 + (size_t)length));
}

void AppendChunk(std::string* png, const char* type, const unsigned char* data, uint32_t length) {
    size_t at = png->size();
    png->resize(at + 12 + length);
    unsigned char* chunk = (unsigned char*)&(*png)[at];
    memcpy(chunk + 4, type, 4);
    if (length) memcpy(chunk + 8, data, length);
    SealChunk(chunk, length);
}

struct Compressor {
    explicit Compressor(int level) : c(libdeflate_alloc_compressor(level)) {}
    ~Compressor() {
        if (c) libdeflate_free_compressor(c);
    }
    libdeflate_compressor* c;
};

bool Write(const MediaImage& image, const PngWriteOptions& options, std::string* png) {
    Palette palette;
    Shape shape = ChooseShape(image, &palette);
    size_t rowBytes = RowBytes(shape, image.width);
    uint32_t bpp = shape.channels;
    bool filtered = shape.type != PNG_PALETTE;

    // Not zeroed: every byte is written before it is read.
    size_t rowsSize = (rowBytes + 1) * image.height;
    std::unique_ptr<unsigned char[]> rows(new unsigned char[rowsSize]);
    std::vector<unsigned char> lines(2 * rowBytes);
    unsigned char* prior = lines.data();
    unsigned char* row = lines.data() + rowBytes;
    memset(prior, 0, rowBytes);
    for (uint32_t y = 0; y < image.height; ++y) {
        unsigned char* out = rows.get() + (size_t)y * (rowBytes + 1);
        ShapeRow(image, shape, palette, y, row);
        int f = 0;
        if (filtered) f = options.filter == PNG_FILTER_UP ? 2 : ChooseFilter(row, prior, rowBytes, bpp);
        out[0] = (unsigned char)f;
        Filter(f, row, prior, rowBytes, bpp, out + 1);
        std::swap(row, prior);
    }
    std::vector<unsigned char>().swap(lines);

    Compressor compressor(std::min(std::max(options.level, kPngLevelFastest), kPngLevelSmallest));
    if (!compressor.c) return false;
    png->assign("\x89PNG\r\n\x1a\n", 8);
    unsigned char header[13];
    PutBe32(header, image.width);
    PutBe32(header + 4, image.height);
    header[8] = shape.depth;
    header[9] = shape.type;
    header[10] = header[11] = header[12] = 0;  // deflate, adaptive filters, no interlace
    AppendChunk(png, "IHDR", header, 13);
    if (shape.type == PNG_PALETTE) {
        unsigned char colours[3 * 256], alpha[256];
        uint32_t alphaCount = 0;
        for (uint32_t i = 0; i < palette.Count(); ++i) {
            uint32_t c = palette.Colour(i);
            memcpy(colours + 3 * i, &c, 3);
            alpha[i] = Palette::Alpha(c);
            if (alpha[i] != 255) alphaCount = i + 1;
        }
        AppendChunk(png, "PLTE", colours, 3 * palette.Count());
        if (alphaCount) AppendChunk(png, "tRNS", alpha, alphaCount);
    }
    size_t bound = libdeflate_zlib_compress_bound(compressor.c, rowsSize);
    if (bound > 0x7FFFFFFFu) return false;
    std::unique_ptr<unsigned char[]> packed(new unsigned char[bound]);
    size_t length = libdeflate_zlib_compress(compressor.c, rows.get(), rowsSize, packed.get(), bound);
    if (!length) return false;
    rows.reset();
    png->reserve(png->size() + 24 + length);
    AppendChunk(png, "IDAT", packed.get(), (uint32_t)length);
    AppendChunk(png, "IEND", nullptr, 0);
    return true;
}

}  // namespace

bool PngWrite(const MediaImage& image, const PngWriteOptions& options, std::string* png) {
    png->clear();
    if (!image.width || !image.height || image.width > kMediaMaxSide ||
        image.height > kMediaMaxSide || image.rgba.size() != 4ull * image.width * image.height)
        return false;
    try {
        if (Write(image, options, png)) return true;
    } catch (const std::bad_alloc&) {
    }
    std::string().swap(*png);
    return false;
}

uint64_t PngWriteMemory(uint32_t width, uint32_t height) {
    uint64_t rows = (4ull * width + 1) * height;
    // The filtered rows, the file (at most the compressor's bound: the rows
    // and a little), two lines and the compressor.
    return rows + rows + rows / 64 + 8ull * width + kCompressorMemory + 4096;
}
