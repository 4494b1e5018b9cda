// The one rule for names that become path components under the destination.
#include <gtest/gtest.h>

#include "extract/SafeName.h"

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

}  // namespace
