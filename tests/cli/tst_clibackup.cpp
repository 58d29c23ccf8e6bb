// SPDX-License-Identifier: MIT
// kivmerge-cli merge --backup, -b and --suffix, and the variables GNU tools
// read for them: the backup each control makes among the backups already
// there, the words refused, the runs that make none, and what a failure or a
// stop at each step of the replace leaves (the save shim, SaveShim.cpp).
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "LibraryFixtures.h"
#include "format/AnsiCodePage.h"

namespace {

struct TRun {
    int ExitCode = -1;
    bool Crashed = false; // ended by a signal, ExitCode's
    QByteArray Out;
    QByteArray Err;
    QStringList ErrLines() const { return QString::fromUtf8(Err).split(u'\n', Qt::SkipEmptyParts); }
    QJsonValue Reported(const char *aKey) const {
        return QJsonDocument::fromJson(Out).object().value(QLatin1String(aKey));
    }
};

const QByteArray A = Fixture::Library(
    {Fixture::Item("Shape 10", "Basic", "A10"), Fixture::Item("Shape 2", "Basic", "A2")});
const QByteArray B =
    Fixture::Library({Fixture::Item("Shape 2", "Other", "B2"), Fixture::Item("Star", "Stars")});
const QByteArray Old = Fixture::Library({Fixture::Item("Old", "Kept", QByteArray(3000, 'o'))});

const QString Valid =
    QStringLiteral("valid arguments are 'none' or 'off', 'simple' or 'never', 'existing' or "
                   "'nil', 'numbered' or 't'");

// The program's environment without the variables of backups, plus aSet
// ("NAME=value"), with the save shim preloaded where aShim.
QProcessEnvironment Environment(const QStringList &aSet, bool aShim) {
    QProcessEnvironment Result = QProcessEnvironment::systemEnvironment();
    Result.remove("VERSION_CONTROL");
    Result.remove("SIMPLE_BACKUP_SUFFIX");
    if (aShim) {
#ifdef KIVMERGE_SAVE_SHIM
        Result.insert("LD_PRELOAD", QStringLiteral(KIVMERGE_SAVE_SHIM));
        Result.insert("ASAN_OPTIONS", "verify_asan_link_order=0");
#endif
    }
    for (const QString &Pair : aSet)
        Result.insert(Pair.section(u'=', 0, 0), Pair.section(u'=', 1));
    return Result;
}

void NoCoreFiles() {
    const rlimit None{0, 0};
    ::setrlimit(RLIMIT_CORE, &None);
}

} // namespace

class TestCliBackup : public QObject {
    Q_OBJECT
private slots:
    void init();
    void backupControls_data();
    void backupControls();
    void controlsRefused_data();
    void controlsRefused();
    void noBackupMade_data();
    void noBackupMade();
    void whatHasTheBackupsName_data();
    void whatHasTheBackupsName();
    void failureOrStop_data();
    void failureOrStop();

private:
    TRun Run(const QStringList &aArguments, const QStringList &aEnvironment = {},
             bool aShim = false);
    QString Path(const QString &aName) const { return Dir->filePath(aName); }
    QStringList Entries() const {
        return QDir(Dir->path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Name);
    }
    // in1.kvl and in2.kvl, the old output out.kvl, and aBackups, each holding its name.
    void WriteFiles(const QStringList &aBackups);
    // Whether everything is as WriteFiles left it.
    void CheckUntouched(const QStringList &aBefore, const QStringList &aBackups);

    std::unique_ptr<QTemporaryDir> Dir;
};

void TestCliBackup::init() {
    SetAnsiCodePage("windows-1252");
    Dir = std::make_unique<QTemporaryDir>();
    QVERIFY(Dir->isValid());
}

TRun TestCliBackup::Run(const QStringList &aArguments, const QStringList &aEnvironment,
                        bool aShim) {
    QProcess Process;
    Process.setWorkingDirectory(Dir->path());
    Process.setProcessEnvironment(Environment(aEnvironment, aShim));
    Process.setChildProcessModifier(NoCoreFiles);
    Process.start(QStringLiteral(KIVMERGE_CLI), aArguments);
    TRun Result;
    if (!Process.waitForFinished(-1))
        return Result;
    Result.Crashed = Process.exitStatus() == QProcess::CrashExit;
    Result.ExitCode = Process.exitCode();
    Result.Out = Process.readAllStandardOutput();
    Result.Err = Process.readAllStandardError();
    return Result;
}

