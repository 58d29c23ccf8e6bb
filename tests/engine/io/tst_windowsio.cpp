// SPDX-License-Identifier: MIT
// io/ on Windows, through the engine and through kivmerge-cli.exe: a save
// over one of its own inputs, a folder as the output, Ctrl+C while a read
// waits on a pipe, a library written to standard output byte for byte,
// names outside the ANSI code page and paths longer than MAX_PATH.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <optional>
#include <thread>

#include <windows.h>

#include "LibraryFixtures.h"
#include "LoaderSaver.h"
#include "MergeRun.h"
#include "NamedPipe.h"
#include "format/AnsiCodePage.h"
#include "io/FileCalls.h"
#include "io/InputStream.h"
#include "io/StopSignals.h"
#include "io/SystemCalls.h"
#include "model/NameCollation.h"

using namespace Fixture;

namespace {

// Bytes that a text-mode stream would change: line feeds (to CR LF), a lone
// carriage return, Ctrl+Z (the end of a text file) and a NUL.
QByteArray Awkward(char aTag) {
    return QByteArray("\n\r\n\x1a\0 ", 6) + aTag + QByteArray("\n\n\x1a");
}

const QList<QByteArray> Libraries{
    Library({Item("Circle", "Shapes", Awkward('c')), Item("Square", "Shapes", Awkward('s'))}),
    Library({Item("Arrow", "Signs", Awkward('a')), Item("Circle", "Other", Awkward('o'))}),
};

// The folder's entries, hidden and system ones too, sorted by their code
// units, in one line.
QString Entries(const QString &aFolder) {
    QStringList Names = QDir(aFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                QDir::Hidden | QDir::System);
    Names.sort();
    return Names.join(QStringLiteral(", "));
}

// Whether aName has a character the ANSI code page has no byte for.
bool OutsideAnsiCodePage(const QString &aName) {
    BOOL Defaulted = FALSE;
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, reinterpret_cast<LPCWCH>(aName.utf16()),
                        int(aName.size()), nullptr, 0, nullptr, &Defaulted);
    return Defaulted;
}

std::atomic<int> Stops{0};

void CountStop(int) {
    Stops.fetch_add(1);
    InterruptWaits();
}

} // namespace

class TestWindowsIo : public QObject {
    Q_OBJECT
private slots:
    void init();
    void saveOverItsOwnInput_data();
    void saveOverItsOwnInput();
    void folderAsOutputIsRefused();
    void ctrlCEndsWaitOnPipe();
    void binaryStandardOutput();
    void namesAndPaths_data();
    void namesAndPaths();

private:
    QStringList Write(const QString &aFolder, const QStringList &aNames);
    QByteArray RunCli(const QStringList &aArguments);

    std::optional<QTemporaryDir> Dir;
};

void TestWindowsIo::init() {
    SetAnsiCodePage("windows-1252");
    SetNameCollationLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    Dir.emplace();
    QVERIFY(Dir->isValid());
}

QStringList TestWindowsIo::Write(const QString &aFolder, const QStringList &aNames) {
    QStringList Paths;
    for (qsizetype K = 0; K < aNames.size(); ++K) {
        Paths.append(QDir(aFolder).filePath(aNames[K]));
        if (!WriteFile(Paths.last(), Libraries[K]))
            qFatal("cannot write %s", qPrintable(Paths.last()));
    }
    return Paths;
}

// kivmerge-cli.exe's standard output; its exit code must be 0.
QByteArray TestWindowsIo::RunCli(const QStringList &aArguments) {
    QProcess Cli;
    Cli.start(QStringLiteral(KIVMERGE_CLI), aArguments);
    if (!Cli.waitForFinished(-1) || Cli.exitStatus() != QProcess::NormalExit || Cli.exitCode() != 0)
        qWarning("kivmerge-cli %s: exit %d: %s", qPrintable(aArguments.join(u' ')), Cli.exitCode(),
                 Cli.readAllStandardError().constData());
    return Cli.exitCode() == 0 ? Cli.readAllStandardOutput() : QByteArray();
}

