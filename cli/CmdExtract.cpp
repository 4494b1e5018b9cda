// SPDX-License-Identifier: GPL-2.0-or-later
// `varkel4-cli extract`, `info` and `test`: the browser's extraction engine
// and info report on the command line.
#include <memory>
#include <cstdio>
#include <string>
#include <vector>

#include "archive/ArchiveNode.h"
#include "archive/OpenArchive.h"
#include "cli/CliArchive.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/EntryInfo.h"
#include "cli/ListFormat.h"
#include "cli/StopSignals.h"
#include "media/PngExport.h"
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

// Opens the archive with the same sequence as the browser, names decoded;
// reports why not.
bool OpenForCommand(ArchiveListing* listing, const CliOptions& o, OpenResult* result,
                    NameCodePageChoice* names = nullptr) {
    return OpenArchiveForCli(listing, o.operands[0], o.useCache, o.codePage, result, names);
}

// The line of `info` that says how the names were read: "Names:", a TAB and
// the `--encoding` name, with how it was chosen.
std::string NamesLine(const NameCodePageChoice& names) {
    std::string line = std::string("Names:\t") + NameEncodingName(names.codePage);
    if (names.automatic && names.ascii)
        line += " (automatic; the names are ASCII)";
    else if (names.automatic && names.badBytes)
        line += " (automatic; bytes that do not decode show as %XX)";
    else if (names.automatic)
        line += " (automatic)";
    return line;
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

// One failed entry: its name with control bytes shown as "?", our reason
// and, where the system refused something, the system's own.
void PrintFailure(const ExtractFailure& f, ListNames names) {
    std::string path;
    AppendPrintableName(&path, f.path.c_str(), names);
    std::string reason = SystemErrorText(f.systemError);
    std::string other;
    AppendPrintableName(&other, f.other.c_str(), names);
    ConsolePrintf(stderr, "varkel4-cli: %s%s: %s%s%s%s\n", path.c_str(), f.folder ? " (folder)" : "",
                  ExpandReason(ExtractErrorText(f.error), other).c_str(),
                  reason.empty() ? "" : " (", reason.c_str(), reason.empty() ? "" : ")");
}

// "3 files share their data with another", so that a player can tell an
// archive whose records point into one another's data.
std::string SharedDataCount(uint32_t count) {
    return std::to_string(count) +
           (count == 1 ? " file shares its data" : " files share their data") + " with another";
}

// The progress bar ends its line before anything else is printed.
void EndProgressLine(const ProgressBar& bar, const ExtractReport& report) {
    if (bar.enabled && bar.lastPercent >= 0 && report.unfinished > 0) fputc('\n', stderr);
}

}  // namespace

