// SPDX-License-Identifier: MIT
#include "TerminalProgress.h"

#include "TerminalText.h"
#include "io/Terminal.h"

bool StderrIsTerminal() {
    return IsTerminal(stderr);
}

TTerminalProgress::TTerminalProgress(std::FILE *aOut) : Out(aOut) {}

TTerminalProgress::~TTerminalProgress() {
    Clear();
}

void TTerminalProgress::SetTask(const QString &aTask) {
    Task = aTask;
    Counting = false;
    Draw();
}

void TTerminalProgress::Clear() {
    if (Shown.isEmpty())
        return;
    std::fputs(("\r" + QString(DisplayColumns(Shown), u' ') + "\r").toLocal8Bit().constData(), Out);
    std::fflush(Out);
    Shown.clear();
}

void TTerminalProgress::SetProgressMax(int aMax) {
    Max = aMax;
}

void TTerminalProgress::SetProgressPosition(int aPosition) {
    Position = aPosition;
    Counting = true;
}

// The engine shows a status after each item; that is when the line is worth redrawing.
void TTerminalProgress::ShowStatus(const TEngineStatus &) {
    Draw();
}

// "Finished..." and the like: the task line already says what is going on.
void TTerminalProgress::SetStatus(const TEngineStatus &) {}

void TTerminalProgress::Draw() {
    QString Line = Task;
    if (Counting && Max > 0)
        Line += QStringLiteral(" %1%").arg(ProgressPercent(Position, Max), 3);
    // A line that wraps can no longer be redrawn with \r: keep the end, where
    // the file name and the percentage are. A wide character takes two columns.
    const qsizetype Width = TerminalColumns(Out) - 1;
    if (Width > 3)
        Line = KeepEndInColumns(Line, Width);
    // Redraw only when the text changes: at most once per percent per task.
    if (Line == Shown)
        return;
    QString Text = "\r" + Line;
    const qsizetype ShownColumns = DisplayColumns(Shown);
    const qsizetype LineColumns = DisplayColumns(Line);
    if (ShownColumns > LineColumns)
        Text += QString(ShownColumns - LineColumns, u' ');
    std::fputs(Text.toLocal8Bit().constData(), Out);
    std::fflush(Out);
    Shown = Line;
}
