// SPDX-License-Identifier: MIT
// What the window shows of a run as it goes: the designed bar and label, the
// status line and the title. The engines report after every item, thousands of times
// more often than a screen shows anything, and each change of a control is a
// paint and an event for every screen reader listening. While a run goes on,
// what they set is kept and shown at most once a frame, and told to screen
// readers a few times a second; outside a run it shows at once.
#pragma once

#include <QElapsedTimer>
#include <QString>

class QLabel;
class QWidget;
class TSilentProgressBar;

class TProgressReadout {
public:
    // How often a run's changes show: a frame, and for screen readers and
    // the title a few times a second. A test that follows every step sets both to 0.
    struct TPace {
        int FrameMs = 16;
        int TellMs = 250;
    };

    TProgressReadout(TSilentProgressBar &aBar, QLabel &aLabel, QLabel &aStatusLine,
                     QWidget &aWindow);

    void SetMax(int aMax);
    int Max() const { return BarMax; }
    void SetPosition(int aPosition);
    // The status line's whole text; the line shows it elided to its width.
    void SetStatusLine(const QString &aText);
    const QString &StatusLine() const { return Status; }
    void SetTitle(const QString &aTitle);
    // The label took a new text (at once, as the engine shows it); screen
    // readers are told it with the rest.
    void LabelChanged();
    // The status line's width changed: elided again, at once.
    void RefitStatusLine();

    void BeginRun();
    // Shows and tells everything that is still kept.
    void EndRun();
    bool IsRunning() const { return Running; }
    // A turn of the event loop is about to paint: a run's frame that is due
    // is shown, so that the turn paints it.
    bool FrameDue() const;
    void ShowFrame();

    TPace Pace;

private:
    void Changed();
    void Tell();

    TSilentProgressBar &Bar;
    QLabel &Label;
    QLabel &StatusLabel;
    QWidget &Window;
    bool Running = false;
    int BarMax = 0;
    int Position = 0;
    QString Status;
    QString ShownStatus;
    bool Refit = true; // the line is to be elided again, whatever it shows
    QString Title;
    QElapsedTimer FrameClock; // since the last frame shown
    QElapsedTimer TellClock;  // since screen readers were last told
    bool TellPending = false;
};
