// SPDX-License-Identifier: MIT
// What the window program does before it needs its window: the command
// line, run as the real program without a display, and the program's titles.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

#include "KivmergeVersion.h"
#include "ProgramOptions.h"
#include "StartUp.h"

// Whether the process has a handler for aSignal (the SigCgt mask in /proc).
bool Catches(qint64 aProcess, int aSignal) {
    QFile Status(QStringLiteral("/proc/%1/status").arg(aProcess));
    if (!Status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &Line : Status.readAll().split('\n'))
        if (Line.startsWith("SigCgt:"))
            return (Line.mid(7).trimmed().toULongLong(nullptr, 16) >> (aSignal - 1)) & 1;
    return false;
}

class TStartUpTest : public QObject {
    Q_OBJECT

private slots:
    void applicationTitle_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("title");
        QTest::newRow("linux") << "/usr/bin/kivmerge"
                               << "kivmerge";
        QTest::newRow("windows") << "C:\\Tools\\KIVMERGE.EXE"
                                 << "Kivmerge";
        QTest::newRow("first stop") << "/opt/Kiv.Merge.bin"
                                    << "Kiv";
        QTest::newRow("mixed") << "/x/kIVmErGe"
                               << "kivmerge";
    }

    void applicationTitle() {
        QFETCH(QString, file);
        QFETCH(QString, title);
        QCOMPARE(ApplicationTitle(file), title);
    }

    void commandLinePaths() {
        const QStringList Paths = PathsFromArguments(
            {QStringLiteral("kivmerge"), QStringLiteral("rel.kvl"), QStringLiteral("/abs/x.kvl")});
        QCOMPARE(Paths, QStringList({QDir::current().absoluteFilePath(QStringLiteral("rel.kvl")),
                                     QStringLiteral("/abs/x.kvl")}));
        QVERIFY(PathsFromArguments({QStringLiteral("kivmerge")}).isEmpty());
    }

    // A folder named on the command line gives the libraries directly in
    // it, by name, as a folder dropped on the list does.
    void commandLineFolderGivesItsLibraries() {
        QTemporaryDir Dir;
        QVERIFY(Dir.isValid());
        QVERIFY(QDir(Dir.path()).mkpath(QStringLiteral("folder/sub")));
        for (const char *Name :
             {"folder/b.kvl", "folder/a.kvl", "folder/notes.txt", "folder/sub/c.kvl"}) {
            QFile File(Dir.filePath(QLatin1String(Name)));
            QVERIFY(File.open(QIODevice::WriteOnly));
        }
        const QString Folder = Dir.filePath(QStringLiteral("folder"));
        const QString Other = Dir.filePath(QStringLiteral("x.kvl"));
        QCOMPARE(PathsFromArguments({QStringLiteral("kivmerge"), Folder, Other}),
                 QStringList({Folder + QStringLiteral("/a.kvl"), Folder + QStringLiteral("/b.kvl"),
                              Other}));
    }

    void commandLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: kivmerge [FILE.kvl]..."
                              << "";
        QTest::newRow("-h after a file")
            << QStringList{"a.kvl", "-h"} << 0 << "Usage: kivmerge [FILE.kvl]..."
            << "";
        QTest::newRow("version") << QStringList{"--version"} << 0
                                 << "kivmerge " KIVMERGE_VERSION "\nCopyright (C) "
                                 << "";
        QTest::newRow("Qt's option before it") << QStringList{"-platform", "xcb", "-v"} << 0
                                               << "kivmerge " KIVMERGE_VERSION "\nCopyright (C) "
                                               << "";
        QTest::newRow("unknown") << QStringList{"--bogus", "a.kvl"} << 2 << ""
                                 << "kivmerge: unknown option '--bogus'\nUsage: kivmerge";
        QTest::newRow("unknown short") << QStringList{"-x"} << 2 << ""
                                       << "kivmerge: unknown option '-x'\nUsage: kivmerge";
    }

    void commandLine() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        // No display of any kind: the answer must come before one is needed.
        QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
        for (const char *Name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            Environment.remove(QLatin1String(Name));
        QProcess Program;
        Program.setProcessEnvironment(Environment);
        Program.start(QStringLiteral(KIVMERGE_PROGRAM), arguments);
        QVERIFY(Program.waitForFinished(20000));
        QCOMPARE(Program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(Program.exitCode(), exitCode);
        const QString Out = QString::fromUtf8(Program.readAllStandardOutput());
        const QString Err = QString::fromUtf8(Program.readAllStandardError());
        QVERIFY2(out.isEmpty() ? Out.isEmpty() : Out.startsWith(out), qPrintable(Out));
        QVERIFY2(err.isEmpty() ? Err.isEmpty() : Err.startsWith(err), qPrintable(Err));
    }

    // A stop signal ends the window program by that very signal once it has
    // cleaned up, so that the shell running it (a script's loop) stops too;
    // the shell still reports 128 + the signal's number.
    void endsByTheStopSignal_data() {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
        QTest::newRow("SIGQUIT") << int(SIGQUIT);
    }

    void endsByTheStopSignal() {
        QFETCH(int, signal);
        QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
        Environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess Program;
        Program.setProcessEnvironment(Environment);
        // SIGQUIT's default writes a core: not here.
        Program.setChildProcessModifier([] {
            const rlimit NoCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &NoCore);
        });
        Program.start(QStringLiteral(KIVMERGE_PROGRAM), {});
        QVERIFY(Program.waitForStarted(20000));
        // Sent only once the program catches it: before, the default would
        // end it the same way and prove nothing.
        QTRY_VERIFY_WITH_TIMEOUT(Catches(Program.processId(), signal), 20000);
        ::kill(pid_t(Program.processId()), signal);
        QVERIFY(Program.waitForFinished(20000));
        QCOMPARE(Program.exitStatus(), QProcess::CrashExit);
        QCOMPARE(Program.exitCode(), signal);
    }

    // Memory that runs out while the window is made ends the program with a
    // message and 1, never a crash: one allocation in turn fails, past the
    // fonts' set-up, where fontconfig (which does not check its allocations)
    // would crash whatever the program does, through the window's start.
    void windowShortOfMemory_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("the window made") << 12000 << 44000;
    }

    void windowShortOfMemory() {
#if !defined(KIVMERGE_MEMORY_SHIM) || defined(__SANITIZE_ADDRESS__)
        QSKIP("needs the memory shim, which would stand in for the sanitizer's allocator");
#else
        QFETCH(int, from);
        QFETCH(int, to);
        int Failed = 0;
        for (int At = from; At <= to; At += 250) {
            QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
            Environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            Environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KIVMERGE_MEMORY_SHIM));
            Environment.insert(QStringLiteral("KIVMERGE_SHIM_FAIL_AT"), QString::number(At));
            QProcess Program;
            Program.setProcessEnvironment(Environment);
            Program.start(QStringLiteral(KIVMERGE_PROGRAM), {});
            QVERIFY(Program.waitForStarted(20000));
            // Started normally once it waits for a stop signal: ended by one.
            QTRY_VERIFY_WITH_TIMEOUT(Program.state() == QProcess::NotRunning ||
                                         Catches(Program.processId(), SIGTERM),
                                     20000);
            if (Program.state() != QProcess::NotRunning) {
                ::kill(pid_t(Program.processId()), SIGTERM);
                QVERIFY(Program.waitForFinished(20000));
            }
            const QByteArray Tag =
                "allocation " + QByteArray::number(At) +
                (Program.exitStatus() == QProcess::CrashExit ? ", signal " : ", exit ") +
                QByteArray::number(Program.exitCode()) + ": " + Program.readAllStandardError();
            if (Program.exitStatus() == QProcess::CrashExit) {
                QVERIFY2(Program.exitCode() == SIGTERM, Tag.constData());
                continue;
            }
            QVERIFY2(Program.exitCode() == 1, Tag.constData());
            QVERIFY2(Tag.contains("kivmerge: out of memory while starting"), Tag.constData());
            ++Failed;
        }
        // The range is where the window is made: most of it fails there.
        QVERIFY(Failed > 0);
