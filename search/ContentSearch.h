// SPDX-License-Identifier: GPL-2.0-or-later
// Searching the unpacked content of an archive's file entries for a text,
// whatever code page each file is in. The pattern is typed as UTF-8; each
// file's code page comes from its own bytes (a byte-order mark, else the
// detector that chooses the names' code page, run on a sample of the file's
// lines) or is given. Files that read as binary are passed over unless
// asked for. Every core works at once, each file read by one worker; what
// was found is handed to the caller on the calling thread, file by file in
// the order of the data offsets, so the caller needs no lock.
//
// A fixed text is looked for as bytes: the pattern encoded in the file's
// code page, so only the lines around a hit are ever decoded. A regular
// expression (POSIX extended syntax) is matched line by line against the
// decoded text.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/ArchiveNode.h"
#include "extract/Pool.h"
#include "text/ExtractTexts.h"

// The files' code pages beyond those of text/NameEncoding.h and
// platform/CodePage.h (GBK, Big5, Shift-JIS, UTF-8, raw bytes): UTF-16 as a
// byte-order mark names it.
constexpr unsigned kCodePageUtf16Le = 1200;
constexpr unsigned kCodePageUtf16Be = 1201;

// "gbk", "big5", "shift-jis", "utf-8", "utf-16le", "utf-16be", "raw".
const char* SearchEncodingName(unsigned codePage);

// No more of a line's text than this is handed over (the match is still
// found and counted; `cut` says so). A line longer than kSearchLineLimit
// bytes in the file is searched in pieces of that size, each with the
// line's number: a hit across two pieces is not seen.
constexpr size_t kSearchTextLimit = 4096;
constexpr size_t kSearchLineLimit = 1 << 20;
// The matches of one file are held until the files before it are handed
// over: no more than this much of them (their texts and 64 bytes each) is
// kept, the rest only counted (`truncated`), so that a small entry that
// unpacks to a gigabyte of matching lines cannot take the memory.
constexpr size_t kSearchKeptBytes = 16 << 20;

struct SearchRegex;

// A pattern made ready for searching; read-only once compiled, shared by
// every worker.
struct SearchPattern {
    SearchPattern();
    ~SearchPattern();
    SearchPattern(const SearchPattern&) = delete;
    SearchPattern& operator=(const SearchPattern&) = delete;

    std::string text;  // UTF-8, as given
    bool fixed = false;
    bool ignoreCase = false;  // letters A-Z and a-z are the same
    // The fixed text in each code page it can be written in; for an
    // expression, a text every matching line holds (`literal`), so that only
    // the lines that hold it are decoded and matched.
    std::vector<std::pair<unsigned, std::string>> encoded;
    std::string literal;
    // With ignoreCase, `folded` (or an expression's literal, its only
    // letters with case being A-Z) in each code page: looked for with A-Z
    // and a-z alike before the lines that hold it are decoded and compared.
    std::vector<std::pair<unsigned, std::string>> encodedFolded;
    std::string folded;  // the fixed text with A-Z lowered, for ignoreCase
    std::unique_ptr<SearchRegex> regex;
};

// Makes `pattern` ready: `text` is UTF-8, a fixed string (`fixed`) or a POSIX
// extended regular expression. False with a short reason when the text is
// not UTF-8 or the expression is wrong.
bool SearchPatternCompile(SearchPattern* pattern, const char* text, bool fixed, bool ignoreCase,
                          std::string* reason);

struct SearchOptions {
    // The code page of every file (kCodePageGbk ... kCodePageBytes), or
    // kCodePageAuto: each file's own. A byte-order mark wins either way.
    unsigned codePage;
    // Where the detector finds two code pages equally likely, this one wins
    // (the names' code page, or the system's).
    unsigned preferred;
    bool binaryToo;   // search files that read as binary as well
    bool firstOnly;   // one match is enough to know a file matches
    bool lineText;    // hand over each match's line (false: only counts)
    uint32_t workers; // 0: one per core
    // Once true, no more files are begun; the files not searched are
    // reported as unfinished. May be set from a signal handler.
    const std::atomic<bool>* stop;
    // On the calling thread: after every file (position from 0, total), and
    // every few hundredths of a second while the workers run.
    ExtractProgress progress;
    ExtractWait wait;
    void* context;  // for both
};

