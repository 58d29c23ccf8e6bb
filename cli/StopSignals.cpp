// SPDX-License-Identifier: MIT
#include "StopSignals.h"

#include <unistd.h>

#include "io/SafeReplace.h"

// The run stops at its next turn, and the output's temporary file is removed
// at once, wherever the save is.
std::atomic<TMergeRun *> ActiveRun = nullptr;
volatile std::sig_atomic_t StopSignal = 0;
static_assert(std::atomic<TMergeRun *>::is_always_lock_free);

namespace {

extern "C" void OnStopSignal(int aSignal) {
    if (StopSignal == 0)
        StopSignal = aSignal;
    TMergeRun *Run = ActiveRun.load();
    if (!Run)
        _exit(128 + aSignal);
    Run->Cancel();
    TSafeReplace::DiscardOnSignal();
}

} // namespace

void SetStopSignalsBlocked(bool aBlocked) {
    sigset_t Signals;
    sigemptyset(&Signals);
    sigaddset(&Signals, SIGINT);
    sigaddset(&Signals, SIGTERM);
    sigprocmask(aBlocked ? SIG_BLOCK : SIG_UNBLOCK, &Signals, nullptr);
}

void InstallSignalHandlers() {
    // Past a file size limit a write must fail with "File too large", not end the process.
    std::signal(SIGXFSZ, SIG_IGN);
    struct sigaction Action {};
    Action.sa_handler = OnStopSignal;
    sigemptyset(&Action.sa_mask);
    Action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &Action, nullptr);
    sigaction(SIGTERM, &Action, nullptr);
}
