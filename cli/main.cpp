// varkel4-cli: lists, packs, extracts and checks CPK archives from the command
// line, through the same core as the browser.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "platform/CodePage.h"
#include "platform/Console.h"
#include "text/NameEncoding.h"

// Set by the build from the project version.
#ifndef VARKEL_VERSION
#define VARKEL_VERSION "unknown"
#endif

namespace {

struct SubCommand {
    const char* name;
    int (*run)(int argc, char** argv);
    const char* usage;
    // Reads archive names, which `--encoding` decodes (see main).
    bool decodesNames;
};

const SubCommand kCommands[] = {
    {"list", CmdList,
     "list [--no-cache] [--json] [--encoding NAME] ARCHIVE\n      show the folders and files",
     true},
    {"extract", CmdExtract,
     "extract [--skip-existing] [--no-cache] [--encoding NAME] [-j N] [-o DEST] ARCHIVE [PATH ...]\n"
     "      write entries (all, or the PATHs) to disk with N workers (default: one per core)",
     true},
    {"info", CmdInfo,
     "info [--no-cache] [--encoding NAME] ARCHIVE\n      show the archive's statistics", true},
    {"test", CmdTest,
     "test [--no-cache] [--encoding NAME] [-j N] ARCHIVE\n      check that every entry unpacks",
     true},
    {"cat", CmdCat,
     "cat [--no-cache] [--encoding NAME] ARCHIVE PATH\n      write one entry's bytes to stdout",
     true},
    {"pack", CmdPack, "pack DIR OUT.cpk\n      write a folder tree as a version-3 archive", false},
};

// The manual page and the bash completion are checked against this text by a
// test: a new command or option goes into both of them as well.
void PrintUsage(FILE* stream) {
    fprintf(stream,
            "usage: varkel4-cli COMMAND [ARGS]\n"
            "       varkel4-cli --help | --version\n\ncommands:\n");
    for (const SubCommand& c : kCommands) fprintf(stream, "  %s\n", c.usage);
    fprintf(stream,
            "\nNAME, the code page of the archive's names: gbk, big5, shift-jis (sjis), utf-8,\n"
            "or raw (the bytes as stored). Default: %s.\n",
#if defined(_WIN32)
            "the system's code page"
#else
            "gbk"
#endif
    );
}

// `--encoding raw` keeps names as bytes; every other choice decodes them.
// The last choice counts, as in the commands' own parsing.
bool AsksForRawNames(int argc, char** argv) {
    bool raw = false;
    for (int i = 0; i < argc; ++i) {
        const char* value = nullptr;
        if (!strcmp(argv[i], "--")) break;
        if (!strcmp(argv[i], "--encoding") && i + 1 < argc)
            value = argv[++i];
        else if (!strncmp(argv[i], "--encoding=", 11))
            value = argv[i] + 11;
        unsigned codePage;
        if (value && NameEncodingParse(value, &codePage)) raw = codePage == kCodePageBytes;
    }
    return raw;
}

}  // namespace

int main(int argc, char** argv) {
    CliReportCacheProblems();
    if (argc >= 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        PrintUsage(stdout);
        return 0;
    }
    if (argc >= 2 && strcmp(argv[1], "--version") == 0) {
        printf("varkel4-cli %s\n", VARKEL_VERSION);
        return 0;
    }
    if (argc >= 2) {
        for (const SubCommand& c : kCommands) {
            if (strcmp(argv[1], c.name) != 0) continue;
            // Decoded names are UTF-8. On Windows the arguments then come
            // from the wide command line, and files, folders and the console
            // are reached through the wide-character API, so every name is
            // written right whatever the system's code page.
            std::vector<std::string> args;
            if (c.decodesNames && !AsksForRawNames(argc - 2, argv + 2) && CommandLineUtf8(&args) &&
                args.size() == (size_t)argc - 1) {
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
    PrintUsage(stderr);
    return 2;
}
