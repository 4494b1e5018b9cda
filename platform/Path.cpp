// Path helpers shared by both platforms; only the separator differs.
#include "platform/Path.h"

bool IsPathSep(char c) {
#if defined(_WIN32)
    return c == '\\' || c == '/';
#else
    return c == '/';
#endif
}

std::string PathJoin(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    size_t start = 0;
    while (start < name.size() && IsPathSep(name[start])) ++start;
    std::string out = dir;
    if (!IsPathSep(out.back())) out += kPathSep;
    out.append(name, start, std::string::npos);
    return out;
}

static size_t LastSep(const std::string& path) {
    for (size_t i = path.size(); i > 0; --i) {
        if (IsPathSep(path[i - 1])) return i - 1;
    }
    return std::string::npos;
}

std::string PathFileName(const std::string& path) {
    size_t sep = LastSep(path);
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

std::string PathParent(const std::string& path) {
    size_t sep = LastSep(path);
    if (sep == std::string::npos) return std::string();
    if (sep == 0) return path.substr(0, 1);
    return path.substr(0, sep);
}

std::string NameExtension(const std::string& name) {
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string PathWithoutExtension(const std::string& path) {
    size_t sep = LastSep(path);
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return path;
    return path.substr(0, dot);
}
