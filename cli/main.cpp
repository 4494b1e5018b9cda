// SPDX-License-Identifier: GPL-2.0-or-later
// varkel4-cli: lists, packs, extracts and checks CPK archives from the command
// line, through the same core as the browser.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "platform/CodePage.h"
#include "platform/Console.h"

// Set by the build from the project version.
#ifndef VARKEL_VERSION
#define VARKEL_VERSION "unknown"
#endif

namespace {

// `--encoding raw` keeps names as bytes; every other choice decodes them.
bool AsksForRawNames(const CliCommand& command, int argc, char** argv) {
    CliOptions options;
    PeekCliOptions(command.name, argc, argv, &options);
    return options.codePage == kCodePageBytes;
}

}  // namespace

int main(int argc, char** argv) {
    CliReportCacheProblems();
    if (argc >= 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        PrintCliHelp(stdout);
        return 0;
    }
    if (argc >= 2 && strcmp(argv[1], "--version") == 0) {
        printf("varkel4-cli %s\n", VARKEL_VERSION);
        return 0;
    }
    if (argc >= 2) {
        if (const CliCommand* command = FindCliCommand(argv[1])) {
            const CliCommand& c = *command;
            // Decoded names are UTF-8. On Windows the arguments then come
            // from the wide command line, and files, folders and the console
            // are reached through the wide-character API, so every name is
            // written right whatever the system's code page.
            std::vector<std::string> args;
            if (c.decodesNames && !AsksForRawNames(c, argc - 2, argv + 2) &&
                CommandLineUtf8(&args) && args.size() == (size_t)argc - 1) {
                SetNarrowNamesUtf8(true);
                std::vector<char*> utf8;
                for (size_t i = 1; i < args.size(); ++i) utf8.push_back(&args[i][0]);
                utf8.push_back(nullptr);
                return c.run(argc - 2, utf8.data());
            }
            return c.run(argc - 2, argv + 2);
        }
        fprintf(stderr, "varkel4-cli: unknown command \"%s\"\n\n", argv[1]);
    }
    PrintCliHelp(stderr);
    return 2;
}
