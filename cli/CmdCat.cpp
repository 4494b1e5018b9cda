// `varkel4-cli cat`: one entry's bytes on standard output, for piping into a
// player or a viewer.
#include <cstdio>
#include <cstring>

#include "archive/ArchiveNode.h"
#include "cli/CliArchive.h"
#include "cli/Commands.h"
#include "extract/EntryDecoder.h"
#include "platform/Console.h"

namespace {

const char kCatUsage[] = "usage: varkel4-cli cat [--no-cache] [--encoding NAME] ARCHIVE PATH\n";

}  // namespace

int CmdCat(int argc, char** argv) {
    bool useCache = true;
    unsigned codePage = DefaultNameCodePage();
    const char* archive = nullptr;
    const char* path = nullptr;
    bool optionsDone = false;
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        if (!optionsDone && arg[0] == '-' && arg[1]) {
            int taken = TakeEncodingOption("cat", argc, argv, i, &codePage);
            if (taken < 0) return 2;
            if (taken > 0) {
                i += taken - 1;
            } else if (!strcmp(arg, "--")) {
                optionsDone = true;
            } else if (!strcmp(arg, "--no-cache")) {
                useCache = false;
            } else {
                fprintf(stderr, "varkel4-cli: cat: unknown option %s\n", arg);
                fputs(kCatUsage, stderr);
                return 2;
            }
        } else if (!archive) {
            archive = arg;
        } else if (!path) {
            path = arg;
        } else {
            fprintf(stderr, "varkel4-cli: cat: one entry at a time\n");
            fputs(kCatUsage, stderr);
            return 2;
        }
    }
    if (!archive || !*archive || !path) {
        fputs(kCatUsage, stderr);
        return 2;
    }

    ArchiveListing listing;
    OpenResult result;
    if (!OpenArchiveForCli(&listing, archive, useCache, codePage, &result)) return 2;
    const ArchiveNode* node = FindArchivePath(&listing, path);
    if (!node || (node->flags & NODE_FOLDER)) {
        ConsolePrintf(stderr, "varkel4-cli: cat: %s: %s\n", path,
                      node ? "is a folder, not a file" : "no such file in the archive");
        ListingFree(&listing);
        return 2;
    }
    EntryDecoder decoder;
    if (!decoder.Open(archive)) {
        ReportUnreadable(archive, "cannot be read");
        ListingFree(&listing);
        return 2;
    }
    FileWriter out;
    ConsoleStdoutWriter(&out);
    WriterSink sink(&out);
    int code = 0;
    if (!decoder.Decode(node, &sink)) {
        // A reader at the other end of a pipe that went away is no fault of
        // the archive's.
        ConsolePrintf(stderr, "varkel4-cli: cat: %s: %s\n", path, ExtractErrorText(decoder.error));
        code = decoder.error == EXTRACT_WRITE_FAILED ? 2 : 1;
    }
    ListingFree(&listing);
    return code;
}
