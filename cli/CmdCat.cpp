// SPDX-License-Identifier: GPL-2.0-or-later
// `varkel4-cli cat`: one entry's bytes on standard output, for piping into a
// player or a viewer.
#include <cstdio>

#include "archive/ArchiveNode.h"
#include "cli/CliArchive.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "extract/EntryDecoder.h"
#include "media/PngExport.h"
#include "media/Preview.h"
#include "platform/Console.h"

namespace {

// Keeps an entry's bytes for a conversion, up to the preview's limit.
class ImageBytesSink : public EntrySink {
public:
    Start Begin(const ArchiveNode*, uint64_t expected) override {
        bytes.clear();
        if (expected <= kMediaMaxEntry) return START_WRITE;
        Fail(EXTRACT_TOO_LARGE);
        return START_FAILED;
    }
    bool Write(const unsigned char* data, size_t length) override {
        if (bytes.size() + length > kMediaMaxEntry) return Fail(EXTRACT_TOO_LARGE);
        bytes.append((const char*)data, length);
        return true;
    }
    bool Finish() override { return true; }
    void Abort() override { bytes.clear(); }

    std::string bytes;
};

}  // namespace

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
    ImageBytesSink memory;
    code = 0;
    if (!decoder.Decode(node, o.convertPng ? (EntrySink*)&memory : &sink)) {
        // A reader at the other end of a pipe that went away is no fault of
        // the archive's.
        ConsolePrintf(stderr, "varkel4-cli: cat: %s: %s\n", path, ExtractErrorText(decoder.error));
        code = decoder.error == EXTRACT_WRITE_FAILED ? 2 : 1;
    } else if (o.convertPng) {
        // Nothing reaches stdout unless the whole PNG is made.
        std::string png, reason;
        // The image may take only what the archive's bytes of it justify.
        if (!ImageToPng((const unsigned char*)memory.bytes.data(), memory.bytes.size(), node->name,
                        DataOf(node).packedSize, &png, &reason)) {
            ConsolePrintf(stderr, "varkel4-cli: cat: %s: cannot be converted to PNG: %s\n", path,
                          reason.c_str());
            code = 1;
        } else if (!FileWriteAll(&out, png.data(), png.size())) {
            ConsolePrintf(stderr, "varkel4-cli: cat: %s: %s\n", path, ExtractErrorText(EXTRACT_WRITE_FAILED));
            code = 2;
        }
    }
    ListingFree(&listing);
    return code;
}
