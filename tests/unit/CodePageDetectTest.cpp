// SPDX-License-Identifier: GPL-2.0-or-later
// The automatic choice of the names' code page, on a table of archives' names
// typed in as text and encoded into each code page: long and short lists,
// one short name, names that do not decode, and the system's preference.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <iconv.h>
#endif

#include <string>
#include <vector>

#include "ArchiveTestUtil.h"
#include "platform/CodePage.h"
#include "text/CodePageDetect.h"

namespace {

// UTF-8 text in the code page, "" when it has no such characters; the
// system's converter, as the game's tools would have written the names.
std::string Encode(const std::string& text, unsigned codePage) {
    if (codePage == kCodePageUtf8) return text;
#if defined(_WIN32)
    int wideLength = MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0);
    std::wstring wide((size_t)wideLength, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), (int)text.size(), &wide[0], wideLength);
    BOOL lost = FALSE;
    int size =
        WideCharToMultiByte(codePage, 0, wide.data(), wideLength, nullptr, 0, nullptr, &lost);
    std::string out((size_t)size, '\0');
    WideCharToMultiByte(codePage, 0, wide.data(), wideLength, &out[0], size, nullptr, &lost);
    return lost ? std::string() : out;
#else
    iconv_t cd = iconv_open(("CP" + std::to_string(codePage)).c_str(), "UTF-8");
    if (cd == (iconv_t)-1) return std::string();
    std::string out(text.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size(), outLeft = out.size();
    char* to = &out[0];
    size_t result = iconv(cd, &in, &inLeft, &to, &outLeft);
    iconv_close(cd);
    if (result == (size_t)-1) return std::string();
    out.resize(out.size() - outLeft);
    return out;
#endif
}

// Names of a Chinese role-playing game's data folders and files.
const std::vector<std::string> kSimplified = {
    "仙剑", "角色", "场景", "音乐",   "贴图",   "战斗.mp3", "剧情", "主角", "人物",   "地图",
    "特效", "界面", "武器", "道具",   "怪物",   "技能",     "对话", "动画", "背景",   "天河",
    "梦璃", "紫英", "菱纱", "琼华派", "青鸾峰", "即墨",     "寿阳", "陈州", "女萝岩", "石沉溪洞",
};
const std::vector<std::string> kTraditional = {
    "仙劍", "角色", "場景", "音樂",   "貼圖",   "戰鬥.mp3", "劇情", "主角", "人物",   "地圖",
    "特效", "界面", "武器", "道具",   "怪物",   "技能",     "對話", "動畫", "背景",   "天河",
    "夢璃", "紫英", "菱紗", "瓊華派", "青鸞峰", "即墨",     "壽陽", "陳州", "女蘿岩", "石沉溪洞",
};
const std::vector<std::string> kJapanese = {
    "キャラクター", "背景",   "音楽",   "効果音",       "戦闘.mp3",     "会話",     "地図",
    "テクスチャ",   "武器",   "道具",   "モンスター",   "アニメ",       "ムービー", "セーブ",
    "顔グラ",       "立ち絵", "主人公", "オープニング", "エンディング",
};

std::string Sample(const std::vector<std::string>& names, unsigned codePage) {
    std::string sample;
    for (const std::string& name : names) {
        std::string bytes = Encode(name, codePage);
        EXPECT_FALSE(bytes.empty()) << name << " has no form in " << codePage;
        sample += bytes + "\n";
    }
    return sample;
}

NameCodePageChoice Choose(const std::string& sample, unsigned preferred) {
    return DetectNameCodePage(sample.data(), sample.size(), preferred);
}

// The systems the browser runs on: Linux (UTF-8), the three code pages of
// the game's markets, and a Western Windows.
const unsigned kSystems[] = {kCodePageUtf8, kCodePageGbk, kCodePageBig5, kCodePageShiftJis, 1252};

struct NameSet {
    const char* what;
    const std::vector<std::string>* names;
    unsigned codePage;
};
const NameSet kSets[] = {
    {"simplified, GBK", &kSimplified, kCodePageGbk},
    {"simplified, UTF-8", &kSimplified, kCodePageUtf8},
    {"traditional, Big5", &kTraditional, kCodePageBig5},
    {"traditional, UTF-8", &kTraditional, kCodePageUtf8},
    {"Japanese, Shift-JIS", &kJapanese, kCodePageShiftJis},
    {"Japanese, UTF-8", &kJapanese, kCodePageUtf8},
};

