// SPDX-License-Identifier: GPL-2.0-or-later
// Figures of an opened archive for the info report, computed once when it is
// opened.
#pragma once

#include <cstdint>
#include <string>

#include "archive/ArchiveNode.h"

struct ArchiveStats {
    uint32_t version;          // $v: 4 for the 32-byte table layout, else 3
    uint32_t folderCount;      // $d: folders, the root not counted
    uint32_t fileCount;        // $f
    uint32_t noSizeCount;      // $p: files without a recorded size
    uint32_t storedCount;      // $m: stored files
    uint32_t compressibility;  // $c: packed bytes in whole percent of unpacked bytes
};

// Counts every node but the root, reachable or not. The byte sums are 64-bit:
// a few large entries would otherwise wrap them and give a nonsense ratio.
void ComputeArchiveStats(ArchiveStats* stats, const ArchiveListing* listing, bool version4);

// Expands the info template (string 33): $v $d $f $m $p as numbers, $c as
// the percentage or "?" when it is 0, $n as a line feed; a TAB goes in front
// of every placeholder whose text is not empty, $n included; "$" with any
// other character gives nothing. The text stops growing once it holds 255
// bytes or more; a value is always added whole.
std::string ExpandInfoReport(const char* text, const ArchiveStats* stats);
