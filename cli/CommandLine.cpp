// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/CommandLine.h"

#include <cstdlib>
#include <cstring>

#include "cli/CliArchive.h"
#include "cli/Commands.h"
#include "extract/ArchiveExtractor.h"
#include "platform/Console.h"
#include "text/NameEncoding.h"

// Each row gives, in order: the name, the function run, the operands as the usage shows them, the
// help line, the minimum and maximum operand counts (a maximum of 0 means any number), the message
// for too many operands, and whether names are decoded. For example, "extract" needs 1 operand and
// allows any number, while "cat" needs exactly 2.
const CliCommand kCliCommands[] = {
    {"list", CmdList, "ARCHIVE", "show the folders and files", 1, 1, "only one archive at a time",
     true},
    {"extract", CmdExtract, "ARCHIVE [PATH ...]",
     "write entries (all, or the PATHs) to disk with N workers (default: one per core)", 1, 0,
     nullptr, true},
    {"info", CmdInfo, "ARCHIVE [PATH ...]",
     "show the archive's statistics, or what the preview says of the PATHs", 1, 0, nullptr,
     true},
    {"test", CmdTest, "ARCHIVE", "check that every entry unpacks", 1, 1,
     "only one archive at a time", true},
    {"cat", CmdCat, "ARCHIVE PATH", "write one entry's bytes to stdout", 2, 2,
     "one entry at a time", true},
    {"grep", CmdGrep, "PATTERN ARCHIVE [PATH ...]",
     "print the lines of the files (all, or those under the PATHs) that match PATTERN, in any "
     "code page",
     2, 0, nullptr, true},
    {"diff", CmdDiff, "OLD.cpk NEW.cpk",
     "list the files added, removed, changed and moved between two archives", 2, 2,
     "two archives at a time", true},
    {"pack", CmdPack, "DIR OUT.cpk", "write a folder tree as a version-3 archive", 2, 2, nullptr,
     false},
};
// The row count comes from the array's size, so adding a row to kCliCommands updates it without
// further edits.
const size_t kCliCommandCount = sizeof kCliCommands / sizeof kCliCommands[0];

