// SPDX-License-Identifier: MIT
#include "ProgressReadout.h"

#include <QLabel>
#include <QWidget>

#include "MainLayout.h"

TProgressReadout::TProgressReadout(TSilentProgressBar &aBar, QLabel &aLabel, QLabel &aStatusLine,
                                   QWidget &aWindow)
    : Bar(aBar), Label(aLabel), StatusLabel(aStatusLine), Window(aWindow),
      Title(aWindow.windowTitle()) {}

void TProgressReadout::SetMax(int aMax) {
    if (aMax == BarMax)
        return;
    BarMax = aMax;
    Changed();
}

void TProgressReadout::SetPosition(int aPosition) {
    // Once per item of a run: nothing more than is kept for the next frame.
    if (aPosition == Position)
        return;
    Position = aPosition;
    Changed();
}

void TProgressReadout::SetStatusLine(const QString &aText) {
    if (aText == Status)
        return;
    Status = aText;
    Changed();
}

void TProgressReadout::SetTitle(const QString &aTitle) {
    if (aTitle == Title)
        return;
    Title = aTitle;
    Changed();
}

void TProgressReadout::LabelChanged() {
    Changed();
}

void TProgressReadout::RefitStatusLine() {
    Refit = true;
    ShowFrame();
}

void TProgressReadout::BeginRun() {
    Running = true;
    FrameClock.invalidate();
    TellClock.invalidate();
}

void TProgressReadout::EndRun() {
    Running = false;
    ShowFrame();
}

void TProgressReadout::Changed() {
    TellPending = true;
    if (!Running)
        ShowFrame();
}

bool TProgressReadout::FrameDue() const {
    return !FrameClock.isValid() || FrameClock.elapsed() >= Pace.FrameMs;
}

void TProgressReadout::ShowFrame() {
    FrameClock.start();
    // Told first: a label without a name of its own tells every new text itself.
    if (TellPending && (!Running || !TellClock.isValid() || TellClock.elapsed() >= Pace.TellMs))
        Tell();
    Bar.Show(Position, BarMax);
    if (Status == ShownStatus && !Refit)
        return;
    ShownStatus = Status;
    Refit = false;
    // The start of the text says what happens, the end names the file; the
    // middle gives way in a narrow window.
    StatusLabel.setText(
        StatusLabel.fontMetrics().elidedText(Status, Qt::ElideMiddle, StatusLabel.width()));
    // A tooltip that looks like markup is shown as markup: made from plain
    // text, it never is.
    StatusLabel.setToolTip(Status == StatusLabel.text()
                               ? QString()
                               : Qt::convertFromPlainText(Status, Qt::WhiteSpaceNormal));
}

void TProgressReadout::Tell() {
    TellPending = false;
    TellClock.start();
    Bar.Tell(Position, BarMax);
    // Qt sends an event for every name and description set, changed or not,
    // and a label without a name of its own tells each text it takes: each
    // is named what it says, the status line its whole text, which it may
    // show elided.
    if (Label.accessibleName() != Label.text())
        Label.setAccessibleName(Label.text());
    if (StatusLabel.accessibleName() != Status)
        StatusLabel.setAccessibleName(Status);
    if (StatusLabel.accessibleDescription() != Status)
        StatusLabel.setAccessibleDescription(Status);
    if (Window.windowTitle() != Title)
        Window.setWindowTitle(Title);
}
