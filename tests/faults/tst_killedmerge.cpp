// SPDX-License-Identifier: MIT
// kivmerge-cli killed (SIGKILL) at random moments while its merge replaces an
// existing output: the output is always the old file or the whole new one.
// Stopped by SIGINT or SIGTERM: the old file stays and nothing is left behind.
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <csignal>
#include <thread>

#include "LibraryFixtures.h"
#include "LoaderSaver.h"
#include "format/AnsiCodePage.h"

namespace {

constexpr int Trials = 24;

// Large enough that loading, merging and writing each take a while, so
// that the kills land in every phase.
QByteArray BigLibrary(int aSeed) {
    QList<QByteArray> Documents;
    for (int I = 0; I < 4000; ++I)
        Documents.append(Fixture::Item("Item " + QByteArray::number((I * 7 + aSeed * 1000) % 9000),
                                       "Category " + QByteArray::number(I % 13),
                                       QByteArray(1500 + I % 700, char('a' + aSeed))));
    return Fixture::Library(Documents);
}

} // namespace

class TestKilledMerge : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void killedMerge_data();
    void killedMerge();
    void stopSignal_data();
    void stopSignal();

private:
    QTemporaryDir Dir;
    QList<QByteArray> Inputs;
    QStringList InputPaths;
};

void TestKilledMerge::initTestCase() {
    QVERIFY(Dir.isValid());
    SetAnsiCodePage("windows-1252");
    for (int I = 0; I < 3; ++I) {
        Inputs.append(BigLibrary(I));
        InputPaths.append(Dir.filePath(QStringLiteral("in%1.kvl").arg(I + 1)));
        QVERIFY(Fixture::WriteFile(InputPaths.last(), Inputs.last()));
    }
}

void TestKilledMerge::killedMerge_data() {
    QTest::addColumn<bool>("outputIsInput");
    QTest::newRow("output replaces another file") << false;
    QTest::newRow("output is the first input") << true;
}

void TestKilledMerge::killedMerge() {
    QFETCH(bool, outputIsInput);
    const QString Output = outputIsInput ? InputPaths.first() : Dir.filePath("out.kvl");
    const QByteArray Old =
        outputIsInput ? Inputs.first()
                      : Fixture::Library({Fixture::Item("Old", "Kept", QByteArray(9000, 'o'))});
    const QByteArray New = Fixture::EngineMerge(Inputs);
    const QStringList Arguments = QStringList{"merge", "--quiet", "-o", Output} + InputPaths;

    // One whole run tells how long a merge takes here; the kills spread over it.
    QVERIFY(Fixture::WriteFile(Output, Old));
    const QStringList Files = QDir(Dir.path()).entryList(QDir::Files);
    QProcess Whole;
    Whole.start(QStringLiteral(KIVMERGE_CLI), Arguments);
    QVERIFY(Whole.waitForStarted());
    QElapsedTimer Clock;
    Clock.start();
    QVERIFY(Whole.waitForFinished(300000));
    const qint64 RunMicroseconds = Clock.nsecsElapsed() / 1000;
    QCOMPARE(Whole.exitStatus(), QProcess::NormalExit);
    QCOMPARE(Whole.exitCode(), 0);
    QCOMPARE(Fixture::ReadFile(Output), New);

    const quint32 Seed = QRandomGenerator::global()->generate();
    QRandomGenerator Random(Seed);
    int KeptOld = 0, Replaced = 0, Stray = 0;
    for (int Trial = 0; Trial < Trials; ++Trial) {
        QVERIFY(Fixture::WriteFile(Output, Old));
        // Half the kills spread over the whole run and a little past it, the
        // other half over its second half, where the output is written.
        const int Band = Trials / 2;
        const double Slice = (Trial % Band + Random.generateDouble()) / Band;
        const double Moment = Trial < Band ? 1.1 * Slice : 0.5 + 0.6 * Slice;
        const auto Delay = std::chrono::microseconds(qint64(Moment * RunMicroseconds));
        QProcess Merge;
        Merge.start(QStringLiteral(KIVMERGE_CLI), Arguments);
        QVERIFY(Merge.waitForStarted());
        std::this_thread::sleep_for(Delay);
        Merge.kill();
        QVERIFY(Merge.waitForFinished(300000));

        const QByteArray After = Fixture::ReadFile(Output);
        QVERIFY2(After == Old || After == New,
                 qPrintable(QStringLiteral("trial %1 (seed %2, kill after %3 us): the output "
                                           "has %4 bytes, neither the old file nor the new one")
                                .arg(Trial)
                                .arg(Seed)
                                .arg(Delay.count())
                                .arg(After.size())));
        ++(After == Old ? KeptOld : Replaced);
        for (const QString &Name : QDir(Dir.path()).entryList(QDir::Files))
            if (!Files.contains(Name))
                ++Stray;
    }
    qInfo("%d kills (seed %u, a whole merge takes %lld ms): %d left the old file, %d the new one; "
          "%d temporary files left behind",
          Trials, Seed, RunMicroseconds / 1000, KeptOld, Replaced, Stray);
}

