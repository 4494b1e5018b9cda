// `varkel4-cli extract`, `info` and `test`: the browser's extraction engine
// and info report on the command line.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#define VARKEL_ISATTY _isatty
#else
#include <unistd.h>
#define VARKEL_ISATTY isatty
#endif

#include "archive/ArchiveNode.h"
#include "archive/OpenArchive.h"
#include "cli/CliArchive.h"
#include "cli/Commands.h"
#include "cli/ListFormat.h"
#include "extract/ArchiveExtractor.h"
#include "extract/ArchiveStats.h"
#include "text/LanguageTable.h"
#include "extract/Marks.h"
#include "extract/OutputGuard.h"
#include "platform/DirectoryChain.h"
#include "platform/Console.h"
#include "platform/File.h"
#include "platform/Path.h"

namespace {

const char kExtractUsage[] =
    "usage: varkel4-cli extract [--skip-existing] [--no-cache] [--encoding NAME] [-o DEST] ARCHIVE "
    "[PATH ...]\n";
const char kInfoUsage[] = "usage: varkel4-cli info [--no-cache] [--encoding NAME] ARCHIVE\n";
const char kTestUsage[] = "usage: varkel4-cli test [--no-cache] [--encoding NAME] ARCHIVE\n";

struct Options {
    bool skipExisting = false;
    bool useCache = true;
    const char* destination = nullptr;
    const char* archive = nullptr;
    std::vector<const char*> paths;
    unsigned codePage = DefaultNameCodePage();
};

// Options may stand anywhere; "--" ends them. 0 on a bad command line.
int ParseOptions(const char* command, int argc, char** argv, bool allowExtract, Options* o) {
    bool optionsDone = false;
    for (int i = 0; i < argc; ++i) {
        const char* arg = argv[i];
        if (!optionsDone && arg[0] == '-' && arg[1]) {
            int taken = TakeEncodingOption(command, argc, argv, i, &o->codePage);
            if (taken < 0) return 0;
            if (taken > 0) {
                i += taken - 1;
            } else if (!strcmp(arg, "--")) {
                optionsDone = true;
            } else if (!strcmp(arg, "--no-cache")) {
                o->useCache = false;
            } else if (allowExtract && !strcmp(arg, "--skip-existing")) {
                o->skipExisting = true;
            } else if (allowExtract && !strcmp(arg, "-o")) {
                if (i + 1 >= argc) {
                    fprintf(stderr, "varkel4-cli: %s: -o needs a folder\n", command);
                    return 0;
                }
                o->destination = argv[++i];
            } else {
                fprintf(stderr, "varkel4-cli: %s: unknown option %s\n", command, arg);
                return 0;
            }
            continue;
        }
        if (!o->archive)
            o->archive = arg;
        else if (allowExtract)
            o->paths.push_back(arg);
        else {
            fprintf(stderr, "varkel4-cli: %s: only one archive at a time\n", command);
            return 0;
        }
    }
    if (!o->archive || !*o->archive) return 0;
    return 1;
}

// Opens the archive with the same sequence as the browser, names decoded;
// reports why not.
bool OpenForCommand(ArchiveListing* listing, const Options& o, OpenResult* result) {
    return OpenArchiveForCli(listing, o.archive, o.useCache, o.codePage, result);
}

struct ProgressBar {
    bool enabled;
    int lastPercent;
};

void ShowProgress(uint32_t position, uint32_t total, void* context) {
    ProgressBar* bar = (ProgressBar*)context;
    if (!bar->enabled || total == 0) return;
    uint32_t done = position + 1;
    int percent = (int)((uint64_t)done * 100 / total);
    if (percent == bar->lastPercent && done != total) return;
    bar->lastPercent = percent;
    const int kWidth = 30;
    int filled = percent * kWidth / 100;
    fprintf(stderr, "\r[%.*s%*s] %3d%% %u/%u", filled, "##############################",
            kWidth - filled, "", percent, done, total);
    if (done == total) fputc('\n', stderr);
    fflush(stderr);
}

bool StderrIsTerminal() { return VARKEL_ISATTY(2) != 0; }

}  // namespace

