// SPDX-License-Identifier: GPL-2.0-or-later
#include "search/ContentSearch.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <regex>

#include "extract/ArchiveExtractor.h"
#include "extract/NodeRun.h"
#include "media/Text.h"
#include "platform/CodePage.h"
#include "text/CodePageDetect.h"
#include "text/NameEncoding.h"

struct SearchRegex {
    std::wregex expression;
};

namespace {

// How much of a file's start decides whether it is text and which code page
// it is in: as much as the preview looks at.
constexpr size_t kHeadBytes = 65536;
// The detector looks at this much of a file's lines that hold a byte from
// 0x80 up: some 500 characters of Chinese or Japanese text decide as well
// as the names' 4 KiB, and cost a quarter of the time (which counts when a
// file has no hit at all).
constexpr size_t kContentSampleBytes = 1024;

const unsigned kEncodable[] = {kCodePageGbk, kCodePageBig5, kCodePageShiftJis, kCodePageUtf8};

// UTF-8 of one code point.
void AppendUtf8(std::string* out, uint32_t cp) {
    if (cp < 0x80) {
        out->push_back((char)cp);
    } else if (cp < 0x800) {
        out->push_back((char)(0xC0 | (cp >> 6)));
        out->push_back((char)(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->push_back((char)(0xE0 | (cp >> 12)));
        out->push_back((char)(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back((char)(0x80 | (cp & 0x3F)));
    } else {
        out->push_back((char)(0xF0 | (cp >> 18)));
        out->push_back((char)(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back((char)(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back((char)(0x80 | (cp & 0x3F)));
    }
}

const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// UTF-8 with every byte that does not begin a well-formed character replaced
// by U+FFFD.
void AppendCleanUtf8(std::string* out, const char* text, size_t length) {
    for (size_t i = 0; i < length;) {
        size_t size = Utf8CharSize(text, i, length);
        if (size == 0) {
            out->append(kReplacement);
            ++i;
        } else {
            out->append(text + i, size);
            i += size;
        }
    }
}

// A line of a double-byte code page as UTF-8: whole where it converts, else
// character by character, U+FFFD for what has no character.
void AppendDecoded(std::string* out, unsigned codePage, const char* text, size_t length) {
    if (codePage == kCodePageUtf8 || codePage == kCodePageBytes)
        return AppendCleanUtf8(out, text, length);
    std::string whole;
    if (CodePageToUtf8(codePage, text, length, &whole)) {
        out->append(whole);
        return;
    }
    for (size_t i = 0; i < length;) {
        unsigned char c = (unsigned char)text[i];
        if (c < 0x80) {
            out->push_back((char)c);
            ++i;
            continue;
        }
        size_t size = CharSizeIn(codePage, text, i, length);
        if (CodePageToUtf8(codePage, text + i, size, &whole))
            out->append(whole);
        else
            out->append(kReplacement);
        i += size;
    }
}

// UTF-8 (well-formed) to the wide text the regular expressions take:
// UTF-32 where wchar_t has 32 bits, UTF-16 where it has 16.
void Utf8ToWideText(const char* text, size_t length, std::wstring* out) {
    out->clear();
    for (size_t i = 0; i < length;) {
        const unsigned char* p = (const unsigned char*)text + i;
        size_t size = Utf8CharSize(text, i, length);
        uint32_t cp;
        if (size == 0) {
            cp = 0xFFFD;
            size = 1;
        } else if (size == 1) {
            cp = p[0];
        } else if (size == 2) {
            cp = (p[0] & 0x1Fu) << 6 | (p[1] & 0x3Fu);
        } else if (size == 3) {
            cp = (p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
        } else {
            cp = (p[0] & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 |
                 (p[3] & 0x3Fu);
        }
        if (sizeof(wchar_t) == 2 && cp >= 0x10000) {
            cp -= 0x10000;
            out->push_back((wchar_t)(0xD800 + (cp >> 10)));
            out->push_back((wchar_t)(0xDC00 + (cp & 0x3FF)));
        } else {
            out->push_back((wchar_t)cp);
        }
        i += size;
    }
}

char FoldAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Line feeds in [p, end), eight bytes at a time: each byte of `sums`
// counts the line feeds in its lane, for at most 255 words before the lanes
// are added up.
uint64_t CountLineFeeds(const char* p, const char* end) {
    uint64_t count = 0;
    const uint64_t ones = 0x0101010101010101ull, lows = 0x7F7F7F7F7F7F7F7Full;
    while (end - p >= 8) {
        uint64_t sums = 0;
        for (int k = 0; k < 255 && end - p >= 8; ++k, p += 8) {
            uint64_t word;
            memcpy(&word, p, 8);
            uint64_t x = word ^ (ones * '\n');
            // The high bit of a byte of this is clear exactly where x is zero.
            uint64_t t = ((x & lows) + lows) | x;
            sums += (~t >> 7) & ones;
        }
        // Pairs of lanes into 16 bits, then the four added by a multiply.
        const uint64_t evens = 0x00FF00FF00FF00FFull;
        uint64_t pairs = (sums & evens) + ((sums >> 8) & evens);
        count += (pairs * 0x0001000100010001ull) >> 48;
    }
    for (; p < end; ++p) count += *p == '\n';
    return count;
}

// The last line feed in [p, p + length), none when there is none.
const char* LastLineFeed(const char* p, int, size_t length) {
    for (const char* q = p + length; q > p;)
        if (*--q == '\n') return q;
    return nullptr;
}

const char* FindBytes(const char* from, const char* end, const std::string& needle) {
    if ((size_t)(end - from) < needle.size()) return nullptr;
#if defined(__GLIBC__)
    return (const char*)memmem(from, (size_t)(end - from), needle.data(), needle.size());
#else
    // The first byte by memchr, the rest compared.
    const char first = needle[0];
    const char* last = end - needle.size();
    for (const char* p = from; p <= last;) {
        p = (const char*)memchr(p, first, (size_t)(last - p) + 1);
        if (!p) return nullptr;
        if (memcmp(p + 1, needle.data() + 1, needle.size() - 1) == 0) return p;
        ++p;
    }
    return nullptr;
#endif
}

bool IsMeta(char c) { return strchr(".[]()*+?{}|^$\\", c) != nullptr; }

// A text that every line an extended expression matches holds: the longest
// run of plain characters outside groups and brackets (a character before
// a quantifier that allows none of it does not count). None when an
// alternation stands outside the groups, or no run is 2 bytes long.
std::string RequiredLiteral(const std::string& pattern) {
    std::string best, run;
    size_t lastChar = 0;  // where the run's last character begins
    int depth = 0;
    auto endRun = [&] {
        if (run.size() > best.size()) best = run;
        run.clear();
    };
    for (size_t i = 0; i < pattern.size();) {
        char c = pattern[i];
        if (depth == 0 && !IsMeta(c)) {
            size_t size = Utf8CharSize(pattern.data(), i, pattern.size());
            if (size == 0) return std::string();
            lastChar = run.size();
            run.append(pattern, i, size);
            i += size;
            continue;
        }
        if (c == '\\') {
            unsigned char next = i + 1 < pattern.size() ? (unsigned char)pattern[i + 1] : 0;
            if (depth == 0 && next && next < 0x80 && !isalnum(next)) {
                lastChar = run.size();
                run.push_back((char)next);
            } else {
                endRun();
            }
            i += 2;
            continue;
        }
        if (c == '*' || c == '?' || c == '{') {
            // The character before may be absent.
            if (depth == 0 && !run.empty()) run.resize(lastChar);
            endRun();
            if (c == '{')
                while (i < pattern.size() && pattern[i] != '}') ++i;
            ++i;
            continue;
        }
        endRun();
        if (c == '|' && depth == 0) return std::string();
        if (c == '(') ++depth;
        if (c == ')' && depth > 0) --depth;
        if (c == '[') {
            // To the closing bracket; a "]" first in the set is one of it.
            size_t j = i + 1;
            if (j < pattern.size() && pattern[j] == '^') ++j;
            if (j < pattern.size() && pattern[j] == ']') ++j;
            while (j < pattern.size() && pattern[j] != ']') {
                if (pattern[j] == '[' && j + 1 < pattern.size() &&
                    (pattern[j + 1] == ':' || pattern[j + 1] == '.' || pattern[j + 1] == '=')) {
                    size_t close = pattern.find(std::string(1, pattern[j + 1]) + "]", j + 2);
                    j = close == std::string::npos ? pattern.size() : close + 2;
                    continue;
                }
                ++j;
            }
            i = j + 1;
            continue;
        }
        ++i;
    }
    endRun();
    return best.size() >= 2 ? best : std::string();
}

// Whether folding case cannot change the text: no letter of a script with
// cases (ASCII, Latin, Greek, Cyrillic ... below U+3000, full-width Latin).
bool Caseless(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        unsigned char c = (unsigned char)text[i];
        size_t size = Utf8CharSize(text.data(), i, text.size());
        if (size == 0) return false;
        if (size == 1 && isalpha(c)) return false;
        if (size == 2) return false;
        if (size == 3) {
            unsigned cp = (c & 0x0Fu) << 12 | ((unsigned char)text[i + 1] & 0x3Fu) << 6 |
                          ((unsigned char)text[i + 2] & 0x3Fu);
            if (cp < 0x3000 || (cp >= 0xFF00 && cp <= 0xFFEF)) return false;
        }
        i += size;
    }
    return true;
}

void EncodeEverywhere(std::vector<std::pair<unsigned, std::string>>* encoded,
                      const std::string& text) {
    for (unsigned codePage : kEncodable) {
        std::string bytes;
        if (Utf8ToCodePage(codePage, text.data(), text.size(), &bytes))
            encoded->emplace_back(codePage, bytes);
    }
    // Raw bytes are looked for as typed.
    encoded->emplace_back(kCodePageBytes, text);
}

// The first place in [from, end) where `folded` (A-Z lowered) stands with
// A-Z and a-z alike. The two forms of its first byte are each found with
// memchr, and each found place kept until the search passes it.
const char* FindFolded(const char* from, const char* end, const std::string& folded) {
    size_t n = folded.size();
    char low = folded[0];
    char high = low >= 'a' && low <= 'z' ? char(low - 'a' + 'A') : low;
    const char* nextLow = nullptr;
    const char* nextHigh = nullptr;
    for (const char* p = from; (size_t)(end - p) >= n;) {
        if (!nextLow || nextLow < p) {
            nextLow = (const char*)memchr(p, low, (size_t)(end - p));
            if (!nextLow) nextLow = end;
        }
        if (high != low && (!nextHigh || nextHigh < p)) {
            nextHigh = (const char*)memchr(p, high, (size_t)(end - p));
            if (!nextHigh) nextHigh = end;
        }
        const char* q = high != low && nextHigh < nextLow ? nextHigh : nextLow;
        if ((size_t)(end - q) < n) return nullptr;
        size_t k = 1;
        while (k < n && FoldAscii(q[k]) == folded[k]) ++k;
        if (k == n) return q;
        p = q + 1;
    }
    return nullptr;
}

}  // namespace

SearchPattern::SearchPattern() = default;
SearchPattern::~SearchPattern() = default;

const char* SearchEncodingName(unsigned codePage) {
    switch (codePage) {
        case kCodePageUtf16Le: return "utf-16le";
        case kCodePageUtf16Be: return "utf-16be";
        default: return NameEncodingName(codePage);
    }
}

bool SearchPatternCompile(SearchPattern* pattern, const char* text, bool fixed, bool ignoreCase,
                          std::string* reason) {
    size_t length = strlen(text);
    if (!IsValidUtf8(text, length)) {
        *reason = "the pattern is not UTF-8 text";
        return false;
    }
    pattern->text.assign(text, length);
    pattern->fixed = fixed;
    pattern->ignoreCase = ignoreCase;
    pattern->encoded.clear();
    pattern->regex.reset();
    pattern->folded.clear();
    pattern->literal.clear();
    for (char c : pattern->text) pattern->folded.push_back(FoldAscii(c));
    // An expression without a special character is its own text, and so is
    // a text without letters whatever their case: both take the byte search.
    bool plain = true;
    for (char c : pattern->text) plain = plain && !IsMeta(c);
    if (!fixed && plain && length > 0) pattern->fixed = fixed = true;
    if (fixed && ignoreCase && pattern->folded == pattern->text) {
        bool asciiLetter = false;
        for (char c : pattern->text) asciiLetter |= (c >= 'a' && c <= 'z');
        if (!asciiLetter) pattern->ignoreCase = false;
    }
    pattern->encodedFolded.clear();
    if (fixed) {
        EncodeEverywhere(&pattern->encoded, pattern->text);
        if (pattern->ignoreCase) EncodeEverywhere(&pattern->encodedFolded, pattern->folded);
        return true;
    }
    std::string literal = RequiredLiteral(pattern->text);
    if (!literal.empty() && literal.find("\xEF\xBF\xBD") == std::string::npos) {
        // Letters with case outside A-Z could match in forms the bytes
        // do not show.
        std::string cased;
        for (size_t i = 0; i < literal.size();) {
            size_t size = Utf8CharSize(literal.data(), i, literal.size());
            if (size > 1) cased.append(literal, i, size);
            i += size ? size : 1;
        }
        if (!ignoreCase || Caseless(literal)) {
            pattern->literal = literal;
            EncodeEverywhere(&pattern->encoded, literal);
        } else if (Caseless(cased)) {
            pattern->literal = literal;
            std::string folded;
            for (char c : literal) folded.push_back(FoldAscii(c));
            EncodeEverywhere(&pattern->encodedFolded, folded);
        }
    }
    std::wstring wide;
    Utf8ToWideText(text, length, &wide);
    auto flags = std::regex::extended | std::regex::nosubs;
    if (ignoreCase) flags |= std::regex::icase;
#if defined(__GLIBCXX__)
    // The matcher that keeps a set of states instead of trying paths one by
    // one: its time grows with the line's length, not exponentially, and its
    // depth of calls does not grow with the line at all.
    flags |= std::regex_constants::__polynomial;
#endif
    try {
        auto regex = std::make_unique<SearchRegex>();
        regex->expression.assign(wide, flags);
        pattern->regex = std::move(regex);
    } catch (const std::regex_error&) {
        *reason = "not a valid extended regular expression";
        return false;
    } catch (const std::bad_alloc&) {
        *reason = "the regular expression is too large";
        return false;
    }
    return true;
}

void SearchOptionsInit(SearchOptions* options) {
    options->codePage = kCodePageAuto;
    options->preferred = kCodePageUtf8;
    options->binaryToo = false;
    options->firstOnly = false;
    options->lineText = true;
    options->workers = 0;
    options->stop = nullptr;
    options->progress = nullptr;
    options->wait = nullptr;
    options->context = nullptr;
}

// ------------------------------------------------------------ one file

struct TextScanner::State {
    const SearchPattern* pattern;
    const SearchOptions* options;
    const ArchiveNode* node = nullptr;
    const char* name = "";
    bool decided = false;
    bool done = false;        // nothing more to look for in this file
    std::string head;         // the first bytes, until the file is known
    size_t skip = 0;          // byte-order mark bytes still to drop
    bool wide = false;        // UTF-16: converted to UTF-8 before the search
    bool bigEndian = false;
    std::string wideCarry;    // an odd byte or a lone high surrogate
    std::string converted;
    unsigned scanCodePage = kCodePageUtf8;  // of the bytes the search sees
    const std::string* needle = nullptr;    // fixed, in scanCodePage; none: cannot occur
    bool byLine = false;      // decode every line (expressions, -i, an empty text)
    bool prefilter = false;   // only lines that hold `needle` are matched
    bool folding = false;     // `needle` is looked for with A-Z and a-z alike
    std::string carry;        // the unfinished line
    uint64_t lines = 0;       // line feeds before the current block
    std::string decoded;      // a line as UTF-8
    std::string folded;
    std::wstring wideLine;
    bool cutLine = false;     // the line was decoded only in part
    size_t kept = 0;          // bytes the matches take (kSearchKeptBytes)
};

TextScanner::TextScanner(const SearchPattern* pattern, const SearchOptions* options)
    : state_(std::make_unique<State>()) {
    state_->pattern = pattern;
    state_->options = options;
}

TextScanner::~TextScanner() = default;

void TextScanner::Begin(const ArchiveNode* node, const char* name) {
    const SearchPattern* pattern = state_->pattern;
    const SearchOptions* options = state_->options;
    state_ = std::make_unique<State>();
    state_->pattern = pattern;
    state_->options = options;
    state_->node = node;
    state_->name = name ? name : "";
    binary = false;
    codePage = 0;
    matchCount = 0;
    matches.clear();
    truncated = false;
}

namespace {

// The scanner's work on one file, over its State.
struct Scan {
    TextScanner::State& s;
    TextScanner& t;

    // Decides text or binary and the code page from the file's first bytes.
    void Decide(const unsigned char* data, size_t size) {
        s.decided = true;
        size_t bom = 0;
        TextEncoding mark = TextDetectBom(data, size, &bom);
        if (mark == TEXT_8BIT && !TextSniff(data, size, s.name) && !s.options->binaryToo) {
            t.binary = true;
            s.done = true;
            return;
        }
        s.skip = bom;
        unsigned cp;
        if (mark == TEXT_UTF16LE || mark == TEXT_UTF16BE) {
            cp = mark == TEXT_UTF16LE ? kCodePageUtf16Le : kCodePageUtf16Be;
            s.wide = true;
            s.bigEndian = mark == TEXT_UTF16BE;
        } else if (mark == TEXT_UTF8) {
            cp = kCodePageUtf8;
        } else if (s.options->codePage != kCodePageAuto) {
            cp = s.options->codePage;
        } else {
            cp = DetectFromSample(data, size);
        }
        t.codePage = cp;
        s.scanCodePage = s.wide ? kCodePageUtf8 : cp;
        const SearchPattern& p = *s.pattern;
        s.byLine = !p.fixed || p.ignoreCase || p.text.empty();
        // Only the lines that hold the required text, or the text in any
        // case, are decoded and matched.
        s.folding = p.ignoreCase && (p.fixed ? !p.text.empty() : !p.encodedFolded.empty());
        s.prefilter = (!p.fixed && !p.literal.empty()) || s.folding;
        if (!s.byLine || s.prefilter) {
            for (const auto& e : s.folding ? p.encodedFolded : p.encoded)
                if (e.first == s.scanCodePage) s.needle = &e.second;
            // The text has no form in this code page: no line can hold it.
            if (!s.needle) s.done = true;
        }
    }

    // The lines of the head that hold a byte from 0x80 up, as much as the
    // detector looks at.
    unsigned DetectFromSample(const unsigned char* data, size_t size) {
        if (size > kHeadBytes) size = kHeadBytes;
        std::string sample;
        const char* p = (const char*)data;
        const char* end = p + size;
        while (p < end && sample.size() < kContentSampleBytes) {
            const char* nl = (const char*)memchr(p, '\n', (size_t)(end - p));
            const char* lineEnd = nl ? nl : end;
            bool high = false;
            for (const char* q = p; q < lineEnd && !high; ++q) high = (unsigned char)*q >= 0x80;
            if (high) {
                size_t room = kContentSampleBytes - sample.size();
                size_t take = (size_t)(lineEnd - p) < room ? (size_t)(lineEnd - p) : room;
                sample.append(p, take);
                sample.push_back('\n');
            }
            p = nl ? nl + 1 : end;
        }
        return DetectNameCodePage(sample.data(), sample.size(), s.options->preferred).codePage;
    }

    // Raw bytes of the file, after the head is decided.
    void Take(const unsigned char* data, size_t length) {
        if (s.skip) {
            size_t drop = s.skip < length ? s.skip : length;
            data += drop;
            length -= drop;
            s.skip -= drop;
        }
        if (length == 0 || s.done) return;
        if (!s.wide) return Text((const char*)data, length);
        // UTF-16 to UTF-8, a unit (or a surrogate pair) split between two
        // pieces waiting for the next.
        std::string& in = s.wideCarry;
        std::string& out = s.converted;
        out.clear();
        size_t i = 0;
        auto unitAt = [&](size_t k) -> uint32_t {
            unsigned char a = k < in.size() ? (unsigned char)in[k] : data[k - in.size()];
            unsigned char b = k + 1 < in.size() ? (unsigned char)in[k + 1] : data[k + 1 - in.size()];
            return s.bigEndian ? (uint32_t)a << 8 | b : (uint32_t)b << 8 | a;
        };
        size_t total = in.size() + length;
        while (i + 2 <= total) {
            uint32_t u = unitAt(i);
            if (u >= 0xD800 && u <= 0xDBFF) {
                if (i + 4 > total) break;  // wait for the low half
                uint32_t low = unitAt(i + 2);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    AppendUtf8(&out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                    i += 4;
                    continue;
                }
                out.append(kReplacement);
                i += 2;
                continue;
            }
            if (u >= 0xDC00 && u <= 0xDFFF)
                out.append(kReplacement);
            else
                AppendUtf8(&out, u);
            i += 2;
        }
        std::string rest;
        for (size_t k = i; k < total; ++k)
            rest.push_back(k < in.size() ? in[k] : (char)data[k - in.size()]);
        in.swap(rest);
        Text(out.data(), out.size());
    }

    // Text in scanCodePage: whole lines are searched where they lie, the
    // unfinished one waits in `carry`.
    void Text(const char* p, size_t length) {
        const char* end = p + length;
        if (!s.carry.empty()) {
            const char* nl = (const char*)memchr(p, '\n', length);
            const char* upTo = nl ? nl + 1 : end;
            s.carry.append(p, (size_t)(upTo - p));
            p = upTo;
            if (nl) {
                Block(s.carry.data(), s.carry.data() + s.carry.size());
                s.carry.clear();
            } else if (s.carry.size() >= kSearchLineLimit) {
                // A line too long to hold: its piece so far is searched.
                SearchLongPiece();
                return;
            } else {
                return;
            }
        }
        if (p >= end || s.done) return;
        const char* last = LastLineFeed(p, '\n', (size_t)(end - p));
        const char* whole = last ? last + 1 : p;
        if (whole > p) Block(p, whole);
        if (s.done) return;
        s.carry.assign(whole, (size_t)(end - whole));
        if (s.carry.size() >= kSearchLineLimit) SearchLongPiece();
    }

    void SearchLongPiece() {
        uint64_t before = s.lines;
        Block(s.carry.data(), s.carry.data() + s.carry.size());
        s.lines = before;  // the line goes on
        s.carry.clear();
    }

    void End() {
        // A lone last byte or high surrogate ends the last line.
        if (s.wide && !s.wideCarry.empty()) s.carry.append(kReplacement);
        s.wideCarry.clear();
        if (!s.done && !s.carry.empty()) Block(s.carry.data(), s.carry.data() + s.carry.size());
        s.carry.clear();
    }

    // A run of whole lines (the last may lack its line feed at the end of
    // the file).
    void Block(const char* p, const char* end) {
        if (s.done) return;
        if (s.byLine && !s.prefilter) return ByLine(p, end);
        const std::string& needle = *s.needle;
        const char* from = p;
        const char* counted = p;
        uint64_t lines = s.lines;
        const char* fromLine = p;
        const char* walked = p;  // a character boundary at or after the line's start
        bool doubleByte = s.scanCodePage == kCodePageGbk || s.scanCodePage == kCodePageBig5 ||
                          s.scanCodePage == kCodePageShiftJis;
        while (from < end) {
            const char* hit =
                s.folding ? FindFolded(from, end, needle) : FindBytes(from, end, needle);
            if (!hit) break;
            // From where the search went on: the line it was in began
            // at `fromLine`.
            const char* lineStart = LastLineFeed(from, '\n', (size_t)(hit - from));
            lineStart = lineStart ? lineStart + 1 : fromLine;
            if (doubleByte && !s.prefilter) {
                // The hit counts only where a character begins: walk the
                // line from its start (or from where the last walk ended).
                const char* w = walked > lineStart && walked <= hit ? walked : lineStart;
                while (w < hit) w += CharSizeIn(s.scanCodePage, w, 0, (size_t)(end - w));
                walked = w;
                if (w != hit) {
                    from = hit + 1;
                    fromLine = lineStart;
                    continue;
                }
            }
            const char* lineEnd = (const char*)memchr(hit, '\n', (size_t)(end - hit));
            if (!lineEnd) lineEnd = end;
            // Without the lines' texts nobody asks for their numbers.
            if (s.options->lineText) lines += CountLineFeeds(counted, lineStart);
            counted = lineStart;
            if (!s.prefilter) {
                Found(lines + 1, lineStart, lineEnd);
            } else if (LineMatches(lineStart, lineEnd)) {
                Record(lines + 1, s.decoded);
            }
            if (s.done) return;
            from = lineEnd + 1;
            fromLine = from;
            walked = from;
        }
        s.lines = s.options->lineText ? lines + CountLineFeeds(counted, end) : lines;
    }

    // Decodes the line [p, lineEnd) into `decoded` and tells whether the
    // pattern matches it.
    bool LineMatches(const char* p, const char* lineEnd) {
        const SearchPattern& pat = *s.pattern;
        const char* textEnd = lineEnd > p && lineEnd[-1] == '\r' ? lineEnd - 1 : lineEnd;
        s.decoded.clear();
        AppendDecoded(&s.decoded, s.scanCodePage, p, (size_t)(textEnd - p));
        if (pat.fixed) {
            s.folded.clear();
            for (char c : s.decoded) s.folded.push_back(pat.ignoreCase ? FoldAscii(c) : c);
            const std::string& n = pat.ignoreCase ? pat.folded : pat.text;
            return n.empty() || FindBytes(s.folded.data(), s.folded.data() + s.folded.size(), n);
        }
        Utf8ToWideText(s.decoded.data(), s.decoded.size(), &s.wideLine);
        try {
            return std::regex_search(s.wideLine, pat.regex->expression);
        } catch (const std::exception&) {
            return false;  // beyond what the matcher can take
        }
    }

    void ByLine(const char* p, const char* end) {
        while (p < end) {
            const char* nl = (const char*)memchr(p, '\n', (size_t)(end - p));
            const char* lineEnd = nl ? nl : end;
            bool hit = LineMatches(p, lineEnd);
            if (hit) {
                Record(s.lines + 1, s.decoded);
                if (s.done) return;
            }
            if (nl) ++s.lines;
            p = nl ? nl + 1 : end;
        }
    }

    // A match found by bytes: the line's text decoded.
    void Found(uint64_t line, const char* start, const char* end) {
        if (end > start && end[-1] == '\r') --end;
        s.decoded.clear();
        if (s.options->lineText || s.options->firstOnly) {
            size_t length = (size_t)(end - start);
            // Somewhat more than the limit, cut to it once decoded.
            size_t take = length < kSearchTextLimit * 2 ? length : kSearchTextLimit * 2;
            AppendDecoded(&s.decoded, s.scanCodePage, start, take);
            s.cutLine = take < length;
        }
        Record(line, s.decoded);
    }

    void Record(uint64_t line, const std::string& text) {
        ++t.matchCount;
        size_t cost = 64 + (s.options->lineText ? std::min(text.size(), kSearchTextLimit) : 0);
        if (s.kept + cost > kSearchKeptBytes) {
            t.truncated = true;
        } else if (s.options->lineText || s.options->firstOnly) {
            s.kept += cost;
            SearchMatch m{s.node, line, std::string(), false, t.codePage};
            if (s.options->lineText) {
                size_t size = text.size();
                if (size > kSearchTextLimit) {
                    size = kSearchTextLimit;
                    // Not inside a character.
                    while (size > 0 && ((unsigned char)text[size] & 0xC0) == 0x80) --size;
                    m.cut = true;
                }
                if (s.cutLine) m.cut = true;
                m.text.assign(text, 0, size);
            }
            t.matches.push_back(std::move(m));
        }
        s.cutLine = false;
        if (s.options->firstOnly) s.done = true;
    }
};

}  // namespace

void TextScanner::Feed(const unsigned char* data, size_t length) {
    State& s = *state_;
    Scan scan{s, *this};
    if (s.done) return;
    if (!s.decided) {
        if (s.head.empty() && length >= kHeadBytes) {
            scan.Decide(data, length);
            scan.Take(data, length);
            return;
        }
        s.head.append((const char*)data, length);
        if (s.head.size() < kHeadBytes) return;
        std::string head;
        head.swap(s.head);
        scan.Decide((const unsigned char*)head.data(), head.size());
        scan.Take((const unsigned char*)head.data(), head.size());
        return;
    }
    scan.Take(data, length);
}

void TextScanner::End() {
    State& s = *state_;
    Scan scan{s, *this};
    if (!s.decided) {
        std::string head;
        head.swap(s.head);
        scan.Decide((const unsigned char*)head.data(), head.size());
        scan.Take((const unsigned char*)head.data(), head.size());
    }
    scan.End();
}

// ------------------------------------------------------------ the archive

void CollectSearchFiles(const ArchiveListing* listing, const ArchiveNode* const* roots,
                        size_t count, std::vector<const ArchiveNode*>* files) {
    files->clear();
    if (!listing->nodes) return;
    if (count == 0) {
        for (uint32_t i = 1; i < listing->nodeCount; ++i)
            if (!(listing->nodes[i].flags & NODE_FOLDER)) files->push_back(&listing->nodes[i]);
        return;
    }
    // A node is taken when it or a folder above it is one of the roots.
    std::vector<uint8_t> chosen(listing->nodeCount, 0);
    for (size_t k = 0; k < count; ++k) {
        ptrdiff_t index = roots[k] - listing->nodes;
        if (index >= 0 && (uint32_t)index < listing->nodeCount) chosen[(size_t)index] = 1;
    }
    for (uint32_t i = 1; i < listing->nodeCount; ++i) {
        const ArchiveNode* node = &listing->nodes[i];
        if (node->flags & NODE_FOLDER) continue;
        // Depth is bounded by the node count: a parent chain cannot loop in
        // a built listing, but a bound costs nothing.
        uint32_t steps = 0;
        for (const ArchiveNode* n = node; n && steps <= listing->nodeCount; n = n->parent, ++steps) {
            if (chosen[(size_t)(n - listing->nodes)]) {
                files->push_back(node);
                break;
            }
        }
    }
}

namespace {

// One file's results, written by the worker that searched it and read by
// the calling thread once `done` is set.
struct FileSlot {
    std::atomic<bool> done{false};
    SearchFileState state = SEARCH_FILE_UNFINISHED;
    unsigned codePage = 0;
    uint64_t matchCount = 0;
    std::vector<SearchMatch> matches;
    bool truncated = false;
    ExtractError error = EXTRACT_OK;
    int systemError = 0;
    // Set before the run: the first record of the same data, whose results
    // this one reports (its own index otherwise); the file refused for data
    // shared otherwise.
    size_t source = 0;
    bool refused = false;
    const ArchiveNode* other = nullptr;
};

// Feeds the bytes of an entry to a worker's scanner.
class ScanSink : public EntrySink {
public:
    explicit ScanSink(TextScanner* scanner) : scanner_(scanner) {}
    Start Begin(const ArchiveNode* node, uint64_t) override {
        scanner_->Begin(node, node->name);
        return START_WRITE;
    }
    bool Write(const unsigned char* data, size_t length) override {
        scanner_->Feed(data, length);
        return true;
    }
    bool Finish() override {
        scanner_->End();
        return true;
    }
    void Abort() override {}

private:
    TextScanner* scanner_;
};

class SearchRun : public NodeWork {
public:
    SearchRun(const std::vector<const ArchiveNode*>& nodes, const SearchPattern& pattern,
              const SearchOptions& options, SearchReceiver* receiver, SearchReport* report)
        : nodes_(nodes), options_(options), receiver_(receiver), report_(report),
          slots_(new FileSlot[nodes.size() ? nodes.size() : 1]) {
        uint32_t workers = options.workers ? options.workers : DefaultWorkerCount();
        if (workers > kMaxWorkers) workers = kMaxWorkers;
        for (uint32_t w = 0; w < workers; ++w)
            scanners_.push_back(std::make_unique<TextScanner>(&pattern, &options));
        std::vector<int64_t> shared = FindSharedData(nodes);
        for (size_t i = 0; i < nodes.size(); ++i) {
            FileSlot& slot = slots_[i];
            slot.source = i;
            if (i > 0 && DataOf(nodes[i]) == DataOf(nodes[i - 1])) {
                slot.source = slots_[i - 1].source;
            } else if (shared[i] >= 0) {
                slot.refused = true;
                slot.state = SEARCH_FILE_FAILED;
                slot.error = EXTRACT_SHARED_DATA;
                slot.other = nodes[(size_t)shared[i]];
            }
        }
    }

    void Handle(uint32_t worker, EntryDecoder* decoder, uint32_t item) override {
        FileSlot& slot = slots_[item];
        if (slot.refused || slot.source != item) {
            slot.done.store(true, std::memory_order_release);
            return;
        }
        TextScanner& scanner = *scanners_[worker];
        ScanSink sink(&scanner);
        bool ok = decoder->Decode(nodes_[item], &sink);
        if (ok) {
            slot.state = scanner.binary ? SEARCH_FILE_BINARY : SEARCH_FILE_SEARCHED;
            slot.codePage = scanner.codePage;
            slot.matchCount = scanner.matchCount;
            slot.matches.swap(scanner.matches);
            slot.truncated = scanner.truncated;
        } else {
            slot.state = decoder->interrupted ? SEARCH_FILE_UNFINISHED : SEARCH_FILE_FAILED;
            slot.error = decoder->error;
            slot.systemError = decoder->systemError;
        }
        scanner.matches.clear();
        slot.done.store(true, std::memory_order_release);
    }

    // Hands over, in order, every file done so far (all of them at the end).
    void Deliver(bool end) {
        for (; next_ < nodes_.size(); ++next_) {
            FileSlot& own = slots_[next_];
            if (!own.done.load(std::memory_order_acquire) && !end) return;
            // A record of data searched before reports what was found there.
            FileSlot& slot = own.refused ? own : slots_[own.source];
            SearchFileResult file{nodes_[next_],  slot.state,      slot.codePage,
                                  slot.matchCount, slot.truncated, slot.error,
                                  slot.systemError, slot.other};
            switch (slot.state) {
                case SEARCH_FILE_SEARCHED: ++report_->searched; break;
                case SEARCH_FILE_BINARY: ++report_->binary; break;
                case SEARCH_FILE_FAILED: ++report_->failed; break;
                case SEARCH_FILE_UNFINISHED: ++report_->unfinished; break;
            }
            if (slot.matchCount) {
                ++report_->matchingFiles;
                report_->matches += slot.matchCount;
            }
            for (const SearchMatch& m : slot.matches) {
                if (m.node == nodes_[next_]) {
                    receiver_->Match(m);
                    continue;
                }
                SearchMatch copy = m;
                copy.node = nodes_[next_];
                receiver_->Match(copy);
            }
            receiver_->File(file);
            // The matches go once no later record reports them.
            if (next_ + 1 >= nodes_.size() || slots_[next_ + 1].source != own.source)
                std::vector<SearchMatch>().swap(slot.matches);
        }
    }

    static void Wait(void* context) {
        SearchRun* run = (SearchRun*)context;
        run->Deliver(false);
        if (run->options_.wait) run->options_.wait(run->options_.context);
    }
    static void Progress(uint32_t position, uint32_t total, void* context) {
        SearchRun* run = (SearchRun*)context;
        if (run->options_.progress) run->options_.progress(position, total, run->options_.context);
    }

private:
    const std::vector<const ArchiveNode*>& nodes_;
    const SearchOptions& options_;
    SearchReceiver* receiver_;
    SearchReport* report_;
    std::unique_ptr<FileSlot[]> slots_;
    std::vector<std::unique_ptr<TextScanner>> scanners_;
    size_t next_ = 0;
};

}  // namespace

bool SearchArchive(const char* archivePath, const std::vector<const ArchiveNode*>& files,
                   const SearchPattern& pattern, const SearchOptions& options,
                   SearchReceiver* receiver, SearchReport* report, ExtractError* why,
                   int* systemError) {
    *report = SearchReport();
    std::vector<const ArchiveNode*> nodes;
    for (const ArchiveNode* node : files)
        if (!(node->flags & NODE_FOLDER)) nodes.push_back(node);
    SortNodesByData(&nodes);
    report->files = (uint32_t)nodes.size();
    SearchRun run(nodes, pattern, options, receiver, report);
    NodeRunOptions runOptions;
    runOptions.workers = options.workers;
    runOptions.progress = SearchRun::Progress;
    runOptions.wait = SearchRun::Wait;
    runOptions.context = &run;
    runOptions.stop = options.stop;
    if (!RunNodes(archivePath, nodes, runOptions, &run, why, systemError)) return false;
    run.Deliver(true);
    report->interrupted = report->unfinished > 0;
    return true;
}