// The signal arrives in a chosen call (see SaveShim.cpp): while an input is
// read, while the output is written, while it is synced (no cancel point
// there) and just before it is renamed into place; with an unnamed temporary
// file and with a named one, as on file systems without unnamed files.
void TestKilledMerge::stopSignal_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("at");
    QTest::addColumn<bool>("unnamed");
    for (int Signal : {SIGINT, SIGTERM})
        for (const char *At : {"read", "write", "fdatasync", "rename"})
            for (bool Unnamed : {true, false})
                QTest::addRow("%s in %s, %s temporary file",
                              Signal == SIGINT ? "SIGINT" : "SIGTERM", At,
                              Unnamed ? "unnamed" : "named")
                    << Signal << QString::fromLatin1(At) << Unnamed;
}

void TestKilledMerge::stopSignal() {
    QFETCH(int, signal);
    QFETCH(QString, at);
    QFETCH(bool, unnamed);
    QTemporaryDir Work;
    QVERIFY(Work.isValid());
    const QString Output = Work.filePath("out.kvl");
    const QByteArray Old = Fixture::Library({Fixture::Item("Old", "Kept", "old")});
    QVERIFY(Fixture::WriteFile(Output, Old));
    QStringList Arguments{"merge", "--quiet", "-o", Output};
    for (int I = 0; I < 2; ++I) {
        Arguments.append(Work.filePath(QStringLiteral("in%1.kvl").arg(I)));
        QVERIFY(Fixture::WriteFile(
            Arguments.last(),
            Fixture::Library({Fixture::Item("Item " + QByteArray::number(I), "C", "x")})));
    }
    const QStringList Files = QDir(Work.path()).entryList(QDir::AllEntries | QDir::Hidden);

    QProcess Merge;
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert("LD_PRELOAD", QStringLiteral(KIVMERGE_SAVE_SHIM));
    Environment.insert("ASAN_OPTIONS", "verify_asan_link_order=0");
    Environment.insert("KIVMERGE_SHIM_NO_TMPFILE", unnamed ? "0" : "1");
    Environment.insert("KIVMERGE_SHIM_SIGNAL", QString::number(signal));
    Environment.insert("KIVMERGE_SHIM_AT", at);
    Merge.setProcessEnvironment(Environment);
    Merge.start(QStringLiteral(KIVMERGE_CLI), Arguments);
    QVERIFY(Merge.waitForFinished(60000));
    const QByteArray Errors = Merge.readAllStandardError();
    QCOMPARE(Merge.exitStatus(), QProcess::NormalExit);
    QCOMPARE(Merge.exitCode(), 128 + signal);
    QVERIFY2(Errors.contains("stopped by a signal; nothing was written"), Errors.constData());
    QCOMPARE(Fixture::ReadFile(Output), Old);
    QCOMPARE(QDir(Work.path()).entryList(QDir::AllEntries | QDir::Hidden), Files);
}

QTEST_GUILESS_MAIN(TestKilledMerge)
#include "tst_killedmerge.moc"
