// SPDX-License-Identifier: MIT
// What the window program does before it needs its window: the command
// line, run as the real program without a display, and the program's titles.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "KivmergeVersion.h"
#include "StartUp.h"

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

    void fileArguments() {
        QCOMPARE(FileArguments({"kivmerge", "a.kvl", "-stray", "--", "-b.kvl", "--"}),
                 QStringList({"a.kvl", "-b.kvl", "--"}));
    }
};

QTEST_MAIN(TStartUpTest)
#include "tst_startup.moc"
