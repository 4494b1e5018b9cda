// SPDX-License-Identifier: GPL-2.0-or-later
#include "media/PngExport.h"

#include <cstring>

#include "media/Image.h"
#include "media/MediaName.h"
#include "media/Preview.h"

namespace {

// An entry's path with every difference folded that a file system may
// ignore (letter case; anything beyond ASCII counts as alike), so that a PNG
// is never written where an entry of the archive lands.
std::string FoldedPath(const ArchiveNode* node) {
    std::string key = NodePath(node, '/');
    for (char& c : key) {
        unsigned char u = (unsigned char)c;
        if (u >= 'A' && u <= 'Z')
            c = (char)(u - 'A' + 'a');
        else if (u >= 0x80)
            c = (char)0x80;
    }
    return key;
}

std::string Mib(uint64_t bytes) { return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MiB"; }

// Block-compressed textures repeat their rows within each block of four:
// predicting each row from the one above packs them best.
PngWriteOptions WriteOptionsFor(const MediaImageInfo& info, int level) {
    PngWriteOptions options;
    options.level = level;
    bool blocks = strcmp(info.format, "DDS") == 0 &&
                  (info.variant.compare(0, 3, "DXT") == 0 || info.variant.compare(0, 2, "BC") == 0);
    options.filter = blocks ? PNG_FILTER_UP : PNG_FILTER_CHOOSE;
    return options;
}

// The header's verdict and the cost of converting, before any pixel is
// decoded.
bool PlanImage(const unsigned char* data, size_t size, const char* name, uint64_t packed,
               uint64_t* memory, std::string* reason) {
    MediaImageInfo info;
    MediaError error = ImageDecode(data, size, name, nullptr, &info);
    if (error != MEDIA_OK) {
        *reason = MediaImageErrorText(error, info);
        return false;
    }
    if (!ConvertJustified(info, packed, reason)) return false;
    *memory = ConvertMemory(info.width, info.height);
    return true;
}

bool EncodeImage(const unsigned char* data, size_t size, const char* name, int level,
                 std::string* png, std::string* reason) {
    MediaImage image;
    MediaImageInfo info;
    MediaError error = ImageDecode(data, size, name, &image, &info);
    if (error != MEDIA_OK) {
        *reason = MediaImageErrorText(error, info);
        return false;
    }
    if (!PngWrite(image, WriteOptionsFor(info, level), png)) {
        *reason = MediaErrorText(MEDIA_NO_MEMORY);
        return false;
    }
    return true;
}

}  // namespace

bool ConvertJustified(const MediaImageInfo& info, uint64_t packed, std::string* reason) {
    uint64_t pixels = (uint64_t)info.width * info.height;
    if (pixels <= kConvertFreePixels || 4 * pixels <= kConvertMaxExpansion * packed) return true;
    *reason = std::to_string(info.width) + " x " + std::to_string(info.height) +
              " pixels is more than its " + std::to_string(packed) +
              " bytes in the archive can hold";
    return false;
}

uint64_t ConvertMemory(uint32_t width, uint32_t height) {
    // The pixels, and beside them either the decoder's own copy (stb's
    // formats are decoded into a buffer of their own, then copied) or the
    // writer's buffers, which are the larger.
    return 4ull * width * height + PngWriteMemory(width, height);
}

PngConverter::PngConverter(const ArchiveListing* listing, int level) : level_(level) {
    for (uint32_t i = 1; i < listing->nodeCount; ++i) {
        const ArchiveNode* node = &listing->nodes[i];
        if (!(node->flags & NODE_FOLDER) && NameHasExtension(node->name, ".png"))
            taken_.insert(FoldedPath(node));
    }
}

bool PngConverter::Wants(const ArchiveNode* node) const {
    return NameHasExtension(node->name, ".dds") || NameHasExtension(node->name, ".tga");
}

uint64_t PngConverter::MaxInput() const { return kMediaMaxEntry; }

bool PngConverter::Allowed(const ArchiveNode* node, std::string* reason) const {
    if (!taken_.count(FoldedPath(node) + ".png")) return true;
    *reason = std::string("the archive has an entry named ") + node->name + ".png";
    return false;
}

uint32_t PngConverter::Kind(const ArchiveNode* node) const {
    return NameHasExtension(node->name, ".tga") ? 1 : 0;
}

bool PngConverter::Plan(const ArchiveNode* node, uint64_t packed, const unsigned char* data,
                        size_t size, uint64_t* memory, std::string* reason) {
    return PlanImage(data, size, node->name, packed, memory, reason);
}

bool PngConverter::Convert(const ArchiveNode* node, const unsigned char* data, size_t size,
                           std::string* out, std::string* reason) {
    return EncodeImage(data, size, node->name, level_, out, reason);
}

bool ImageToPng(const unsigned char* data, size_t size, const char* name, uint64_t packed,
                std::string* png, std::string* reason, int level) {
    uint64_t memory;
    if (!PlanImage(data, size, name, packed, &memory, reason)) return false;
    if (memory > kConvertBudget) {
        *reason = "too large to convert (it would take " + Mib(memory) + " of memory)";
        return false;
    }
    return EncodeImage(data, size, name, level, png, reason);
}