void TestCliBackup::WriteFiles(const QStringList &aBackups) {
    QVERIFY(Fixture::WriteFile(Path("in1.kvl"), A));
    QVERIFY(Fixture::WriteFile(Path("in2.kvl"), B));
    QVERIFY(Fixture::WriteFile(Path("out.kvl"), Old));
    for (const QString &Name : aBackups)
        QVERIFY(Fixture::WriteFile(Path(Name), Name.toUtf8()));
}

void TestCliBackup::CheckUntouched(const QStringList &aBefore, const QStringList &aBackups) {
    QCOMPARE(Entries(), aBefore);
    QCOMPARE(Fixture::ReadFile(Path("out.kvl")), Old);
    for (const QString &Name : aBackups)
        QCOMPARE(Fixture::ReadFile(Path(Name)), Name.toUtf8());
}

namespace {

// The backups there before a row's run: none, or a simple and two numbered ones.
const QStringList Earlier{"out.kvl.~1~", "out.kvl.~2~", "out.kvl~"};

} // namespace

// Each control, as a word, an abbreviation, a synonym or a variable, with
// backups there before and without: the backup made holds the old output,
// every other file is as it was, and the report names it.
void TestCliBackup::backupControls_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<bool>("earlier"); // the backups of Earlier are there
    QTest::addColumn<QString>("made"); // empty: none
    struct TRow {
        const char *Name;
        QStringList Options;
        QStringList Environment;
        const char *Made;        // with no backup there before
        const char *MadeEarlier; // with those of Earlier there
    };
    const QList<TRow> Rows = {
        {"-b", {"-b"}, {}, "out.kvl~", "out.kvl.~3~"},
        {"--backup", {"--backup"}, {}, "out.kvl~", "out.kvl.~3~"},
        {"--backup=none", {"--backup=none"}, {}, "", ""},
        {"--backup=off", {"--backup=off"}, {}, "", ""},
        {"--backup=numbered", {"--backup=numbered"}, {}, "out.kvl.~1~", "out.kvl.~3~"},
        {"--backup=t", {"--backup=t"}, {}, "out.kvl.~1~", "out.kvl.~3~"},
        {"--backup=nu", {"--backup=nu"}, {}, "out.kvl.~1~", "out.kvl.~3~"},
        {"--backup=existing", {"--backup=existing"}, {}, "out.kvl~", "out.kvl.~3~"},
        {"--backup=nil", {"--backup=nil"}, {}, "out.kvl~", "out.kvl.~3~"},
        {"--backup=simple", {"--backup=simple"}, {}, "out.kvl~", "out.kvl~"},
        {"--backup=never", {"--backup=never"}, {}, "out.kvl~", "out.kvl~"},
        {"--backup=ne", {"--backup=ne"}, {}, "out.kvl~", "out.kvl~"},
        {"-S .bak", {"-S", ".bak"}, {}, "out.kvl.bak", "out.kvl.~3~"},
        {"--suffix=.bak", {"--suffix=.bak"}, {}, "out.kvl.bak", "out.kvl.~3~"},
        {"-S twice, the last counts", {"-S", ".a", "-S.b"}, {}, "out.kvl.b", "out.kvl.~3~"},
        {"--backup=simple -S ''", {"--backup=simple", "-S", ""}, {}, "out.kvl~", "out.kvl~"},
        {"--backup=simple -S with a slash",
         {"--backup=simple", "-S", "/x"},
         {},
         "out.kvl~",
         "out.kvl~"},
        {"--backup=none -S .bak", {"--backup=none", "-S", ".bak"}, {}, "", ""},
        {"-b, VERSION_CONTROL=numbered",
         {"-b"},
         {"VERSION_CONTROL=numbered"},
         "out.kvl.~1~",
         "out.kvl.~3~"},
        {"-b, VERSION_CONTROL=never", {"-b"}, {"VERSION_CONTROL=never"}, "out.kvl~", "out.kvl~"},
        {"-b, VERSION_CONTROL empty", {"-b"}, {"VERSION_CONTROL="}, "out.kvl~", "out.kvl.~3~"},
        {"-S .bak, VERSION_CONTROL=simple",
         {"-S", ".bak"},
         {"VERSION_CONTROL=simple"},
         "out.kvl.bak",
         "out.kvl.bak"},
        {"--backup=simple, VERSION_CONTROL=t",
         {"--backup=simple"},
         {"VERSION_CONTROL=t"},
         "out.kvl~",
         "out.kvl~"},
        {"VERSION_CONTROL alone", {}, {"VERSION_CONTROL=numbered"}, "", ""},
        {"VERSION_CONTROL alone, not a word", {}, {"VERSION_CONTROL=foo"}, "", ""},
        {"-b, SIMPLE_BACKUP_SUFFIX",
         {"-b"},
         {"SIMPLE_BACKUP_SUFFIX=.orig"},
         "out.kvl.orig",
         "out.kvl.~3~"},
        {"-S .bak, SIMPLE_BACKUP_SUFFIX",
         {"-S", ".bak"},
         {"SIMPLE_BACKUP_SUFFIX=.orig"},
         "out.kvl.bak",
         "out.kvl.~3~"},
        {"--backup=t, then -b", {"--backup=t", "-b"}, {}, "out.kvl.~1~", "out.kvl.~3~"},
        {"--backup=t, then --backup", {"--backup=t", "--backup"}, {}, "out.kvl.~1~", "out.kvl.~3~"},
        {"--backup=t, then --backup=",
         {"--backup=t", "--backup="},
         {"VERSION_CONTROL=never"},
         "out.kvl~",
         "out.kvl~"},
    };
    for (const TRow &Row : Rows)
        for (bool Before : {false, true})
            QTest::addRow("%s, %s", Row.Name, Before ? "backups there" : "no backup there")
                << Row.Options << Row.Environment << Before
                << QString::fromLatin1(Before ? Row.MadeEarlier : Row.Made);
}

