// SPDX-License-Identifier: GPL-2.0-or-later
// Text templates of the language tables: "$" and one character stand for a
// count or a plural letter. Numbers are written by FormatGroupedNumber.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Room for the longest 64-bit number with its commas and the terminator.
constexpr size_t kGroupedNumberSize = 32;
// Expanded texts stop growing once they hold this many bytes.
constexpr size_t kTemplateTextLimit = 255;

// Decimal digits with a comma between groups of three, counted from the
// right: 0 gives "0", 1234567 gives "1,234,567". No sign, no locale.
void FormatGroupedNumber(uint64_t value, char* buffer);
std::string GroupedNumber(uint64_t value);

// The scanner under every template: copies the text, handing each "$" and
// the character after it to `placeholder`, which appends what stands for it
// (or nothing). A bare "$" at the end ends the text. Stops once the text
// holds kTemplateTextLimit bytes; a placeholder's text is added whole.
std::string ExpandTemplate(const char* text,
                           const std::function<void(char key, std::string* out)>& placeholder);

// Expands a count template: $d, $f and $s give the folder, file and byte
// counts, $D, $F and $S an "s" when that count is above 1; "$" and any other
// character give nothing; a bare "$" at the end ends the text. Stops once
// the text holds kTemplateTextLimit bytes; a placeholder's text is added whole.
std::string ExpandCountTemplate(const char* text, uint64_t folders, uint64_t files, uint64_t bytes);

// The status-line template for a part (0 selection, 1 totals): the folders
// template with only folders, the files one with only files, the "both" one
// with both; 0 when both counts are 0 (the part is then empty, whatever the
// byte count).
int StatusTemplateId(int part, uint64_t folders, uint64_t files);
// The text of a status-bar part with the program's language table.
std::string ExpandStatusText(int part, uint64_t folders, uint64_t files, uint64_t bytes);
