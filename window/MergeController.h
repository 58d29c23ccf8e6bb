// SPDX-License-Identifier: MIT
// The window's merge: owns the two engines and the run, knows whether a run
// is going on, stops it when asked or when the window is to close, and
// reports how it ended. It never throws.
#pragma once

#include <QString>
#include <QStringList>

#include "EnginePair.h"
#include "MergeRun.h"
#include "ProgressDisplay.h"

class TMergeController {
public:
    // aDisplay gets the engines' progress calls, aObserver the whole job's.
    TMergeController(TProgressDisplay &aDisplay, TRunObserver &aObserver);
    ~TMergeController();
    TMergeController(const TMergeController &) = delete;
    TMergeController &operator=(const TMergeController &) = delete;

    // Merges aInputs and writes the result to aOutput. While a run is going
    // on (this is called from a handler the run's events reached), nothing
    // starts and the running one's report so far comes back.
    const TMergeReport &Run(const QStringList &aInputs, const QString &aOutput);
    // The same merge without writing: the result stays in Result() for a preview.
    const TMergeReport &Preview(const QStringList &aInputs);
    // The last run's result row by row, until the next run.
    const TMergeResultView &Result() const { return MergeRun.ResultView(); }
    const TVectorEngine &Target() const { return Engines.Target(); }
    const TMergeReport &Report() const { return MergeRun.Report(); }
    bool IsBusy() const { return MergeRun.IsRunning(); }
    // For the next runs: differing copies kept under new names, the
    // libraries whose copy keeps a name (name -> position in the inputs),
    // and what is kept of the library the output replaces.
    void SetKeepDiffering(bool aKeep) { MergeRun.SetKeepDiffering(aKeep); }
    void SetBackup(const TBackupRule &aRule) { MergeRun.SetBackup(aRule); }
    void SetPreferred(const QHash<QString, qsizetype> &aPreferred) {
        MergeRun.SetPreferred(aPreferred);
    }

    // Asks the run to stop; nothing is written. False when none is going on.
    bool Cancel();
    // The window is to close once the run has returned.
    void RequestClose() { CloseRequested = true; }
    bool IsCloseRequested() const { return CloseRequested; }
    void ForgetClose() { CloseRequested = false; }

private:
    // The engines' calls on their way to the window. A preview merges as a
    // merge does, but the engine's "merging" is not what it is for: the
    // window's label keeps what it said as the preview started.
    class TDisplay : public TProgressDisplay {
    public:
        explicit TDisplay(TProgressDisplay &aWindow) : Window(aWindow) {}
        bool Previewing = false;

        void SetProgressMax(int aMax) override { Window.SetProgressMax(aMax); }
        int GetProgressMax() const override { return Window.GetProgressMax(); }
        void SetProgressPosition(int aPosition) override { Window.SetProgressPosition(aPosition); }
        void ShowStatus(const TEngineStatus &aStatus) override {
            if (!Hides(aStatus))
                Window.ShowStatus(aStatus);
        }
        void SetStatus(const TEngineStatus &aStatus) override {
            if (!Hides(aStatus))
                Window.SetStatus(aStatus);
        }
        void PumpEvents() override { Window.PumpEvents(); }
        void ShowBytesRead(qint64 aBytes) override { Window.ShowBytesRead(aBytes); }
        void GiveTurn() override { Window.GiveTurn(); }

    private:
        bool Hides(const TEngineStatus &aStatus) const {
            return Previewing && aStatus.Kind == TEngineStatus::Merging;
        }
        TProgressDisplay &Window;
    };

    TDisplay Display;
    TEnginePair Engines;
    TMergeRun MergeRun; // after the engines: it goes first
    bool CloseRequested = false;
};
