// SPDX-License-Identifier: MIT
// kivmerge-cli killed (SIGKILL) at random moments while its merge replaces an
// existing output: the output is always the old file or the whole new one.
// Stopped by a stop signal: the old file stays and nothing is left behind,
// wherever the merge is, waiting on an input included.
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include "LibraryFixtures.h"
#include "LoaderSaver.h"
#include "format/AnsiCodePage.h"
#include "io/NativePath.h"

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

// How many of aPid's open files are aTarget (what /proc shows for each).
int OpenCount(qint64 aPid, const QString &aTarget) {
    const QDir Handles(QStringLiteral("/proc/%1/fd").arg(aPid));
    int Count = 0;
    for (const QFileInfo &Handle : Handles.entryInfoList(QDir::System | QDir::Files))
        Count += Handle.symLinkTarget() == aTarget;
    return Count;
}

// The merge's own parent must see the stop signal that ended it, as a shell
// needs to see it to end its script. SIGQUIT's core is of no use here.
bool EndedBy(const QProcess &aProcess, int aSignal) {
    return aProcess.exitStatus() == QProcess::CrashExit && aProcess.exitCode() == aSignal;
}

void NoCoreFiles() {
    const rlimit None{0, 0};
    ::setrlimit(RLIMIT_CORE, &None);
}

// The pids of aPid's children.
QList<qint64> ChildrenOf(qint64 aPid) {
    QFile Children(QStringLiteral("/proc/%1/task/%1/children").arg(aPid));
    QList<qint64> Pids;
    if (Children.open(QIODevice::ReadOnly))
        for (const QByteArray &Pid : Children.readAll().split(' '))
            if (!Pid.trimmed().isEmpty())
                Pids.append(Pid.trimmed().toLongLong());
    return Pids;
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
    void outputTakenMeanwhile_data();
    void outputTakenMeanwhile();
    void stoppedWhileWaiting_data();
    void stoppedWhileWaiting();
    void stoppedWhileOutputStalls_data();
    void stoppedWhileOutputStalls();
    void regularOnlyOpenNeverWaits();
    void stopSignalStopsTheScript_data();
    void stopSignalStopsTheScript();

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
    QTest::addColumn<bool>("backup"); // --backup=numbered
    QTest::newRow("output replaces another file") << false << false;
    QTest::newRow("output is the first input") << true << false;
    QTest::newRow("output replaces another file, kept as a backup") << false << true;
}

