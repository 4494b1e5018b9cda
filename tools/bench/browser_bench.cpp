// SPDX-License-Identifier: GPL-2.0-or-later
// Browser benchmark (not a test): the real main window in-process, timed on
// an archive of 100,000 entries. Opening it, entering folders of 300, 3,000
// and 30,000 files, sorting the 30,000 rows by each column and listing
// 100,000 find results, each until the list has painted; the process's
// private memory at the empty start and with the archive open.
//   browser_bench WORKDIR [REPEAT]
// Prints one "name milliseconds" line per figure, then the memory figures.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// psapi.h needs the types of windows.h.
#include <psapi.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "archive/ArchiveWriter.h"
#include "browser/app/BrowserApp.h"
#include "browser/commands/Commands.h"
#include "browser/list/Filter.h"
#include "browser/list/FolderView.h"
#include "browser/frame/MainWindow.h"
#include "platform/Path.h"
#include "text/LanguageTable.h"

namespace {

const int kEntries = 100000;
const int kFolderSizes[3] = {300, 3000, 30000};
// The rest of the entries lie in folders of this many files.
const int kOtherFolderFiles = 500;
const char* const kExtensions[4] = {".txt", ".dds", ".bik", ".mp3"};

double Now() {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

void Pump() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// Handles what the step posted and paints what it changed, as a user waits.
void Settle(HWND window) {
    Pump();
    RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    Pump();
}

// The process's committed memory (Wine reports no private usage, but the
// page-file figure, which is the same thing); the working set beside it.
struct Memory {
    uint64_t committed;
    uint64_t workingSet;
};

Memory MemoryNow() {
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                         sizeof counters);
    uint64_t committed = counters.PrivateUsage ? counters.PrivateUsage : counters.PagefileUsage;
    return Memory{committed, counters.WorkingSetSize};
}

void PrintMemory(const char* name, const Memory& memory) {
    std::printf("memory_%s_committed_mib %.1f\n", name, memory.committed / 1048576.0);
    std::printf("memory_%s_working_set_mib %.1f\n", name, memory.workingSet / 1048576.0);
}

// Files named "f" and six digits, sizes spread so that every column sorts
// for real; folders named after the number of files they hold.
bool WriteBenchArchive(const std::string& path) {
    CpkBuilder builder;
    CpkBuilderInit(&builder, CPK_VERSION3);
    int written = 0, number = 0;
    auto addFolder = [&](const std::string& name, int files) {
        uint32_t folder = CpkAddFolder(&builder, name);
        ++written;
        for (int i = 0; i < files && written < kEntries; ++i, ++written, ++number) {
            char fileName[32];
            std::snprintf(fileName, sizeof fileName, "f%06d%s", (number * 7919) % 1000003,
                          kExtensions[number % 4]);
            std::string data(static_cast<size_t>(number % 97),
                             static_cast<char>('a' + number % 26));
            CpkAddFile(&builder, fileName, folder, data, number % 3 ? CPK_STORE : CPK_AUTO);
        }
    };
    for (int size : kFolderSizes) addFolder("big" + std::to_string(size), size);
    for (int i = 0; written < kEntries; ++i)
        addFolder("more" + std::to_string(i), kOtherFolderFiles);
    std::string reason;
    int ok = CpkWriteFile(&builder, path.c_str(), &reason);
    CpkBuilderFree(&builder);
    if (!ok) std::fprintf(stderr, "browser_bench: %s: %s\n", path.c_str(), reason.c_str());
    return ok != 0;
}

ArchiveNode* FolderNamed(BrowserApp* app, const std::string& name) {
    ArchiveListing& listing = app->listing->listing;
    for (ArchiveNode* node = listing.nodes[0].firstFolder; node; node = node->nextSibling)
        if (node->name && name == node->name) return node;
    return nullptr;
}

void EmptyFolder(const std::string& folder) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            DeleteFileA((folder + "\\" + found.cFileName).c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

struct Figure {
    std::string name;
    double ms;
};

int QuietMessageBox(HWND, const char* text, const char*, UINT) {
    std::fprintf(stderr, "browser_bench: message: %s\n", text);
    return IDOK;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: browser_bench WORKDIR [REPEAT]\n");
        return 2;
    }
    std::string work = argv[1];
    if (!work.empty() && work.back() != '\\') work += '\\';
    int repeat = argc > 2 ? std::atoi(argv[2]) : 3;
    if (repeat < 1) repeat = 1;
    g_instance = GetModuleHandleA(nullptr);
    SetCacheFolderForTesting(work + "cache\\");
    CreateDirectoryA((work + "cache").c_str(), nullptr);
    PrepareTempFolder();
    static LanguageTable english;
    if (!LanguageTableLoadBuiltIn(&english, kLanguageEnglish)) return 1;
    UseLanguageTable(&english);
    g_messageBoxHook = QuietMessageBox;
    SetRegistryKeyForTesting("SOFTWARE\\Tovrin\\Varkel32 browser_bench");

    std::string archive = work + "bench-100k.cpk";
    if (GetFileAttributesA(archive.c_str()) == INVALID_FILE_ATTRIBUTES &&
        !WriteBenchArchive(archive))
        return 1;

    static BrowserApp app;
    HWND window = CreateMainWindow(&app);
    if (!window) return 1;
    SetWindowPos(window, nullptr, 0, 0, 800, 600, SWP_NOZORDER);
    Settle(window);
    Memory empty = MemoryNow();

    std::vector<Figure> figures;
    auto timed = [&](const std::string& name, auto step) {
        double best = 1e300;
        for (int i = 0; i < repeat; ++i) {
            double start = Now();
            step(i);
            Settle(window);
            double ms = Now() - start;
            if (ms < best) best = ms;
        }
        figures.push_back({name, best});
    };
    auto open = [&](int) {
        std::strncpy(app.archivePath, archive.c_str(), kPathBuffer - 1);
        OpenArchive(&app);
    };
    // The first open parses the container and writes the index cache; the
    // others read the cache.
    EmptyFolder(work + "cache");
    double start = Now();
    open(0);
    Settle(window);
    figures.push_back({"open_100k_first", Now() - start});
    timed("open_100k_cached", open);
    if (!HaveArchive(&app) || app.listing->listing.nodeCount < kEntries) {
        std::fprintf(stderr, "browser_bench: the archive did not open\n");
        return 1;
    }
    Memory opened = MemoryNow();

    for (int size : kFolderSizes) {
        ArchiveNode* folder = FolderNamed(&app, "big" + std::to_string(size));
        if (!folder) return 1;
        timed("enter_" + std::to_string(size), [&](int) {
            ListingChangeFolder(&app.listing->listing, &app.listing->listing.nodes[0]);
            ChangeFolder(app.listing, folder, false);
        });
    }
    // Still in the folder of 30,000: every column, both ways.
    const char* columns[4] = {"name", "size", "packed", "type"};
    for (int column = 0; column < kListColumns; ++column) {
        timed(std::string("sort_30000_") + columns[column],
              [&](int) { OnColumnClick(&app, column); });
    }
    // Typing into the filter box narrows the folder shown; Enter then lists
    // the matches of the whole archive.
    timed("filter_30000", [&](int i) { SetWindowTextA(app.filterBox, i % 2 ? "f0" : "f"); });
    SetWindowTextA(app.filterBox, "f");
    Settle(window);
    timed("find_100k", [&](int) { FindInArchive(app.listing); });
    std::printf("find_rows %u\n", static_cast<unsigned>(RowModelCount(&app.rows)));
    timed("select_all_100k", [&](int) { RunCommand(&app, IDM_SELECT_ALL, 0); });
    Memory end = MemoryNow();

    for (const Figure& figure : figures) std::printf("%s %.1f\n", figure.name.c_str(), figure.ms);
    PrintMemory("empty", empty);
    PrintMemory("open", opened);
    PrintMemory("end", end);
    DestroyWindow(window);
    Pump();
    return 0;
}
