// SPDX-License-Identifier: MIT
// Times a merge and save through the main window, driven as a user would
// (offscreen), and the longest time the event loop went without a turn.
//
//   bench_window [--size WIDTHxHEIGHT] [--summary] OUTPUT INPUT1 INPUT2 [INPUT...]
//
// Prints the median of five runs in seconds, the longest gap between two
// turns of the event loop in milliseconds, and how far the whole job's
// figure strayed from the time gone by, in points of a hundred: the largest
// difference between the percentage the title showed and the share of the
// run's time that had passed, over the five runs. With --summary, the
// summary dialog is opened after each run as the window opens it, and a
// fourth figure is the longest its opening took, in milliseconds: from the
// end of the writing to the dialog painted. With BENCH_WINDOW_GAP set, the
// longest gap is named by the status before and after it; set to a number
// of milliseconds, every gap longer than that is named as it happens.

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "MainUnit.h"
#include "SummaryDialog.h"

int main(int argc, char **argv) {
    // Offscreen unless told otherwise (bench/atspi.sh runs it on an X server).
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    QStringList Arguments = App.arguments();
    QSize Size(417, 373);
    if (Arguments.size() > 2 && Arguments.at(1) == QLatin1String("--size")) {
        const QStringList Sides = Arguments.at(2).split(QLatin1Char('x'));
        Size = QSize(Sides.value(0).toInt(), Sides.value(1).toInt());
        Arguments.remove(1, 2);
    }
    const bool OpenSummary = Arguments.size() > 1 && Arguments.at(1) == QLatin1String("--summary");
    if (OpenSummary)
        Arguments.remove(1);
    if (Arguments.size() < 4 || Size.isEmpty()) {
        std::fprintf(stderr,
                     "usage: bench_window [--size WIDTHxHEIGHT] OUTPUT INPUT1 INPUT2 [INPUT...]\n");
        return 2;
    }
    const QString Output = Arguments.at(1);

    TMainform Form;
    Mainform = &Form;
    Form.resize(Size);
    Form.show();
    Form.AskSaveFile = [&] { return Output; };
    Form.ShowMessage = [](QMessageBox::Icon, const QString &aText) {
        std::fprintf(stderr, "bench_window: %s\n", qPrintable(aText));
    };
    QElapsedTimer SinceWritten;
    qint64 LongestOpening = 0;
    Form.ShowSummary = [&](const TMergeSummary &aSummary) {
        if (aSummary.Icon != TSummaryIcon::Information)
            std::fprintf(stderr, "bench_window: %s\n", qPrintable(aSummary.Text));
        if (!OpenSummary)
            return;
        TSummaryDialog Dialog(QStringLiteral("Kivmerge"), aSummary, &Form);
        Dialog.show();
        while (!Dialog.isVisible() || Dialog.visibleRegion().isEmpty())
            QCoreApplication::processEvents();
        QCoreApplication::processEvents(); // its first paint
        LongestOpening = std::max(LongestOpening, SinceWritten.nsecsElapsed());
    };
    Form.AddLibraries(Arguments.mid(2));

    // A timer that wants to run all the time: the gap between two of its
    // firings is how long the loop was kept from turning.
    QElapsedTimer Clock;
    qint64 Last = 0, LongestGap = 0;
    QString Before, After, Previous;
    QTimer Heartbeat;
    Heartbeat.setInterval(0);
    const qint64 ListAbove = qEnvironmentVariableIntValue("BENCH_WINDOW_GAP") * qint64(1000000);
    QObject::connect(&Heartbeat, &QTimer::timeout, [&] {
        const qint64 Now = Clock.nsecsElapsed();
        if (ListAbove > 0 && Now - Last > ListAbove)
            std::fprintf(stderr, "%.1f ms between \"%s\" and \"%s\"\n", double(Now - Last) / 1e6,
                         qPrintable(Previous),
                         qPrintable(Form.Label1->text() + " / " + Form.Readout->StatusLine()));
        if (Now - Last > LongestGap) {
            LongestGap = Now - Last;
            Before = Previous;
            After = Form.Label1->text() + " / " + Form.Readout->StatusLine();
        }
        Previous = Form.Label1->text() + " / " + Form.Readout->StatusLine();
        Last = Now;
    });

    // The whole job's figure as the run reported it, against the time.
    std::vector<std::pair<qint64, double>> Figures;
    QObject::connect(&Form, &TMainform::RunProgressed, [&](const TRunProgress &aProgress) {
        if (aProgress.Phase == TRunPhase::Writing && aProgress.Done == aProgress.Total)
            SinceWritten.start();
        if (aProgress.Total > 0)
            Figures.emplace_back(Clock.nsecsElapsed(), 100.0 * double(aProgress.Done) /
                                                           double(aProgress.Total));
    });
    double Stray = 0;

    std::vector<double> Seconds;
    for (int Run = 0; Run < 5; ++Run) {
        Figures.clear();
        QElapsedTimer Timer;
        Clock.start();
        Last = 0;
        Heartbeat.start();
        Timer.start();
        Form.Button2Click(&Form);
        Seconds.push_back(double(Timer.nsecsElapsed()) / 1e9);
        // The wait after the last turn counts too: the end of the save.
        if (Clock.nsecsElapsed() - Last > LongestGap) {
            LongestGap = Clock.nsecsElapsed() - Last;
            Before = Previous;
            After = QStringLiteral("the end of the run");
        }
        Heartbeat.stop();
        const double Whole = double(Clock.nsecsElapsed());
        for (const auto &[At, Percent] : Figures)
            Stray = std::max(Stray, std::abs(Percent - 100.0 * double(At) / Whole));
    }
    std::sort(Seconds.begin(), Seconds.end());
    if (qEnvironmentVariableIsSet("BENCH_WINDOW_GAP"))
        std::fprintf(stderr, "longest gap between \"%s\" and \"%s\"\n", qPrintable(Before),
                     qPrintable(After));
    std::printf("%.3f %.1f %.0f", Seconds[Seconds.size() / 2], double(LongestGap) / 1e6, Stray);
    if (OpenSummary)
        std::printf(" %.1f", double(LongestOpening) / 1e6);
    std::printf("\n");
    return 0;
}
