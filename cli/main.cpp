// varkel4-cli: lists, packs, extracts and checks CPK archives from the command
// line, through the same core as the browser.
#include <cstdio>
#include <cstring>

#include "cli/Commands.h"

namespace {

struct SubCommand {
    const char* name;
    int (*run)(int argc, char** argv);
    const char* usage;
};

const SubCommand kCommands[] = {
    {"list", CmdList, "list [--no-cache] [--json] ARCHIVE\n      show the folders and files"},
    {"extract", CmdExtract,
     "extract [--skip-existing] [--no-cache] [-j N] [-o DEST] ARCHIVE [PATH ...]\n"
     "      write entries (all, or the PATHs) to disk with N workers (default: one per core)"},
    {"info", CmdInfo, "info [--no-cache] ARCHIVE\n      show the archive's statistics"},
    {"test", CmdTest, "test [--no-cache] [-j N] ARCHIVE\n      check that every entry unpacks"},
    {"pack", CmdPack, "pack DIR OUT.cpk\n      write a folder tree as a version-3 archive"},
};

void PrintUsage(FILE* stream) {
    fprintf(stream, "usage: varkel4-cli COMMAND [ARGS]\n\ncommands:\n");
    for (const SubCommand& c : kCommands) fprintf(stream, "  %s\n", c.usage);
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        PrintUsage(stdout);
        return 0;
    }
    if (argc >= 2) {
        for (const SubCommand& c : kCommands) {
            if (strcmp(argv[1], c.name) == 0) return c.run(argc - 2, argv + 2);
        }
        fprintf(stderr, "varkel4-cli: unknown command \"%s\"\n\n", argv[1]);
    }
    PrintUsage(stderr);
    return 2;
}