void TestCliBackup::backupControls() {
    QFETCH(QStringList, options);
    QFETCH(QStringList, environment);
    QFETCH(bool, earlier);
    QFETCH(QString, made);
    const QStringList Backups = earlier ? Earlier : QStringList();
    WriteFiles(Backups);
    QStringList Expected = Entries();
    if (!made.isEmpty() && !Expected.contains(made)) {
        Expected.append(made);
        Expected.sort();
    }

    const TRun Result = Run(QStringList{"merge", "--json"} + options +
                                QStringList{"-o", "out.kvl", "in1.kvl", "in2.kvl"},
                            environment);
    QCOMPARE(Result.ExitCode, 0);
    QCOMPARE(Result.Err, QByteArray());
    QCOMPARE(Fixture::ReadFile(Path("out.kvl")), Fixture::EngineMerge({A, B}));
    QCOMPARE(Entries(), Expected);
    if (!made.isEmpty())
        QCOMPARE(Fixture::ReadFile(Path(made)), Old);
    for (const QString &Name : Backups)
        if (Name != made)
            QCOMPARE(Fixture::ReadFile(Path(Name)), Name.toUtf8());
    QCOMPARE(Result.Reported("backup"),
             made.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(made));
}

// A word that is no control, or the start of words of two kinds, given or
// in VERSION_CONTROL, is a usage error that lists them, and nothing is done.
void TestCliBackup::controlsRefused_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown") << QStringList{"--backup=foo"} << QStringList()
                             << "invalid argument 'foo' for 'backup type'; " + Valid;
    QTest::newRow("another case") << QStringList{"--backup=NONE"} << QStringList()
                                  << "invalid argument 'NONE' for 'backup type'; " + Valid;
    QTest::newRow("ambiguous") << QStringList{"--backup=n"} << QStringList()
                               << "ambiguous argument 'n' for 'backup type'; " + Valid;
    QTest::newRow("unknown in VERSION_CONTROL")
        << QStringList{"-b"} << QStringList{"VERSION_CONTROL=foo"}
        << "invalid argument 'foo' for '$VERSION_CONTROL'; " + Valid;
    QTest::newRow("ambiguous in VERSION_CONTROL, with -S")
        << QStringList{"-S", ".bak"} << QStringList{"VERSION_CONTROL=n"}
        << "ambiguous argument 'n' for '$VERSION_CONTROL'; " + Valid;
}

