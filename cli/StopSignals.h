// SPDX-License-Identifier: MIT
// Stop signals: SIGINT, SIGTERM, SIGHUP or SIGQUIT during a merge cancels it,
// a wait on an input ends, and the output's temporary file is removed at
// once; outside a merge the program just ends.
#pragma once

#include <atomic>

#include "MergeRun.h"
#include "io/StopSignals.h"

// The merge that a stop signal cancels, and the first stop signal that came.
extern std::atomic<TMergeRun *> ActiveRun;
extern std::atomic<int> StopSignal;

// A run forgets a cancel that comes before it starts; stop signals wait
// until it has started (its first progress report) and then cancel it.
class TStopGate : public TRunObserver {
public:
    explicit TStopGate(TRunObserver *aNext) : Next(aNext) {}
    void RunProgress(const TRunProgress &aProgress) override {
        if (!Opened) {
            Opened = true;
            SetStopSignalsBlocked(false);
        }
        if (Next)
            Next->RunProgress(aProgress);
    }

private:
    TRunObserver *Next;
    bool Opened = false;
};

// SIGXFSZ and SIGPIPE ignored; SIGINT, SIGTERM, SIGHUP and SIGQUIT cancel a merge, and
// once it has cleaned up the program ends by that signal, so that the shell
// sees it (128 + its number) and a script stops as it would for cat.
void InstallSignalHandlers();
// The code a run that a stop signal stopped hands back to main: 128 + the signal.
int StoppedExitCode();
// For main, once everything is printed: a run that a stop signal stopped
// (aExitCode is StoppedExitCode()) ends by the signal here.
void EndIfStopped(int aExitCode);
// The library is in place: a stop signal that comes while the report is
// printed ends the program with aCode, the code of the run that wrote it
// (ExitReportLost while a report is still being printed, said on stderr).
void SetWrittenExitCode(int aCode);
