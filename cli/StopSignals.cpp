// SPDX-License-Identifier: MIT
#include "StopSignals.h"

#include "ExitCodes.h"
#include "io/SafeReplace.h"
#include "io/StandardStreams.h"
#include "io/SystemCalls.h"

// The run stops at its next turn, a wait on an input ends at once, and the
// output's temporary file is removed at once, wherever the save is.
std::atomic<TMergeRun *> ActiveRun = nullptr;
std::atomic<int> StopSignal = 0;
static_assert(std::atomic<TMergeRun *>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

namespace {

// Once the library is in place, the exit code is that of the run that wrote it.
std::atomic<int> WrittenExitCode = -1;

void OnStopSignal(int aSignal) {
    if (StopSignal == 0)
        StopSignal = aSignal;
    TMergeRun *Run = ActiveRun.load();
    if (!Run) {
        if (WrittenExitCode == ExitReportLost) {
            constexpr char Line[] = "kivmerge-cli: stopped by a signal while the report was "
                                    "printed; the library was written\n";
            WriteToStandardError(Line, sizeof Line - 1);
        }
        if (WrittenExitCode >= 0)
            EndAtOnce(WrittenExitCode);
        EndBySignal(aSignal);
    }
    Run->Cancel();
    TSafeReplace::DiscardOnSignal();
}

} // namespace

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
    IgnoreFileSizeLimitSignal();
    // A reader that went away fails the write that finds it gone: once the
    // library is in place, the run must still say so and end as one that
    // wrote it, and with -o - say that standard output holds no library.
    IgnoreBrokenPipeSignal();
    // A call that waits returns, and the stop is seen.
    InstallStopSignals(OnStopSignal, TInterruptedCalls::Fail);
}