void TestCliBackup::controlsRefused() {
    QFETCH(QStringList, options);
    QFETCH(QStringList, environment);
    QFETCH(QString, message);
    WriteFiles({});
    const QStringList Before = Entries();
    const TRun Result =
        Run(QStringList{"merge"} + options + QStringList{"-o", "out.kvl", "in1.kvl", "in2.kvl"},
            environment);
    QCOMPARE(Result.ExitCode, 2);
    const QStringList Lines = Result.ErrLines();
    QCOMPARE(Lines.value(0), "kivmerge-cli: " + message);
    QVERIFY2(Lines.value(1).startsWith("Usage: kivmerge-cli "), Result.Err.constData());
    QCOMPARE(Result.Out, QByteArray());
    CheckUntouched(Before, {});
}

// No backup where there is no file to replace, of standard output, or in a
// dry run, which names the backup the real run would make; --verbose names
// it as cp -v does.
void TestCliBackup::noBackupMade_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("old");    // out.kvl is there before
    QTest::addColumn<QString>("out"); // what stdout starts with (the JSON without its start)
    const QString Json = QStringLiteral(R"({"version": 1, "output": "out.kvl", "written": )");
    QTest::newRow("no output there")
        << QStringList{"--json", "-b"} << false << Json + R"(true, "backup": null, )";
    QTest::newRow("dry run") << QStringList{"--json", "-n", "-b"} << true
                             << Json + R"(false, "backup": "out.kvl~", )";
    QTest::newRow("dry run, numbered") << QStringList{"--json", "-n", "--backup=t"} << true
                                       << Json + R"(false, "backup": "out.kvl.~1~", )";
    QTest::newRow("dry run, no output there")
        << QStringList{"--json", "-n", "-b"} << false << Json + R"(false, "backup": null, )";
    QTest::newRow("dry run, verbose") << QStringList{"-v", "-n", "-b"} << true
                                      << "3 items would be written to out.kvl (backup: out.kvl~)\n";
    QTest::newRow("verbose") << QStringList{"-v", "-b"} << true
                             << "3 items written to out.kvl (backup: out.kvl~)\n";
    QTest::newRow("verbose, no output there")
        << QStringList{"-v", "-b"} << false << "3 items written to out.kvl\n";
}

void TestCliBackup::noBackupMade() {
    QFETCH(QStringList, options);
    QFETCH(bool, old);
    QFETCH(QString, out);
    WriteFiles({});
    if (!old)
        QVERIFY(QFile::remove(Path("out.kvl")));
    QStringList Expected = Entries();
    const bool Dry = options.contains("-n");
    if (!old && !Dry) {
        Expected.append("out.kvl");
        Expected.sort();
    }
    const bool Verbose = options.contains("-v");
    if (Verbose && old && !Dry) {
        Expected.append("out.kvl~");
        Expected.sort();
    }
    const TRun Result =
        Run(QStringList{"merge"} + options + QStringList{"-o", "out.kvl", "in1.kvl", "in2.kvl"});
    QCOMPARE(Result.ExitCode, 0);
    QCOMPARE(Result.Err, QByteArray());
    QVERIFY2(Result.Out.startsWith(out.toUtf8()), Result.Out.constData());
    QCOMPARE(Entries(), Expected);
    if (old && Dry)
        QCOMPARE(Fixture::ReadFile(Path("out.kvl")), Old);
}

// What has the backup's name and may not be replaced is refused by the real
// run and the dry run alike, before anything is written, with one message.
void TestCliBackup::whatHasTheBackupsName_data() {
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("there");
    QTest::addColumn<QString>("message");
    for (bool Dry : {false, true}) {
        const QStringList Options = Dry ? QStringList{"-n", "-b"} : QStringList{"-b"};
        const char *Run = Dry ? "dry run" : "real run";
        QTest::addRow("a folder, %s", Run) << Options << "folder"
                                           << "out.kvl~: cannot be replaced: it is a directory";
        QTest::addRow("a FIFO, %s", Run)
            << Options << "fifo"
            << "out.kvl~: cannot be replaced: it is a named pipe, not a regular file";
        QTest::addRow("a file, %s", Run) << Options << "file"
                                         << "";
    }
    QTest::newRow("standard output: no backup") << QStringList{"-b", "-o", "-"} << "folder"
                                                << "";
}

