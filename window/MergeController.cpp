// SPDX-License-Identifier: MIT
#include "MergeController.h"

TMergeController::TMergeController(TProgressDisplay &aDisplay, TRunObserver &aObserver)
    : Display(aDisplay), MergeRun(Engines.Target(), Engines.Source(), &Display) {
    MergeRun.SetObserver(&aObserver);
    // The window must never wait on a FIFO or a device in its list.
    MergeRun.SetRegularFilesOnly(true);
}

TMergeController::~TMergeController() = default;

const TMergeReport &TMergeController::Run(const QStringList &aInputs, const QString &aOutput) {
    if (MergeRun.IsRunning())
        return MergeRun.Report();
    // The first entry that loads is the base of the merge: when the first
    // entry fails, the next library takes its place whole, as kivmerge-cli
    // --keep-going does; entries that fail are left out and reported.
    return MergeRun.Run(aInputs, aOutput);
}

const TMergeReport &TMergeController::Preview(const QStringList &aInputs) {
    if (MergeRun.IsRunning())
        return MergeRun.Report();
    Display.Previewing = true;
    const TMergeReport &Report = MergeRun.Run(aInputs, QString(), true);
    Display.Previewing = false;
    return Report;
}

bool TMergeController::Cancel() {
    if (!MergeRun.IsRunning())
        return false;
    MergeRun.Cancel();
    return true;
}
