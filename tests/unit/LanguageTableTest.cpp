// SPDX-License-Identifier: GPL-2.0-or-later
// The four language tables as built from tools/langtables, checked on their
// encoded bytes, with the lookup, the number format and the template
// expansions that use them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "extract/ArchiveExtractor.h"
#include "text/LanguageTable.h"
#include "text/TextTemplate.h"

namespace {

// These are the four built-in tables. Every test that loops over tables uses this list.
const int kAllTables[] = {kLanguageEnglish, kLanguageSimplifiedChinese, kLanguageTraditionalChinese,
                          kLanguageJapanese};

std::string Bytes(int resourceId) {
    size_t size = 0;
    const unsigned char* data = LanguageTableBuiltIn(resourceId, &size);
    // The result is empty when no built-in data exists for the id, which the first test treats as
    // a failure.
    return data ? std::string((const char*)data, size) : std::string();
}

// Loads a table and makes it the program's table for the test's duration.
struct UsingTable {
    LanguageTable table;
    // Loading is EXPECTed, not ASSERTed, so a failed load still installs the table and the test
    // goes on.
    explicit UsingTable(int id) {
        EXPECT_TRUE(LanguageTableLoadBuiltIn(&table, id)) << id;
        UseLanguageTable(&table);
    }
    // Resetting to null keeps a table, and the storage it lives in, from outliving the test that
    // installed it.
    ~UsingTable() { UseLanguageTable(nullptr); }
};

TEST(LanguageTable, BuiltTablesHaveEveryStringAndPassTheirCheck) {
    EXPECT_EQ(LanguageTableStringCount(), (uint32_t)kLanguageStringCount);
    for (int id : kAllTables) {
        std::string bytes = Bytes(id);
        ASSERT_FALSE(bytes.empty()) << id;
        // Every string ends in a NUL, so the NUL count equals the string count only when no string
        // is missing or split.
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\0'), kLanguageStringCount) << id;
        EXPECT_EQ(bytes.back(), '\0') << id;
        EXPECT_TRUE(LanguageTableVerify(id, bytes.data(), bytes.size())) << id;
        // The toolbar reads strings 5 to 9 as one list ended by an empty string.
        LanguageTable table;
        LanguageTableLoad(&table, bytes.data(), bytes.size());
        const char* five = LanguageTableString(&table, 5);
        const char* nine = LanguageTableString(&table, 9);
        EXPECT_EQ(*nine, 0) << id;
        // Walking strlen + 1 from string 5 must land exactly on string 9, so strings 5 to 8 lie
        // back to back in one buffer.
        const char* p = five;
        while (*p) p += strlen(p) + 1;
        EXPECT_EQ(p, nine) << id;
        // One flipped byte fails the check.
        bytes[bytes.size() / 2] ^= 0x20;
        EXPECT_FALSE(LanguageTableVerify(id, bytes.data(), bytes.size())) << id;
    }
    EXPECT_EQ(LanguageTableCheckValue(129), 0u);
    // "123456789" is the standard CRC-32 check input, and 0xCBF43926 is its well-known result.
    EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);
}

TEST(LanguageTable, StringsAreStoredInTheirCodePages) {
    struct Case {
        int table;
        int id;
        const char* bytes;
    } cases[] = {
        {kLanguageEnglish, 1, "Name"},
        {kLanguageEnglish, 15, "&Open archive\tCtrl+O"},
        {kLanguageEnglish, 32, "File load failed!"},
        {kLanguageSimplifiedChinese, 1, "\xC3\xFB\xB3\xC6"},                 // 名称
        {kLanguageTraditionalChinese, 1, "\xA6\x57\xBA\xD9"},                // 名稱
        {kLanguageJapanese, 1, "\x83\x74\x83\x40\x83\x43\x83\x8B\x96\xBC"},  // ファイル名
        {kLanguageJapanese, 21,
         "\x91\x49\x91\xF0 $d \x83\x74\x83\x48\x83\x8B\x83\x5F"},  // 選択 $d フォルダ
    };
    // The expected bytes are raw code-page text, so comparing with STREQ checks the stored
    // encoding and not a conversion.
    for (const Case& c : cases) {
        LanguageTable table;
        ASSERT_TRUE(LanguageTableLoadBuiltIn(&table, c.table));
        EXPECT_STREQ(LanguageTableString(&table, c.id), c.bytes) << c.table << "/" << c.id;
    }
}

TEST(LanguageTable, LookupAndChoice) {
    UsingTable english(kLanguageEnglish);
    // Id 0, the empty id 9, ids past the count and negative ids all give an empty string rather
    // than a null pointer.
    EXPECT_STREQ(UiString(0), "");
    EXPECT_STREQ(UiString(9), "");
    EXPECT_STREQ(UiString(kLanguageStringCount + 1), "");
    EXPECT_STREQ(UiString(-1), "");
    EXPECT_STREQ(UiString(7), "Info");
    EXPECT_STREQ(UiString(31), "Varkel4 version 1.0");
    // The reasons the browser shows agree with the engine's own texts.
    for (int e = 1; e < EXTRACT_ERROR_COUNT; ++e)
        EXPECT_STREQ(UiString(ExtractErrorStringId((ExtractError)e)), ExtractErrorText((ExtractError)e))
            << e;
    // The table was read to its end: the last string in use is there (the ids
    // after it may be held free, empty).
    EXPECT_NE(*UiString(kStrPreviewPlayFailed), 0);

    const struct {
        uint16_t langId;
        int table;
    } choices[] = {{0x0404, 132}, {0x0411, 133}, {0x0804, 131}, {0x0C04, 132},
                   {0x1004, 131}, {0x1404, 130}, {0x0409, 130}, {0x0004, 130}};
    for (const auto& c : choices)
        EXPECT_EQ(LanguageResourceForLangId(c.langId), c.table) << c.langId;
}