void TestCliBackup::whatHasTheBackupsName() {
    QFETCH(QStringList, options);
    QFETCH(QString, there);
    QFETCH(QString, message);
    WriteFiles(there == "file" ? QStringList{"out.kvl~"} : QStringList());
    if (there == "folder")
        QVERIFY(QDir(Dir->path()).mkdir("out.kvl~"));
    if (there == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(Path("out.kvl~")).constData(), 0600), 0);
    const QStringList Before = Entries();
    const bool ToStdout = options.contains("-");
    const TRun Result = Run(QStringList{"merge"} + options +
                            (ToStdout ? QStringList{"in1.kvl", "in2.kvl"}
                                      : QStringList{"-o", "out.kvl", "in1.kvl", "in2.kvl"}));
    if (!message.isEmpty()) {
        QCOMPARE(Result.ExitCode, 1);
        QCOMPARE(Result.ErrLines(), QStringList("kivmerge-cli: " + message));
        QCOMPARE(Entries(), Before);
        QCOMPARE(Fixture::ReadFile(Path("out.kvl")), Old);
        return;
    }
    QCOMPARE(Result.ExitCode, 0);
    QCOMPARE(Entries(), Before);
    if (ToStdout) {
        QCOMPARE(Result.Out, Fixture::EngineMerge({A, B}));
        QCOMPARE(Fixture::ReadFile(Path("out.kvl")), Old);
    } else if (options.contains("-n")) {
        QCOMPARE(Fixture::ReadFile(Path("out.kvl~")), QByteArray("out.kvl~"));
    } else {
        QCOMPARE(Fixture::ReadFile(Path("out.kvl~")), Old);
    }
}

// A failure or a stop signal at each step of a replace that keeps a backup,
// with earlier backups there: before the new library is in place, and
// should the backup's name be refused after, the output is as it was, the
// earlier backups too, and nothing is left of the run; where the file
// system has no hard links the backup is a copy. A stop that comes once the
// new library is in place comes too late: the run ends as one that wrote it.
void TestCliBackup::failureOrStop_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("unnamed"); // the new file starts without a name
    QTest::addColumn<QStringList>("fault");
    QTest::addColumn<int>("outcome");     // an exit code, or minus the signal that ends it
    QTest::addColumn<QString>("message"); // the line on stderr; a backup's name is %1
    QTest::addColumn<bool>("copied");     // the backup is a copy of the old file
    const QString Io = QString::fromLocal8Bit(std::strerror(EIO));
    for (const char *Control : {"simple", "numbered"})
        for (bool Unnamed : {true, false}) {
            // The new file's own name is the first link where it starts without one.
            const QString Second = QStringLiteral("linkat:%1").arg(Unnamed ? 2 : 1);
            const QString Shown =
                QStringLiteral("%1, %2 temporary file, ")
                    .arg(QLatin1String(Control), QLatin1String(Unnamed ? "unnamed" : "named"));
            auto Row = [&](const char *aName) {
                return &(QTest::newRow(qPrintable(Shown + QLatin1String(aName)))
                         << QString::fromLatin1(Control) << Unnamed);
            };
            *Row("the new file's sync fails") << QStringList{"KIVMERGE_SHIM_SYNC_FAILS=1"} << 1
                                              << "out.kvl: cannot be saved: " + Io << false;
            *Row("the old file's second name fails")
                << QStringList{"KIVMERGE_SHIM_FAIL=" + Second + ":5"} << 1
                << "%1: cannot be created: " + Io << false;
            *Row("the rename into place fails") << QStringList{"KIVMERGE_SHIM_FAIL=rename:1:5"} << 1
                                                << "out.kvl: cannot be saved: " + Io << false;
            *Row("the backup's rename fails, once the new library is in place")
                << QStringList{"KIVMERGE_SHIM_FAIL=rename:2:5"} << 1
                << "%1: cannot be created: " + Io << false;
            *Row("no hard links: a copy")
                << QStringList{"KIVMERGE_SHIM_FAIL=" + Second + ":1"} << 0 << "" << true;
            *Row("no hard links, the copy's sync fails")
                << QStringList{"KIVMERGE_SHIM_FAIL=" + Second + ":1", "KIVMERGE_SHIM_SYNC_FAILS=2"}
                << 1 << "%1: cannot be created: " + Io << false;
            *Row("SIGINT as the old file gets its second name")
                << QStringList{"KIVMERGE_SHIM_SIGNAL=2", "KIVMERGE_SHIM_AT=" + Second} << -SIGINT
                << "stopped by a signal; nothing was written" << false;
            *Row("SIGTERM as the new library is renamed into place")
                << QStringList{"KIVMERGE_SHIM_SIGNAL=15", "KIVMERGE_SHIM_AT=rename:1"} << -SIGTERM
                << "stopped by a signal; nothing was written" << false;
            *Row("SIGINT as the backup is renamed, too late")
                << QStringList{"KIVMERGE_SHIM_SIGNAL=2", "KIVMERGE_SHIM_AT=rename:2"} << 0
                << "a stop signal came after the library was in place; it was written" << false;
        }
}

