// `varkel4-cli extract`, `info` and `test`: the browser's extraction engine
// and info report on the command line.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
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
#include "platform/Console.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/SystemError.h"

namespace {

const char kExtractUsage[] =
    "usage: varkel4-cli extract [--skip-existing] [--no-cache] [--encoding NAME] [-j N] [-o DEST] "
    "ARCHIVE [PATH ...]\n";
const char kInfoUsage[] = "usage: varkel4-cli info [--no-cache] [--encoding NAME] ARCHIVE\n";
const char kTestUsage[] = "usage: varkel4-cli test [--no-cache] [--encoding NAME] [-j N] ARCHIVE\n";

// The exit code of a command stopped by Ctrl+C or SIGTERM, as shells report
// a process ended by SIGINT.
constexpr int kInterruptedExit = 130;

struct Options {
    bool skipExisting = false;
    bool useCache = true;
    uint32_t workers = 0;  // 0: one per core
    const char* destination = nullptr;
    const char* archive = nullptr;
    std::vector<const char*> paths;
    unsigned codePage = DefaultNameCodePage();
};

// "-j N" or "-jN": a whole number of workers from 1 to kMaxWorkers.
bool ParseWorkers(const char* command, const char* text, Options* o) {
    char* end = nullptr;
    unsigned long n = text && *text >= '0' && *text <= '9' ? strtoul(text, &end, 10) : 0;
    if (!text || !end || *end || n < 1 || n > kMaxWorkers) {
        fprintf(stderr, "varkel4-cli: %s: -j needs a number of workers from 1 to %u\n", command,
                kMaxWorkers);
        return false;
    }
    o->workers = (uint32_t)n;
    return true;
}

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
            } else if (!strcmp(arg, "-j")) {
                if (!ParseWorkers(command, i + 1 < argc ? argv[++i] : nullptr, o)) return 0;
            } else if (!strncmp(arg, "-j", 2)) {
                if (!ParseWorkers(command, arg + 2, o)) return 0;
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

// Raised by Ctrl+C or SIGTERM; the engine stops handing out files.
std::atomic<bool> s_stop{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void OnStopSignal(int) { s_stop.store(true); }

// Catches Ctrl+C and SIGTERM while it exists, so that a stopped command
// still removes its temporary files and prints its summary.
struct StopSignals {
    void (*oldInt)(int);
    void (*oldTerm)(int);
    StopSignals() {
        s_stop.store(false);
        oldInt = signal(SIGINT, OnStopSignal);
        oldTerm = signal(SIGTERM, OnStopSignal);
    }
    ~StopSignals() {
        signal(SIGINT, oldInt == SIG_ERR ? SIG_DFL : oldInt);
        signal(SIGTERM, oldTerm == SIG_ERR ? SIG_DFL : oldTerm);
    }
};

// One failed entry: its name with control bytes shown as "?", our reason
// and, where the system refused something, the system's own.
void PrintFailure(const ExtractFailure& f) {
    std::string path;
    AppendPrintableName(&path, f.path.c_str());
    std::string reason = SystemErrorText(f.systemError);
    ConsolePrintf(stderr, "varkel4-cli: %s%s: %s%s%s%s\n", path.c_str(), f.folder ? " (folder)" : "",
                  ExtractErrorText(f.error), reason.empty() ? "" : " (", reason.c_str(),
                  reason.empty() ? "" : ")");
}

// The progress bar ends its line before anything else is printed.
void EndProgressLine(const ProgressBar& bar, const ExtractReport& report) {
    if (bar.enabled && bar.lastPercent >= 0 && report.unfinished > 0) fputc('\n', stderr);
}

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
    // The engine creates the destination; a failure shows up as the
    // destination's own failure in the report.

    ProgressBar bar{StderrIsTerminal(), -1};
    ExtractReport report;
    ExtractOptions options;
    ExtractOptionsInit(&options);
    options.workers = o.workers;
    options.skipExisting = o.skipExisting;
    options.progress = ShowProgress;
    options.context = &bar;
    options.stop = &s_stop;
    int ok;
    {
        StopSignals signals;
        ok = ExtractMarkedWith(&listing, o.archive, destination.c_str(), &options, &report);
    }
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
    EndProgressLine(bar, report);
    for (const ExtractFailure& f : report.failures) PrintFailure(f);
    // Entries that landed on the file a later entry then replaced.
    for (const std::string& replaced : report.replacedPaths) {
        std::string path;
        AppendPrintableName(&path, replaced.c_str());
        ConsolePrintf(stderr, "varkel4-cli: %s: replaced by a later entry of the same path\n",
                      path.c_str());
    }
    printf("%u written, %u skipped, %u failed\n", report.written, report.skipped, report.failed);
    if (report.interrupted) {
        fprintf(stderr, "varkel4-cli: extract: interrupted, %u files not extracted\n",
                report.unfinished);
        return kInterruptedExit;
    }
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
    ProgressBar bar{StderrIsTerminal(), -1};
    ExtractReport report;
    ExtractOptions options;
    ExtractOptionsInit(&options);
    options.workers = o.workers;
    options.progress = ShowProgress;
    options.context = &bar;
    options.stop = &s_stop;
    int ok;
    {
        StopSignals signals;
        ok = VerifyListing(&listing, o.archive, &options, &report);
    }
    ListingFree(&listing);
    if (!ok) {
        ReportUnreadable(o.archive, "cannot be read");
        return 2;
    }
    EndProgressLine(bar, report);
    for (const ExtractFailure& f : report.failures) PrintFailure(f);
    uint32_t good = report.written, bad = report.failed;
    printf("%u ok, %u failed\n", good, bad);
    if (report.interrupted) {
        fprintf(stderr, "varkel4-cli: test: interrupted, %u files not checked\n",
                report.unfinished);
        return kInterruptedExit;
    }
    return bad ? 1 : 0;
}
