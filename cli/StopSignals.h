// SPDX-License-Identifier: GPL-2.0-or-later
// What the long commands (extract, test, grep, diff) share around a run:
// Ctrl+C and SIGTERM raise a stop flag instead of ending the process, so
// that a stopped command still cleans up and prints its summary.
#pragma once

#include <atomic>

// The exit code of a command stopped by Ctrl+C or SIGTERM, as shells report
// a process ended by SIGINT.
constexpr int kInterruptedExit = 130;

// Raised by Ctrl+C or SIGTERM while a StopSignals exists; the engine and the
// search stop handing out files once it is.
extern std::atomic<bool> g_cliStop;

// Catches Ctrl+C and SIGTERM while it exists (lowering the flag first), and
// puts the earlier handlers back at its end.
struct StopSignals {
    void (*oldInt)(int);
    void (*oldTerm)(int);
    StopSignals();
    ~StopSignals();
};

// Whether standard error is a terminal, where a progress line may be drawn.
bool StderrIsTerminal();