// Every list from two names up, on every system: the first names alone are
// a small archive, the whole list one that uchardet weighs.
TEST(CodePageDetect, ChoosesTheCodePageTheNamesWereWrittenIn) {
    for (const NameSet& set : kSets) {
        for (unsigned system : kSystems) {
            for (size_t count = 2; count <= set.names->size(); ++count) {
                std::vector<std::string> names(set.names->begin(), set.names->begin() + count);
                NameCodePageChoice choice = Choose(Sample(names, set.codePage), system);
                EXPECT_EQ(choice.codePage, set.codePage)
                    << set.what << ", " << count << " names, system " << system;
                EXPECT_FALSE(choice.ascii);
                EXPECT_EQ(choice.badBytes, 0u);
            }
        }
    }
}

// One short name: most read plausibly in one code page only; some land on
// common characters in both Chinese code pages, and then the answer follows
// uchardet, or the system, or GBK, and is the same every time.
TEST(CodePageDetect, OneShortNameGetsAStableChoice) {
    struct Case {
        const char* name;
        unsigned written, system, chosen;
    };
    const Case cases[] = {
        {"音乐", kCodePageGbk, kCodePageUtf8, kCodePageGbk},
        {"仙剑", kCodePageGbk, kCodePageBig5, kCodePageGbk},
        {"场景", kCodePageGbk, kCodePageBig5, kCodePageGbk},   // a tie uchardet settles
        {"背景", kCodePageGbk, kCodePageBig5, kCodePageBig5},  // a tie: the system's
        {"背景", kCodePageGbk, kCodePageUtf8, kCodePageGbk},   // a tie: GBK first
        {"音樂", kCodePageBig5, kCodePageUtf8, kCodePageBig5},
        {"對話", kCodePageBig5, kCodePageGbk, kCodePageBig5},   // a tie uchardet settles
        {"場景", kCodePageBig5, kCodePageBig5, kCodePageBig5},  // a tie: the system's
        {"場景", kCodePageBig5, 1252, kCodePageGbk},            // a tie: GBK first
        {"音楽", kCodePageShiftJis, kCodePageGbk, kCodePageShiftJis},
        {"セーブ", kCodePageShiftJis, kCodePageBig5, kCodePageShiftJis},
        // Two half-width katakana are one common GBK character.
        {"ｶﾅ", kCodePageShiftJis, kCodePageUtf8, kCodePageGbk},
        {"角色", kCodePageUtf8, kCodePageGbk, kCodePageUtf8},
        {"café", kCodePageUtf8, 1252, kCodePageUtf8},
    };
    for (const Case& c : cases) {
        std::string sample = Sample({c.name}, c.written);
        for (int again = 0; again < 2; ++again)
            EXPECT_EQ(Choose(sample, c.system).codePage, c.chosen)
                << c.name << " in " << c.written << " on " << c.system;
    }

    // Every single name of the lists gets the same answer on any system that
    // is not one of the three (a Western Windows, Linux).
    size_t right = 0, total = 0;
    for (const NameSet& set : kSets) {
        for (const std::string& name : *set.names) {
            std::string sample = Sample({name}, set.codePage);
            unsigned onLinux = Choose(sample, kCodePageUtf8).codePage;
            EXPECT_EQ(Choose(sample, 1252).codePage, onLinux) << name;
            right += onLinux == set.codePage;
            ++total;
        }
    }
    // Measured: all but three Big5 names (場景, 夢璃 and 壽陽 read as common
    // GBK characters, and uchardet agrees).
    EXPECT_GE(right, total - 3);
}

