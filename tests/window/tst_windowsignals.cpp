// SPDX-License-Identifier: MIT
// The window stopped by a signal in the middle of a save: the program ends
// with 128 + the signal's number, the old output stays and no temporary file
// is left, with an unnamed temporary file and with a named one. Each case runs
// in a child process of this test, with the save shim that sends the signal.
#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstring>

#include "LibraryFixtures.h"
#include "MainUnit.h"
#include "StartUp.h"
#include "format/AnsiCodePage.h"

namespace {

constexpr char ChildFolder[] = "KIVMERGE_TEST_WINDOW_FOLDER";

QByteArray OldLibrary() {
    return Fixture::Library({Fixture::Item("Old", "Kept", QByteArray(3000, 'o'))});
}

} // namespace

class TWindowSignalsTest : public QObject {
    Q_OBJECT

private slots:
    void stoppedMidSave_data() {
        QTest::addColumn<int>("signal");
        QTest::addColumn<QString>("at");
        QTest::addColumn<bool>("unnamed");
        for (int Signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
            for (const char *At : {"fdatasync", "rename"})
                for (bool Unnamed : {true, false})
                    QTest::addRow("SIG%s in %s, %s temporary file", sigabbrev_np(Signal), At,
                                  Unnamed ? "unnamed" : "named")
                        << Signal << QString::fromLatin1(At) << Unnamed;
    }

    void stoppedMidSave() {
        QFETCH(int, signal);
        QFETCH(QString, at);
        QFETCH(bool, unnamed);
        if (qEnvironmentVariableIsSet(ChildFolder)) {
            MergeAndStop(qEnvironmentVariable(ChildFolder), signal);
            return;
        }
        QTemporaryDir Work;
        QVERIFY(Work.isValid());
        QVERIFY(Fixture::WriteFile(Work.filePath("out.kvl"), OldLibrary()));
        for (int I = 0; I < 2; ++I)
            QVERIFY(Fixture::WriteFile(
                Work.filePath(QStringLiteral("in%1.kvl").arg(I)),
                Fixture::Library({Fixture::Item("Item " + QByteArray::number(I), "C", "x")})));
        const QStringList Files = QDir(Work.path()).entryList(QDir::AllEntries | QDir::Hidden);

        QProcess Child;
        QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
        Environment.insert(ChildFolder, Work.path());
        Environment.insert("LD_PRELOAD", QStringLiteral(KIVMERGE_SAVE_SHIM));
        Environment.insert("ASAN_OPTIONS", "verify_asan_link_order=0");
        Environment.insert("KIVMERGE_SHIM_NO_TMPFILE", unnamed ? "0" : "1");
        Environment.insert("KIVMERGE_SHIM_SIGNAL", QString::number(signal));
        Environment.insert("KIVMERGE_SHIM_AT", at);
        Child.setProcessEnvironment(Environment);
        Child.setProcessChannelMode(QProcess::ForwardedChannels);
        Child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("stoppedMidSave:") + QTest::currentDataTag()});
        QVERIFY(Child.waitForFinished(120000));
        QCOMPARE(Child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(Child.exitCode(), 0); // its own checks passed
        QCOMPARE(Fixture::ReadFile(Work.filePath("out.kvl")), OldLibrary());
        QCOMPARE(QDir(Work.path()).entryList(QDir::AllEntries | QDir::Hidden), Files);
    }

private:
    // In the child: the window merges the two inputs into out.kvl, as the
    // program runs it, until the shim's signal ends it.
    void MergeAndStop(const QString &aFolder, int aSignal) {
        SetAnsiCodePage("windows-1252");
        TMainform Window;
        Window.AskSaveFile = [&] { return QDir(aFolder).filePath("out.kvl"); };
        Window.ShowMessage = [](QMessageBox::Icon, const QString &aText) {
            qWarning("message: %s", qPrintable(aText));
        };
        Window.ShowSummary = [](const TMergeSummary &) { qWarning("the merge was summed up"); };
        Window.AddLibraries({QDir(aFolder).filePath("in0.kvl"), QDir(aFolder).filePath("in1.kvl")});
        QVERIFY(StopOnSignals(Window, [&Window] { Window.CancelMerge(); }));
        Window.show();
        QTimer::singleShot(0, &Window, [&Window] { Window.Button2->click(); });
        QCOMPARE(QApplication::exec(), 128 + aSignal);
        QVERIFY(!Window.IsBusy());
    }
};

QTEST_MAIN(TWindowSignalsTest)
#include "tst_windowsignals.moc"
