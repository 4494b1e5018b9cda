// SPDX-License-Identifier: GPL-2.0-or-later
// Path helpers shared by both platforms; only the separator differs. Paths
// are scanned from the front, one character at a time, since a trail byte of
// a double-byte character can look like a separator.
#include "platform/Path.h"

#include "platform/CodePage.h"

namespace {

bool IsSepWith(char c, PathRules rules) { return c == '/' || (rules.windows && c == '\\'); }

// Position of the last separator, npos when none.
size_t LastSep(const std::string& path, PathRules rules) {
    size_t last = std::string::npos;
    for (size_t i = 0; i < path.size(); i += CharSizeIn(rules.codePage, path.data(), i, path.size()))
        if (IsSepWith(path[i], rules)) last = i;
    return last;
}

}  // namespace

bool IsPathSep(char c) {
#if defined(_WIN32)
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

PathRules NativePathRules() {
#if defined(_WIN32)
    return PathRules{true, NarrowCodePage()};
#else
    return PathRules{false, NarrowCodePage()};
#endif
}

size_t PathTrimmedLength(const char* path, size_t length, PathRules rules) {
    size_t kept = 0;  // end of the last character that is no separator
    for (size_t i = 0; i < length;) {
        size_t size = CharSizeIn(rules.codePage, path, i, length);
        if (!(size == 1 && IsSepWith(path[i], rules))) kept = i + size;
        i += size;
    }
    return kept;
}

std::vector<size_t> PathSeparators(const std::string& path, PathRules rules) {
    std::vector<size_t> found;
    for (size_t i = 0; i < path.size(); i += CharSizeIn(rules.codePage, path.data(), i, path.size()))
        if (IsSepWith(path[i], rules)) found.push_back(i);
    return found;
}

std::string PathJoinWith(const std::string& dir, const std::string& name, PathRules rules) {
    if (dir.empty()) return name;
    size_t start = 0;
    while (start < name.size() && IsSepWith(name[start], rules)) ++start;
    std::string out = dir;
    if (PathTrimmedLength(dir.data(), dir.size(), rules) == dir.size())
        out += rules.windows ? '\\' : '/';
    out.append(name, start, std::string::npos);
    return out;
}

std::string PathFileNameWith(const std::string& path, PathRules rules) {
    size_t sep = LastSep(path, rules);
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

std::string PathParentWith(const std::string& path, PathRules rules) {
    size_t sep = LastSep(path, rules);
    if (sep == std::string::npos) return std::string();
    if (sep == 0) return path.substr(0, 1);
    return path.substr(0, sep);
}

std::string PathJoin(const std::string& dir, const std::string& name) {
    return PathJoinWith(dir, name, NativePathRules());
}

std::string PathFileName(const std::string& path) {
    return PathFileNameWith(path, NativePathRules());
}

std::string PathParent(const std::string& path) { return PathParentWith(path, NativePathRules()); }

std::string NameExtension(const std::string& name) {
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string PathWithoutExtension(const std::string& path) {
    // No code page uses "." as a trail byte, so the last one is a real dot.
    size_t sep = LastSep(path, NativePathRules());
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return path;
    return path.substr(0, dot);
}
