// SPDX-License-Identifier: GPL-2.0-or-later
// The command line of every varkel4-cli command: one table of commands, one
// table of options and one parser for all of them. A new option is a row in
// the option table (its name, the placeholder of its value, the commands that
// take it, how its value is read) and a field in CliOptions; --help, the
// usage messages and the parsing follow from the row. The manual page and the
// bash completion are checked against --help by a test, so they get the new
// option as well.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "text/NameEncoding.h"

// What a command line asked for. Every command gets the same record; an
// option a command does not take is refused before the command runs, so its
// field keeps the default.
struct CliOptions {
    bool useCache = true;               // --no-cache
    bool json = false;                  // --json
    bool skipExisting = false;          // --skip-existing
    bool allowSharedData = false;       // --allow-shared-data
    uint32_t workers = 0;               // -j N; 0: one per core
    const char* destination = nullptr;  // -o DEST
    unsigned codePage = kCodePageAuto;  // --encoding NAME
    bool convertPng = false;            // --convert png
    // grep's switches.
    bool fixedStrings = false;      // -F
    bool ignoreCase = false;        // -i
    bool filesWithMatches = false;  // -l
    bool countMatches = false;      // -c
    bool binaryFiles = false;       // -a
    // The arguments that are not options, in their order: the archive first
    // for every command but pack.
    std::vector<const char*> operands;
};

struct CliCommand {
    const char* name;
    // Takes the arguments after the command's name; returns the exit code.
    int (*run)(int argc, char** argv);
    // The arguments after the options, as the usage shows them.
    const char* operands;
    // The line under the usage in --help.
    const char* description;
    uint32_t minOperands;
    uint32_t maxOperands;  // 0: any number
    // Said when more than maxOperands are given (the usage follows).
    const char* tooManyOperands;
    // Reads archive names, which `--encoding` decodes (see main).
    bool decodesNames;
};

extern const CliCommand kCliCommands[];
extern const size_t kCliCommandCount;

// The command of that name; none when there is no such command.
const CliCommand* FindCliCommand(const char* name);

// A command's usage without the program's name: its name, every option it
// takes in the option table's order ("[-o DEST]"), then its operands.
std::string CliUsage(const CliCommand& command);

// The program's --help: every command's usage and what it does, and the
// names --encoding knows.
void PrintCliHelp(FILE* stream);

// Reads the arguments that follow the command's name. Options may stand
// anywhere, before, between or after the operands; "--" ends them. An option
// with a value takes it as the next argument, or joined: "--encoding=big5",
// "-j4". `--help` (or `-h`) prints the command's usage on stdout.
// true: run the command with *options. false: the command returns *exitCode
// at once, 0 after --help, 2 after a message and the usage on stderr.
bool ParseCliOptions(const char* command, int argc, char** argv, CliOptions* options,
                     int* exitCode);

// The same parsing without a word on any stream, for a look at the options
// before the command runs. false when the command line is wrong.
bool PeekCliOptions(const char* command, int argc, char** argv, CliOptions* options);
