// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the choice of the names' code page and the decoding in it: the
// first byte picks the system's code page, the rest is a sample of names one
// per line. Whatever the bytes, the choice is one of the four, the same on a
// second call, and every name decodes to well-formed UTF-8.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "FuzzScratch.h"
#include "platform/CodePage.h"
#include "text/CodePageDetect.h"
#include "text/NameEncoding.h"

namespace {

// A little more than the sample the detector reads, to cover its cut.
constexpr size_t kMaxInput = kNameSampleBytes + 1024;

const unsigned kSystems[] = {kCodePageUtf8, kCodePageGbk, kCodePageBig5, kCodePageShiftJis, 1252};

}  // namespace

FUZZ_INPUT_LIMIT(kMaxInput)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > kMaxInput) return 0;
    unsigned system = kSystems[data[0] % (sizeof kSystems / sizeof kSystems[0])];
    const char* sample = (const char*)data + 1;
    size_t length = size - 1;
    NameCodePageChoice choice = DetectNameCodePage(sample, length, system);
    NameCodePageChoice again = DetectNameCodePage(sample, length, system);
    if (choice.codePage != again.codePage || choice.badBytes != again.badBytes) abort();
    if (choice.codePage != kCodePageGbk && choice.codePage != kCodePageBig5 &&
        choice.codePage != kCodePageShiftJis && choice.codePage != kCodePageUtf8)
        abort();
    if (choice.badBytes > length) abort();

    // Each line as a name (names hold no NUL: a NUL ends one as well).
    std::string name;
    for (size_t i = 0; i <= length; ++i) {
        if (i < length && sample[i] != '\n' && sample[i] != '\0') {
            name.push_back(sample[i]);
            continue;
        }
        std::string text = DecodeName(name.c_str(), choice.codePage);
        if (!IsValidUtf8(text.data(), text.size())) abort();
        name.clear();
    }
    return 0;
}
