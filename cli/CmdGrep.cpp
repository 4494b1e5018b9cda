// SPDX-License-Identifier: GPL-2.0-or-later
// `varkel4-cli grep`: the lines of the archive's files that match a pattern,
// whatever code page each file is in, and `varkel4-cli diff`: what differs
// between two archives.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/ArchiveNode.h"
#include "cli/CliArchive.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/ListFormat.h"
#include "cli/StopSignals.h"
#include "extract/ArchiveDiff.h"
#include "platform/CodePage.h"
#include "platform/Console.h"
#include "platform/SystemError.h"
#include "search/ContentSearch.h"

namespace {

// A progress line on stderr when it is a terminal; it is wiped before
// anything is printed, so it never mixes with the results.
struct ProgressLine {
    // Set from whether stderr is a terminal; when false, Show prints nothing and Wipe has nothing
    // to erase.
    bool enabled = false;
    // Whether a progress text is on the line now, so that Wipe erases only what Show wrote.
    bool shown = false;
    // -1 so that the very first call prints, whatever its percent.
    int lastPercent = -1;
    void Show(uint32_t position, uint32_t total) {
        if (!enabled || total == 0) return;
        // Counts the file at position as done: position 49 of 200 gives 50 * 100 / 200 = 25%; the
        // 64-bit product keeps large totals from overflowing.
        int percent = (int)((uint64_t)(position + 1) * 100 / total);
        // Only a change of percent is printed, so a long run writes one line per percent rather
        // than one per file.
        if (percent == lastPercent) return;
        lastPercent = percent;
        fprintf(stderr, "\r%3d%% %u/%u files", percent, position + 1, total);
        fflush(stderr);
        shown = true;
    }
    void Wipe() {
        if (!shown) return;
        // Forty spaces cover the progress text, and the second carriage return leaves the cursor
        // at the line's start for whatever is written next.
        fprintf(stderr, "\r%40s\r", "");
        fflush(stderr);
        shown = false;
        // Reset so that the next Show prints again, even at the percent shown last.
        lastPercent = -1;
    }
};

// Adapts the C-style progress callback of the search and the diff to the ProgressLine passed as
// context.
void OnProgress(uint32_t position, uint32_t total, void* context) {
    ((ProgressLine*)context)->Show(position, total);
}

// "-il" is "-i -l": grep's switches may be run together.
std::vector<std::string> SplitSwitches(int argc, char** argv) {
    std::vector<std::string> out;
    bool optionsDone = false;
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        // Everything after "--" is taken as written, so a pattern such as "-il" there stays one
        // word.
        if (a == "--") optionsDone = true;
        // Only a single-dash word of more than one letter made wholly of F, i, l, c, a and n is
        // split: "-il" becomes "-i" and "-l", while "-iv" or "-e" reach the parser unchanged.
        if (!optionsDone && a.size() > 2 && a[0] == '-' && a[1] != '-' &&
            a.find_first_not_of("Filcan", 1) == std::string::npos) {
            for (size_t k = 1; k < a.size(); ++k) out.push_back(std::string("-") + a[k]);
            continue;
        }
        out.push_back(a);
    }
    return out;
}

// A line's text may hold NUL bytes (a binary file searched with -a): they
// are control characters like the others, "?" in the text form, "\u0000"
// in JSON.
void AppendShownText(std::string* out, const std::string& text) {
    size_t from = 0;
    // AppendPrintableName reads a C string and would stop at the first NUL, so the text goes piece
    // by piece with "?" for each NUL: "ab\0cd" gives "ab?cd".
    for (size_t nul; (nul = text.find('\0', from)) != std::string::npos; from = nul + 1) {
        AppendPrintableName(out, text.substr(from, nul - from).c_str(), LIST_NAMES_UTF8);
        out->push_back('?');
    }
    AppendPrintableName(out, text.c_str() + from, LIST_NAMES_UTF8);
}

std::string JsonText(const std::string& text) {
    std::string out = "\"";
    size_t from = 0;
    for (;;) {
        size_t nul = text.find('\0', from);
        std::string piece = JsonQuoteUtf8(text.substr(from, nul == std::string::npos ? std::string::npos : nul - from).c_str());
        out.append(piece, 1, piece.size() - 2);
        if (nul == std::string::npos) break;
        out += "\\u0000";
        from = nul + 1;
    }
    return out + "\"";
}