// With a backup, it holds the old file, and none comes of a run that left
// the old file in place.
void TestKilledMerge::killedMerge() {
    QFETCH(bool, outputIsInput);
    QFETCH(bool, backup);
    const QString Output = outputIsInput ? InputPaths.first() : Dir.filePath("out.kvl");
    const QByteArray Old =
        outputIsInput ? Inputs.first()
                      : Fixture::Library({Fixture::Item("Old", "Kept", QByteArray(9000, 'o'))});
    const QByteArray New = Fixture::EngineMerge(Inputs);
    const QStringList Arguments = QStringList{"merge", "--quiet", "-o", Output} +
                                  (backup ? QStringList{"--backup=numbered"} : QStringList()) +
                                  InputPaths;
    const QString Kept = Output + QStringLiteral(".~1~");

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
    if (backup) {
        QCOMPARE(Fixture::ReadFile(Kept), Old);
        QVERIFY(QFile::remove(Kept));
    }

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
        // Killed once the new library was in place, a run may have left the
        // old one under its hidden second name, and no backup.
        if (backup && QFileInfo::exists(Kept)) {
            QVERIFY(After == New);
            QCOMPARE(Fixture::ReadFile(Kept), Old);
            QVERIFY(QFile::remove(Kept));
        }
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
// there), just before its unnamed file gets a name, just before it is renamed
// into place, and once it is in place, while the folder is synced; with an
// unnamed temporary file and with a named one, as on file systems without
// unnamed files. Until the rename the old file stays and nothing is left
// behind; after it, the run is reported as the one that wrote the library.
void TestKilledMerge::stopSignal_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("at");
    QTest::addColumn<bool>("unnamed");
    for (int Signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        for (const char *At : {"read", "write", "fdatasync", "linkat", "rename", "fsync"})
            for (bool Unnamed : {true, false}) {
                if (!Unnamed && std::strcmp(At, "linkat") == 0)
                    continue; // a named file needs no link
                QTest::addRow("SIG%s in %s, %s temporary file", sigabbrev_np(Signal), At,
                              Unnamed ? "unnamed" : "named")
                    << Signal << QString::fromLatin1(At) << Unnamed;
            }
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
    QStringList Arguments{"merge", "--quiet", "--json", "-o", Output};
    QList<QByteArray> Libraries;
    for (int I = 0; I < 2; ++I) {
        Arguments.append(Work.filePath(QStringLiteral("in%1.kvl").arg(I)));
        Libraries.append(
            Fixture::Library({Fixture::Item("Item " + QByteArray::number(I), "C", "x")}));
        QVERIFY(Fixture::WriteFile(Arguments.last(), Libraries.last()));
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
    Merge.setChildProcessModifier(NoCoreFiles);
    Merge.start(QStringLiteral(KIVMERGE_CLI), Arguments);
    QVERIFY(Merge.waitForFinished(60000));
    const QByteArray Errors = Merge.readAllStandardError();
    const QByteArray Report = Merge.readAllStandardOutput();
    QCOMPARE(QDir(Work.path()).entryList(QDir::AllEntries | QDir::Hidden), Files);
    if (at == QLatin1String("fsync")) {
        QCOMPARE(Merge.exitStatus(), QProcess::NormalExit);
        QCOMPARE(Merge.exitCode(), 0);
        QVERIFY2(Errors.contains("it was written"), Errors.constData());
        QVERIFY2(Report.contains("\"written\": true"), Report.constData());
        QCOMPARE(Fixture::ReadFile(Output), Fixture::EngineMerge(Libraries));
        return;
    }
    QVERIFY2(EndedBy(Merge, signal), Errors.constData());
    QVERIFY2(Errors.contains("stopped by a signal; nothing was written"), Errors.constData());
    QCOMPARE(Fixture::ReadFile(Output), Old);
}

// Another program puts a FIFO where the output goes while the library is
// written, or just before it is renamed into place: the FIFO stays, the run
// fails and says why, and nothing is left behind. Where there was no file,
// nothing that came since is replaced.
void TestKilledMerge::outputTakenMeanwhile_data() {
    QTest::addColumn<bool>("existed");
    QTest::addColumn<QString>("at");
    QTest::addColumn<bool>("unnamed");
    for (bool Existed : {true, false})
        for (const char *At : {"fdatasync", "rename"})
            for (bool Unnamed : {true, false}) {
                if (Existed && std::strcmp(At, "rename") == 0)
                    continue; // the one moment left between a look and a rename
                QTest::addRow("%s, FIFO made in %s, %s temporary file",
                              Existed ? "output existed" : "no output before", At,
                              Unnamed ? "unnamed" : "named")
                    << Existed << QString::fromLatin1(At) << Unnamed;
            }
}

void TestKilledMerge::outputTakenMeanwhile() {
    QFETCH(bool, existed);
    QFETCH(QString, at);
    QFETCH(bool, unnamed);
    QTemporaryDir Work;
    QVERIFY(Work.isValid());
    const QString Output = Work.filePath("out.kvl");
    if (existed)
        QVERIFY(Fixture::WriteFile(Output, Fixture::Library({Fixture::Item("Old", "K", "o")})));
    QStringList Arguments{"merge", "--quiet", "-o", Output};
    for (int I = 0; I < 2; ++I) {
        Arguments.append(Work.filePath(QStringLiteral("in%1.kvl").arg(I)));
        QVERIFY(Fixture::WriteFile(
            Arguments.last(),
            Fixture::Library({Fixture::Item("Item " + QByteArray::number(I), "C", "x")})));
    }

    QProcess Merge;
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert("LD_PRELOAD", QStringLiteral(KIVMERGE_SAVE_SHIM));
    Environment.insert("ASAN_OPTIONS", "verify_asan_link_order=0");
    Environment.insert("KIVMERGE_SHIM_NO_TMPFILE", unnamed ? "0" : "1");
    Environment.insert("KIVMERGE_SHIM_FIFO", Output);
    Environment.insert("KIVMERGE_SHIM_FIFO_AT", at);
    Merge.setProcessEnvironment(Environment);
    Merge.start(QStringLiteral(KIVMERGE_CLI), Arguments);
    QVERIFY(Merge.waitForFinished(60000));
    const QByteArray Errors = Merge.readAllStandardError();
    QCOMPARE(Merge.exitCode(), 1);
    QVERIFY2(Errors.contains(": cannot be replaced: it is a named pipe, not a regular file"),
             Errors.constData());
    struct stat Info {};
    QCOMPARE(::lstat(NativeFromPath(Output).constData(), &Info), 0);
    QVERIFY(S_ISFIFO(Info.st_mode));
    QCOMPARE(QDir(Work.path())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList({"in0.kvl", "in1.kvl", "out.kvl"}));
}

// An input whose writer never comes, or never writes: each stop signal ends
// the wait, nothing is written and the old output stays.
void TestKilledMerge::stoppedWhileWaiting_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("fifo");
    for (int Signal : {SIGINT, SIGTERM, SIGHUP})
        for (bool Fifo : {true, false})
            QTest::addRow("SIG%s, %s", sigabbrev_np(Signal),
                          Fifo ? "FIFO without a writer" : "pipe whose writer is silent")
                << Signal << Fifo;
}

void TestKilledMerge::stoppedWhileWaiting() {
    QFETCH(int, signal);
    QFETCH(bool, fifo);
    QTemporaryDir Work;
    QVERIFY(Work.isValid());
    const QString Output = Work.filePath("out.kvl");
    const QByteArray Old = Fixture::Library({Fixture::Item("Old", "Kept", "old")});
    QVERIFY(Fixture::WriteFile(Output, Old));
    const QString First = Work.filePath("in.kvl");
    QVERIFY(Fixture::WriteFile(First, Fixture::Library({Fixture::Item("Item", "C", "x")})));
    const QString Waited = fifo ? Work.filePath("fifo.kvl") : QStringLiteral("/dev/stdin");
    if (fifo)
        QCOMPARE(::mkfifo(NativeFromPath(Waited).constData(), 0600), 0);
    const QStringList Files = QDir(Work.path()).entryList(QDir::AllEntries | QDir::Hidden);

    // Standard input is a pipe this test holds open and never writes to.
    QProcess Merge;
    Merge.setChildProcessModifier(NoCoreFiles);
    Merge.start(QStringLiteral(KIVMERGE_CLI), {"merge", "--quiet", "-o", Output, First, Waited});
    QVERIFY(Merge.waitForStarted());
    const qint64 Pid = Merge.processId();
    const QString Watched =
        fifo ? Waited : QFileInfo(QStringLiteral("/proc/%1/fd/0").arg(Pid)).symLinkTarget();
    // Open and waiting for bytes: the FIFO among its files, or the pipe twice.
    for (QDeadlineTimer Deadline(120000); OpenCount(Pid, Watched) < (fifo ? 1 : 2);) {
        QVERIFY2(!Deadline.hasExpired(), "the merge never opened the input");
        QVERIFY(Merge.state() == QProcess::Running);
        QThread::msleep(5);
    }
    QCOMPARE(::kill(pid_t(Pid), signal), 0);
    const bool Ended = Merge.waitForFinished(60000);
    if (!Ended)
        Merge.kill();
    QVERIFY2(Ended, "the stop signal did not end the wait");
    const QByteArray Errors = Merge.readAllStandardError();
    QVERIFY2(EndedBy(Merge, signal), Errors.constData());
    QVERIFY2(Errors.contains("stopped by a signal; nothing was written"), Errors.constData());
    QCOMPARE(Fixture::ReadFile(Output), Old);
    QCOMPARE(QDir(Work.path()).entryList(QDir::AllEntries | QDir::Hidden), Files);
}

// The library goes to standard output, a pipe whose reader never reads: once
// the pipe is full, each stop signal ends the wait for room, with the signal's
// exit code and a word that the output is not whole.
void TestKilledMerge::stoppedWhileOutputStalls_data() {
    QTest::addColumn<int>("signal");
    for (int Signal : {SIGINT, SIGTERM, SIGHUP})
        QTest::addRow("SIG%s", sigabbrev_np(Signal)) << Signal;
}

void TestKilledMerge::stoppedWhileOutputStalls() {
    QFETCH(int, signal);
    QTemporaryDir Work;
    QVERIFY(Work.isValid());
    int Ends[2];
    QCOMPARE(::pipe2(Ends, O_CLOEXEC), 0);
    const auto Closed = qScopeGuard([&] {
        ::close(Ends[0]);
        ::close(Ends[1]);
    });
    QProcess Merge;
    Merge.setWorkingDirectory(Work.path());
    Merge.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    Merge.setChildProcessModifier([Write = Ends[1]] {
        ::dup2(Write, STDOUT_FILENO);
        NoCoreFiles();
    });
    Merge.start(QStringLiteral(KIVMERGE_CLI),
                QStringList{"merge", "--quiet", "-o", "-"} + InputPaths);
    QVERIFY(Merge.waitForStarted());
    const int Capacity = ::fcntl(Ends[0], F_GETPIPE_SZ);
    QVERIFY(Capacity > 0);
    for (QDeadlineTimer Deadline(120000);;) {
        int Unread = 0;
        QCOMPARE(::ioctl(Ends[0], FIONREAD, &Unread), 0);
        if (Unread >= Capacity)
            break;
        QVERIFY2(!Deadline.hasExpired(), "the merge never filled the pipe");
        QVERIFY(Merge.state() == QProcess::Running);
        QThread::msleep(5);
    }
    QCOMPARE(::kill(pid_t(Merge.processId()), signal), 0);
    const bool Ended = Merge.waitForFinished(60000);
    if (!Ended)
        Merge.kill();
    QVERIFY2(Ended, "the stop signal did not end the wait for room");
    const QByteArray Errors = Merge.readAllStandardError();
    QVERIFY2(EndedBy(Merge, signal), Errors.constData());
    QVERIFY2(Errors.contains("stopped by a signal; standard output holds no whole library"),
             Errors.constData());
    QVERIFY(QDir(Work.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

// The window reads regular files only. A file swapped for a FIFO after it was
// looked at and before it is opened must be refused, not waited on: run again
// in a child with the shim that makes the swap at the open.
void TestKilledMerge::regularOnlyOpenNeverWaits() {
    const QByteArray Swapped = qgetenv("KIVMERGE_SHIM_FIFO");
    if (!Swapped.isEmpty()) {
        const TLoadResult Result = TVectorEngine::InspectLibraryFile(
            PathFromNative(Swapped), TLoadOptions{.RegularFilesOnly = true});
        QCOMPARE(Result.Kind, TLoadResult::Unreadable);
        QCOMPARE(Result.Reason, QStringLiteral("is not a regular file"));
        return;
    }
    QTemporaryDir Work;
    QVERIFY(Work.isValid());
    const QString Path = Work.filePath("swapped.kvl");
    QVERIFY(Fixture::WriteFile(Path, Fixture::Library({Fixture::Item("Item", "C", "x")})));
    QProcess Child;
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert("LD_PRELOAD", QStringLiteral(KIVMERGE_SAVE_SHIM));
    Environment.insert("ASAN_OPTIONS", "verify_asan_link_order=0");
    Environment.insert("KIVMERGE_SHIM_FIFO", Path);
    Environment.insert("KIVMERGE_SHIM_FIFO_AT", "open");
    Child.setProcessEnvironment(Environment);
    Child.setProcessChannelMode(QProcess::ForwardedChannels);
    Child.start(QCoreApplication::applicationFilePath(), {"regularOnlyOpenNeverWaits"});
    const bool Ended = Child.waitForFinished(60000);
    if (!Ended)
        Child.kill();
    QVERIFY2(Ended, "the open waited on the FIFO");
    QCOMPARE(Child.exitCode(), 0);
    struct stat Info {};
    QCOMPARE(::lstat(NativeFromPath(Path).constData(), &Info), 0);
    QVERIFY(S_ISFIFO(Info.st_mode));
}

// A shell loop of merges, in a process group of its own as a terminal's job
// is, gets the stop signal that Ctrl+C sends while its first merge waits on
// an input: the loop ends there, as it would for cat, because the merge ends
// by the signal and the shell sees it. The signal sent to the merge alone
// leaves the shell going, and it reports 128 + the signal's number. bash goes
// on after a child that exits however it likes; dash stops in any case.
void TestKilledMerge::stopSignalStopsTheScript_data() {
    QTest::addColumn<QString>("shell");
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("toGroup");
    for (const char *Shell : {"bash", "sh"})
        QTest::addRow("Ctrl+C in %s", Shell) << QString::fromLatin1(Shell) << SIGINT << true;
    for (int Signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        QTest::addRow("SIG%s to the merge alone", sigabbrev_np(Signal))
            << QStringLiteral("bash") << Signal << false;
}

void TestKilledMerge::stopSignalStopsTheScript() {
    QFETCH(QString, shell);
    QFETCH(int, signal);
    QFETCH(bool, toGroup);
    if (QStandardPaths::findExecutable(shell).isEmpty())
        QSKIP("that shell is not installed");
    QTemporaryDir Work;
    QVERIFY(Work.isValid());
    QVERIFY(Fixture::WriteFile(Work.filePath("in.kvl"),
                               Fixture::Library({Fixture::Item("Item", "C", "x")})));
    const QString Fifo = Work.filePath("fifo.kvl");
    QCOMPARE(::mkfifo(NativeFromPath(Fifo).constData(), 0600), 0);
    // The first merge waits on the FIFO, which gets no writer; the later ones
    // would run at once.
    const QString Script = QStringLiteral(
        "second=fifo.kvl; for i in 1 2 3; do echo $i >> runs; "
        "\"$0\" merge -q -o out$i.kvl in.kvl $second; echo $? >> codes; second=in.kvl; "
        "done; echo done >> runs");
    QProcess Loop;
    Loop.setWorkingDirectory(Work.path());
    // A job of its own, with the stop signals as a terminal's job has them.
    Loop.setChildProcessModifier([] {
        ::setpgid(0, 0);
        for (int Signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP})
            std::signal(Signal, SIG_DFL);
        NoCoreFiles();
    });
    Loop.start(shell, {"-c", Script, QStringLiteral(KIVMERGE_CLI)});
    QVERIFY(Loop.waitForStarted());
    qint64 Merge = 0;
    for (QDeadlineTimer Deadline(120000); Merge == 0;) {
        for (const qint64 Child : ChildrenOf(Loop.processId()))
            if (OpenCount(Child, Fifo) > 0)
                Merge = Child;
        QVERIFY2(!Deadline.hasExpired(), "the first merge never opened the FIFO");
        QVERIFY(Loop.state() == QProcess::Running);
        QThread::msleep(5);
    }
    QCOMPARE(::kill(toGroup ? -pid_t(Loop.processId()) : pid_t(Merge), signal), 0);
    const bool Ended = Loop.waitForFinished(60000);
    if (!Ended)
        ::kill(-pid_t(Loop.processId()), SIGKILL);
    QVERIFY2(Ended, "the loop did not end");
    const QByteArray Errors = Loop.readAllStandardError();
    QVERIFY2(Errors.contains("stopped by a signal; nothing was written"), Errors.constData());
    QVERIFY(!QFileInfo::exists(Work.filePath("out1.kvl")));
    if (toGroup) {
        QCOMPARE(Fixture::ReadFile(Work.filePath("runs")), QByteArray("1\n"));
        QVERIFY2(EndedBy(Loop, signal), Errors.constData());
    } else {
        QCOMPARE(Fixture::ReadFile(Work.filePath("runs")), QByteArray("1\n2\n3\ndone\n"));
        QCOMPARE(Fixture::ReadFile(Work.filePath("codes")),
                 QByteArray::number(128 + signal) + "\n0\n0\n");
        QCOMPARE(Loop.exitStatus(), QProcess::NormalExit);
    }
}

QTEST_GUILESS_MAIN(TestKilledMerge)
#include "tst_killedmerge.moc"
