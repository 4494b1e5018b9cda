// SPDX-License-Identifier: GPL-2.0-or-later
// The preview of anything else: a classic hex dump of the first 64 KiB.
#pragma once

#include <cstddef>
#include <string>

constexpr size_t kMediaHexLimit = 65536;

// Lines of 16 bytes: offset, the bytes in hex in two groups of eight, and
// the printable ASCII ones ('.' for the rest), e.g.
//   00000000  44 44 53 20 7c 00 00 00  07 10 0a 00 00 02 00 00  |DDS |...........|
// At most `limit` bytes are shown.
std::string MediaHexDump(const unsigned char* data, size_t size, size_t limit = kMediaHexLimit);
