// SPDX-License-Identifier: GPL-2.0-or-later
// The browser's texts: one table of strings per language, stored as the
// strings back to back in id order, each ended by a NUL, in the code page of
// its language. Loading keeps pointers into the stored bytes; nothing is
// copied.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/StringIds.h"

// Resource ids of the four tables.
constexpr int kLanguageEnglish = 130;
constexpr int kLanguageSimplifiedChinese = 131;
constexpr int kLanguageTraditionalChinese = 132;
constexpr int kLanguageJapanese = 133;

struct LanguageTable {
    const char* strings[kLanguageStringCount + 1];  // by id; [0] unused
};

// The table for a system default language identifier (primary and
// sub-language compared together): Taiwan and Hong Kong get Traditional
// Chinese, the PRC and Singapore Simplified Chinese, Japan Japanese, every
// other identifier English.
int LanguageResourceForLangId(uint16_t langId);

uint32_t Crc32(const void* data, size_t size);
// 1 when the bytes are the table the program was built with.
int LanguageTableVerify(int resourceId, const void* data, size_t size);
// Points the slots at the strings in `data`, which must outlive the table.
// Slots the data does not reach hold the empty string; a last string without
// its NUL ends at the end of the data and is left out (it cannot be used as
// a C string in place). Never fails.
void LanguageTableLoad(LanguageTable* table, const char* data, size_t size);
// Ids outside 1..kLanguageStringCount give the empty string.
const char* LanguageTableString(const LanguageTable* table, int id);

// The program's table, for code that only knows a string id. Until
// UseLanguageTable is called every id gives the empty string.
void UseLanguageTable(const LanguageTable* table);
const char* UiString(int id);

// Built from tools/langtables at build time (library langtables_data): the
// integrity value of each table (0 for an unknown id) and the tables' bytes,
// the same as the browser's resources.
uint32_t LanguageTableCheckValue(int resourceId);
uint32_t LanguageTableStringCount();
const unsigned char* LanguageTableBuiltIn(int resourceId, size_t* size);
// Loads a built-in table after checking it; 0 for an unknown id or bad bytes.
int LanguageTableLoadBuiltIn(LanguageTable* table, int resourceId);
