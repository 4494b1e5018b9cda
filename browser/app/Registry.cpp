// SPDX-License-Identifier: GPL-2.0-or-later
#include "browser/app/Registry.h"

#include "browser/base/WideText.h"

const char kRegistryKey[] = "SOFTWARE\\Tovrin\\Varkel32";

namespace {

// Points at kRegistryKey until a test sets another key; passing null restores it.
const char* s_registryKey = kRegistryKey;

}  // namespace

const char* RegistryKey() { return s_registryKey; }

void SetRegistryKeyForTesting(const char* key) { s_registryKey = key ? key : kRegistryKey; }

bool OpenBrowserKey(HKEY* key, bool create) {
    std::wstring name = Utf8ToWide(RegistryKey());
    LONG result = create ? RegCreateKeyW(HKEY_CURRENT_USER, name.c_str(), key)
                         : RegOpenKeyW(HKEY_CURRENT_USER, name.c_str(), key);
    return result == ERROR_SUCCESS;
}

bool ReadRegistryText(HKEY key, const char* name, DWORD wanted, size_t limit, std::string* text) {
    // Registry strings are kept in UTF-16: a value an earlier, narrow
    // version of the program wrote reads back whole here.
    std::wstring wideName = Utf8ToWide(name);
    DWORD type = 0, size = 0;
    // The first query asks only for type and byte size. The limit is in UTF-16 units, so a limit
    // of 260 allows at most 520 bytes.
    if (RegQueryValueExW(key, wideName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        type != wanted || size == 0 || size > limit * sizeof(wchar_t))
        return false;
    // The extra unit leaves room for a closing NUL when the stored data lacks one.
    std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key, wideName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value[0]),
                         &size) != ERROR_SUCCESS)
        return false;
    // The second query's size is what was actually read, so the buffer is cut to it.
    value.resize(size / sizeof(wchar_t));
    // The ending NULs may be missing (the value is bounded all the same);
    // the NULs inside a list stay.
    while (!value.empty() && value.back() == L'\0') value.pop_back();
    if (type == REG_MULTI_SZ) {
        // Trailing NULs are already gone, so a double NUL can only be an empty inner string; for
        // a, empty, b the text keeps just a.
        size_t end = value.find(std::wstring(2, L'\0'));
        if (end != std::wstring::npos) value.resize(end);
    }
    text->clear();
    size_t start = 0;
    // Each NUL-separated piece is converted to UTF-8 and the pieces are joined by single NUL
    // bytes; a REG_SZ with no inner NUL gives one piece.
    for (;;) {
        size_t end = value.find(L'\0', start);
        if (end == std::wstring::npos) end = value.size();
        *text += WideToUtf8(value.data() + start, end - start);
        if (end == value.size()) break;
        *text += '\0';
        start = end + 1;
    }
    return true;
}

// Mirrors the reader: each UTF-8 piece between NUL bytes becomes UTF-16, with a wide NUL between
// pieces.
bool WriteRegistryText(HKEY key, const char* name, const std::string& text, DWORD type) {
    std::wstring value;
    size_t start = 0;
    for (;;) {
        size_t end = text.find('\0', start);
        if (end == std::string::npos) end = text.size();
        value += Utf8ToWide(text.substr(start, end - start).c_str());
        if (end == text.size()) break;
        value += L'\0';
        start = end + 1;
    }
    value += L'\0';
    // The byte count includes the final NUL: "ab" writes three units, six bytes.
    return RegSetValueExW(key, Utf8ToWide(name).c_str(), 0, type,
                          reinterpret_cast<const BYTE*>(value.data()),
                          static_cast<DWORD>(value.size() * sizeof(wchar_t))) == ERROR_SUCCESS;
}
