// SPDX-License-Identifier: GPL-2.0-or-later
// `varkel4-cli pack`: a version-3 archive from a folder tree on disk.
#include <cstdio>
#include <string>

#include "archive/ArchiveWriter.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "platform/File.h"

namespace {

// Real archives keep room for 32,768 records in front of the data, so that
// the data starts at the layout word's offset.
constexpr uint32_t kTableRoom = 32768;

void CountEntries(const CpkBuilder& builder, uint32_t* folders, uint32_t* files) {
    *folders = *files = 0;
    for (const CpkEntry& e : builder.entries) ++(e.folder ? *folders : *files);
}

} // namespace

int CmdPack(int argc, char** argv) {
    CliOptions o;
    int code;
    if (!ParseCliOptions("pack", argc, argv, &o, &code)) return code;
    const char* dir = o.operands[0];
    const char* out = o.operands[1];
    if (!DirectoryExists(dir)) {
        fprintf(stderr, "varkel4-cli: %s: not a folder\n", dir);
        return 2;
    }
    CpkBuilder builder;
    CpkBuilderInit(&builder, CPK_VERSION3);
    builder.tableRoom = kTableRoom;
    std::string error;
    // The output is skipped if it lies inside the tree (an earlier run's
    // archive would otherwise be packed into the new one while being written).
    if (!CpkAddDirectory(&builder, dir, 0, &error, out)) {
        fprintf(stderr, "varkel4-cli: %s\n", error.c_str());
        return 2;
    }
    if (!CpkWriteFile(&builder, out, &error)) {
        fprintf(stderr, "varkel4-cli: %s: %s\n", out, error.c_str());
        return 2;
    }
    uint32_t folders, files;
    CountEntries(builder, &folders, &files);
    printf("%s: %u folders, %u files\n", out, folders, files);
    CpkBuilderFree(&builder);
    return 0;
}
