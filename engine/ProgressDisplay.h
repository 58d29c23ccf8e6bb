// SPDX-License-Identifier: MIT
// What the engine needs of a front end while it works: a progress bar, a
// status line and a turn of the event loop.
#pragma once

#include <QString>

// What the engine is doing, for the display's status text. Text is the
// engine's own English; a display in another language goes by Kind and
// Percent instead.
struct TEngineStatus {
    enum TKind {
        Merging,  // a library is being merged into the target
        Progress, // a save, Percent of the way
        Finished, // a save is done
    };
    TKind Kind = Merging;
    int Percent = 0;
    QString Text;

    bool operator==(const TEngineStatus &) const = default;
};

class TProgressDisplay {
public:
    virtual ~TProgressDisplay() = default;
    virtual void SetProgressMax(int aMax) = 0;
    virtual int GetProgressMax() const = 0;
    virtual void SetProgressPosition(int aPosition) = 0;
    // Shows the status at once.
    virtual void ShowStatus(const TEngineStatus &aStatus) = 0;
    // The status shows at the next paint.
    virtual void SetStatus(const TEngineStatus &aStatus) = 0;
    virtual void PumpEvents() = 0;
    // How far a load has read into its file, given whenever a load pumps
    // events; for a display of the whole job. Most displays ignore it.
    virtual void ShowBytesRead(qint64 aBytes) { Q_UNUSED(aBytes); }
    // A long step with nothing to show (a sort, waiting for the disk) gives
    // the front end a turn of its event loop. Not one of the progress calls:
    // a display that does not turn a loop ignores it.
    virtual void GiveTurn() {}
};

// For builds without a window: remembers only the maximum, so that reading it
// back gives the last value set.
class TNullProgressDisplay : public TProgressDisplay {
public:
    void SetProgressMax(int aMax) override { Max = aMax; }
    int GetProgressMax() const override { return Max; }
    void SetProgressPosition(int) override {}
    void ShowStatus(const TEngineStatus &) override {}
    void SetStatus(const TEngineStatus &) override {}
    void PumpEvents() override {}

private:
    int Max = 0;
};

// The percentage shown while saving item K of M: K / (M / 100) in extended
// precision, rounded to nearest with ties to even.
int ProgressPercent(int K, int M);

// ProgressPercent for positions that only go up: worked out again only where
// it changes, found by halving, since its long double division costs more
// than a small item's copy.
class TPercentSteps {
public:
    int At(int K, int M) {
        if (M != Max || K < From || K >= Until)
            StepTo(K, M);
        return Percent;
    }

private:
    void StepTo(int K, int M);

    int Max = 0, From = 0, Until = 0, Percent = 0;
};
