// SPDX-License-Identifier: MIT
// kivmerge-cli under the limits of a shell or a service: few open files, no
// thread to spare. The output is the same bytes as without the limit.
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

#include "LibraryFixtures.h"
#include "LoaderSaver.h"
#include "format/AnsiCodePage.h"

namespace {

struct TRun {
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
};

// aFirst's items are shared by every library (the first copy wins), the rest
// are each library's own; aPayload bytes each.
QList<QByteArray> ManyLibraries(int aCount, int aItems, int aPayload) {
    QList<QByteArray> Libraries;
    for (int L = 0; L < aCount; ++L) {
        QList<QByteArray> Documents;
        for (int I = 0; I < aItems; ++I) {
            const QByteArray Name =
                I == 0 ? "Shared " + QByteArray::number(I)
                       : "Shape " + QByteArray::number(L) + "." + QByteArray::number(I);
            Documents.append(Fixture::Item(Name, "Category " + QByteArray::number((L + I) % 7),
                                           QByteArray(aPayload, char('a' + (L + I) % 26))));
        }
        Libraries.append(Fixture::Library(Documents));
    }
    return Libraries;
}

void LimitOpenFiles() {
    const rlimit Limit{64, 64}; // soft and hard: the program cannot raise it
    ::setrlimit(RLIMIT_NOFILE, &Limit);
}

QProcessEnvironment WithoutThreads() {
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert("LD_PRELOAD", QStringLiteral(KIVMERGE_SAVE_SHIM));
    Environment.insert("ASAN_OPTIONS", "verify_asan_link_order=0");
    Environment.insert("KIVMERGE_SHIM_NO_THREADS", "1");
    return Environment;
}

} // namespace

class TestResourceLimits : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void fewOpenFiles_data();
    void fewOpenFiles();
    void noThreadToSpare_data();
    void noThreadToSpare();
    void pipeInput_data();
    void pipeInput();
    void threadsPerRun_data();
    void threadsPerRun();

private:
    TRun Run(const QStringList &aArguments, const std::function<void(QProcess &)> &aSetup = {});
    QStringList WriteInputs(const QList<QByteArray> &aLibraries);
    std::unique_ptr<QTemporaryDir> Dir;
};

void TestResourceLimits::initTestCase() {
    SetAnsiCodePage("windows-1252");
    // A pipe whose reader stopped early fails the write, not the test.
    std::signal(SIGPIPE, SIG_IGN);
}

void TestResourceLimits::init() {
    Dir = std::make_unique<QTemporaryDir>();
    QVERIFY(Dir->isValid());
}

TRun TestResourceLimits::Run(const QStringList &aArguments,
                             const std::function<void(QProcess &)> &aSetup) {
    QProcess Process;
    Process.setWorkingDirectory(Dir->path());
    if (aSetup)
        aSetup(Process);
    Process.start(QStringLiteral(KIVMERGE_CLI), aArguments);
    TRun Result;
    if (!Process.waitForFinished(-1) || Process.exitStatus() != QProcess::NormalExit) {
        qWarning() << "kivmerge-cli did not exit normally:" << Process.errorString();
        return Result;
    }
    Result.ExitCode = Process.exitCode();
    Result.Out = Process.readAllStandardOutput();
    Result.Err = Process.readAllStandardError();
    return Result;
}

QStringList TestResourceLimits::WriteInputs(const QList<QByteArray> &aLibraries) {
    QStringList Files;
    for (qsizetype I = 0; I < aLibraries.size(); ++I) {
        Files.append(QStringLiteral("in%1.kvl").arg(I + 1));
        if (!Fixture::WriteFile(Dir->filePath(Files.last()), aLibraries[I]))
            qWarning() << "cannot write" << Files.last();
    }
    return Files;
}

