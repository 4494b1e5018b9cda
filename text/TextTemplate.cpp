// SPDX-License-Identifier: GPL-2.0-or-later
#include "text/TextTemplate.h"

#include <cstring>

#include "text/LanguageTable.h"

// Built from the right: with 1234567 the digits 7, 6, 5 go in, then a comma, then 4, 3, 2, a comma
// and 1, giving "1,234,567".
void FormatGroupedNumber(uint64_t value, char* buffer) {
    // Built backwards from the last digit, then moved to the start.
    char digits[kGroupedNumberSize];
    char* p = digits + sizeof digits;
    *--p = 0;
    int inGroup = 0;
    do {
        // The comma is written only before a fourth digit of a group, so 999 gets none: the loop
        // ends before the check runs again.
        if (inGroup == 3) {
            *--p = ',';
            inGroup = 0;
        }
        *--p = char('0' + value % 10);
        value /= 10;
        ++inGroup;
    } while (value);
    // The copy runs from the first written character to the end, so the terminator comes along
    // with the digits.
    memcpy(buffer, p, (size_t)(digits + sizeof digits - p));
}

std::string GroupedNumber(uint64_t value) {
    char text[kGroupedNumberSize];
    FormatGroupedNumber(value, text);
    return text;
}

std::string ExpandTemplate(const char* text,
                           const std::function<void(char key, std::string* out)>& placeholder) {
    std::string out;
    if (!text) return out;
    // The limit is tested only before each character, so a placeholder's text can carry the result
    // past kTemplateTextLimit.
    for (const char* p = text; *p && out.size() < kTemplateTextLimit; ++p) {
        if (*p != '$') {
            out += *p;
            continue;
        }
        // When "$" is the last character the key is the terminator, and the break stops ++p from
        // stepping past it.
        char key = *++p;
        if (!key) break;
        placeholder(key, &out);
    }
    return out;
}

std::string ExpandCountTemplate(const char* text, uint64_t folders, uint64_t files,
                                uint64_t bytes) {
    return ExpandTemplate(text, [&](char key, std::string* out) {
        switch (key) {
            case 'd':
                *out += GroupedNumber(folders);
                break;
            case 'f':
                *out += GroupedNumber(files);
                break;
            case 's':
                *out += GroupedNumber(bytes);
                break;
            case 'D':
                // Only counts above 1 give an "s", so 0 and 1 both stay singular.
                if (folders > 1) *out += 's';
                break;
            case 'F':
                if (files > 1) *out += 's';
                break;
            case 'S':
                if (bytes > 1) *out += 's';
                break;
            default:
                break;
        }
    });
}

int StatusTemplateId(int part, uint64_t folders, uint64_t files) {
    // Templates lie in pairs indexed by part, in the order folders, files, both; part 1 with 0
    // folders and 5 files gives kStrStatusSelectedFolders + 3.
    if (!folders && !files) return 0;
    if (!files) return kStrStatusSelectedFolders + part;
    if (!folders) return kStrStatusSelectedFolders + 2 + part;
    return kStrStatusSelectedFolders + 4 + part;
}

std::string ExpandStatusText(int part, uint64_t folders, uint64_t files, uint64_t bytes) {
    int id = StatusTemplateId(part, folders, files);
    // Id 0 means no template, so no string is looked up.
    if (!id) return std::string();
    return ExpandCountTemplate(UiString(id), folders, files, bytes);
}
