// SPDX-License-Identifier: GPL-2.0-or-later
// Build-time compiler of the language tables: reads the UTF-8 source table
// and writes, into an output folder,
//   lang<id>.bin               each table's bytes in its code page, as embedded
//                              in the browser's resources;
//   LanguageTableChecks.cpp    the integrity value (CRC-32) of every table;
//   LanguageTableBuiltIn.cpp   the same bytes as C++ arrays, for the portable
//                              core and its tests;
//   text/StringIds.h           the string ids by name (kStr<name>) and their
//                              count, the one declaration every caller uses.
// It refuses a source that cannot be converted exactly (a character missing
// from a code page, a NUL, a "$" that would not survive the conversion) so
// that a broken table never reaches a build.
//
//   langtablec <strings.txt> <output folder>
#include <errno.h>
#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One language's table: its id and code page from the section header, its strings in source order
// (string n at index n - 1) and, once encoded, the bytes that become lang<id>.bin, the CRC and the
// built-in array.
struct Table {
    int resourceId;
    std::string codePage;
    std::string language;
    std::vector<std::string> strings;  // UTF-8, escapes resolved
    std::string bytes;                 // converted, NUL after each string
};

// Exits with status 1 at the first error, so nothing after it is written; output files already
// written stay as they are.
[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    fprintf(stderr, "langtablec: %s: %s\n", where.c_str(), what.c_str());
    exit(1);
}

uint32_t Crc32(const std::string& data) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : data) {
        crc ^= c;
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is XORed in only on a 1 bit, without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string Unescape(const std::string& text, const std::string& where) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (i + 1 >= text.size()) Fail(where, "a lone backslash ends the text");
        char next = text[++i];
        if (next == 't')
            out += '\t';
        else if (next == '\\')
            out += '\\';
        else
            Fail(where, std::string("unknown escape \\") + next);
    }
    return out;
}

// Converts in 256-byte pieces. The output of each call is kept, and E2BIG only means the piece was
// full, so the loop goes on. Any other error, such as a character the target lacks, is fatal.
std::string Convert(const std::string& text, const char* from, const char* to,
                    const std::string& where) {
    iconv_t cd = iconv_open(to, from);
    if (cd == (iconv_t)-1) Fail(where, std::string("no conversion from ") + from + " to " + to);
    std::string out;
    std::vector<char> input(text.begin(), text.end());
    char* in = input.data();
    size_t inLeft = input.size();
    char chunk[256];
    while (inLeft > 0) {
        char* outPtr = chunk;
        size_t outLeft = sizeof chunk;
        size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(chunk, (size_t)(outPtr - chunk));
        if (result == (size_t)-1 && errno != E2BIG) {
            iconv_close(cd);
            Fail(where, std::string("\"") + text + "\" cannot be written in " + to);
        }
    }
    char* outPtr = chunk;
    size_t outLeft = sizeof chunk;
    // A call with null input writes any closing shift sequence that a stateful target encoding
    // needs.
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(chunk, (size_t)(outPtr - chunk));
    iconv_close(cd);
    return out;
}

// The [names] section: the identifier the code gives each id.
struct Names {
    // While this is set and no table section has begun, id lines are read as names.
    bool open = false;
    std::vector<std::string> names;
};

bool IsIdentifier(const std::string& name) {
    if (name.empty() || !isalpha((unsigned char)name[0])) return false;
    for (unsigned char c : name) {
        if (!isalnum(c) && c != '_') return false;
    }
    return true;
}

