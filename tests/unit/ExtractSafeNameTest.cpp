// SPDX-License-Identifier: GPL-2.0-or-later
// The one rule for names that become path components under the destination.
#include <gtest/gtest.h>

#include "extract/SafeName.h"
#include "platform/CodePage.h"

namespace {

TEST(ExtractSafeName, RefusesNamesThatLeaveOrMisnameTheDestination) {
    struct Case {
        const char* name;
        bool posix;    // safe with the POSIX rules
        bool windows;  // safe with the Windows rules
    } cases[] = {
        {"data.cpk", true, true},
        {".hidden", true, true},
        {"..x", true, true},
        {"a b", true, true},
        {"\xC3\xA9t\xC3\xA9", true, true},  // bytes above 0x7F are code-page text
        {"", false, false},
        {".", false, false},
        {"..", false, false},
        {"...", false, false},
        {"a/b", false, false},
        {"a\\b", false, false},
        {"c:", false, false},
        {"x:stream", false, false},
        {"tab\there", true, false},
        {"star*", true, false},
        {"what?", true, false},
        {"pipe|", true, false},
        {"<lt", true, false},
        {"quote\"", true, false},
        {"trailing.", true, false},
        {"trailing ", true, false},
        {"CON", true, false},
        {"con.txt", true, false},
        {"Nul.tar.gz", true, false},
        {"aux", true, false},
        {"PRN.x", true, false},
        {"com1", true, false},
        {"LPT9.dat", true, false},
        {"COM0", true, true},
        {"LPT10", true, true},
        {"console", true, true},
        {"nul_", true, true},
        {"CONIN$", true, false},
        {"conout$.log", true, false},
        {"Clock$", true, false},
        {"con .txt", true, false},
        {"Aux  .x.y", true, false},
        {"com1 .dat", true, false},
        {"CONIN", true, true},
        {"conout$x", true, true},
        {" con.txt", true, true},
        {"c on.txt", true, true},
        {"COM\xB9", true, false},  // COM and superscript one, in code page 1252
        {"lpt\xB2.txt", true, false},
        {"LPT\xB3 .txt", true, false},
        {"COM\xB4", true, true},          // an acute accent, no digit
        {"COM\xB9\xA4.txt", true, true},  // COM and a double-byte character
        {"LPT\xB2\xE2", true, true},
        {"LPT\xB3\x40", true, true},  // a second byte in the ASCII range
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSafePathComponentWith(c.name, false), c.posix) << '"' << c.name << '"';
        EXPECT_EQ(IsSafePathComponentWith(c.name, true), c.windows) << '"' << c.name << '"';
    }
    EXPECT_FALSE(IsSafePathComponent(nullptr));
#if defined(_WIN32)
    EXPECT_FALSE(IsSafePathComponent("con"));
#else
    EXPECT_TRUE(IsSafePathComponent("con"));
#endif
}

// Reserved device names are judged on the characters the code page decodes:
// COM and a superscript one is the same device in UTF-8 (two bytes) as in
// code page 1252 (one byte).
TEST(ExtractSafeName, ReservedNamesAreJudgedOnTheirCharacters) {
    struct Case {
        const char* name;
        unsigned codePage;
        bool windows;  // safe with the Windows rules
    } cases[] = {
        {"COM\xC2\xB9.txt", kCodePageUtf8, false},
        {"lpt\xC2\xB2", kCodePageUtf8, false},
        {"Com\xC2\xB3 .dat", kCodePageUtf8, false},
        {"COM1.txt", kCodePageUtf8, false},
        {"COM\xB9", kCodePageUtf8, false},          // a lone byte: refused as before
        {"COM\xC2\xB4.txt", kCodePageUtf8, true},  // an acute accent
        {"COM\xC2\xB9x", kCodePageUtf8, true},
        {"CO\xC2\xB9", kCodePageUtf8, true},
        {"COM\xC2\xB9.txt", kCodePageBytes, true},  // two characters in one-byte text
        {"COM\xB9.txt", kCodePageBytes, false},
        {"COM\xB9\xA4.txt", kCodePageGbk, true},  // a double-byte character
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSafePathComponentIn(c.name, true, c.codePage), c.windows)
            << '"' << c.name << "\" in " << c.codePage;
        EXPECT_TRUE(IsSafePathComponentIn(c.name, false, c.codePage)) << '"' << c.name << '"';
    }
}

}  // namespace