std::string ShownPath(const ArchiveNode* node) {
    std::string path;
    AppendPrintableName(&path, DiffPath(node).c_str(), LIST_NAMES_UTF8);
    return path;
}

// Gathers results in out_ and writes them past 64 KiB, before any message on stderr and whenever
// the search waits, so results and messages keep their order and the progress line is wiped before
// either appears.
class GrepPrinter : public SearchReceiver {
public:
    GrepPrinter(const CliOptions& o, ProgressLine* progress) : o_(o), progress_(progress) {}

    void Match(const SearchMatch& m) override {
        // With -c or -l no line is printed; those forms are written once per file in File.
        if (o_.countMatches || o_.filesWithMatches) return;
        if (o_.json) {
            out_ += "{\"path\":" + JsonQuoteUtf8(DiffPath(m.node).c_str()) +
                    ",\"line\":" + std::to_string(m.line) +
                    ",\"text\":" + JsonText(m.text) + ",\"encoding\":\"" +
                    SearchEncodingName(m.codePage) + "\"}\n";
        } else {
            out_ += ShownPath(m.node);
            out_ += ':';
            out_ += std::to_string(m.line);
            out_ += ':';
            AppendShownText(&out_, m.text);
            out_ += '\n';
        }
        if (out_.size() > 65536) Flush();
    }

    void File(const SearchFileResult& f) override {
        if (f.state == SEARCH_FILE_FAILED) {
            // Flushed first so that the failure appears after the results found before it.
            Flush();
            std::string reason = SystemErrorText(f.systemError);
            std::string why = ExpandReason(ExtractErrorText(f.error),
                                           f.other ? ShownPath(f.other) : std::string());
            ConsolePrintf(stderr, "varkel4-cli: grep: %s: %s%s%s%s\n", ShownPath(f.node).c_str(),
                          why.c_str(), reason.empty() ? "" : " (", reason.c_str(),
                          reason.empty() ? "" : ")");
            return;
        }
        // Files in any other state print nothing, so even -c lists only files that were searched.
        if (f.state != SEARCH_FILE_SEARCHED) return;
        // The warning matters only where lines are printed; -c and -l use the full count in
        // f.matches.
        if (f.truncated && !o_.countMatches && !o_.filesWithMatches) {
            Flush();
            ConsolePrintf(stderr,
                          "varkel4-cli: grep: %s: too many matching lines to hold; only the "
                          "first are shown of %llu\n",
                          ShownPath(f.node).c_str(), (unsigned long long)f.matches);
        }
        // -c lists every searched file, with 0 too, while -l names a file only when it has a
        // match.
        if (o_.countMatches) {
            if (o_.json)
                out_ += "{\"path\":" + JsonQuoteUtf8(DiffPath(f.node).c_str()) +
                        ",\"count\":" + std::to_string(f.matches) + ",\"encoding\":\"" +
                        SearchEncodingName(f.codePage) + "\"}\n";
            else
                out_ += ShownPath(f.node) + ":" + std::to_string(f.matches) + "\n";
        } else if (o_.filesWithMatches && f.matches) {
            if (o_.json)
                out_ += "{\"path\":" + JsonQuoteUtf8(DiffPath(f.node).c_str()) +
                        ",\"encoding\":\"" + SearchEncodingName(f.codePage) + "\"}\n";
            else
                out_ += ShownPath(f.node) + "\n";
        }
        if (out_.size() > 65536) Flush();
    }

    void Flush() {
        if (out_.empty()) return;
        // The progress line is wiped before stdout is written, so the two never share one terminal
        // line.
        progress_->Wipe();
        ConsoleWrite(stdout, out_.data(), out_.size());
        fflush(stdout);
        out_.clear();
    }

private:
    const CliOptions& o_;
    ProgressLine* progress_;
    std::string out_;
};

void FlushPrinter(void* context);

// The search takes one context for both its progress and its wait callbacks, so this carries the
// progress line and the printer together.
struct GrepContext {
    ProgressLine progress;
    GrepPrinter* printer;
};

void OnGrepProgress(uint32_t position, uint32_t total, void* context) {
    OnProgress(position, total, &((GrepContext*)context)->progress);
}

// Between two looks at the workers: what was found so far goes out.
void FlushPrinter(void* context) { ((GrepContext*)context)->printer->Flush(); }

}  // namespace

