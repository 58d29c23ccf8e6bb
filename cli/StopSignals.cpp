// SPDX-License-Identifier: MIT
#include "StopSignals.h"

#include <unistd.h>

#include "ExitCodes.h"
#include "io/SafeReplace.h"
#include "io/SystemCalls.h"

// The run stops at its next turn, a wait on an input ends at once, and the
// output's temporary file is removed at once, wherever the save is.
std::atomic<TMergeRun *> ActiveRun = nullptr;
volatile std::sig_atomic_t StopSignal = 0;
static_assert(std::atomic<TMergeRun *>::is_always_lock_free);

namespace {

constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Once the library is in place, the exit code is that of the run that wrote it.
volatile std::sig_atomic_t WrittenExitCode = -1;

extern "C" void OnStopSignal(int aSignal) {
    if (StopSignal == 0)
        StopSignal = aSignal;
    TMergeRun *Run = ActiveRun.load();
    if (!Run) {
        if (WrittenExitCode == ExitReportLost) {
            constexpr char Line[] = "kivmerge-cli: stopped by a signal while the report was "
                                    "printed; the library was written\n";
            [[maybe_unused]] const ssize_t Ignored = ::write(STDERR_FILENO, Line, sizeof Line - 1);
        }
        if (WrittenExitCode >= 0)
            _exit(WrittenExitCode);
        EndBySignal(aSignal);
    }
    Run->Cancel();
    TSafeReplace::DiscardOnSignal();
}

void AddStopSignals(sigset_t &aSet) {
    sigemptyset(&aSet);
    for (const int Signal : StopSignals)
        sigaddset(&aSet, Signal);
}

} // namespace

void SetStopSignalsBlocked(bool aBlocked) {
    sigset_t Signals;
    AddStopSignals(Signals);
    sigprocmask(aBlocked ? SIG_BLOCK : SIG_UNBLOCK, &Signals, nullptr);
}

int StoppedExitCode() {
    return 128 + StopSignal;
}

void EndIfStopped(int aExitCode) {
    if (StopSignal != 0 && aExitCode == StoppedExitCode())
        EndBySignal(StopSignal);
}

void SetWrittenExitCode(int aCode) {
    WrittenExitCode = aCode;
}

void InstallSignalHandlers() {
    // Past a file size limit a write must fail with "File too large", not end the process.
    std::signal(SIGXFSZ, SIG_IGN);
    // A reader that went away fails the write that finds it gone: once the
    // library is in place, the run must still say so and end as one that
    // wrote it, and with -o - say that standard output holds no library.
    std::signal(SIGPIPE, SIG_IGN);
    struct sigaction Action {};
    Action.sa_handler = OnStopSignal;
    // One stop at a time; and no SA_RESTART: a call that waits returns, and
    // the stop is seen.
    AddStopSignals(Action.sa_mask);
    Action.sa_flags = 0;
    for (const int Signal : StopSignals)
        sigaction(Signal, &Action, nullptr);
}
