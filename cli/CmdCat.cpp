// `varkel4-cli cat`: one entry's bytes on standard output, for piping into a
// player or a viewer.
#include <cstdio>

#include "archive/ArchiveNode.h"
#include "cli/CliArchive.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "extract/EntryDecoder.h"
#include "platform/Console.h"

int CmdCat(int argc, char** argv) {
    CliOptions o;
    int code;
    if (!ParseCliOptions("cat", argc, argv, &o, &code)) return code;
    const char* archive = o.operands[0];
    const char* path = o.operands[1];

    ArchiveListing listing;
    OpenResult result;
    if (!OpenArchiveForCli(&listing, archive, o.useCache, o.codePage, &result)) return 2;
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
    code = 0;
    if (!decoder.Decode(node, &sink)) {
        // A reader at the other end of a pipe that went away is no fault of
        // the archive's.
        ConsolePrintf(stderr, "varkel4-cli: cat: %s: %s\n", path, ExtractErrorText(decoder.error));
        code = decoder.error == EXTRACT_WRITE_FAILED ? 2 : 1;
    }
    ListingFree(&listing);
    return code;
}
