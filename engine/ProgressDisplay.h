// SPDX-License-Identifier: MIT
// What the engine needs of a front end while it works: a progress bar, a
// status line and a turn of the event loop.
#pragma once

#include <QString>

class TProgressDisplay {
public:
    virtual ~TProgressDisplay() = default;
    virtual void SetProgressMax(int aMax) = 0;
    virtual int GetProgressMax() const = 0;
    virtual void SetProgressPosition(int aPosition) = 0;
    // Shows the text at once.
    virtual void ShowStatus(const QString &aText) = 0;
    // The text shows at the next paint.
    virtual void SetStatus(const QString &aText) = 0;
    virtual void PumpEvents() = 0;
    // How far a load has read into its file, given whenever a load pumps
    // events; for a display of the whole job. Most displays ignore it.
    virtual void ShowBytesRead(qint64 aBytes) { Q_UNUSED(aBytes); }
    // A long step with nothing to show (a sort, waiting for the disk) gives
    // the front end a turn of its event loop. Not one of the progress calls:
    // a display that does not turn a loop ignores it.
    virtual void KeepResponsive() {}
};

// For builds without a window: remembers only the maximum, so that reading it
// back gives the last value set.
class TNullProgressDisplay : public TProgressDisplay {
public:
    void SetProgressMax(int aMax) override { Max = aMax; }
    int GetProgressMax() const override { return Max; }
    void SetProgressPosition(int) override {}
    void ShowStatus(const QString &) override {}
    void SetStatus(const QString &) override {}
    void PumpEvents() override {}

private:
    int Max = 0;
};

// The percentage shown while saving item K of M: K / (M / 100) in extended
// precision, rounded to nearest with ties to even.
int ProgressPercent(int K, int M);