// 200 inputs under a limit of 64 open files, soft and hard: each input waits
// closed until its bytes are wanted, and the library is the same bytes as
// without the limit, whichever way the save copies the records.
void TestResourceLimits::fewOpenFiles_data() {
    QTest::addColumn<int>("Items");
    QTest::addColumn<int>("Payload");
    QTest::addColumn<QString>("Output");
    QTest::newRow("small records, in output order") << 3 << 100 << "out.kvl";
    // More than 8 MiB of small records: gathered at their places, input by input.
    QTest::newRow("records placed") << 12 << 4000 << "out.kvl";
    QTest::newRow("standard output") << 3 << 100 << "-";
    // Saved over its own first input, which waited closed while the others loaded.
    QTest::newRow("output is the first input") << 3 << 100 << "in1.kvl";
}

void TestResourceLimits::fewOpenFiles() {
    QFETCH(int, Items);
    QFETCH(int, Payload);
    QFETCH(QString, Output);
    const QList<QByteArray> Libraries = ManyLibraries(200, Items, Payload);
    const QByteArray Expected = Fixture::EngineMerge(Libraries);
    const QStringList Inputs = WriteInputs(Libraries);
    const TRun Result =
        Run(QStringList{"merge", "--quiet", "-o", Output} + Inputs,
            [](QProcess &aProcess) { aProcess.setChildProcessModifier(LimitOpenFiles); });
    QCOMPARE(Result.Err, QByteArray());
    QCOMPARE(Result.ExitCode, 0);
    const QByteArray Written =
        Output == "-" ? Result.Out : Fixture::ReadFile(Dir->filePath(Output));
    QCOMPARE(Written.size(), Expected.size());
    QVERIFY(Written == Expected);
}

// No thread can be started (a limit on processes): the merge reads and
// syncs without helpers, and writes the same library.
void TestResourceLimits::noThreadToSpare_data() {
    QTest::addColumn<int>("Items");
    QTest::addColumn<int>("Payload");
    QTest::newRow("small library") << 20 << 100;
    // Synced as it is written, and read in large pieces.
    QTest::newRow("large library") << 48 << (1 << 20);
}

void TestResourceLimits::noThreadToSpare() {
    QFETCH(int, Items);
    QFETCH(int, Payload);
    const QList<QByteArray> Libraries = ManyLibraries(3, Items, Payload);
    const QByteArray Expected = Fixture::EngineMerge(Libraries);
    const QStringList Inputs = WriteInputs(Libraries);
    const TRun Result =
        Run(QStringList{"merge", "--json", "-o", "out.kvl"} + Inputs,
            [](QProcess &aProcess) { aProcess.setProcessEnvironment(WithoutThreads()); });
    QCOMPARE(Result.Err, QByteArray());
    QCOMPARE(Result.ExitCode, 0);
    QVERIFY(Result.Out.startsWith('{'));
    QVERIFY(Fixture::ReadFile(Dir->filePath("out.kvl")) == Expected);
}

// A library through a pipe is copied to a temporary file: its items wait
// there, not in memory, whether a merge keeps them or not. Bytes that do not
// start as a library are not copied past their first piece (a device may
// never end); with no temporary file, the input is unreadable and says why.
void TestResourceLimits::pipeInput_data() {
    QTest::addColumn<QString>("Source"); // "pipe", or a device's path
    QTest::addColumn<QByteArray>("Bytes");
    QTest::addColumn<QByteArray>("TemporaryFolder");
    QTest::addColumn<int>("Kind");
    QTest::addColumn<QString>("Reason");
    const QByteArray Library = ManyLibraries(1, 40, 3000).first();
    QTest::newRow("library") << "pipe" << Library << QByteArray() << int(TLoadResult::Loaded)
                             << QString();
    QTest::newRow("damaged library")
        << "pipe" << Library.chopped(100) << QByteArray() << int(TLoadResult::Damaged) << QString();
    QTest::newRow("not a library")
        << "pipe" << QByteArray("This note is not a library, and longer than a header.\n")
        << QByteArray() << int(TLoadResult::NotALibrary) << "no library signature";
    QTest::newRow("endless device") << "/dev/zero" << QByteArray() << QByteArray()
                                    << int(TLoadResult::NotALibrary) << "no library signature";
    QTest::newRow("no temporary folder")
        << "pipe" << Library << QByteArray("/nonexistent/kivmerge") << int(TLoadResult::Unreadable)
        << "cannot be copied to a temporary file: No such file or directory";
}

