// SPDX-License-Identifier: GPL-2.0-or-later
#include "media/PngExport.h"

#include "extract/FileSink.h"
#include "media/Image.h"
#include "media/MediaName.h"
#include "media/Preview.h"

PngConverter::PngConverter(const ArchiveListing* listing) {
    for (uint32_t i = 1; i < listing->nodeCount; ++i) {
        const ArchiveNode* node = &listing->nodes[i];
        if (!(node->flags & NODE_FOLDER) && NameHasExtension(node->name, ".png"))
            taken_.insert(TargetKey(node));
    }
}

bool PngConverter::Wants(const ArchiveNode* node) const {
    return NameHasExtension(node->name, ".dds") || NameHasExtension(node->name, ".tga");
}

uint64_t PngConverter::MaxInput() const { return kMediaMaxEntry; }

bool PngConverter::Convert(const ArchiveNode* node, const unsigned char* data, size_t size,
                           std::string* out, std::string* reason) {
    if (taken_.count(TargetKey(node) + ".png")) {
        *reason = std::string("the archive has an entry named ") + node->name + ".png";
        return false;
    }
    MediaImageInfo info;
    MediaError error = ImageDecode(data, size, node->name, nullptr, &info);
    if (error != MEDIA_OK) {
        *reason = MediaErrorText(error);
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
        *reason = MediaErrorText(error);
        return false;
    }
    if (!ImageEncodePng(image, png)) {
        *reason = MediaErrorText(MEDIA_NO_MEMORY);
        return false;
    }
    return true;
}