TEST(CodePageDetect, NamesThatDoNotDecodeCountAgainstACodePage) {
    struct Case {
        const char* what;
        std::string sample;
        unsigned chosen;
        uint32_t badBytes;
    };
    const std::string gbk = Sample(kSimplified, kCodePageGbk);
    const std::string big5 = Sample(kTraditional, kCodePageBig5);
    const std::string utf8 = Sample(kJapanese, kCodePageUtf8);
    const Case cases[] = {
        // A lone lead byte and a byte that begins nothing in GBK.
        {"GBK and junk", gbk + "\x81 x.txt\n\xff.dat\n", kCodePageGbk, 2},
        {"Big5 and junk", "\x80" + big5 + "a\xa4\n", kCodePageBig5, 2},
        // A Latin-1 name among UTF-8 ones.
        {"UTF-8 and Latin-1", utf8 + "caf\xe9.txt\n", kCodePageUtf8, 1},
        // A few Shift-JIS names in a GBK archive.
        {"GBK and some Shift-JIS", gbk + Sample({"音楽", "セーブ"}, kCodePageShiftJis),
         kCodePageGbk, 0},
        // Nothing decodes anywhere: still one answer.
        {"junk", std::string(40, '\xff'), kCodePageGbk, 40},
    };
    for (const Case& c : cases) {
        for (unsigned system : kSystems) {
            NameCodePageChoice choice = Choose(c.sample, system);
            EXPECT_EQ(choice.codePage, c.chosen) << c.what << " on " << system;
            if (choice.codePage == c.chosen) {
                EXPECT_EQ(choice.badBytes, c.badBytes) << c.what;
            }
        }
    }
}

TEST(CodePageDetect, AsciiNamesNeedNoChoice) {
    for (const std::string& sample : {std::string(), std::string("data/a.txt\nb.mp3\n")}) {
        for (unsigned system : kSystems) {
            NameCodePageChoice choice = Choose(sample, system);
            EXPECT_TRUE(choice.ascii);
            EXPECT_EQ(choice.codePage, system == 1252 ? kCodePageUtf8 : system);
        }
    }
}

void AddFile(ArchiveListing* listing, const std::string& name) {
    ListingAddFile(listing, NamePoolAdd(listing->namePool, name.c_str()), 0, 1, 1, true);
}

// The sample: names with a byte from 0x80 up, spread over the whole archive
// when there are more than it holds, never the root's.
TEST(CodePageDetect, TheSampleIsBoundedAndSpread) {
    const std::string gbk = Encode("音乐", kCodePageGbk);
    ScopedListing listing;
    const uint32_t count = 20000;
    ASSERT_TRUE(ListingCreateRoot(listing.get(), ("/x/" + gbk + ".cpk").c_str(), count * 2));
    for (uint32_t i = 0; i < count; ++i) {
        AddFile(listing.get(), "plain" + std::to_string(i));
        AddFile(listing.get(), gbk + std::to_string(i) + ".mp3");
    }
    std::string sample = ListingNameSample(listing.get());
    EXPECT_LE(sample.size(), kNameSampleBytes);
    EXPECT_GT(sample.size(), kNameSampleBytes / 2);
    EXPECT_EQ(sample.find("plain"), std::string::npos);
    EXPECT_EQ(sample.find(".cpk"), std::string::npos);
    EXPECT_EQ(sample.find(gbk + "0.mp3\n"), 0u);
    EXPECT_NE(sample.find(gbk + "199"), std::string::npos);  // from the last thousand
    NameCodePageChoice choice = DetectListingCodePage(listing.get(), 1252);
    EXPECT_EQ(choice.codePage, kCodePageGbk);

    // One name longer than the whole sample.
    ScopedListing huge;
    ASSERT_TRUE(ListingCreateRoot(huge.get(), "/x/a.cpk", 1));
    std::string longName;
    while (longName.size() <= kNameSampleBytes) longName += gbk;
    AddFile(huge.get(), longName);
    sample = ListingNameSample(huge.get());
    EXPECT_EQ(sample.size(), kNameSampleBytes);
    EXPECT_EQ(DetectListingCodePage(huge.get(), kCodePageUtf8).codePage, kCodePageGbk);

    ScopedListing plain;
    ASSERT_TRUE(ListingCreateRoot(plain.get(), ("/x/" + gbk + ".cpk").c_str(), 1));
    AddFile(plain.get(), "a.txt");
    EXPECT_EQ(ListingNameSample(plain.get()), "");
    EXPECT_TRUE(DetectListingCodePage(plain.get(), kCodePageBig5).ascii);
}

}  // namespace