int CmdExtract(int argc, char** argv) {
    Options o;
    if (!ParseOptions("extract", argc, argv, true, &o)) {
        fputs(kExtractUsage, stderr);
        return 2;
    }
    ArchiveListing listing;
    OpenResult result;
    if (!OpenForCommand(&listing, o, &result)) return 2;

    std::vector<ArchiveNode*> selected;
    bool wholeArchive = o.paths.empty();
    for (const char* path : o.paths) {
        ArchiveNode* node = FindArchivePath(&listing, path);
        if (!node) {
            ConsolePrintf(stderr,
                          "varkel4-cli: extract: %s: no such folder or file in the archive\n",
                          path);
            ListingFree(&listing);
            return 2;
        }
        selected.push_back(node);
        if (node == &listing.nodes[0]) wholeArchive = true;
    }
    // No PATH: the whole archive, as an extraction without a selection at the
    // top level of the browser.
    listing.current = &listing.nodes[0];
    MarkNodes(&listing, selected.data(), (uint32_t)selected.size());

    std::string destination =
        o.destination ? o.destination : DefaultDestination(o.archive, result.singleSmp);
    // An archive without an extension has itself as default destination.
    if (FileExists(destination.c_str())) {
        ConsolePrintf(stderr,
                      "varkel4-cli: extract: %s is a file, not a folder (choose one with -o)\n",
                      destination.c_str());
        ListingFree(&listing);
        return 2;
    }
    // A failure shows up as the destination's own failure in the folder walk.
    DirectoryCreateChain(destination.c_str());

    ProgressBar bar{StderrIsTerminal(), -1};
    ExtractReport report;
    int ok = ExtractMarked(&listing, o.archive, destination.c_str(), o.skipExisting, ShowProgress,
                           &bar, &report);
    // No selection reaches files outside the tree; the whole archive names
    // them, so they are reported rather than passed over.
    if (ok && wholeArchive) ReportUnreachableFiles(&listing, &report);
    ListingFree(&listing);
    if (!ok) {
        if (report.archiveUnreadable)
            ReportUnreadable(o.archive, "cannot be opened again");
        else
            ConsolePrintf(stderr, "varkel4-cli: %s: out of memory\n", o.archive);
        return 2;
    }
    for (const ExtractFailure& f : report.failures) {
        std::string path;
        AppendPrintableName(&path, f.path.c_str());
        ConsolePrintf(stderr, "varkel4-cli: %s%s: %s\n", path.c_str(), f.folder ? " (folder)" : "",
                      ExtractErrorText(f.error));
    }
    printf("%u written, %u skipped, %u failed\n", report.written, report.skipped, report.failed);
    return report.failures.empty() ? 0 : 1;
}

int CmdInfo(int argc, char** argv) {
    Options o;
    if (!ParseOptions("info", argc, argv, false, &o)) {
        fputs(kInfoUsage, stderr);
        return 2;
    }
    ArchiveListing listing;
    OpenResult result;
    if (!OpenForCommand(&listing, o, &result)) return 2;
    ArchiveStats stats;
    ComputeArchiveStats(&stats, &listing, result.version4);
    ListingFree(&listing);
    LanguageTable english;
    if (!LanguageTableLoadBuiltIn(&english, kLanguageEnglish)) {
        fprintf(stderr, "varkel4-cli: info: the English texts are damaged\n");
        return 2;
    }
    std::string text = ExpandInfoReport(LanguageTableString(&english, kStrInfoTemplate), &stats);
    printf("%s\n", text.c_str());
    return 0;
}

int CmdTest(int argc, char** argv) {
    Options o;
    if (!ParseOptions("test", argc, argv, false, &o)) {
        fputs(kTestUsage, stderr);
        return 2;
    }
    ArchiveListing listing;
    OpenResult result;
    if (!OpenForCommand(&listing, o, &result)) return 2;
    ArchiveExtractor ex;
    if (!ExtractorInit(&ex) || !ExtractorOpenArchive(&ex, o.archive)) {
        ReportUnreadable(o.archive, "cannot be read");
        ExtractorFree(&ex);
        ListingFree(&listing);
        return 2;
    }
    uint32_t total = 0;
    for (uint32_t i = 1; i < listing.nodeCount; ++i)
        if (!(listing.nodes[i].flags & NODE_FOLDER)) ++total;
    ProgressBar bar{StderrIsTerminal(), -1};
    uint32_t good = 0, bad = 0, position = 0;
    for (uint32_t i = 1; i < listing.nodeCount; ++i) {
        const ArchiveNode* node = &listing.nodes[i];
        if (node->flags & NODE_FOLDER) continue;
        if (ExtractorVerifyFile(&ex, node)) {
            ++good;
        } else {
            ++bad;
            if (bar.enabled && bar.lastPercent >= 0) fputc('\n', stderr);
            std::string path;
            AppendPrintableName(&path, NodeArchivePath(node).c_str());
            ConsolePrintf(stderr, "varkel4-cli: %s: %s\n", path.c_str(), ExtractErrorText(ex.error));
        }
        ShowProgress(position++, total, &bar);
    }
    ExtractorFree(&ex);
    ListingFree(&listing);
    printf("%u ok, %u failed\n", good, bad);
    return bad ? 1 : 0;
}