TEST(LanguageTable, LoadingStopsAtTheEndOfTheData) {
    const char data[] = {'a', 0, 'b', 0, 'c'};  // the last string lacks its NUL
    LanguageTable table;
    // Only complete strings are kept, so "c" without its NUL is dropped and nothing is read past
    // the five bytes.
    LanguageTableLoad(&table, data, sizeof data);
    EXPECT_STREQ(LanguageTableString(&table, 1), "a");
    EXPECT_STREQ(LanguageTableString(&table, 2), "b");
    EXPECT_STREQ(LanguageTableString(&table, 3), "");
    EXPECT_STREQ(LanguageTableString(&table, 33), "");
}

TEST(TextTemplate, GroupedNumbers) {
    const struct {
        uint64_t value;
        const char* text;
    } cases[] = {{0, "0"},
                 {7, "7"},
                 {999, "999"},
                 {1000, "1,000"},
                 {1234567, "1,234,567"},
                 {0xFFFFFFFFu, "4,294,967,295"},
                 {UINT64_MAX, "18,446,744,073,709,551,615"}};
    for (const auto& c : cases) {
        // kGroupedNumberSize must hold the longest result: UINT64_MAX gives 20 digits and 6
        // commas, 26 characters plus the NUL.
        char buffer[kGroupedNumberSize];
        FormatGroupedNumber(c.value, buffer);
        EXPECT_STREQ(buffer, c.text);
    }
}

TEST(TextTemplate, StatusLinesInEveryLanguage) {
    struct Case {
        int table;
        int part;
        uint64_t folders, files, bytes;
        const char* text;
    } cases[] = {
        {kLanguageEnglish, 0, 1, 0, 0, "Selected 1 folder"},
        {kLanguageEnglish, 0, 3, 0, 0, "Selected 3 folders"},
        {kLanguageEnglish, 1, 0, 1, 0, "Total 0 byte in 1 file"},
        {kLanguageEnglish, 0, 0, 2, 1, "Selected 1 byte in 2 files"},
        {kLanguageEnglish, 1, 2, 5, 1234567, "Total 2 folders and 1,234,567 bytes in 5 files"},
        {kLanguageEnglish, 1, 0, 0, 500, ""},
        {kLanguageEnglish, 1, 0, 3, 5000000000ull, "Total 5,000,000,000 bytes in 3 files"},
        // 已经选择 1,234,567 字节(2 个文件)
        {kLanguageSimplifiedChinese, 0, 0, 2, 1234567,
         "\xD2\xD1\xBE\xAD\xD1\xA1\xD4\xF1 1,234,567 \xD7\xD6\xBD\xDA(2 \xB8\xF6\xCE\xC4\xBC\xFE)"},
        // 總共 3 個資料夾, 1,000 位元組, 共計 5 個檔案
        {kLanguageTraditionalChinese, 1, 3, 5, 1000,
         "\xC1\x60\xA6\x40 3 \xAD\xD3\xB8\xEA\xAE\xC6\xA7\xA8, 1,000 \xA6\xEC\xA4\xB8\xB2\xD5, "
         "\xA6\x40\xAD\x70 5 \xAD\xD3\xC0\xC9\xAE\xD7"},
        // 選択 1 フォルダ
        {kLanguageJapanese, 0, 1, 0, 0, "\x91\x49\x91\xF0 1 \x83\x74\x83\x48\x83\x8B\x83\x5F"},
    };
    for (const Case& c : cases) {
        // Each case installs its own table for one loop pass only. Zero bytes reads as singular
        // ("0 byte"), and with no folders and no files the line is empty even though bytes is 500.
        UsingTable table(c.table);
        EXPECT_EQ(ExpandStatusText(c.part, c.folders, c.files, c.bytes), c.text)
            << c.table << " " << c.folders << "/" << c.files << "/" << c.bytes;
    }
    // 有 7 个文件无法解压:
    UsingTable chinese(kLanguageSimplifiedChinese);
    // The 7 passed as the second count fills the template's file number.
    EXPECT_EQ(ExpandCountTemplate(UiString(kStrExtractFailFiles), 0, 7, 0),
              "\xD3\xD0 7 \xB8\xF6\xCE\xC4\xBC\xFE\xCE\xDE\xB7\xA8\xBD\xE2\xD1\xB9:");
}

TEST(TextTemplate, EdgesOfTheSyntax) {
    // An unknown code after $ is dropped, and so is a lone $ at the end.
    EXPECT_EQ(ExpandCountTemplate("a$qb", 1, 1, 1), "ab");
    EXPECT_EQ(ExpandCountTemplate("end$", 1, 1, 1), "end");
    EXPECT_EQ(ExpandCountTemplate("$F$D$S", 1, 0, 1), "");
    std::string filler(254, '.');
    // The result is longer than 255 characters and is kept whole. The "!" after $s is not in the
    // expected text.
    EXPECT_EQ(ExpandCountTemplate((filler + "$s!").c_str(), 0, 0, 1000), filler + "1,000");
}

}  // namespace
