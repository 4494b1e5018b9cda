// SPDX-License-Identifier: GPL-2.0-or-later
// Code pages on POSIX: paths are bytes (in practice UTF-8), and iconv
// converts the code pages of archive names.
#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>

#include "platform/CodePage.h"

namespace {

bool g_utf8Names = false;

// Converters are opened once per code page and closed when the program ends.
struct Converters {
    std::mutex lock;
    std::map<unsigned, iconv_t> open;
    ~Converters() {
        for (auto& entry : open)
            if (entry.second != (iconv_t)-1) iconv_close(entry.second);
    }
};

Converters g_converters;

// One converter per code page, opened on first use. Windows' own variants
// (CP932 rather than SHIFT_JIS, which would read 0x5C as a yen sign) give
// the same characters as the Windows builds.
iconv_t Converter(unsigned codePage) {
    auto found = g_converters.open.find(codePage);
    if (found != g_converters.open.end()) return found->second;
    char name[16];
    if (codePage == kCodePageUtf8)
        snprintf(name, sizeof name, "UTF-8");
    else
        snprintf(name, sizeof name, "CP%u", codePage);
    iconv_t cd = iconv_open("UTF-8", name);
    g_converters.open[codePage] = cd;
    return cd;
}

}  // namespace

bool IsSystemLeadByte(unsigned, unsigned char) { return false; }

void SetNarrowNamesUtf8(bool utf8) { g_utf8Names = utf8; }

bool NarrowNamesUtf8() { return g_utf8Names; }

unsigned NarrowCodePage() { return kCodePageUtf8; }

unsigned SystemCodePage() { return kCodePageUtf8; }

int CodePageToUtf8(unsigned codePage, const char* text, size_t length, std::string* out) {
    out->clear();
    if (length == 0) return 1;
    std::lock_guard<std::mutex> hold(g_converters.lock);
    iconv_t cd = Converter(codePage);
    if (cd == (iconv_t)-1) return 0;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Four bytes of UTF-8 per input byte cover every code page.
    out->resize(length * 4 + 4);
    char* in = const_cast<char*>(text);
    size_t inLeft = length;
    char* to = &(*out)[0];
    size_t toLeft = out->size();
    if (iconv(cd, &in, &inLeft, &to, &toLeft) == (size_t)-1 || inLeft != 0) {
        out->clear();
        return 0;
    }
    // A stateful code page would flush here; the ones used are not, but a
    // shift sequence left open must not pass as complete.
    if (iconv(cd, nullptr, nullptr, &to, &toLeft) == (size_t)-1) {
        out->clear();
        return 0;
    }
    out->resize(out->size() - toLeft);
    return 1;
}

int Utf8ToCodePage(unsigned codePage, const char* text, size_t length, std::string* out) {
    out->clear();
    if (length == 0) return 1;
    if (codePage == kCodePageUtf8) {
        if (!IsValidUtf8(text, length)) return 0;
        out->assign(text, length);
        return 1;
    }
    // Opened for each call: the search encodes one pattern per code page.
    char name[16];
    snprintf(name, sizeof name, "CP%u", codePage);
    iconv_t cd = iconv_open(name, "UTF-8");
    if (cd == (iconv_t)-1) return 0;
    // No code page takes more bytes for a character than UTF-8 does.
    out->resize(length + 4);
    char* in = const_cast<char*>(text);
    size_t inLeft = length;
    char* to = &(*out)[0];
    size_t toLeft = out->size();
    bool ok = iconv(cd, &in, &inLeft, &to, &toLeft) != (size_t)-1 && inLeft == 0 &&
              iconv(cd, nullptr, nullptr, &to, &toLeft) != (size_t)-1;
    iconv_close(cd);
    if (!ok) {
        out->clear();
        return 0;
    }
    out->resize(out->size() - toLeft);
    return 1;
}