#endif
    }

    // The help, the manual page and the shells' completions name every option
    // of the one table; a shell the program has no script for is refused.
    void optionsEverywhere_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("help") << QStringList{"--help"} << 0;
        QTest::newRow("bash") << QStringList{"--completion=bash"} << 0;
        QTest::newRow("zsh") << QStringList{"--completion=zsh"} << 0;
        QTest::newRow("fish") << QStringList{"--completion=fish"} << 0;
        QTest::newRow("manual page") << QStringList{} << 0;
        QTest::newRow("no such shell") << QStringList{"--completion=tcsh"} << 2;
    }

    void optionsEverywhere() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QString Text;
        if (arguments.isEmpty()) {
            QFile Manual(QStringLiteral(KIVMERGE_SHARE_DIR "/man/kivmerge.1"));
            QVERIFY(Manual.open(QIODevice::ReadOnly));
            Text = QString::fromUtf8(Manual.readAll()).remove(QLatin1Char('\\'));
        } else {
            QProcess Program;
            Program.start(QStringLiteral(KIVMERGE_PROGRAM), arguments);
            QVERIFY(Program.waitForFinished(20000));
            QCOMPARE(Program.exitCode(), exitCode);
            Text = QString::fromUtf8(Program.readAllStandardOutput());
            if (exitCode != 0) {
                QVERIFY(Text.isEmpty());
                return;
            }
        }
        // fish names an option without its dashes.
        const bool Fish = arguments.contains(QStringLiteral("--completion=fish"));
        for (const TProgramOption &Option : ProgramOptions()) {
            QString Long = QString::fromLatin1(Option.Long.data(), Option.Long.size());
            QString Short = QString::fromLatin1(Option.Short.data(), Option.Short.size());
            if (Fish) {
                Long = QStringLiteral("-l ") + Long.mid(2);
                Short = QStringLiteral("-s ") + Short.mid(1);
            }
            QVERIFY2(Text.contains(Long), qPrintable(Long));
            QVERIFY2(Text.contains(Short), qPrintable(Short));
        }
    }

    void fileArguments() {
        QCOMPARE(FileArguments({"kivmerge", "a.kvl", "-stray", "--", "-b.kvl", "--"}),
                 QStringList({"a.kvl", "-b.kvl", "--"}));
    }
};

QTEST_MAIN(TStartUpTest)
#include "tst_startup.moc"