// The input stays open while the save replaces it: the new file goes in its
// place (Windows lets a file open for reading be renamed over only when it
// was opened to share deletion), and no temporary file is left.
void TestWindowsIo::saveOverItsOwnInput_data() {
    QTest::addColumn<int>("over");
    QTest::newRow("over the first input") << 0;
    QTest::newRow("over the last input") << 1;
}

void TestWindowsIo::saveOverItsOwnInput() {
    QFETCH(int, over);
    const QStringList Paths = Write(Dir->path(), {"a.kvl", "b.kvl"});
    {
        TVectorEngine Target, Source;
        TMergeRun Run(Target, Source);
        const TMergeReport &Report = Run.Run(Paths, Paths[over]);
        QVERIFY2(Report.Outcome == TRunOutcome::Written, qPrintable(FailureText(Report)));
        QCOMPARE(ReadFile(Paths[over]), EngineMerge(Libraries));
    }
    // Once the engines have let go of their inputs.
    QCOMPARE(Entries(Dir->path()), QStringLiteral("a.kvl, b.kvl"));
    // The other input is as it was.
    QCOMPARE(ReadFile(Paths[1 - over]), Libraries[1 - over]);
}

// A folder at the output's name is refused, and nothing is made beside it.
void TestWindowsIo::folderAsOutputIsRefused() {
    const QStringList Paths = Write(Dir->path(), {"a.kvl", "b.kvl"});
    const QString Output = Dir->filePath(QStringLiteral("out.kvl"));
    QVERIFY(QDir(Dir->path()).mkdir(QStringLiteral("out.kvl")));
    TVectorEngine Target, Source;
    TMergeRun Run(Target, Source);
    const TMergeReport &Report = Run.Run(Paths, Output);
    QCOMPARE(Report.Outcome, TRunOutcome::Failed);
    QCOMPARE(FailureText(Report),
             Output + QStringLiteral(": cannot be replaced: it is a directory"));
    QVERIFY(QFileInfo(Output).isDir());
    QVERIFY(Entries(Output).isEmpty());
    QCOMPARE(Entries(Dir->path()), QStringLiteral("a.kvl, b.kvl, out.kvl"));
}

// Ctrl+C reaches the stop action on a thread of the system's, and ends a
// read that waits on a pipe whose writer never writes. Should the console
// not deliver it within a while, the watch does what the action would, so
// that the test ends and fails rather than waits for ever.
void TestWindowsIo::ctrlCEndsWaitOnPipe() {
    Stops = 0;
    InstallStopSignals(CountStop, TInterruptedCalls::Fail);
    auto Resume = qScopeGuard([] { ResumeWaits(); });
    TNamedPipe Pipe(Dir->path(), QStringLiteral("silent"));
    QVERIFY(Pipe.Valid());
    const TSystemHandle Handle = OpenToRead(Pipe.Path());
    QVERIFY2(Handle != NoSystemHandle, qPrintable(qt_error_string(errno)));
    TInputStream Stream(Handle);

    // Ctrl+C is an event of a console; Wine's console of a program started
    // from a Unix shell refuses it (ERROR_INVALID_ACCESS). A console of its
    // own, then, unless its output is on that console and would go with it.
    const HANDLE Out = GetStdHandle(STD_OUTPUT_HANDLE), Err = GetStdHandle(STD_ERROR_HANDLE),
                 In = GetStdHandle(STD_INPUT_HANDLE);
    bool OwnConsole = false;
    if (GetFileType(Out) != FILE_TYPE_CHAR && GetFileType(Err) != FILE_TYPE_CHAR) {
        FreeConsole();
        OwnConsole = AllocConsole();
        SetStdHandle(STD_OUTPUT_HANDLE, Out);
        SetStdHandle(STD_ERROR_HANDLE, Err);
        SetStdHandle(STD_INPUT_HANDLE, In);
    }
    auto Free = qScopeGuard([OwnConsole] {
        if (OwnConsole)
            FreeConsole();
    });
    std::atomic<bool> Sent{false}, Delivered{false};
    std::atomic<DWORD> Why{0};
    std::thread Watch([&] {
        Sent = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        Why = Sent ? 0 : GetLastError();
        for (int Step = 0; Sent && Step < 200 && Stops == 0; ++Step)
            Sleep(50);
        Delivered = Stops > 0;
        if (!Delivered)
            InterruptWaits();
    });
    char Byte;
    const qint64 Read = Stream.read(&Byte, 1);
    Watch.join();
    QCOMPARE(Read, qint64(-1));
    QCOMPARE(Stream.Error(), ECANCELED);
    if (!Sent)
        QSKIP(qPrintable(QStringLiteral("GenerateConsoleCtrlEvent failed (error %1, console %2): "
                                        "the wait ended by InterruptWaits, as the stop action "
                                        "ends it")
                             .arg(Why.load())
                             .arg(OwnConsole ? "made" : "there already")));
    QVERIFY2(Delivered, "Ctrl+C was sent but did not reach the stop action");
    QCOMPARE(Stops.load(), 1);
}

