// SPDX-License-Identifier: GPL-2.0-or-later
// Shared by the fuzz targets: a scratch folder in memory where the system has
// one, and each target's input length limit.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

// A private folder for one fuzzing process: on tmpfs (/dev/shm) when that is
// there, so the archive written per input and the files extracted from it
// never reach a disk; else under $TMPDIR or /tmp.
inline const std::string& FuzzScratchFolder(const char* what) {
    static std::string folder = [what] {
        const char* tmp = getenv("TMPDIR");
        std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (tmp && *tmp ? tmp : "/tmp");
        std::string f = base + "/varkel-" + what + "-" + std::to_string(getpid());
        std::error_code ec;
        std::filesystem::create_directories(f, ec);
        if (ec) abort();
        return f;
    }();
    // Memory is not left behind by a run that ends normally.
    static bool cleanup = atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }) == 0;
    (void)cleanup;
    return folder;
}

inline void FuzzWriteFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || fwrite(data, 1, size, f) != size || fclose(f) != 0) abort();
}

// Every target caps its input length; this makes the cap libFuzzer's
// -max_len unless the command line gives one, so that no time goes into
// inputs the target would pass over. With VARKEL_FUZZ_PRINT_LIMIT set the
// target prints the cap and ends (cmake/run-fuzzers.sh drops seeds above it).
inline void FuzzUseInputLimit(int* argc, char*** argv, size_t limit) {
    if (getenv("VARKEL_FUZZ_PRINT_LIMIT")) {
        printf("%zu\n", limit);
        exit(0);
    }
    for (int i = 1; i < *argc; ++i) {
        if (strncmp((*argv)[i], "-max_len=", 9) == 0) return;
    }
    static std::string flag = "-max_len=" + std::to_string(limit);
    static char** extended = nullptr;
    extended = static_cast<char**>(calloc(static_cast<size_t>(*argc) + 2, sizeof(char*)));
    if (!extended) return;
    // The flag goes right after the program name: libFuzzer takes flags from
    // anywhere, but corpus folders must stay last.
    extended[0] = (*argv)[0];
    extended[1] = &flag[0];
    for (int i = 1; i < *argc; ++i) extended[i + 1] = (*argv)[i];
    *argc += 1;
    *argv = extended;
}