namespace {

// Where the parser's messages go; null while only peeking.
struct Parse {
    // The command's name as the caller passed it, shown at the start of every message.
    const char* command;
    FILE* messages;
};

// One row of kOptions. TakesOption matches a command against `commands` word by word, so the same
// option row can serve several commands.
struct CliOption {
    const char* name;
    // The placeholder of its value in the usage ("NAME"); null for a switch.
    const char* value;
    // The commands that take it, separated by spaces.
    const char* commands;
    // Reads the option; `value` is null for a switch, and for an option whose
    // value is missing at the end of the command line. false after a message.
    bool (*take)(const Parse& p, const char* value, CliOptions* o);
};

bool TakeNoCache(const Parse&, const char*, CliOptions* o) {
    o->useCache = false;
    return true;
}

bool TakeJson(const Parse&, const char*, CliOptions* o) {
    o->json = true;
    return true;
}

bool TakeSkipExisting(const Parse&, const char*, CliOptions* o) {
    o->skipExisting = true;
    return true;
}

bool TakeAllowSharedData(const Parse&, const char*, CliOptions* o) {
    o->allowSharedData = true;
    return true;
}

// A missing value (null) and a name NameEncodingParse does not know are both refused. Each prints
// a message only when `p.messages` is set, so peeking stays silent.
bool TakeEncoding(const Parse& p, const char* value, CliOptions* o) {
    if (!value) {
        if (p.messages)
            fprintf(p.messages, "varkel4-cli: %s: --encoding needs a name\n", p.command);
        return false;
    }
    if (!NameEncodingParse(value, &o->codePage)) {
        if (p.messages)
            ConsolePrintf(p.messages,
                          "varkel4-cli: %s: unknown encoding \"%s\" (auto, gbk, big5, shift-jis, "
                          "utf-8 or raw)\n",
                          p.command, value);
        return false;
    }
    return true;
}

// A whole number of workers from 1 to kMaxWorkers.
bool TakeWorkers(const Parse& p, const char* value, CliOptions* o) {
    char* end = nullptr;
    // strtoul is called only when the first character is a digit, so " 4", "+4" and "-4", which
    // strtoul itself would accept, leave n at 0 and are refused.
    unsigned long n = value && *value >= '0' && *value <= '9' ? strtoul(value, &end, 10) : 0;
    // `*end` rejects trailing text ("4x") and `n < 1` rejects "0". A missing value also lands
    // here, because end stays null.
    if (!value || !end || *end || n < 1 || n > kMaxWorkers) {
        if (p.messages)
            fprintf(p.messages, "varkel4-cli: %s: -j needs a number of workers from 1 to %u\n",
                    p.command, kMaxWorkers);
        return false;
    }
    o->workers = (uint32_t)n;
    return true;
}

bool TakeDestination(const Parse& p, const char* value, CliOptions* o) {
    if (!value) {
        if (p.messages) fprintf(p.messages, "varkel4-cli: %s: -o needs a folder\n", p.command);
        return false;
    }
    o->destination = value;
    return true;
}

// The one format textures are converted to.
bool TakeConvert(const Parse& p, const char* value, CliOptions* o) {
    // The only value accepted is lowercase "png", so "PNG" is refused.
    if (!value || strcmp(value, "png") != 0) {
        if (p.messages)
            fprintf(p.messages, "varkel4-cli: %s: --convert takes png (textures written as PNG)\n",
                    p.command);
        return false;
    }
    o->convertPng = true;
    return true;
}

bool TakeFixed(const Parse&, const char*, CliOptions* o) {
    o->fixedStrings = true;
    return true;
}

bool TakeIgnoreCase(const Parse&, const char*, CliOptions* o) {
    o->ignoreCase = true;
    return true;
}

bool TakeFilesWithMatches(const Parse&, const char*, CliOptions* o) {
    o->filesWithMatches = true;
    return true;
}

bool TakeCount(const Parse&, const char*, CliOptions* o) {
    o->countMatches = true;
    return true;
}

bool TakeBinaryFiles(const Parse&, const char*, CliOptions* o) {
    o->binaryFiles = true;
    return true;
}

// Line numbers are always shown; -n is taken for habit's sake.
bool TakeLineNumbers(const Parse&, const char*, CliOptions*) { return true; }

// In the order the usage lines show them.
const CliOption kOptions[] = {
    {"--skip-existing", nullptr, "extract", TakeSkipExisting},
    {"--allow-shared-data", nullptr, "extract", TakeAllowSharedData},
    {"-F", nullptr, "grep", TakeFixed},
    {"-i", nullptr, "grep", TakeIgnoreCase},
    {"-l", nullptr, "grep", TakeFilesWithMatches},
    {"-c", nullptr, "grep", TakeCount},
    {"-a", nullptr, "grep", TakeBinaryFiles},
    {"-n", nullptr, "grep", TakeLineNumbers},
    {"--no-cache", nullptr, "list extract info test cat grep diff", TakeNoCache},
    {"--json", nullptr, "list info grep diff", TakeJson},
    {"--encoding", "NAME", "list extract info test cat grep", TakeEncoding},
    {"-j", "N", "extract test grep diff", TakeWorkers},
    {"-o", "DEST", "extract", TakeDestination},
    {"--convert", "FORMAT", "extract cat", TakeConvert},
};

// strstr finds the command anywhere, even inside a longer word. The row counts only when the match
// has a space or the list's start before it and a space or the list's end after it. For example,
// "info" in "list info grep diff" matches.
bool TakesOption(const CliOption& option, const char* command) {
    size_t length = strlen(command);
    for (const char* p = option.commands; (p = strstr(p, command)) != nullptr; p += length) {
        bool starts = p == option.commands || p[-1] == ' ';
        if (starts && (p[length] == ' ' || p[length] == '\0')) return true;
    }
    return false;
}

// The option `arg` names, with its value when it is joined to the name
// ("--encoding=big5", "-j4"); none when no row matches.
const CliOption* MatchOption(const char* arg, const char** joinedValue) {
    *joinedValue = nullptr;
    // Rows are tried in table order by prefix, and the first hit wins. An exact name returns the
    // row. A switch with extra text is skipped, so "-ab" is unknown. A long option needs "="
    // ("--encoding=big5"). A short one takes the rest of the argument as its value ("-j4" gives
    // "4").
    for (const CliOption& option : kOptions) {
        size_t length = strlen(option.name);
        if (strncmp(arg, option.name, length) != 0) continue;
        if (arg[length] == '\0') return &option;
        if (!option.value) continue;
        bool longName = option.name[1] == '-';
        if (longName && arg[length] == '=') {
            *joinedValue = arg + length + 1;
            return &option;
        }
        if (!longName) {
            *joinedValue = arg + length;
            return &option;
        }
    }
    return nullptr;
}

// RUN: the command goes ahead. HELP: the usage was asked for. WRONG: a message, if any, has
// already been printed.
enum ParseOutcome { PARSE_RUN, PARSE_HELP, PARSE_WRONG };

ParseOutcome ParseArguments(const CliCommand& c, const Parse& p, int argc, char** argv,
                            CliOptions* o) {
    bool optionsDone = false;
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        // A lone "-" and everything after "--" are operands. Options and operands may mix in any
        // order.
        if (optionsDone || arg[0] != '-' || arg[1] == '\0') {
            o->operands.push_back(arg);
            continue;
        }
        if (!strcmp(arg, "--")) {
            optionsDone = true;
            continue;
        }
        // Help returns at once, so any arguments after it are neither read nor checked.
        if (!strcmp(arg, "--help") || !strcmp(arg, "-h")) return PARSE_HELP;
        const char* value;
        const CliOption* option = MatchOption(arg, &value);
        // An option that exists but that this command does not take gets the same "unknown option"
        // message as a name no row has.
        if (!option || !TakesOption(*option, c.name)) {
            if (p.messages)
                ConsolePrintf(p.messages, "varkel4-cli: %s: unknown option %s\n", c.name, arg);
            return PARSE_WRONG;
        }
        // When the value is not joined to the name, the next argument is taken as the value even
        // if it starts with "-" ("-o -x" sets the destination to "-x"). At the end of the line,
        // the value stays null and `take` reports it as missing.
        if (option->value && !value && i + 1 < argc) value = argv[++i];
        if (!option->take(p, value, o)) return PARSE_WRONG;
    }
    size_t count = o->operands.size();
    // Too few operands, or an empty first operand (the archive or folder), is refused with no
    // message of its own. ParseCliOptions then prints the usage.
    if (count < c.minOperands || (count > 0 && !*o->operands[0])) return PARSE_WRONG;
    // A maxOperands of 0 means no limit. The tooManyOperands text is printed only when the row has
    // one; pack's is null, so only the usage follows.
    if (c.maxOperands && count > c.maxOperands) {
        if (p.messages && c.tooManyOperands)
            fprintf(p.messages, "varkel4-cli: %s: %s\n", c.name, c.tooManyOperands);
        return PARSE_WRONG;
    }
    return PARSE_RUN;
}

}  // namespace

