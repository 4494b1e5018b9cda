// SPDX-License-Identifier: GPL-2.0-or-later
// Big-endian loads, for the formats that store numbers that way (PNG, JPEG,
// MP3 frame and VBR headers); the caller has checked the bytes are there.
#pragma once

#include <cstdint>

inline uint32_t LoadU16BE(const unsigned char* p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }

inline uint32_t LoadU32BE(const unsigned char* p) { return LoadU16BE(p) << 16 | LoadU16BE(p + 2); }
