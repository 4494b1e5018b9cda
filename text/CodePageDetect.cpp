// SPDX-License-Identifier: GPL-2.0-or-later
#include "text/CodePageDetect.h"

#include <uchardet/uchardet.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/CodePage.h"
#include "text/NameEncoding.h"

namespace {

// The candidates, in the order that settles a tie when the system's code
// page is none of them: the game's own release first.
const unsigned kCandidates[] = {kCodePageGbk, kCodePageBig5, kCodePageShiftJis, kCodePageUtf8};
constexpr int kCandidateCount = 4;

// Weights of one character by how often such characters occur in names.
// The double-byte code pages sorted their characters into levels by
// frequency (GB2312 and Big5 each have a first level of common and a second
// of rarer characters, JIS X 0208 likewise, with the kana in front; GBK's
// additions are rarer still), so the place of a character in its code page
// says how plausible it is. Weights are per two
// bytes, so that a common three-byte UTF-8 character weighs kCommon * 3 / 2.
constexpr int kCommon = 4;  // first level, kana
constexpr int kLess = 2;    // second level
constexpr int kSymbol = 1;  // punctuation, full-width letters and digits
constexpr int kRare = 0;    // extensions, other scripts, half-width kana
// Per byte that does not decode, or decodes only into a user-defined
// character (which Windows and iconv do not even agree on).
constexpr int kBadByte = -8;
// What the weight functions return for such a character, and for a byte
// that begins a two-byte one.
constexpr int kBad = -100;
constexpr int kPair = 100;

// uchardet's answer decides once the sample holds this many bytes from 0x80
// up (some twenty CJK characters); below that it only settles ties.
constexpr size_t kTrustDetectorBytes = 48;

// The sample is read once per candidate; what is learnt about it.
struct Reading {
    long score = 0;
    uint32_t badBytes = 0;
};

bool In(unsigned c, unsigned low, unsigned high) { return c >= low && c <= high; }

// Weight of a GBK character (lead 81-FE, trail 40-7E or 80-FE), kBad when
// it is user-defined.
int GbkWeight(unsigned lead, unsigned trail) {
    if (trail >= 0xA1) {
        if (In(lead, 0xB0, 0xD7)) return kCommon;  // GB2312 level 1
        if (In(lead, 0xD8, 0xF7)) return kLess;    // GB2312 level 2
        if (In(lead, 0xA1, 0xA9)) return kSymbol;  // GB2312 symbols and kana
        if (In(lead, 0xAA, 0xAF) || lead >= 0xF8) return kBad;
        return kRare;  // GBK's extension below the GB2312 rows
    }
    if (In(lead, 0xA1, 0xA7)) return kBad;  // user-defined
    return kRare;                           // GBK's extensions
}

int Big5Weight(unsigned lead, unsigned trail) {
    if (In(lead, 0xA1, 0xA3)) return lead == 0xA3 && trail > 0xBF ? kRare : kSymbol;
    if (In(lead, 0xA4, 0xC5) || (lead == 0xC6 && trail <= 0x7E)) return kCommon;  // level 1
    if (In(lead, 0xC6, 0xC8)) return kBad;  // reserved rows between the levels
    if (In(lead, 0xC9, 0xF8) || (lead == 0xF9 && trail <= 0xD5)) return kLess;  // level 2
    if (lead == 0xF9) return kRare;  // the box-drawing extension
    return kBad;                     // user-defined (81-A0, FA-FE)
}

int ShiftJisWeight(unsigned lead, unsigned trail) {
    if (lead == 0x81) return kSymbol;
    if (lead == 0x82) return trail >= 0x9F ? kCommon : kSymbol;  // hiragana; digits, letters
    if (lead == 0x83) return trail <= 0x96 ? kCommon : kRare;    // katakana; Greek
    if (lead == 0x84 || lead == 0x87) return kRare;              // Cyrillic; NEC symbols
    if (In(lead, 0x85, 0x86) || (lead == 0x88 && trail < 0x9F)) return kBad;      // unassigned
    if (In(lead, 0x88, 0x97) || (lead == 0x98 && trail <= 0x72)) return kCommon;  // level 1
    if (In(lead, 0x98, 0x9F) || In(lead, 0xE0, 0xE9) || (lead == 0xEA && trail <= 0xA4))
        return kLess;                                                // level 2
    if (In(lead, 0xED, 0xEE) || In(lead, 0xFA, 0xFC)) return kRare;  // IBM extensions
    return kBad;  // unassigned, user-defined (F0-F9)
}

// The weight of the UTF-8 character of `size` bytes at p, by code point.
int Utf8Weight(const unsigned char* p, size_t size) {
    if (size == 2) {
        unsigned cp = (p[0] & 0x1Fu) << 6 | (p[1] & 0x3Fu);
        if (cp < 0xA0) return kBad;               // a C1 control: no name holds one
        if (In(cp, 0xC0, 0x17F)) return kCommon;  // Latin letters with marks
        return cp <= 0x24F ? kLess : kRare;
    }
    if (size == 3) {
        unsigned cp = (p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
        if (In(cp, 0x4E00, 0x9FFF) || In(cp, 0x3040, 0x30FF)) return kCommon * 3 / 2;
        if (In(cp, 0x3000, 0x303F) || In(cp, 0xFF00, 0xFFEF)) return kSymbol;
        if (In(cp, 0xE000, 0xF8FF)) return kBad;  // private use
    }
    return kRare;
}

// Reads the sample as a double-byte code page: `weight` gives a two-byte
// character's weight, `single` that of a byte from 0x80 up that stands
// alone, kPair for a lead byte.
template <typename Weight, typename Single>
Reading ReadDoubleByte(const unsigned char* p, size_t length, unsigned codePage, Weight weight,
                       Single single) {
    Reading r;
    for (size_t i = 0; i < length;) {
        unsigned c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int w = single(c);
        if (w != kPair && w != kBad) {
            r.score += w;
            ++i;
            continue;
        }
        if (w == kPair && i + 1 < length && IsTrailByteIn(codePage, p[i + 1])) {
            w = weight(c, p[i + 1]);
            if (w == kBad)
                r.badBytes += 2;
            else
                r.score += w;
            i += 2;
            continue;
        }
        r.badBytes += 1;
        ++i;
    }
    r.score += (long)kBadByte * r.badBytes;
    return r;
}

Reading ReadUtf8(const unsigned char* p, size_t length) {
    Reading r;
    for (size_t i = 0; i < length;) {
        size_t size = Utf8CharSize((const char*)p, i, length);
        if (size == 0) {
            r.badBytes += 1;
            ++i;
            continue;
        }
        if (size > 1) {
            int w = Utf8Weight(p + i, size);
            if (w == kBad)
                r.badBytes += (uint32_t)size;
            else
                r.score += w;
        }
        i += size;
    }
    r.score += (long)kBadByte * r.badBytes;
    return r;
}

Reading ReadAs(unsigned codePage, const unsigned char* p, size_t length) {
    switch (codePage) {
        case kCodePageGbk:
            // 0x80 is the euro sign; 0xFF is nothing.
            return ReadDoubleByte(p, length, codePage, GbkWeight, [](unsigned c) {
                return c == 0x80 ? kRare : c == 0xFF ? kBad : kPair;
            });
        case kCodePageBig5:
            return ReadDoubleByte(p, length, codePage, Big5Weight,
                                  [](unsigned c) { return c == 0x80 || c == 0xFF ? kBad : kPair; });
        case kCodePageShiftJis:
            // A1-DF: half-width katakana.
            return ReadDoubleByte(p, length, codePage, ShiftJisWeight, [](unsigned c) {
                if (In(c, 0xA1, 0xDF)) return kRare;
                return c == 0x80 || c == 0xA0 || c >= 0xFD ? kBad : kPair;
            });
        default:
            return ReadUtf8(p, length);
    }
}

int CandidateIndex(unsigned codePage) {
    for (int k = 0; k < kCandidateCount; ++k)
        if (kCandidates[k] == codePage) return k;
    return -1;
}

// uchardet's answer for the sample given `times` times, as one of the
// candidates; 0 for anything else.
unsigned AskUchardet(const char* sample, size_t length, size_t times) {
    uchardet_t detector = uchardet_new();
    if (!detector) return 0;
    unsigned codePage = 0;
    int failed = 0;
    for (size_t k = 0; k < times && !failed; ++k)
        failed = uchardet_handle_data(detector, sample, length);
    if (!failed) {
        uchardet_data_end(detector);
        const char* name = uchardet_get_charset(detector);
        if (!strcmp(name, "GB18030") || !strcmp(name, "GB2312") || !strcmp(name, "GBK"))
            codePage = kCodePageGbk;
        else if (!strcmp(name, "BIG5"))
            codePage = kCodePageBig5;
        else if (!strcmp(name, "SHIFT_JIS"))
            codePage = kCodePageShiftJis;
        else if (!strcmp(name, "UTF-8"))
            codePage = kCodePageUtf8;
    }
    uchardet_delete(detector);
    return codePage;
}

// The length of the name when it holds a byte from 0x80 up, else 0.
size_t LengthIfHigh(const char* name) {
    bool high = false;
    const char* p = name;
    for (; *p; ++p) high |= (unsigned char)*p >= 0x80;
    return high ? (size_t)(p - name) : 0;
}

}  // namespace

std::string ListingNameSample(const ArchiveListing* listing) {
    std::string sample;
    if (!listing->nodes) return sample;
    // The names that could go in (their nodes' indices: a few bytes per node
    // at most), then every k-th of them.
    std::vector<uint32_t> names;
    uint64_t total = 0;
    for (uint32_t i = 1; i < listing->nodeCount; ++i) {
        const char* name = listing->nodes[i].name;
        size_t length = name ? LengthIfHigh(name) : 0;
        if (length == 0) continue;
        names.push_back(i);
        total += length + 1;
    }
    uint64_t stride = total / kNameSampleBytes + 1;
    for (size_t k = 0; k < names.size(); k += stride) {
        size_t room = kNameSampleBytes - sample.size();
        if (room < 2) break;
        // A name too long for what is left gives the part that fits.
        const char* name = listing->nodes[names[k]].name;
        sample.append(name, strnlen(name, room - 1));
        sample.push_back('\n');
    }
    return sample;
}

NameCodePageChoice DetectNameCodePage(const char* sample, size_t length, unsigned preferred) {
    if (length > kNameSampleBytes) length = kNameSampleBytes;
    const unsigned char* p = (const unsigned char*)sample;
    size_t highBytes = 0;
    for (size_t i = 0; i < length; ++i) highBytes += p[i] >= 0x80;

    NameCodePageChoice choice{};
    choice.automatic = true;
    if (highBytes == 0) {
        choice.codePage = CandidateIndex(preferred) >= 0 ? preferred : kCodePageUtf8;
        choice.ascii = true;
        return choice;
    }

    Reading readings[kCandidateCount];
    int best = 0;
    uint32_t fewestBad = UINT32_MAX;
    for (int k = 0; k < kCandidateCount; ++k) {
        readings[k] = ReadAs(kCandidates[k], p, length);
        if (readings[k].score > readings[best].score) best = k;
        if (readings[k].badBytes < fewestBad) fewestBad = readings[k].badBytes;
    }

    // uchardet weighs real character frequencies, but only once it has seen
    // enough text; on a few short names its guesses are wild. Its answer
    // counts when it decodes as well as any other candidate.
    int chosen = -1;
    if (highBytes >= kTrustDetectorBytes) {
        int k = CandidateIndex(AskUchardet(sample, length, 1));
        if (k >= 0 && readings[k].badBytes == fewestBad) chosen = k;
    }
    if (chosen < 0) {
        // The best score. Where candidates tie (GBK and Big5 share most of
        // their byte pairs, and a short name may land on common characters
        // in both): what uchardet says of the sample repeated up to the
        // length it needs before it weighs frequencies at all, else the
        // system's own code page if every byte decodes in it, else the
        // order of kCandidates.
        chosen = best;
        auto tiesBest = [&](int k) { return k >= 0 && readings[k].score == readings[best].score; };
        int tied = 0;
        for (int k = 0; k < kCandidateCount; ++k) tied += tiesBest(k);
        if (tied > 1) {
            // Repeated no further than a full sample's worth.
            size_t times =
                std::min(kTrustDetectorBytes / highBytes + 1, kNameSampleBytes / length + 1);
            int k = CandidateIndex(AskUchardet(sample, length, times));
            int system = CandidateIndex(preferred);
            if (tiesBest(k))
                chosen = k;
            else if (tiesBest(system) && readings[system].badBytes == 0)
                chosen = system;
        }
    }
    choice.codePage = kCandidates[chosen];
    choice.badBytes = readings[chosen].badBytes;
    return choice;
}

NameCodePageChoice ChooseListingCodePage(const ArchiveListing* listing, unsigned requested,
                                         unsigned system) {
    if (requested != kCodePageAuto) return NameCodePageChoice{requested, false, 0, false};
    NameCodePageChoice choice = DetectListingCodePage(listing, system);
    choice.automatic = true;
    return choice;
}

NameCodePageChoice DetectListingCodePage(const ArchiveListing* listing, unsigned preferred) {
    std::string sample = ListingNameSample(listing);
    return DetectNameCodePage(sample.data(), sample.size(), preferred);
}
