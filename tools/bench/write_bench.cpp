// SPDX-License-Identifier: GPL-2.0-or-later
// Small files on Windows (under Wine): the extraction of an archive's files
// against the plainest loop that writes the same files, one CreateFileW,
// WriteFile and CloseHandle each (folders made first), in one process so
// that neither pays for starting Wine.
//   write_bench ARCHIVE OUTDIR REPEAT
// Prints "name milliseconds" lines: loop, extract_j1, extract_j8 (fastest of
// REPEAT each, the output folder removed between runs, outside the timing).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "archive/ArchiveNode.h"
#include "archive/OpenArchive.h"
#include "extract/ArchiveExtractor.h"
#include "extract/Marks.h"

namespace {

double Now() {
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return 1000.0 * (double)t.QuadPart / (double)f.QuadPart;
}

std::wstring Wide(const std::string& s) {
    int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, nullptr, 0);
    std::wstring w((size_t)n, L'\0');
    MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, &w[0], n);
    w.resize(w.size() - 1);
    return w;
}

void RemoveTree(const std::wstring& path) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            std::wstring child = path + L"\\" + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(child);
            else
                DeleteFileW(child.c_str());
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    RemoveDirectoryW(path.c_str());
}

// The path of a node below the root, with backslashes.
std::string PathOf(const ArchiveNode* node) {
    std::string path;
    for (; node && node->parent; node = node->parent)
        path = std::string(node->name) + (path.empty() ? "" : "\\") + path;
    return path;
}

struct PlainFile {
    std::wstring path;
    std::string data;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: write_bench ARCHIVE OUTDIR REPEAT\n");
        return 2;
    }
    const char* archive = argv[1];
    std::string out = argv[2];
    int repeat = atoi(argv[3]);
    if (repeat < 1) repeat = 1;

    ArchiveListing listing;
    ListingInit(&listing);
    OpenResult opened;
    if (!OpenListing(&listing, archive, false, &opened)) {
        fprintf(stderr, "write_bench: cannot open %s\n", archive);
        return 1;
    }
    // The plain loop writes files of the same names and sizes; its folders
    // are made before the clock starts.
    std::vector<std::wstring> folders;
    std::vector<PlainFile> files;
    for (uint32_t i = 1; i < listing.nodeCount; ++i) {
        const ArchiveNode* node = &listing.nodes[i];
        std::wstring path = Wide(out + "\\loop\\" + PathOf(node));
        if (node->flags & NODE_FOLDER)
            folders.push_back(path);
        else
            files.push_back(PlainFile{path, std::string(node->size, 'x')});
    }

    auto best = [repeat](auto&& prepare, auto&& run) {
        double fastest = 0;
        for (int r = 0; r < repeat; ++r) {
            prepare();
            double start = Now();
            if (!run()) return -1.0;
            double ms = Now() - start;
            if (r == 0 || ms < fastest) fastest = ms;
        }
        return fastest;
    };

    std::wstring loopRoot = Wide(out + "\\loop");
    double loop = best(
        [&] {
            RemoveTree(loopRoot);
            CreateDirectoryW(Wide(out).c_str(), nullptr);
            CreateDirectoryW(loopRoot.c_str(), nullptr);
            for (const std::wstring& f : folders) CreateDirectoryW(f.c_str(), nullptr);
        },
        [&] {
            for (const PlainFile& f : files) {
                HANDLE h = CreateFileW(f.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
                if (h == INVALID_HANDLE_VALUE) return false;
                DWORD wrote = 0;
                if (!f.data.empty()) WriteFile(h, f.data.data(), (DWORD)f.data.size(), &wrote, nullptr);
                CloseHandle(h);
            }
            return true;
        });
    printf("files %u\n", (unsigned)files.size());
    printf("loop %.1f\n", loop);

    std::string dest = out + "\\extract";
    for (uint32_t workers : {1u, 8u}) {
        double ms = best(
            [&] {
                RemoveTree(Wide(dest));
                listing.current = listing.nodes;
                MarkNodes(&listing, nullptr, 0);
            },
            [&] {
                ExtractOptions options;
                ExtractOptionsInit(&options);
                options.workers = workers;
                ExtractReport report;
                return ExtractMarkedWith(&listing, archive, dest.c_str(), &options, &report) &&
                       report.failed == 0 && report.written == files.size();
            });
        printf("extract_j%u %.1f\n", workers, ms);
    }
    RemoveTree(Wide(out + "\\loop"));
    RemoveTree(Wide(dest));
    ListingFree(&listing);
    return 0;
}
