// SPDX-License-Identifier: GPL-2.0-or-later
#include "media/PngExport.h"

#include "extract/ExtractReport.h"
#include "media/Image.h"
#include "media/MediaName.h"
#include "media/Preview.h"

namespace {

// An entry's path with every difference folded that a file system may
// ignore (letter case; anything beyond ASCII counts as alike), so that a PNG
// is never written where an entry of the archive lands.
std::string FoldedPath(const ArchiveNode* node) {
    std::string key = NodeArchivePath(node);
    for (char& c : key) {
        unsigned char u = (unsigned char)c;
        if (u >= 'A' && u <= 'Z')
            c = (char)(u - 'A' + 'a');
        else if (u >= 0x80)
            c = (char)0x80;
    }
    return key;
}

}  // namespace

PngConverter::PngConverter(const ArchiveListing* listing) {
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

bool PngConverter::Convert(const ArchiveNode* node, const unsigned char* data, size_t size,
                           std::string* out, std::string* reason) {
    if (taken_.count(FoldedPath(node) + ".png")) {
        *reason = std::string("the archive has an entry named ") + node->name + ".png";
        return false;
    }
    MediaImageInfo info;
    MediaError error = ImageDecode(data, size, node->name, nullptr, &info);
    if (error != MEDIA_OK) {
        *reason = MediaImageErrorText(error, info);
        return false;
    }
    uint64_t need = 8ull * info.width * info.height;
    BudgetLease lease;
    budget_.Take(&lease, need < budget_.Total() ? need : budget_.Total());
    return ImageToPng(data, size, node->name, out, reason);
}

bool ImageToPng(const unsigned char* data, size_t size, const char* name, std::string* png,
                std::string* reason) {
    MediaImage image;
    MediaImageInfo info;
    MediaError error = ImageDecode(data, size, name, &image, &info);
    if (error != MEDIA_OK) {
        *reason = MediaImageErrorText(error, info);
        return false;
    }
    if (!ImageEncodePng(image, png)) {
        *reason = MediaErrorText(MEDIA_NO_MEMORY);
        return false;
    }
    return true;
}