// With -o - the library reaches standard output as the file would hold it:
// no line feed becomes CR LF, no Ctrl+Z ends it.
void TestWindowsIo::binaryStandardOutput() {
    const QStringList Paths = Write(Dir->path(), {"a.kvl", "b.kvl"});
    const QByteArray Printed = RunCli(QStringList{"merge", "-o", "-"} + Paths);
    QCOMPARE(Printed, EngineMerge(Libraries));
    const QString Output = Dir->filePath(QStringLiteral("out.kvl"));
    RunCli(QStringList{"merge", "-o", Output} + Paths);
    QCOMPARE(ReadFile(Output), Printed);
}

// Inputs and outputs named with characters of no ANSI code page, and paths
// past MAX_PATH (260), through the engine and on kivmerge-cli.exe's command
// line.
void TestWindowsIo::namesAndPaths_data() {
    QTest::addColumn<QString>("folder"); // under the test's folder
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("output");
    const QStringList Unicode{QStringLiteral("\u03a9mega \u041f\u0440\u0438\u0432\u0435\u0442.kvl"),
                              QStringLiteral("\u65e5\u672c \U0001F600.kvl")};
    QTest::newRow("outside the ANSI code page")
        << QString() << Unicode << QStringLiteral("\u51fa\u529b \u2211.kvl");
    QString Deep;
    while (Deep.size() < 300)
        Deep += QString(60, u'd') + u'/';
    QTest::newRow("300 characters") << Deep << QStringList{"a.kvl", "b.kvl"} << "out.kvl";
    QTest::newRow("300 characters, outside the ANSI code page")
        << Deep << Unicode << QStringLiteral("\u51fa\u529b.kvl");
}

void TestWindowsIo::namesAndPaths() {
    QFETCH(QString, folder);
    QFETCH(QStringList, names);
    QFETCH(QString, output);
    const QString Folder = QDir(Dir->path()).filePath(folder);
    QVERIFY(QDir().mkpath(Folder));
    const QStringList Paths = Write(Folder, names);
    const QString Output = QDir(Folder).filePath(output);
    if (!folder.isEmpty())
        QVERIFY(Output.size() > 300);
    else
        QVERIFY(OutsideAnsiCodePage(names.join(QString())) && OutsideAnsiCodePage(output));

    TVectorEngine Target, Source;
    TMergeRun Run(Target, Source);
    const TMergeReport &Report = Run.Run(Paths, Output);
    QVERIFY2(Report.Outcome == TRunOutcome::Written, qPrintable(FailureText(Report)));
    QCOMPARE(ReadFile(Output), EngineMerge(Libraries));
    QVERIFY(QFile::remove(Output));

    // The program takes its arguments as the system's UTF-16, not the ANSI code page.
    RunCli(QStringList{"merge", "-o", QDir::toNativeSeparators(Output)} + Paths);
    QCOMPARE(ReadFile(Output), EngineMerge(Libraries));
    QStringList Expected = names + QStringList{output};
    Expected.sort();
    QCOMPARE(Entries(Folder), Expected.join(QStringLiteral(", ")));
}

QTEST_MAIN(TestWindowsIo)
#include "tst_windowsio.moc"
