// SPDX-License-Identifier: MIT
// Times a merge and save through the main window, driven as a user would
// (offscreen), and the longest time the event loop went without a turn.
//
//   bench_window OUTPUT INPUT1 INPUT2 [INPUT...]
//
// Prints the median of five runs in seconds and the longest gap between two
// turns of the event loop in milliseconds.

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "MainUnit.h"

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    const QStringList Arguments = App.arguments();
    if (Arguments.size() < 4) {
        std::fprintf(stderr, "usage: bench_window OUTPUT INPUT1 INPUT2 [INPUT...]\n");
        return 2;
    }
    const QString Output = Arguments.at(1);

    TMainform Form;
    Mainform = &Form;
    Form.show();
    Form.AskSaveFile = [&] { return Output; };
    Form.ShowMessage = [](QMessageBox::Icon, const QString &aText) {
        std::fprintf(stderr, "bench_window: %s\n", qPrintable(aText));
    };
    Form.ShowSummary = [](const TMergeSummary &aSummary) {
        if (aSummary.Icon != TSummaryIcon::Information)
            std::fprintf(stderr, "bench_window: %s\n", qPrintable(aSummary.Text));
    };
    Form.AddLibraries(Arguments.mid(2));

    // A timer that wants to run all the time: the gap between two of its
    // firings is how long the loop was kept from turning.
    QElapsedTimer Clock;
    qint64 Last = 0, LongestGap = 0;
    QString Before, After, Previous;
    QTimer Heartbeat;
    Heartbeat.setInterval(0);
    QObject::connect(&Heartbeat, &QTimer::timeout, [&] {
        const qint64 Now = Clock.nsecsElapsed();
        if (Now - Last > LongestGap) {
            LongestGap = Now - Last;
            Before = Previous;
            After = Form.Label1->text() + " pos " + QString::number(Form.ProgressBar1->value());
        }
        Previous = Form.Label1->text() + " pos " + QString::number(Form.ProgressBar1->value());
        Last = Now;
    });

    std::vector<double> Seconds;
    for (int Run = 0; Run < 5; ++Run) {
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
    }
    std::sort(Seconds.begin(), Seconds.end());
    if (qEnvironmentVariableIsSet("BENCH_WINDOW_GAP"))
        std::fprintf(stderr, "longest gap between \"%s\" and \"%s\"\n", qPrintable(Before),
                     qPrintable(After));
    std::printf("%.3f %.1f\n", Seconds[Seconds.size() / 2], double(LongestGap) / 1e6);
    return 0;
}
