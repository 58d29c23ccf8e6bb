// SPDX-License-Identifier: MIT
// Times the window's preview of a merge (offscreen) against the merge and
// save itself, and the longest time the event loop went without a turn
// while the preview ran and while its table filled.
//
//   bench_preview [--size WIDTHxHEIGHT] OUTPUT INPUT1 INPUT2 [INPUT...]
//
// The window is 1400 x 800 unless --size says otherwise (the preview shows
// beside the designed window once it is wide enough).
//
// Prints, each the median of three runs: the merge and save in seconds, the
// preview's dry run in seconds, the filling of its table in seconds, the
// longest wait of the event loop during the dry run and during the filling
// in milliseconds, and the rows of the filled table.

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "MainUnit.h"

namespace {

double Median(std::vector<double> aValues) {
    std::sort(aValues.begin(), aValues.end());
    return aValues[aValues.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(argc, argv);
    QStringList Arguments = App.arguments();
    QSize Size(1400, 800);
    if (Arguments.size() > 2 && Arguments.at(1) == QLatin1String("--size")) {
        const QStringList Sides = Arguments.at(2).split(QLatin1Char('x'));
        Size = QSize(Sides.value(0).toInt(), Sides.value(1).toInt());
        Arguments.remove(1, 2);
    }
    if (Arguments.size() < 4 || Size.isEmpty()) {
        std::fprintf(stderr,
                     "usage: bench_preview [--size WIDTHxHEIGHT] OUTPUT INPUT1 INPUT2 [INPUT...]\n");
        return 2;
    }
    const QString Output = Arguments.at(1);

    TMainform Form;
    Mainform = &Form;
    Form.resize(Size);
    Form.show();
    Form.AskSaveFile = [&] { return Output; };
    Form.ShowMessage = [](QMessageBox::Icon, const QString &aText) {
        std::fprintf(stderr, "bench_preview: %s\n", qPrintable(aText));
    };
    Form.ShowSummary = [](const TMergeSummary &) {};
    Form.AddLibraries(Arguments.mid(2));
    while (Form.IsChecking())
        QCoreApplication::processEvents();

    // A timer that wants to run all the time: the gap between two of its
    // firings is how long the loop was kept from turning.
    QElapsedTimer Clock;
    qint64 Last = 0, Longest = 0;
    QTimer Heartbeat;
    Heartbeat.setInterval(0);
    QObject::connect(&Heartbeat, &QTimer::timeout, [&] {
        const qint64 Now = Clock.nsecsElapsed();
        Longest = std::max(Longest, Now - Last);
        Last = Now;
    });
    auto StartWatch = [&] {
        Clock.start();
        Last = 0;
        Longest = 0;
        Heartbeat.start();
    };
    auto StopWatch = [&] {
        Longest = std::max(Longest, Clock.nsecsElapsed() - Last);
        Heartbeat.stop();
        return double(Longest) / 1e6;
    };

    std::vector<double> Merge, DryRun, Fill, DryRunGap, FillGap;
    qsizetype Rows = 0;
    TPreviewModel *Model = Form.Preview->Model();
    for (int Run = 0; Run < 3; ++Run) {
        QElapsedTimer Timer;
        Timer.start();
        Form.Button2Click(&Form);
        Merge.push_back(double(Timer.nsecsElapsed()) / 1e9);

        StartWatch();
        Timer.start();
        Form.Preview->PreviewButton->click();
        DryRun.push_back(double(Timer.nsecsElapsed()) / 1e9);
        DryRunGap.push_back(StopWatch());
        StartWatch();
        Timer.start();
        while (Model->IsBusy())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        Fill.push_back(double(Timer.nsecsElapsed()) / 1e9);
        FillGap.push_back(StopWatch());
        Rows = Model->rowCount();
    }
    std::printf("%.3f %.3f %.3f %.1f %.1f %lld\n", Median(Merge), Median(DryRun), Median(Fill),
                Median(DryRunGap), Median(FillGap), qlonglong(Rows));
    return 0;
}
