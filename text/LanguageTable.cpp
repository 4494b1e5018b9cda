// SPDX-License-Identifier: GPL-2.0-or-later
#include "text/LanguageTable.h"

namespace {

// One shared empty string fills every missing slot and bad id, so callers never receive null.
const char kEmpty[] = "";
// Not owned; it stays null until UseLanguageTable, and LanguageTableString turns null into kEmpty.
const LanguageTable* g_table = nullptr;

}  // namespace

// The whole identifier is compared, so a primary language alone matches none of these cases.
int LanguageResourceForLangId(uint16_t langId) {
    switch (langId) {
        case 0x0404:
            return kLanguageTraditionalChinese;  // Chinese (Taiwan)
        case 0x0411:
            return kLanguageJapanese;  // Japanese (Japan)
        case 0x0804:
            return kLanguageSimplifiedChinese;  // Chinese (PRC)
        case 0x0C04:
            return kLanguageTraditionalChinese;  // Chinese (Hong Kong SAR)
        case 0x1004:
            return kLanguageSimplifiedChinese;  // Chinese (Singapore)
        default:
            return kLanguageEnglish;
    }
}

// Reflected CRC-32 with polynomial 0xEDB88320, all-ones start and final inversion; the 256-entry
// table is built on the first call.
uint32_t Crc32(const void* data, size_t size) {
    static uint32_t table[256];
    static bool ready = false;
    if (!ready) {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            // 0u - (c & 1u) is all ones when the low bit is set and zero otherwise, so the
            // polynomial is XORed in without a branch.
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
            table[i] = c;
        }
        ready = true;
    }
    const unsigned char* p = (const unsigned char*)data;
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

int LanguageTableVerify(int resourceId, const void* data, size_t size) {
    uint32_t expected = LanguageTableCheckValue(resourceId);
    // A check value of 0 marks an unknown id, so it fails whatever the data's CRC; null data fails
    // too.
    return expected != 0 && data && Crc32(data, size) == expected;
}

void LanguageTableLoad(LanguageTable* table, const char* data, size_t size) {
    // Every slot is reset first, so strings from an earlier load never survive.
    for (const char*& slot : table->strings) slot = kEmpty;
    size_t position = 0;
    // Ids start at 1. Strings beyond kLanguageStringCount are ignored.
    for (int id = 1; id <= kLanguageStringCount && position < size; ++id) {
        size_t end = position;
        while (end < size && data[end]) ++end;
        // For data "ab\0cd" of size 5, id 1 gets "ab". The scan from position 3 then hits the end,
        // so id 2 stays empty.
        if (end == size) break;  // no terminator: not usable in place
        table->strings[id] = data + position;
        position = end + 1;
    }
}

const char* LanguageTableString(const LanguageTable* table, int id) {
    if (!table || id < 1 || id > kLanguageStringCount) return kEmpty;
    return table->strings[id];
}

void UseLanguageTable(const LanguageTable* table) { g_table = table; }

const char* UiString(int id) { return LanguageTableString(g_table, id); }

int LanguageTableLoadBuiltIn(LanguageTable* table, int resourceId) {
    size_t size = 0;
    const unsigned char* data = LanguageTableBuiltIn(resourceId, &size);
    // The check comes before loading, so bad bytes leave `table` untouched.
    if (!data || !LanguageTableVerify(resourceId, data, size)) return 0;
    LanguageTableLoad(table, (const char*)data, size);
    return 1;
}
