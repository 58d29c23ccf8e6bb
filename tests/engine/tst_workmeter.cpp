// SPDX-License-Identifier: MIT
// The whole job's share done, as the merge run reports it: weighed by what
// each part of the work costs, only growing however wrong the first guess of
// the libraries' items was, and the whole job only once it is written.
#include <QTest>

#include "WorkMeter.h"

namespace {

// A job as the run tells the meter of it: libraries of aItems items of
// aItemBytes bytes each, the first one the base and the others merged.
struct TJob {
    QList<qint64> Items;
    qint64 ItemBytes = 0;
    QList<bool> Taken; // empty: every library takes part
};

class TJobRun {
public:
    QList<qint64> Seen; // every figure the meter gave
    // The figures at the end of the reading and merging, and of the sort.
    qint64 AfterMerging = -1;

    void Run(const TJob &aJob, double aGuess, bool aWrites = true) {
        QList<qint64> Bytes;
        for (qint64 Count : aJob.Items)
            Bytes.append(Count * aJob.ItemBytes);
        Meter.Begin(Bytes, aWrites, aGuess);
        Look();
        qint64 Result = 0;
        for (qsizetype K = 0; K < aJob.Items.size(); ++K) {
            for (int Part = 1; Part <= 4; ++Part) {
                Meter.Reading(K, Bytes.at(K) * Part / 4);
                Look();
            }
            const bool Taken = aJob.Taken.isEmpty() || aJob.Taken.at(K);
            Meter.Read(K, aJob.Items.at(K), Taken);
            Look();
            Result += Taken ? aJob.Items.at(K) : 0;
            for (qint64 I = 0; I < aJob.Items.at(K) && Taken; I += 97) {
                Meter.Merging(I);
                Look();
            }
        }
        Meter.Merged(Result);
        AfterMerging = Look();
        if (!aWrites)
            return;
        Meter.Writing(0, Result); // the writer places the items first
        Look();
        for (qint64 I = 0; I <= Result; I += 101) {
            Meter.Writing(I, Result);
            Look();
        }
        Meter.Writing(Result, Result);
        Look();
        Meter.Written();
        Look();
    }

    qint64 Look() {
        Seen.append(Meter.Done());
        return Seen.constLast();
    }

private:
    TWorkMeter Meter;
};

} // namespace

class TestWorkMeter : public QObject {
    Q_OBJECT

private slots:
    void onlyGrowsAndEndsWritten_data() {
        QTest::addColumn<QList<qint64>>("items");
        QTest::addColumn<qint64>("itemBytes");
        QTest::addColumn<double>("guess"); // bytes per item thought before a library is read
        QTest::addColumn<QList<bool>>("taken");
        QTest::newRow("guessed right")
            << QList<qint64>{3000, 3000, 3000} << qint64(200) << 200.0 << QList<bool>{};
        QTest::newRow("items far smaller than guessed")
            << QList<qint64>{3000, 3000, 3000} << qint64(200) << 20000.0 << QList<bool>{};
        QTest::newRow("items far larger than guessed")
            << QList<qint64>{300, 300} << qint64(64 * 1024) << 200.0 << QList<bool>{};
        QTest::newRow("no guess") << QList<qint64>{1000, 5, 20000} << qint64(300) << 0.0
                                  << QList<bool>{};
        QTest::newRow("the first library left out") << QList<qint64>{5000, 10, 10} << qint64(500)
                                                    << 500.0 << QList<bool>{false, true, true};
        QTest::newRow("empty libraries")
            << QList<qint64>{0, 0} << qint64(0) << 0.0 << QList<bool>{};
    }

    void onlyGrowsAndEndsWritten() {
        QFETCH(QList<qint64>, items);
        QFETCH(qint64, itemBytes);
        QFETCH(double, guess);
        QFETCH(QList<bool>, taken);
        TJobRun Job;
        Job.Run(TJob{items, itemBytes, taken}, guess);
        for (qsizetype I = 1; I < Job.Seen.size(); ++I)
            QVERIFY2(Job.Seen.at(I) >= Job.Seen.at(I - 1), qPrintable(QString::number(I)));
        QCOMPARE(Job.Seen.constFirst(), 0);
        QCOMPARE(Job.Seen.constLast(), TWorkMeter::Scale);
        // The whole job only once it is written.
        QVERIFY(Job.Seen.at(Job.Seen.size() - 2) < TWorkMeter::Scale);
    }

    // Rightly guessed, the share done as the merging ends is the reading's and
    // merging's share of the cost: for small items most of the job is merging
    // and writing them, not reading their bytes.
    void theShareIsTheCost_data() {
        QTest::addColumn<qint64>("itemBytes");
        QTest::newRow("small items") << qint64(200);
        QTest::newRow("large items") << qint64(64 * 1024);
    }

    void theShareIsTheCost() {
        QFETCH(qint64, itemBytes);
        const TWorkCosts Costs;
        const double Items = 10'000;
        const double Bytes = Items * double(itemBytes);
        const double Read = 3 * (Costs.OpenFile + Costs.ReadByte * Bytes + Costs.ReadItem * Items);
        const double Merge = 2 * Costs.MergeItem * Items;
        const double Rest = 3 * Items *
                            (Costs.SortItem + Costs.PlaceItem + Costs.WriteItem +
                             Costs.WriteByte * double(itemBytes));
        TJobRun Job;
        Job.Run(TJob{{10'000, 10'000, 10'000}, itemBytes, {}}, double(itemBytes));
        const double Expected = (Read + Merge) / (Read + Merge + Rest) * double(TWorkMeter::Scale);
        QVERIFY2(std::abs(double(Job.AfterMerging) - Expected) <= 0.001 * double(TWorkMeter::Scale),
                 qPrintable(QStringLiteral("%1 against %2").arg(Job.AfterMerging).arg(Expected)));
    }

    // A dry run writes nothing: its merging is most of its job.
    void aDryRunWeighsNoWriting() {
        TJobRun Dry, Real;
        const TJob Job{{10'000, 10'000}, 256, {}};
        Dry.Run(Job, 256, false);
        Real.Run(Job, 256, true);
        QVERIFY(Dry.AfterMerging > Real.AfterMerging);
        QVERIFY(Dry.AfterMerging < TWorkMeter::Scale);
    }
};

QTEST_MAIN(TestWorkMeter)
#include "tst_workmeter.moc"
