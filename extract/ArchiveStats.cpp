// SPDX-License-Identifier: GPL-2.0-or-later
#include "extract/ArchiveStats.h"

#include "text/TextTemplate.h"

void ComputeArchiveStats(ArchiveStats* stats, const ArchiveListing* listing, bool version4) {
    *stats = ArchiveStats{};
    stats->version = version4 ? 4 : 3;
    // With no node array or only the root, every count stays 0 and compressibility stays 0, which
    // the report shows as "?".
    if (!listing->nodes || listing->nodeCount < 2) return;
    uint64_t packed = 0, unpacked = 0;
    // Index 0 is the root, so the loop starts at 1.
    for (uint32_t i = 1; i < listing->nodeCount; ++i) {
        const ArchiveNode& node = listing->nodes[i];
        if (node.flags & NODE_FOLDER) {
            ++stats->folderCount;
            continue;
        }
        ++stats->fileCount;
        if (node.flags & NODE_STORED) ++stats->storedCount;
        // Files without a recorded size are counted but left out of both byte sums, so they cannot
        // skew the ratio.
        if (node.flags & NODE_NO_SIZE) {
            ++stats->noSizeCount;
            continue;
        }
        packed += node.packedSize;
        unpacked += node.size;
    }
    // No unpacked bytes leaves compressibility at 0 rather than dividing by zero.
    if (unpacked == 0) return;
    // Whole part and remainder apart, so that records with absurd packed
    // sizes cannot overflow the product; the result is capped to 32 bits.
    uint64_t whole = packed / unpacked, rest = packed % unpacked;
    // Example: packed 3, unpacked 4 gives whole 0 and rest 3, so the result is 0 * 100 + 300 / 4 =
    // 75. A whole part above 42949672 saturates at once.
    uint64_t percent = whole > 0xFFFFFFFFu / 100
                           ? 0xFFFFFFFFu
                           : whole * 100 + (rest < UINT64_MAX / 100 ? rest * 100 / unpacked
                                                                    : rest / (unpacked / 100));
    stats->compressibility = percent > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)percent;
}

std::string ExpandInfoReport(const char* text, const ArchiveStats* stats) {
    return ExpandTemplate(text, [stats](char key, std::string* out) {
        std::string value;
        switch (key) {
            case 'c':
                value = stats->compressibility ? GroupedNumber(stats->compressibility) : "?";
                break;
            case 'd':
                value = GroupedNumber(stats->folderCount);
                break;
            case 'f':
                value = GroupedNumber(stats->fileCount);
                break;
            case 'm':
                value = GroupedNumber(stats->storedCount);
                break;
            case 'n':
                value = "\n";
                break;
            case 'p':
                value = GroupedNumber(stats->noSizeCount);
                break;
            case 'v':
                value = GroupedNumber(stats->version);
                break;
            default:
                break;
        }
        // Unknown keys leave the value empty, so they add neither a TAB nor text.
        if (!value.empty()) {
            *out += '\t';
            *out += value;
        }
    });
}