void SearchOptionsInit(SearchOptions* options);

// One matching line.
struct SearchMatch {
    const ArchiveNode* node;
    uint64_t line;     // counted from 1
    std::string text;  // the line without its end, as UTF-8 (empty without lineText)
    bool cut;          // the line goes on beyond `text` (kSearchTextLimit)
    unsigned codePage; // the file's
};

enum SearchFileState {
    SEARCH_FILE_SEARCHED,
    SEARCH_FILE_BINARY,      // passed over: it reads as binary
    SEARCH_FILE_FAILED,      // could not be unpacked (`error`)
    SEARCH_FILE_UNFINISHED,  // not searched: the search was stopped
};

// What became of one file, handed over after its matches.
struct SearchFileResult {
    const ArchiveNode* node;
    SearchFileState state;
    unsigned codePage;  // the code page it was read in (SEARCH_FILE_SEARCHED)
    uint64_t matches;   // matching lines (at most 1 with firstOnly)
    bool truncated;     // only the first of them were handed over (kSearchKeptBytes)
    ExtractError error;
    int systemError;
    // With EXTRACT_SHARED_DATA: the earlier file whose data this one's
    // overlaps (ExpandReason names it).
    const ArchiveNode* other;
};

// Receives the results on the calling thread, file by file in the order of
// the data offsets: a file's matches in line order, then the file itself.
class SearchReceiver {
public:
    virtual ~SearchReceiver() = default;
    virtual void Match(const SearchMatch& match) = 0;
    virtual void File(const SearchFileResult& file) = 0;
};

struct SearchReport {
    uint32_t files = 0;        // handed to the search
    uint32_t searched = 0;
    uint32_t binary = 0;       // passed over as binary
    uint32_t failed = 0;
    uint32_t unfinished = 0;
    uint32_t matchingFiles = 0;
    uint64_t matches = 0;      // matching lines in all files
    bool interrupted = false;  // the stop was raised before every file was searched
};

// The file entries at or below `roots` (a folder stands for every file
// below it, a file for itself), each once, in node order; with no roots
// every file of the listing, those out of reach of the root included.
void CollectSearchFiles(const ArchiveListing* listing, const ArchiveNode* const* roots,
                        size_t count, std::vector<const ArchiveNode*>* files);

// Searches `files` (file nodes of the listing opened from `archivePath`).
// Records of the same data are searched once and each reports what was
// found there; a file whose packed bytes overlap an earlier file's in
// another way is not searched (SEARCH_FILE_FAILED, EXTRACT_SHARED_DATA), so
// that records pointed into one block cannot cost far more time than the
// archive holds. False when the archive cannot be opened again (`why`,
// `systemError`); nothing is searched then. True otherwise, every file
// reported.
bool SearchArchive(const char* archivePath, const std::vector<const ArchiveNode*>& files,
                   const SearchPattern& pattern, const SearchOptions& options,
                   SearchReceiver* receiver, SearchReport* report, ExtractError* why,
                   int* systemError);

// The search of one file's bytes, as the workers run it: for tests and the
// fuzzer. Feed the bytes in any pieces, then End.
class TextScanner {
public:
    TextScanner(const SearchPattern* pattern, const SearchOptions* options);
    ~TextScanner();
    TextScanner(const TextScanner&) = delete;
    TextScanner& operator=(const TextScanner&) = delete;

    // Starts a file; `name` (its entry name) helps tell text from binary.
    void Begin(const ArchiveNode* node, const char* name);
    void Feed(const unsigned char* data, size_t length);
    void End();

    bool binary = false;          // passed over as binary
    unsigned codePage = 0;        // the file's, once known
    uint64_t matchCount = 0;
    std::vector<SearchMatch> matches;  // with lineText, or the first with firstOnly
    bool truncated = false;            // more matched than `matches` holds

    struct State;  // the file being scanned, in ContentSearch.cpp

private:
    std::unique_ptr<State> state_;
};