// An optional [names] section must come first, then one section per table, with ids running 1, 2,
// 3 ... without gaps. At the end every table and the name list must match the first table's count,
// so an id means the same string in every table and has exactly one name.
std::vector<Table> ReadSource(const char* path, Names* names) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail(path, "cannot be read");
    std::vector<Table> tables;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        std::string where = std::string(path) + ":" + std::to_string(lineNumber);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line == "[names]") {
            if (!tables.empty() || names->open) Fail(where, "[names] must come first, once");
            names->open = true;
            continue;
        }
        if (line[0] == '[') {
            Table table;
            char codePage[64] = {0};
            int consumed = 0;
            // %n is reached only if the closing bracket matched, so consumed stays 0 without it.
            // Example: "[1033 CP1252]  English" gives id 1033, code page CP1252, consumed 13 and,
            // once the spaces are dropped, language English.
            if (sscanf(line.c_str(), "[%d %63[^]]]%n", &table.resourceId, codePage, &consumed) <
                    2 ||
                consumed == 0)
                Fail(where, "a section header reads [<resource id> <code page>] <language>");
            table.codePage = codePage;
            table.language = line.substr((size_t)consumed);
            while (!table.language.empty() && table.language[0] == ' ') table.language.erase(0, 1);
            tables.push_back(table);
            continue;
        }
        // A line without a tab is taken whole as the id and gets empty text.
        if (tables.empty() && !names->open) Fail(where, "a string before the first section");
        size_t tab = line.find('\t');
        std::string idText = line.substr(0, tab);
        char* end = nullptr;
        long id = strtol(idText.c_str(), &end, 10);
        // end must reach the terminator, so text such as "3x" before the tab is rejected.
        if (idText.empty() || *end) Fail(where, "a line reads <id><TAB><text>");
        // Inside [names] the text must be a new identifier; it later becomes kStr<name>.
        if (tables.empty()) {
            std::string name = tab == std::string::npos ? "" : line.substr(tab + 1);
            if (id != (long)names->names.size() + 1)
                Fail(where, "name id " + idText + " out of order");
            if (!IsIdentifier(name)) Fail(where, "\"" + name + "\" is not a name for the code");
            for (const std::string& other : names->names) {
                if (other == name) Fail(where, "the name " + name + " is given twice");
            }
            names->names.push_back(name);
            continue;
        }
        Table& table = tables.back();
        // The id is only a position in the vector, so a gap or a repeat stops the build.
        if (id != (long)table.strings.size() + 1)
            Fail(where, "id " + idText + " out of order (expected " +
                            std::to_string(table.strings.size() + 1) + ")");
        table.strings.push_back(tab == std::string::npos ? ""
                                                         : Unescape(line.substr(tab + 1), where));
    }
    if (tables.empty()) Fail(path, "no tables");
    // When there is no [names] section, this fails as soon as the tables hold any string.
    if (names->names.size() != tables[0].strings.size())
        Fail(path, "[names] names " + std::to_string(names->names.size()) + " ids, the tables hold " +
                       std::to_string(tables[0].strings.size()));
    for (const Table& t : tables) {
        if (t.strings.size() != tables[0].strings.size())
            Fail(path, "the " + t.language + " table holds " + std::to_string(t.strings.size()) +
                           " strings, the " + tables[0].language + " table " +
                           std::to_string(tables[0].strings.size()));
    }
    return tables;
}

// String n becomes the n-th NUL-terminated run of table->bytes. A failing check exits before
// anything of that string is appended.
void Encode(Table* table, const char* path) {
    for (size_t i = 0; i < table->strings.size(); ++i) {
        std::string where =
            std::string(path) + ": " + table->language + " string " + std::to_string(i + 1);
        const std::string& text = table->strings[i];
        std::string encoded = Convert(text, "UTF-8", table->codePage.c_str(), where);
        // An inner NUL would end the string early and shift every later id.
        if (encoded.find('\0') != std::string::npos) Fail(where, "contains a NUL byte");
        // The template expanders work byte by byte: every "$" must stay a
        // "$" and no other byte may turn into one.
        auto count = [](const std::string& s) { return std::count(s.begin(), s.end(), '$'); };
        if (count(text) != count(encoded)) Fail(where, "a \"$\" does not survive the conversion");
        // The round trip catches a conversion that succeeds without keeping the text exactly.
        if (Convert(encoded, table->codePage.c_str(), "UTF-8", where) != text)
            Fail(where, "does not convert back to the same text");
        table->bytes += encoded;
        table->bytes += '\0';
    }
}

void WriteFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), (std::streamsize)data.size());
    // Checked after writing, so a failed open and a failed write both end the build.
    if (!out) Fail(path, "cannot be written");
}

// Writes a file only when its contents change, so that an unchanged table
// does not rebuild everything that depends on it.
void WriteIfChanged(const std::string& path, const std::string& data) {
    // A missing or unreadable file is simply written.
    std::ifstream in(path, std::ios::binary);
    if (in) {
        std::stringstream old;
        old << in.rdbuf();
        if (old.str() == data) return;
    }
    WriteFile(path, data);
}

}  // namespace

// Exit status is 2 for wrong arguments, 1 for any failure and 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: langtablec <strings.txt> <output folder>\n");
        return 2;
    }
    Names names;
    std::vector<Table> tables = ReadSource(argv[1], &names);
    std::string dir = argv[2];
    std::ostringstream checks, builtIn;
    const char* header =
        "// Generated by tools/langtables/langtablec from tools/langtables/strings.txt.\n"
        "#include <cstddef>\n#include <cstdint>\n\n";
    checks << header << "uint32_t LanguageTableCheckValue(int resourceId) {\n"
           << "    switch (resourceId) {\n";
    builtIn << header;
    for (Table& table : tables) {
        // Each .bin is written as soon as its table is encoded. A failure in a later table
        // therefore leaves the earlier .bin files new and the three generated sources old.
        Encode(&table, argv[1]);
        std::string id = std::to_string(table.resourceId);
        WriteIfChanged(dir + "/lang" + id + ".bin", table.bytes);
        char crc[16];
        // "0x", eight hex digits and "u" fit the 16-byte buffer.
        snprintf(crc, sizeof crc, "0x%08Xu", Crc32(table.bytes));
        checks << "    case " << id << ": return " << crc << "; // " << table.language << "\n";
        builtIn << "static const unsigned char kTable" << id << "[" << table.bytes.size()
                << "] = {";
        for (size_t i = 0; i < table.bytes.size(); ++i) {
            if (i % 16 == 0) builtIn << "\n   ";
            builtIn << " " << (unsigned)(unsigned char)table.bytes[i] << ",";
        }
        builtIn << "\n};\n";
    }
    // Unknown ids get 0. The first table's count holds for all tables, as ReadSource checked.
    checks << "    default: return 0;\n    }\n}\n\n"
           << "uint32_t LanguageTableStringCount() { return " << tables[0].strings.size()
           << "; }\n";
    builtIn << "\nconst unsigned char* LanguageTableBuiltIn(int resourceId, size_t* size) {\n"
            << "    switch (resourceId) {\n";
    for (const Table& table : tables) {
        std::string id = std::to_string(table.resourceId);
        builtIn << "    case " << id << ": *size = sizeof kTable" << id << "; return kTable" << id
                << ";\n";
    }
    builtIn << "    default: *size = 0; return nullptr;\n    }\n}\n";
    std::ostringstream ids;
    ids << "// Generated by tools/langtables/langtablec from tools/langtables/strings.txt:\n"
        << "// the ids of the language tables' strings, named as the code uses them.\n"
        << "#pragma once\n\n"
        << "constexpr int kLanguageStringCount = " << names.names.size() << ";\n\n"
        << "enum : int {\n";
    // Name i, counted from 0, becomes id i + 1: names Ok and Cancel give kStrOk = 1, kStrCancel =
    // 2 and kLanguageStringCount = 2.
    for (size_t i = 0; i < names.names.size(); ++i)
        ids << "    kStr" << names.names[i] << " = " << i + 1 << ",\n";
    ids << "};\n";
    WriteIfChanged(dir + "/text/StringIds.h", ids.str());
    WriteIfChanged(dir + "/LanguageTableChecks.cpp", checks.str());
    WriteIfChanged(dir + "/LanguageTableBuiltIn.cpp", builtIn.str());
    return 0;
}
