// SPDX-License-Identifier: GPL-2.0-or-later
// Shell helpers shared by both platforms.
#include "platform/Shell.h"

std::string GenericFileTypeName(const std::string& extension) {
    if (extension.size() <= 1) return "File";
    std::string upper;
    for (size_t i = 1; i < extension.size(); ++i) {
        char c = extension[i];
        upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    }
    return upper + " File";
}