// A linear, case-sensitive search for an exact name. With no match it returns null.
const CliCommand* FindCliCommand(const char* name) {
    for (const CliCommand& c : kCliCommands)
        if (!strcmp(c.name, name)) return &c;
    return nullptr;
}

// For "cat", this gives "cat [--no-cache] [--encoding NAME] [--convert FORMAT] ARCHIVE PATH": the
// options appear in kOptions order, followed by the operands.
std::string CliUsage(const CliCommand& command) {
    std::string usage = command.name;
    for (const CliOption& option : kOptions) {
        if (!TakesOption(option, command.name)) continue;
        usage += " [";
        usage += option.name;
        if (option.value) {
            usage += ' ';
            usage += option.value;
        }
        usage += ']';
    }
    usage += ' ';
    usage += command.operands;
    return usage;
}

void PrintCliHelp(FILE* stream) {
    fprintf(stream,
            "usage: varkel4-cli COMMAND [ARGS]\n"
            "       varkel4-cli --help | --version\n\ncommands:\n");
    for (const CliCommand& c : kCliCommands)
        fprintf(stream, "  %s\n      %s\n", CliUsage(c).c_str(), c.description);
    fprintf(stream,
            "\nNAME, the code page of the archive's names: auto (the default: chosen from the\n"
            "names, the system's code page where they read as well in it), gbk, big5,\n"
            "shift-jis (sjis), utf-8, or raw (the bytes as stored). For grep, NAME is the\n"
            "code page of the files' text instead (auto: each file's own, found from its\n"
            "bytes; a UTF-8 or UTF-16 byte-order mark always wins); the names are chosen\n"
            "automatically.\n");
}

bool ParseCliOptions(const char* command, int argc, char** argv, CliOptions* options,
                     int* exitCode) {
    const CliCommand* c = FindCliCommand(command);
    // An unknown command exits with code 2 and prints nothing here.
    if (!c) {
        *exitCode = 2;
        return false;
    }
    // Messages from parsing go to stderr; the help for --help goes to stdout below.
    switch (ParseArguments(*c, Parse{command, stderr}, argc, argv, options)) {
        case PARSE_RUN:
            return true;
        case PARSE_HELP:
            printf("usage: varkel4-cli %s\n      %s\n", CliUsage(*c).c_str(), c->description);
            *exitCode = 0;
            return false;
        case PARSE_WRONG:
            break;
    }
    // Reached only on PARSE_WRONG. Any specific message is already on stderr, and the usage
    // follows it.
    fprintf(stderr, "usage: varkel4-cli %s\n", CliUsage(*c).c_str());
    *exitCode = 2;
    return false;
}

// A null `messages` keeps every Take function and the unknown-option check silent. On false,
// `options` may already hold the fields read before the failure.
bool PeekCliOptions(const char* command, int argc, char** argv, CliOptions* options) {
    const CliCommand* c = FindCliCommand(command);
    return c && ParseArguments(*c, Parse{command, nullptr}, argc, argv, options) == PARSE_RUN;
}