int CmdGrep(int argc, char** argv) {
    // Run-together switches are split before parsing; argp points into the strings of args, so
    // args must stay alive and unchanged while argp or anything parsed from it is used.
    std::vector<std::string> args = SplitSwitches(argc, argv);
    std::vector<char*> argp;
    for (std::string& a : args) argp.push_back(&a[0]);
    CliOptions o;
    int code;
    if (!ParseCliOptions("grep", (int)argp.size(), argp.data(), &o, &code)) return code;
    const char* text = o.operands[0];
    const char* archive = o.operands[1];

    SearchPattern pattern;
    std::string reason;
    // The pattern is compiled before the archive is opened, so a bad pattern fails without reading
    // anything.
    if (!SearchPatternCompile(&pattern, text, o.fixedStrings, o.ignoreCase, &reason)) {
        ConsolePrintf(stderr, "varkel4-cli: grep: %s\n", reason.c_str());
        return 2;
    }
    ArchiveListing listing;
    OpenResult result;
    NameCodePageChoice names;
    // Names are always decoded with the automatic choice; the code page option applies to the
    // files' contents instead, through options.codePage.
    if (!OpenArchiveForCli(&listing, archive, o.useCache, kCodePageAuto, &result, &names))
        return 2;
    std::vector<const ArchiveNode*> roots;
    // Operands after the pattern and the archive name the folders or files to search; any one not
    // found ends the command with 2 before searching.
    for (size_t i = 2; i < o.operands.size(); ++i) {
        const ArchiveNode* node = FindArchivePath(&listing, o.operands[i]);
        if (!node) {
            ConsolePrintf(stderr, "varkel4-cli: grep: %s: no such folder or file in the archive\n",
                          o.operands[i]);
            ListingFree(&listing);
            return 2;
        }
        roots.push_back(node);
    }
    std::vector<const ArchiveNode*> files;
    CollectSearchFiles(&listing, roots.data(), roots.size(), &files);

    GrepContext context;
    context.progress.enabled = StderrIsTerminal();
    GrepPrinter printer(o, &context.progress);
    context.printer = &printer;
    SearchOptions options;
    SearchOptionsInit(&options);
    options.codePage = o.codePage;
    // Where a text could be in two code pages alike, the names' tells.
    options.preferred = names.ascii ? SystemCodePage() : names.codePage;
    options.binaryToo = o.binaryFiles;
    // With -l one match per file is enough, and with -c or -l the matching lines' text is never
    // needed.
    options.firstOnly = o.filesWithMatches;
    options.lineText = !o.countMatches && !o.filesWithMatches;
    options.workers = o.workers;
    options.stop = &g_cliStop;
    options.progress = OnGrepProgress;
    options.wait = FlushPrinter;
    options.context = &context;

    SearchReport report;
    ExtractError why;
    int systemError;
    bool ok;
    {
        StopSignals signals;
        ok = SearchArchive(archive, files, pattern, options, &printer, &report, &why,
                           &systemError);
    }
    // The last results go out before the progress line is wiped and before any closing message.
    printer.Flush();
    context.progress.Wipe();
    ListingFree(&listing);
    if (!ok) {
        ReportUnreadable(archive, "cannot be opened again");
        return 2;
    }
    if (report.interrupted) {
        fprintf(stderr, "varkel4-cli: grep: interrupted, %u files not searched\n",
                report.unfinished);
        return kInterruptedExit;
    }
    // As in grep: 2 when any file failed even if matches were found, otherwise 0 for a match and 1
    // for none; an interruption takes precedence over both.
    if (report.failed) return 2;
    return report.matches ? 0 : 1;
}

