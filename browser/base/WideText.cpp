// SPDX-License-Identifier: GPL-2.0-or-later
// UTF-8 texts of the browser in and out of the wide-character API.
#include "browser/base/WideText.h"

#include <cstring>

#include "platform/CodePage.h"

// Converts the whole text, then cuts it to capacity - 1 units; a null text counts as empty. A high
// surrogate left last is dropped too: capacity 4 and "ab" plus one emoji (four units) keeps "ab".
void CopyWideText(wchar_t* out, int capacity, const char* utf8) {
    if (!out || capacity <= 0) return;
    std::wstring wide = Utf8ToWide(utf8 ? utf8 : "");
    size_t length = wide.size();
    if (length > static_cast<size_t>(capacity - 1)) {
        length = static_cast<size_t>(capacity - 1);
        // Never the first half of a surrogate pair at the end.
        if (length > 0 && wide[length - 1] >= 0xD800 && wide[length - 1] <= 0xDBFF) --length;
    }
    std::memcpy(out, wide.data(), length * sizeof(wchar_t));
    out[length] = L'\0';
}

// Sizes the buffer by the reported length plus the terminator; the count actually copied decides
// the result.
std::string WindowTextUtf8(HWND window) {
    int length = GetWindowTextLengthW(window);
    if (length <= 0) return std::string();
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    int got = GetWindowTextW(window, &text[0], length + 1);
    return WideToUtf8(text.data(), static_cast<size_t>(got > 0 ? got : 0));
}

// Steps by whole characters; a size of 0 counts as one byte so the walk always advances. Capacity
// 4 and "aé€" (six bytes) keeps "aé" and gives false.
bool CopyUtf8(char* out, size_t capacity, const std::string& text) {
    if (!out || capacity == 0) return false;
    size_t length = 0;
    while (length < text.size()) {
        size_t size = Utf8CharSize(text.data(), length, text.size());
        if (size == 0) size = 1;
        if (length + size > capacity - 1) break;
        length += size;
    }
    std::memcpy(out, text.data(), length);
    out[length] = '\0';
    return length == text.size();
}