void TestCliBackup::failureOrStop() {
#ifndef KIVMERGE_SAVE_SHIM
    QSKIP("the save shim is for Linux only");
#endif
    QFETCH(QString, control);
    QFETCH(bool, unnamed);
    QFETCH(QStringList, fault);
    QFETCH(int, outcome);
    QFETCH(QString, message);
    QFETCH(bool, copied);
    WriteFiles(Earlier);
    QCOMPARE(::chmod(QFile::encodeName(Path("out.kvl")).constData(), 0640), 0);
    const timespec Times[2] = {{1000000000, 0}, {1200000000, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(Path("out.kvl")).constData(), Times, 0), 0);
    const QString Made = control == "simple" ? "out.kvl~" : "out.kvl.~3~";
    const QStringList Before = Entries();
    struct stat Replaced {};
    QCOMPARE(::stat(QFile::encodeName(Path("out.kvl")).constData(), &Replaced), 0);

    const TRun Result =
        Run({"merge", "--quiet", "--backup=" + control, "-o", "out.kvl", "in1.kvl", "in2.kvl"},
            fault + QStringList{QStringLiteral("KIVMERGE_SHIM_NO_TMPFILE=%1").arg(unnamed ? 0 : 1)},
            true);
    if (!message.isEmpty())
        QCOMPARE(Result.ErrLines(), QStringList("kivmerge-cli: " + message.arg(Made)));
    else
        QCOMPARE(Result.Err, QByteArray());
    if (outcome < 0) {
        QVERIFY2(Result.Crashed && Result.ExitCode == -outcome, Result.Err.constData());
    } else {
        QVERIFY(!Result.Crashed);
        QCOMPARE(Result.ExitCode, outcome);
    }
    if (outcome != 0) {
        CheckUntouched(Before, Earlier);
        return;
    }
    QStringList Expected = Before;
    if (!Expected.contains(Made)) {
        Expected.append(Made);
        Expected.sort();
    }
    QCOMPARE(Entries(), Expected);
    QCOMPARE(Fixture::ReadFile(Path("out.kvl")), Fixture::EngineMerge({A, B}));
    QCOMPARE(Fixture::ReadFile(Path(Made)), Old);
    struct stat Kept {};
    QCOMPARE(::stat(QFile::encodeName(Path(Made)).constData(), &Kept), 0);
    QCOMPARE(Kept.st_mode & 07777, mode_t(0640));
    // The old file itself, or where there are no hard links, a copy.
    QCOMPARE(Kept.st_ino != Replaced.st_ino, copied);
    QCOMPARE(Kept.st_mtim.tv_sec, Times[1].tv_sec);
    for (const QString &Name : Earlier)
        if (Name != Made)
            QCOMPARE(Fixture::ReadFile(Path(Name)), Name.toUtf8());
}

QTEST_GUILESS_MAIN(TestCliBackup)
#include "tst_clibackup.moc"