void TestResourceLimits::pipeInput() {
    QFETCH(QString, Source);
    QFETCH(QByteArray, Bytes);
    QFETCH(QByteArray, TemporaryFolder);
    QFETCH(int, Kind);
    QFETCH(QString, Reason);
    const QByteArray OldFolder = qgetenv("TMPDIR");
    if (!TemporaryFolder.isEmpty())
        qputenv("TMPDIR", TemporaryFolder);
    int Ends[2] = {-1, -1};
    QCOMPARE(::pipe(Ends), 0);
    std::thread Writer([&] {
        for (qsizetype Done = 0; Done < Bytes.size();) {
            const ssize_t Now =
                ::write(Ends[1], Bytes.constData() + Done, size_t(Bytes.size() - Done));
            if (Now <= 0)
                break;
            Done += Now;
        }
        ::close(Ends[1]);
    });
    TVectorEngine Engine;
    Engine.LoadLibraryFromFile(Source == "pipe" ? QStringLiteral("/dev/fd/%1").arg(Ends[0])
                                                : Source);
    ::close(Ends[0]); // ends the writer if the load did not read all
    Writer.join();
    if (!TemporaryFolder.isEmpty())
        qputenv("TMPDIR", OldFolder);
    const TLoadResult &Result = Engine.LastLoadResult();
    QCOMPARE(int(Result.Kind), Kind);
    if (!Reason.isEmpty())
        QCOMPARE(Result.Reason, Reason);
    if (!Result.IsLibrary())
        return;
    QList<QByteArray> Expected;
    for (const Fixture::TParsedItem &Item : Fixture::Parse(Bytes))
        Expected.append(Item.Document);
    QVERIFY(Engine.GetLibraryItemCount() > 0);
    for (qsizetype I = 0; I < Engine.GetLibraryItemCount(); ++I)
        QVERIFY(!Engine.IsLibraryItemHeld(I));
    QVERIFY(Fixture::ItemBytes(Engine) == Expected);
    // And a save copies them from the temporary file.
    QVERIFY(Engine.SaveLibraryToBytes() == Fixture::EngineMerge({Bytes}));
}

// A small library is read without helper threads: a merge of a hundred
// small libraries started two for each (two hundred and more), which cost as
// much as the merging itself.
void TestResourceLimits::threadsPerRun_data() {
    QTest::addColumn<int>("Libraries");
    QTest::addColumn<int>("Items");
    QTest::addColumn<int>("Payload");
    QTest::addColumn<int>("MostThreads");
    QTest::newRow("100 small libraries") << 100 << 20 << 200 << 8;
}

void TestResourceLimits::threadsPerRun() {
    QFETCH(int, Libraries);
    QFETCH(int, Items);
    QFETCH(int, Payload);
    QFETCH(int, MostThreads);
    const QList<QByteArray> Inputs = ManyLibraries(Libraries, Items, Payload);
    const QString Count = Dir->filePath("threads.txt");
    const TRun Result = Run(QStringList{"merge", "--quiet", "-o", "out.kvl"} + WriteInputs(Inputs),
                            [&](QProcess &aProcess) {
                                QProcessEnvironment Environment = WithoutThreads();
                                Environment.remove("KIVMERGE_SHIM_NO_THREADS");
                                Environment.insert("KIVMERGE_SHIM_COUNT_THREADS", Count);
                                aProcess.setProcessEnvironment(Environment);
                            });
    QCOMPARE(Result.Err, QByteArray());
    QCOMPARE(Result.ExitCode, 0);
    QVERIFY(Fixture::ReadFile(Dir->filePath("out.kvl")) == Fixture::EngineMerge(Inputs));
    bool Read = false;
    const int Started = Fixture::ReadFile(Count).trimmed().toInt(&Read);
    QVERIFY(Read);
    QVERIFY2(Started <= MostThreads, qPrintable(QStringLiteral("%1 threads").arg(Started)));
}

QTEST_GUILESS_MAIN(TestResourceLimits)
#include "tst_resourcelimits.moc"