namespace {

// kDiffSizeUnknown shows as "?" in the text form and as null in JSON.
std::string SizeText(uint64_t size) {
    return size == kDiffSizeUnknown ? std::string("?") : std::to_string(size);
}

std::string JsonSize(uint64_t size) {
    return size == kDiffSizeUnknown ? std::string("null") : std::to_string(size);
}

const char* ChangeName(DiffChange change) {
    switch (change) {
        case DIFF_ADDED: return "added";
        case DIFF_REMOVED: return "removed";
        case DIFF_CHANGED: return "changed";
        // Any change but the three above is named "moved", matching the "R" marker of DiffText.
        default: return "moved";
    }
}

std::string Printable(const std::string& path) {
    std::string out;
    AppendPrintableName(&out, path.c_str(), LIST_NAMES_UTF8);
    return out;
}

// One line of the text form: a marker, the path(s) and the sizes.
std::string DiffText(const DiffLine& l) {
    // Examples: "+ a/b (10)", "M a/b (10 -> 12)" and "R old -> new (12)"; a move shows only the
    // new size.
    switch (l.change) {
        case DIFF_ADDED:
            return "+ " + Printable(l.newPath) + " (" + SizeText(l.newSize) + ")\n";
        case DIFF_REMOVED:
            return "- " + Printable(l.oldPath) + " (" + SizeText(l.oldSize) + ")\n";
        case DIFF_CHANGED:
            return "M " + Printable(l.newPath) + " (" + SizeText(l.oldSize) + " -> " +
                   SizeText(l.newSize) + ")\n";
        default:
            return "R " + Printable(l.oldPath) + " -> " + Printable(l.newPath) + " (" +
                   SizeText(l.newSize) + ")\n";
    }
}

std::string DiffJson(const DiffLine& l) {
    std::string s = std::string("{\"change\":\"") + ChangeName(l.change) + "\"";
    // A side without a node gives null for both its path and its size; a node whose size is
    // unknown also gives a null size.
    s += ",\"old\":" + (l.oldNode ? JsonQuoteUtf8(l.oldPath.c_str()) : std::string("null"));
    s += ",\"new\":" + (l.newNode ? JsonQuoteUtf8(l.newPath.c_str()) : std::string("null"));
    s += ",\"oldSize\":" + (l.oldNode ? JsonSize(l.oldSize) : std::string("null"));
    s += ",\"newSize\":" + (l.newNode ? JsonSize(l.newSize) : std::string("null"));
    return s + "}";
}

}  // namespace

int CmdDiff(int argc, char** argv) {
    CliOptions o;
    int code;
    if (!ParseCliOptions("diff", argc, argv, &o, &code)) return code;
    const char* oldPath = o.operands[0];
    const char* newPath = o.operands[1];
    ArchiveListing oldListing, newListing;
    OpenResult result;
    // The same OpenResult serves both opens, since only success is used here; when the second open
    // fails, the first listing is freed before returning.
    if (!OpenArchiveForCli(&oldListing, oldPath, o.useCache, kCodePageAuto, &result)) return 2;
    if (!OpenArchiveForCli(&newListing, newPath, o.useCache, kCodePageAuto, &result)) {
        ListingFree(&oldListing);
        return 2;
    }
    ProgressLine progress;
    progress.enabled = StderrIsTerminal();
    DiffOptions options;
    options.workers = o.workers;
    options.stop = &g_cliStop;
    options.progress = OnProgress;
    options.context = &progress;
    DiffReport report;
    bool ok;
    {
        StopSignals signals;
        ok = DiffArchives(&oldListing, oldPath, &newListing, newPath, options, &report);
    }
    progress.Wipe();
    if (!ok) {
        // newUnreadable picks which of the two archives is named in the message.
        ReportUnreadable(report.newUnreadable ? newPath : oldPath, "cannot be opened again");
        ListingFree(&oldListing);
        ListingFree(&newListing);
        return 2;
    }
    std::string out;
    if (o.json) {
        // One JSON array with each line on its own row; no differences give "[]".
        out += "[";
        for (size_t i = 0; i < report.lines.size(); ++i)
            out += (i ? ",\n " : "\n ") + DiffJson(report.lines[i]);
        out += report.lines.empty() ? "]\n" : "\n]\n";
    } else {
        for (const DiffLine& l : report.lines) out += DiffText(l);
    }
    // The whole difference is written at once, before the per-entry failures on stderr.
    ConsoleWrite(stdout, out.data(), out.size());
    fflush(stdout);
    for (const DiffFailure& f : report.failures) {
        std::string reason = SystemErrorText(f.systemError);
        std::string why = ExpandReason(ExtractErrorText(f.error), Printable(f.other));
        ConsolePrintf(stderr, "varkel4-cli: diff: %s: %s: %s%s%s%s\n", f.inNew ? newPath : oldPath,
                      Printable(f.path).c_str(), why.c_str(),
                      reason.empty() ? "" : " (", reason.c_str(), reason.empty() ? "" : ")");
    }
    ListingFree(&oldListing);
    ListingFree(&newListing);
    if (report.interrupted) {
        fprintf(stderr, "varkel4-cli: diff: interrupted\n");
        return kInterruptedExit;
    }
    // 2 when any entry failed, 1 when the archives differ, 0 when they match; an interruption
    // returns its own code before these.
    if (!report.failures.empty()) return 2;
    return report.lines.empty() ? 0 : 1;
}
