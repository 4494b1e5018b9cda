// SPDX-License-Identifier: GPL-2.0-or-later
// The one parser behind every command's options: forms of values, options a
// command does not take, operand counts, and what each mistake prints.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "platform/CodePage.h"

namespace {

// What a parse gave; the texts are copied, since the options point into the
// arguments, which live only during the parse.
struct Parsed {
    // The options point into the arguments, which therefore live as long
    // (on the heap: returning the record must not move short strings).
    std::shared_ptr<std::vector<std::string>> args;
    // What ParseCliOptions returned: false whenever the command must not run, both for a mistake
    // and for --help.
    bool run;
    // Starts at -1, so a parse that never sets an exit code shows up as -1 rather than passing for
    // 0 or 2.
    int code;
    // Its operands and destination are copied into the string fields below and then emptied, so
    // the tests read those values only from the copies.
    CliOptions options;
    std::vector<std::string> operands;
    std::string destination;
    std::string out, err;
};

// The arguments move onto the heap and argv points into each string's own buffer through &a[0].
// The vector is never changed after that, and the shared_ptr keeps it alive when the record is
// returned, so those pointers stay valid even for short strings whose bytes would move with the
// string.
Parsed ParseLine(const char* command, std::vector<std::string> args) {
    Parsed p;
    p.args = std::make_shared<std::vector<std::string>>(std::move(args));
    std::vector<char*> argv;
    for (std::string& a : *p.args) argv.push_back(&a[0]);
    // Any value other than -1 afterwards must have come from the parser.
    p.code = -1;
    // Both streams are captured before the parse and read back right after it, so every message
    // the parser prints ends up in out or err.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    p.run = ParseCliOptions(command, (int)argv.size(), argv.data(), &p.options, &p.code);
    p.out = testing::internal::GetCapturedStdout();
    p.err = testing::internal::GetCapturedStderr();
    // The options' operand and destination texts are copied here while the arguments are certainly
    // still alive; the options are then emptied so only the copies are used.
    p.operands.assign(p.options.operands.begin(), p.options.operands.end());
    if (p.options.destination) p.destination = p.options.destination;
    p.options.operands.clear();
    p.options.destination = nullptr;
    return p;
}

// Covers a joined value (-j4), a value after "=", and a separate value (-o out), with options
// coming after operands. Everything after "--" is an operand, even "-y".
TEST(CliCommandLine, ValuesJoinedOrSeparateOptionsAnywhere) {
    Parsed p = ParseLine("extract", {"a.cpk", "-j4", "--encoding=big5", "x", "-o", "out",
                                     "--skip-existing", "--no-cache", "--", "-y"});
    ASSERT_TRUE(p.run) << p.err;
    EXPECT_EQ(p.options.workers, 4u);
    EXPECT_EQ(p.options.codePage, kCodePageBig5);
    EXPECT_EQ(p.destination, "out");
    EXPECT_TRUE(p.options.skipExisting);
    EXPECT_FALSE(p.options.useCache);
    EXPECT_EQ(p.operands, (std::vector<std::string>{"a.cpk", "x", "-y"}));  // "-y" after "--"

    // A separate value also works for --encoding: "raw" selects kCodePageBytes. A lone "-" is an
    // operand, and a trailing "--" adds nothing.
    p = ParseLine("list", {"--json", "--encoding", "raw", "-", "--"});
    ASSERT_TRUE(p.run) << p.err;
    EXPECT_TRUE(p.options.json);
    EXPECT_EQ(p.options.codePage, kCodePageBytes);
    EXPECT_EQ(p.operands, (std::vector<std::string>{"-"}));
}

TEST(CliCommandLine, MistakesSayWhatIsWrongThenTheUsage) {
    struct Case {
        const char* command;
        std::vector<std::string> args;
        // An empty message means the usage is printed alone: substr(0, 0) gives "", and the usage
        // check then starts at position 0.
        const char* message;  // the first line; the usage follows
    } cases[] = {
        {"list", {"--bogus", "a.cpk"}, "varkel4-cli: list: unknown option --bogus\n"},
        {"list", {"-o", "dest", "a.cpk"}, "varkel4-cli: list: unknown option -o\n"},
        {"info", {"-o", "dest", "a.cpk"}, "varkel4-cli: info: unknown option -o\n"},
        {"test",
         {"--skip-existing", "a.cpk"},
         "varkel4-cli: test: unknown option --skip-existing\n"},
        {"cat", {"-j2", "a.cpk", "x"}, "varkel4-cli: cat: unknown option -j2\n"},
        {"pack", {"--no-cache", "dir", "o.cpk"}, "varkel4-cli: pack: unknown option --no-cache\n"},
        {"list", {"--no-cache=1", "a.cpk"}, "varkel4-cli: list: unknown option --no-cache=1\n"},
        {"list", {"a.cpk", "b.cpk"}, "varkel4-cli: list: only one archive at a time\n"},
        {"test", {"a.cpk", "b.cpk"}, "varkel4-cli: test: only one archive at a time\n"},
        {"cat", {"a.cpk", "x", "y"}, "varkel4-cli: cat: one entry at a time\n"},
        {"cat", {"a.cpk", "--encoding"}, "varkel4-cli: cat: --encoding needs a name\n"},
        {"list",
         {"--encoding=latin9", "a.cpk"},
         "varkel4-cli: list: unknown encoding \"latin9\" (auto, gbk, big5, shift-jis, utf-8 or raw)\n"},
        {"extract", {"a.cpk", "-o"}, "varkel4-cli: extract: -o needs a folder\n"},
        {"extract",
         {"-j", "0", "a.cpk"},
         "varkel4-cli: extract: -j needs a number of workers from 1 to 64\n"},
        {"test",
         {"-j65", "a.cpk"},
         "varkel4-cli: test: -j needs a number of workers from 1 to 64\n"},
        {"test", {"a.cpk", "-j"}, "varkel4-cli: test: -j needs a number of workers from 1 to 64\n"},
        {"test",
         {"-j", "+3", "a.cpk"},
         "varkel4-cli: test: -j needs a number of workers from 1 to 64\n"},
        // No archive, or an empty name: the usage alone.
        {"list", {}, ""},
        {"extract", {"", "x"}, ""},
        {"cat", {"a.cpk"}, ""},
        {"pack", {"dir"}, ""},
        {"pack", {"dir", "o.cpk", "more"}, ""},
    };
    // Every mistake must refuse to run, give exit code 2, and print nothing on stdout. For list
    // --bogus, stderr must begin with "varkel4-cli: list: unknown option --bogus\n", followed
    // directly by "usage: varkel4-cli list ".
    for (const Case& c : cases) {
        Parsed p = ParseLine(c.command, c.args);
        EXPECT_FALSE(p.run) << c.command << " " << c.message;
        EXPECT_EQ(p.code, 2) << c.message;
        EXPECT_EQ(p.out, "");
        std::string usage = std::string("usage: varkel4-cli ") + c.command + " ";
        EXPECT_EQ(p.err.substr(0, strlen(c.message)), c.message) << p.err;
        // compare(pos, len, str) returns 0 only when the usage prefix starts exactly where the
        // message ends.
        EXPECT_EQ(p.err.compare(strlen(c.message), usage.size(), usage), 0) << p.err;
    }
}

TEST(CliCommandLine, UsageFollowsTheOptionTable) {
    const std::pair<const char*, const char*> usages[] = {
        {"list", "list [--no-cache] [--json] [--encoding NAME] ARCHIVE"},
        {"extract",
         "extract [--skip-existing] [--allow-shared-data] [--no-cache] [--encoding NAME] [-j N] "
         "[-o DEST] [--convert FORMAT] ARCHIVE [PATH ...]"},
        {"info", "info [--no-cache] [--json] [--encoding NAME] ARCHIVE [PATH ...]"},
        {"test", "test [--no-cache] [--encoding NAME] [-j N] ARCHIVE"},
        {"cat", "cat [--no-cache] [--encoding NAME] [--convert FORMAT] ARCHIVE PATH"},
        {"grep",
         "grep [-F] [-i] [-l] [-c] [-a] [-n] [--no-cache] [--json] [--encoding NAME] [-j N] "
         "PATTERN ARCHIVE [PATH ...]"},
        {"diff", "diff [--no-cache] [--json] [-j N] OLD.cpk NEW.cpk"},
        {"pack", "pack DIR OUT.cpk"},
    };
    // Each command needs a row in this table, so a command added without an expected usage line
    // fails this check.
    ASSERT_EQ(kCliCommandCount, sizeof usages / sizeof usages[0]);
    for (const auto& u : usages) {
        ASSERT_NE(FindCliCommand(u.first), nullptr) << u.first;
        EXPECT_EQ(CliUsage(*FindCliCommand(u.first)), u.second);
        // A command's own --help: its usage on stdout, and nothing run.
        Parsed p = ParseLine(u.first, {"a.cpk", "--help"});
        EXPECT_FALSE(p.run);
        EXPECT_EQ(p.code, 0);
        EXPECT_EQ(p.out.rfind(std::string("usage: varkel4-cli ") + u.second + "\n", 0), 0u)
            << p.out;
        EXPECT_EQ(p.err, "");
    }
}

}  // namespace
