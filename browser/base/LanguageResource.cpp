// SPDX-License-Identifier: GPL-2.0-or-later
// Loading the language table of the system language from the program's resources.
#include "browser/base/MessageBox.h"
#include "browser/base/Module.h"
#include "browser/base/Texts.h"
#include "browser/base/WideText.h"

#include <string>
#include <vector>

#include "platform/CodePage.h"

namespace {

LanguageTable s_table;
// The table's strings converted from their code page: back to back with
// their NULs as UTF-8 (s_table points into it), and one by one as UTF-16.
std::string s_utf8;
std::vector<std::wstring> s_wide;

std::wstring TableToWide(unsigned codePage, const char* text) {
    int length = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
    if (length <= 1) return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, text, -1, &wide[0], length);
    wide.resize(static_cast<size_t>(length - 1));
    return wide;
}

}  // namespace

unsigned LanguageTableCodePage(int resourceId) {
    switch (resourceId) {
        case kLanguageSimplifiedChinese: return kCodePageGbk;
        case kLanguageTraditionalChinese: return kCodePageBig5;
        case kLanguageJapanese: return kCodePageShiftJis;
        default: return 1252;
    }
}

namespace {

// The resource stays loaded for the life of the process (a built-in table is
// static), and the converted copies are the module's own.
void UseConvertedTable(int resourceId, const void* data, size_t size) {
    LanguageTable stored;
    LanguageTableLoad(&stored, static_cast<const char*>(data), size);
    unsigned codePage = LanguageTableCodePage(resourceId);
    UseLanguageTable(nullptr);
    s_wide.assign(kLanguageStringCount + 1, std::wstring());
    s_utf8.clear();
    for (int i = 1; i <= kLanguageStringCount; ++i) {
        std::wstring wide = TableToWide(codePage, LanguageTableString(&stored, i));
        s_utf8 += WideToUtf8(wide.data(), wide.size());
        s_utf8 += '\0';
        s_wide[static_cast<size_t>(i)] = std::move(wide);
    }
    LanguageTableLoad(&s_table, s_utf8.data(), s_utf8.size());
    UseLanguageTable(&s_table);
}

}  // namespace

const wchar_t* UiText(int id) {
    if (id >= 1 && static_cast<size_t>(id) < s_wide.size()) return s_wide[static_cast<size_t>(id)].c_str();
    // A table made current some other way: its UTF-8 text, converted.
    static std::wstring s_converted[8];
    static unsigned s_next;
    std::wstring& slot = s_converted[s_next++ % 8];
    slot = Utf8ToWide(UiString(id));
    return slot.c_str();
}

bool LoadLanguageTable() {
    UseLanguageTable(nullptr);
    s_wide.clear();
    int id = LanguageResourceForLangId(GetSystemDefaultLangID());
    HRSRC found = FindResourceW(g_instance, MAKEINTRESOURCEW(id), L"BIN");
    if (!found) return false;
    HGLOBAL loaded = LoadResource(g_instance, found);
    if (!loaded) return false;
    DWORD size = SizeofResource(g_instance, found);
    const void* data = LockResource(loaded);
    if (!data) return false;
    if (!LanguageTableVerify(id, data, size)) {
        ShowMessageBox(nullptr, "", nullptr, MB_ICONERROR);
        return false;
    }
    UseConvertedTable(id, data, size);
    return true;
}

bool UseBuiltInLanguageTable(int resourceId) {
    size_t size = 0;
    const unsigned char* data = LanguageTableBuiltIn(resourceId, &size);
    if (!data || !LanguageTableVerify(resourceId, data, size)) return false;
    UseConvertedTable(resourceId, data, size);
    return true;
}
