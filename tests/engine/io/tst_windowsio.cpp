// SPDX-License-Identifier: MIT
// io/ on Windows, through the engine and through kivmerge-cli.exe: a save
// over one of its own inputs, a folder as the output, Ctrl+C while a read
// waits on a pipe, a library written to standard output byte for byte,
// names outside the ANSI code page and paths longer than MAX_PATH.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <cstdio>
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
// read that waits on a pipe whose writer never writes. Ctrl+C is an event of
// a console, and Wine's console of a program started from a Unix shell
// refuses it (ERROR_INVALID_ACCESS): the test runs in a child of its own
// with a console of its own (CtrlCChild), which says what it saw.
void TestWindowsIo::ctrlCEndsWaitOnPipe() {
    QProcess Child;
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert(QStringLiteral("KIVMERGE_TEST_CTRL_C_IN"), Dir->path());
    Child.setProcessEnvironment(Environment);
    Child.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *aArguments) {
        aArguments->flags |= CREATE_NEW_CONSOLE;
    });
    Child.start(QCoreApplication::applicationFilePath(), QStringList());
    QVERIFY(Child.waitForFinished(-1));
    const QString Seen = QString::fromUtf8(Child.readAllStandardOutput()).trimmed();
    QCOMPARE(Child.exitCode(), 0);
    if (Seen.startsWith(QLatin1String("not sent")))
        QSKIP(qPrintable(QStringLiteral("GenerateConsoleCtrlEvent failed in a console of its own "
                                        "(%1): the wait ended by InterruptWaits, as the stop "
                                        "action ends it")
                             .arg(Seen)));
    QCOMPARE(Seen, QStringLiteral("stops 1, read -1, error ECANCELED"));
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

namespace {

// The child of ctrlCEndsWaitOnPipe, in a console of its own: sends that
// console Ctrl+C while a read waits on a pipe, and prints what became of
// both. Should Ctrl+C not reach the stop action within a while, the watch
// does what the action would, so that the child ends and the test fails
// rather than waits for ever.
int CtrlCChild(const QString &aFolder) {
    Stops = 0;
    InstallStopSignals(CountStop, TInterruptedCalls::Fail);
    TNamedPipe Pipe(aFolder, QStringLiteral("silent"));
    const TSystemHandle Handle = Pipe.Valid() ? OpenToRead(Pipe.Path()) : NoSystemHandle;
    if (Handle == NoSystemHandle) {
        std::printf("no pipe: %s\n", qPrintable(qt_error_string(errno)));
        return 1;
    }
    TInputStream Stream(Handle);
    std::atomic<bool> Sent{false};
    std::atomic<DWORD> Why{0};
    std::thread Watch([&] {
        Sent = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        Why = Sent ? 0 : GetLastError();
        for (int Step = 0; Sent && Step < 200 && Stops == 0; ++Step)
            Sleep(50);
        if (Stops == 0)
            InterruptWaits();
    });
    char Byte;
    const qint64 Read = Stream.read(&Byte, 1);
    Watch.join();
    if (!Sent)
        std::printf("not sent, error %lu; ", Why.load());
    std::printf("stops %d, read %lld, error %s\n", Stops.load(), static_cast<long long>(Read),
                Stream.Error() == ECANCELED ? "ECANCELED"
                                            : qPrintable(qt_error_string(Stream.Error())));
    return 0;
}

} // namespace

int main(int argc, char *argv[]) {
    if (const QString Folder = qEnvironmentVariable("KIVMERGE_TEST_CTRL_C_IN"); !Folder.isEmpty())
        return CtrlCChild(Folder);
    QCoreApplication Application(argc, argv);
    TestWindowsIo Test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&Test, argc, argv);
}

#include "tst_windowsio.moc"
