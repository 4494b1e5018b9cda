// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the search in a file's text: the first byte picks the pattern, the
// options and a piece size, the rest is the file. Whatever the bytes, the
// same matches come out whether the file arrives whole or in pieces, in
// increasing line order, each text well-formed UTF-8 within the limit.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzScratch.h"
#include "platform/CodePage.h"
#include "search/ContentSearch.h"
#include "text/NameEncoding.h"

namespace {

// Past the 64 KiB a file's code page is chosen from, so that pieces arrive
// after the choice too.
constexpr size_t kMaxInput = 80 * 1024;

struct Case {
    const char* text;
    bool fixed, ignoreCase;
};
const Case kCases[] = {
    {u8"世界", true, false}, {"ab", true, false}, {"Ab", true, true},
    {u8"a.*b|世|^$", false, false}, {"(x+x+)+y", false, true}, {"", true, false},
    {u8"你.{0,3}世界$", false, false}, {u8"[a-z]+ 中\\.", false, true},
};
const unsigned kCodePages[] = {kCodePageAuto, kCodePageGbk, kCodePageBig5, kCodePageShiftJis,
                               kCodePageUtf8, kCodePageBytes};
const size_t kPieces[] = {1, 7, 4096, 70000};

std::vector<SearchMatch> Run(const SearchPattern& pattern, const SearchOptions& options,
                             const uint8_t* data, size_t size, size_t piece, unsigned* codePage,
                             uint64_t* count) {
    TextScanner scanner(&pattern, &options);
    scanner.Begin(nullptr, "f.txt");
    for (size_t i = 0; i < size; i += piece) scanner.Feed(data + i, size - i < piece ? size - i : piece);
    scanner.End();
    *codePage = scanner.codePage;
    *count = scanner.matchCount;
    return scanner.matches;
}

}  // namespace

FUZZ_INPUT_LIMIT(kMaxInput)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > kMaxInput) return 0;
    constexpr size_t kCount = sizeof kCases / sizeof kCases[0];
    static SearchPattern patterns[kCount];
    static bool compiled = [] {
        for (size_t k = 0; k < kCount; ++k) {
            std::string reason;
            if (!SearchPatternCompile(&patterns[k], kCases[k].text, kCases[k].fixed,
                                      kCases[k].ignoreCase, &reason))
                abort();
        }
        return true;
    }();
    (void)compiled;
    uint8_t pick = data[0];
    const SearchPattern& pattern = patterns[pick % kCount];
    SearchOptions options;
    SearchOptionsInit(&options);
    options.codePage = kCodePages[(pick / 8) % (sizeof kCodePages / sizeof kCodePages[0])];
    options.binaryToo = true;
    size_t piece = kPieces[(pick / 64) % 4];

    unsigned wholePage, piecePage;
    uint64_t wholeCount, pieceCount;
    std::vector<SearchMatch> whole =
        Run(pattern, options, data + 1, size - 1, size, &wholePage, &wholeCount);
    std::vector<SearchMatch> pieces =
        Run(pattern, options, data + 1, size - 1, piece, &piecePage, &pieceCount);
    if (wholePage != piecePage || wholeCount != pieceCount || whole.size() != pieces.size() ||
        whole.size() != wholeCount)
        abort();
    uint64_t last = 0;
    for (size_t i = 0; i < whole.size(); ++i) {
        const SearchMatch& m = whole[i];
        if (m.line <= last || m.line != pieces[i].line || m.text != pieces[i].text) abort();
        last = m.line;
        if (m.text.size() > kSearchTextLimit || !IsValidUtf8(m.text.data(), m.text.size()))
            abort();
    }
    return 0;
}