int CmdExtract(int argc, char** argv) {
    CliOptions o;
    int code;
    if (!ParseCliOptions("extract", argc, argv, &o, &code)) return code;
    const char* archive = o.operands[0];
    ArchiveListing listing;
    OpenResult result;
    if (!OpenForCommand(&listing, o, &result)) return 2;

    std::vector<ArchiveNode*> selected;
    bool wholeArchive = o.operands.size() == 1;
    for (size_t i = 1; i < o.operands.size(); ++i) {
        const char* path = o.operands[i];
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
        o.destination ? o.destination : DefaultDestination(archive, result.singleSmp);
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
    options.allowSharedData = o.allowSharedData;
    options.progress = ShowProgress;
    options.context = &bar;
    options.stop = &g_cliStop;
    std::unique_ptr<PngConverter> converter;
    if (o.convertPng) {
        converter = std::make_unique<PngConverter>(&listing);
        options.converter = converter.get();
    }
    int ok;
    {
        StopSignals signals;
        ok = ExtractMarkedWith(&listing, archive, destination.c_str(), &options, &report);
    }
    // No selection reaches files outside the tree; the whole archive names
    // them, so they are reported rather than passed over.
    if (ok && wholeArchive) ReportUnreachableFiles(&listing, &report);
    ListingFree(&listing);
    if (!ok) {
        if (report.archiveUnreadable)
            ReportUnreadable(archive, "cannot be opened again");
        else
            ConsolePrintf(stderr, "varkel4-cli: %s: %s\n", archive,
                          ExtractErrorText(report.failures.empty() ? EXTRACT_NO_MEMORY
                                                                   : report.failures.back().error));
        return 2;
    }
    EndProgressLine(bar, report);
    for (const ExtractFailure& f : report.failures) PrintFailure(f, ListNamesOf(o.codePage));
    // Entries that landed on the file a later entry then replaced.
    for (const std::string& replaced : report.replacedPaths) {
        std::string path;
        AppendPrintableName(&path, replaced.c_str(), ListNamesOf(o.codePage));
        ConsolePrintf(stderr, "varkel4-cli: %s: replaced by a later entry of the same path\n",
                      path.c_str());
    }
    // A texture that could not be converted is written raw all the same.
    for (const ExtractNote& n : report.notConverted) {
        std::string path;
        AppendPrintableName(&path, n.path.c_str(), ListNamesOf(o.codePage));
        ConsolePrintf(stderr, "varkel4-cli: warning: %s: not converted to PNG: %s\n", path.c_str(),
                      n.reason.c_str());
    }
    // Records that point into another's data: refused unless allowed (each
    // then a failure above), so that a player can tell an archive that does.
    if (report.sharedData > 0)
        fprintf(stderr, "varkel4-cli: extract: %s%s\n", SharedDataCount(report.sharedData).c_str(),
                o.allowSharedData ? ", written as copies" : " (--allow-shared-data writes them)");
    printf("%u written, %u skipped, %u failed", report.written, report.skipped, report.failed);
    if (o.convertPng) printf(", %u converted to PNG", report.converted);
    // With no file marked the folders are all there is to tell.
    if (report.marked == 0) printf(", %u folders created", report.foldersCreated);
    printf("\n");
    if (report.interrupted) {
        fprintf(stderr, "varkel4-cli: extract: interrupted, %u files not extracted\n",
                report.unfinished);
        return kInterruptedExit;
    }
    return report.failures.empty() ? 0 : 1;
}

int CmdInfo(int argc, char** argv) {
    CliOptions o;
    int code;
    if (!ParseCliOptions("info", argc, argv, &o, &code)) return code;
    ArchiveListing listing;
    OpenResult result;
    NameCodePageChoice names;
    if (!OpenForCommand(&listing, o, &result, &names)) return 2;
    if (o.operands.size() > 1) {
        int code = InfoEntries(&listing, o, names.codePage);
        ListingFree(&listing);
        return code;
    }
    ArchiveStats stats;
    ComputeArchiveStats(&stats, &listing, result.version4);
    ListingFree(&listing);
    if (o.json) {
        printf("{\"version\": %u, \"folders\": %u, \"files\": %u, \"stored\": %u, "
               "\"unsized\": %u, \"compressibility\": %u, \"encoding\": \"%s\"}\n",
               stats.version, stats.folderCount, stats.fileCount, stats.storedCount,
               stats.noSizeCount, stats.compressibility, NameEncodingName(names.codePage));
        return 0;
    }
    LanguageTable english;
    if (!LanguageTableLoadBuiltIn(&english, kLanguageEnglish)) {
        fprintf(stderr, "varkel4-cli: info: the English texts are damaged\n");
        return 2;
    }
    std::string text = ExpandInfoReport(LanguageTableString(&english, kStrInfoTemplate), &stats);
    printf("%s\n%s\n", text.c_str(), NamesLine(names).c_str());
    return 0;
}

int CmdTest(int argc, char** argv) {
    CliOptions o;
    int code;
    if (!ParseCliOptions("test", argc, argv, &o, &code)) return code;
    const char* archive = o.operands[0];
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
    options.stop = &g_cliStop;
    int ok;
    {
        StopSignals signals;
        ok = VerifyListing(&listing, archive, &options, &report);
    }
    ListingFree(&listing);
    if (!ok) {
        if (report.archiveUnreadable || report.failures.empty())
            ReportUnreadable(archive, "cannot be read");
        else
            ConsolePrintf(stderr, "varkel4-cli: %s: %s\n", archive,
                          ExtractErrorText(report.failures.back().error));
        return 2;
    }
    EndProgressLine(bar, report);
    for (const ExtractFailure& f : report.failures) PrintFailure(f, ListNamesOf(o.codePage));
    uint32_t good = report.written, bad = report.failed;
    if (report.sharedData > 0)
        fprintf(stderr, "varkel4-cli: test: %s\n", SharedDataCount(report.sharedData).c_str());
    printf("%u ok, %u failed\n", good, bad);
    if (report.interrupted) {
        fprintf(stderr, "varkel4-cli: test: interrupted, %u files not checked\n",
                report.unfinished);
        return kInterruptedExit;
    }
    return bad ? 1 : 0;
}
