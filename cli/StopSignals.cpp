// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/StopSignals.h"

#include <csignal>

#if defined(_WIN32)
#include <io.h>
#define VARKEL_ISATTY _isatty
#else
#include <unistd.h>
#define VARKEL_ISATTY isatty
#endif

std::atomic<bool> g_cliStop{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void OnCliStopSignal(int) { g_cliStop.store(true); }

StopSignals::StopSignals() {
    // The flag is lowered before the handlers go in, so a stop from an earlier run does not end
    // this one at once.
    g_cliStop.store(false);
    oldInt = signal(SIGINT, OnCliStopSignal);
    oldTerm = signal(SIGTERM, OnCliStopSignal);
}

StopSignals::~StopSignals() {
    // If installing failed and signal() returned SIG_ERR, the default action is put back instead.
    signal(SIGINT, oldInt == SIG_ERR ? SIG_DFL : oldInt);
    signal(SIGTERM, oldTerm == SIG_ERR ? SIG_DFL : oldTerm);
}

bool StderrIsTerminal() { return VARKEL_ISATTY(2) != 0; }
