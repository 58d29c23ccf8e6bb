// SPDX-License-Identifier: MIT
// kivmerge-cli run as a script would run it, on libraries written by the test.
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

#include "KivmergeVersion.h"
#include "LibraryFixtures.h"
#include "SchemaCheck.h"
#include "LoaderSaver.h"
#include "format/AnsiCodePage.h"
#include "io/NativePath.h"

namespace {

// Drives the command-line program as a child process and checks its exit code, both output streams
// and the files it leaves, often against what EngineMerge gives for the same libraries. init makes
// a fresh folder for each test row and cleanup removes it; Run starts the program in that folder,
// so arguments and messages hold short relative names. WriteInputs turns the constants A, B, C,
// Damaged and NotALibrary into in1.kvl, in2.kvl and so on. A test that needs a failure hands Run a
// setup function, which changes the child's environment, descriptors, limits or user before the
// program starts. A _data function and the test of the same name share their columns, so the names
// and types must match on both sides.
struct TRun {
    // Stays at -1 when Run got no normal exit. An exit code on Unix lies between 0 and 255, so a
    // test can tell a crash from a refusal.
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
    // Empty parts are dropped, so the line break after the last message adds no entry: "a\nb\n"
    // gives two lines, and no output gives an empty list.
    QStringList ErrLines() const { return QString::fromUtf8(Err).split(u'\n', Qt::SkipEmptyParts); }
};

QByteArray Lib(const QList<QByteArray> &aDocuments) {
    return Fixture::Library(aDocuments);
}

// The libraries the merges work on. B repeats a name of A with other bytes and
// another category, holds one name twice and one that differs from A's only
// in letter case.
const QByteArray A =
    Lib({Fixture::Item("Shape 10", "Basic", "A10"), Fixture::Item("Shape 2", "Basic", "A2"),
         Fixture::Item("Arrow", "Arrows")});
// Merged after A, its Shape 2 is a differing copy and is left out, the first Star and arrow are
// new, and the second Star loses to the first. A's three items and these two make the five that
// several tests count.
const QByteArray B = Lib({Fixture::Item("Shape 2", "Other", "B2"), Fixture::Item("Star", "Stars"),
                          Fixture::Item("arrow", "Arrows"), Fixture::Item("Star", "Stars", "B*")});
// After A and B it adds Shape 1, while its Star loses to B's, so the three libraries together give
// six items. After A alone both its items are new.
const QByteArray C = Lib({Fixture::Item("Shape 1", "Basic"), Fixture::Item("Star", "Sky", "C*")});
// The second of its two items runs past the end of the file.
const QByteArray Damaged =
    Lib({Fixture::Item("Moon", "Sky"), Fixture::Item("Sun", "Sky", "rays")}).chopped(3);
// Loads as no library at all, with no items, whereas Damaged gives its first item and a damaged
// status. The tests of --keep-going depend on this difference.
const QByteArray NotALibrary = "This is a note, not a library.";

using Fixture::EngineMerge;

// Runs kivmerge-cli with MemoryShim.cpp preloaded: no allocation of more than
// 512 KiB succeeds, which the table of 40,000 items needs and a small merge
// does not.
void ShortOfMemory(QProcess &aProcess) {
    // setProcessEnvironment replaces the child's whole environment, so this starts from a copy of
    // the test's own and adds to it.
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert("LD_PRELOAD", QStringLiteral(KIVMERGE_MEMORY_SHIM));
    // 512 << 10 is 524,288 bytes. The limit holds for one allocation and not for their sum, so a
    // run made of many small pieces still goes through.
    Environment.insert("KIVMERGE_SHIM_LARGEST", QString::number(512 << 10));
    aProcess.setProcessEnvironment(Environment);
}

// Files named by bytes that need not be UTF-8, which QFile cannot name.
bool WriteNative(const QByteArray &aPath, const QByteArray &aBytes) {
    // O_TRUNC empties a file that is already there, so what is left afterwards is aBytes and
    // nothing of an older, longer content.
    const int Handle = ::open(aPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const bool Written = Handle >= 0 && ::write(Handle, aBytes.constData(),
                                                size_t(aBytes.size())) == ssize_t(aBytes.size());
    // close comes first in the expression, so the handle is given back even when the write fell
    // short, and its own failure makes the result false too. After a failed open it gets -1, fails
    // as well, and the answer is false.
    return ::close(Handle) == 0 && Written;
}

// Reads through TNativeFile, with the bytes turned into a path by PathFromNative. A file that
// cannot be opened gives an empty array, which a comparison with the expected library then
// rejects.
QByteArray ReadNative(const QByteArray &aPath) {
    TNativeFile File(PathFromNative(aPath));
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// Keeps the order in which the items stand in the file, so a test that compares the list checks
// the sorting as well as the choice of items.
QList<QByteArray> Names(const QByteArray &aLibrary) {
    QList<QByteArray> Result;
    for (const Fixture::TParsedItem &Item : Fixture::Parse(aLibrary))
        Result.append(Item.Name);
    return Result;
}

} // namespace

// Qt Test runs each private slot as a test; a slot whose name ends in _data gives the rows for the
// one without the ending. init and cleanup run around every row, so no row sees files that another
// one made.
class TestCli : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void mergeWritesWhatTheEngineWrites_data();
    void mergeWritesWhatTheEngineWrites();
    void failedInputs_data();
    void failedInputs();
    void outputIsAnInput_data();
    void outputIsAnInput();
    void unwritableOutput_data();
    void unwritableOutput();
    void dryRunRefusesAsTheRealRun_data();
    void dryRunRefusesAsTheRealRun();
    void verboseSummary_data();
    void verboseSummary();
    void jsonReport_data();
    void jsonReport();
    void jsonNamesWhatFailed_data();
    void jsonNamesWhatFailed();
    void jsonCopyStates_data();
    void jsonCopyStates();
    void jsonAgainstModel();
    void usageErrors_data();
    void usageErrors();
    void helpAndVersion_data();
    void helpAndVersion();
    void optionTable_data();
    void optionTable();
    void optionErrors_data();
    void optionErrors();
    void filesFrom_data();
    void filesFrom();
    void filesFromLongerThanACommandLine();
    void filesFromNamesNotUtf8();
    void filesFromRefused_data();
    void filesFromRefused();
    void standardInput_data();
    void standardInput();
    void jsonAgainstSchemas();
    void documentedOptions();
    void bashCompletion_data();
    void bashCompletion();
    void fishCompletion_data();
    void fishCompletion();
    void zshCompletionLoads();

    void listText();
    void listJson();
    void listFailures_data();
    void listFailures();
    void codePage_data();
    void codePage();
    void codePageOfTheLocale_data();
    void codePageOfTheLocale();
    void codePageRefused_data();
    void codePageRefused();
    void jsonValidWhateverNamesHold_data();
    void jsonValidWhateverNamesHold();

    void progressOnTerminal_data();
    void progressOnTerminal();

    void outputNotARegularFile_data();
    void outputNotARegularFile();
    void outputToStandardOutput();
    void printedNames_data();
    void printedNames();
    void quotedNames_data();
    void quotedNames();
    void standardOutputErrors_data();
    void standardOutputErrors();
    void reportLostWhenMemoryRunsOutAfterTheRename_data();
    void reportLostWhenMemoryRunsOutAfterTheRename();
    void standardHandlesNotHeld_data();
    void standardHandlesNotHeld();
    void standardOutputInAFile_data();
    void standardOutputInAFile();
    void standardOutputIsAnInput_data();
    void standardOutputIsAnInput();
    void fileSizeLimit_data();
    void fileSizeLimit();
    void syncFails_data();
    void syncFails();
    void outOfMemoryNamesTheFile_data();
    void outOfMemoryNamesTheFile();
    void systemErrorsFailTheRun_data();
    void systemErrorsFailTheRun();
    void readBackFailsAsTheSystem_data();
    void readBackFailsAsTheSystem();
    void startUpShortOfMemory_data();
    void startUpShortOfMemory();
    void namesNotUtf8();

private:
    // aSetup is called once the working folder is set and before the start. It may set the
    // environment, standard files or a child modifier, and a program it sets is started in place
    // of kivmerge-cli.
    TRun Run(const QStringList &aArguments, const std::function<void(QProcess &)> &aSetup = {});
    // Writes in1.kvl, in2.kvl, ... in order; a null entry stands for a file that is missing.
    QStringList WriteInputs(const QList<QByteArray> &aLibraries);
    // For the test's own access to files, since the test process does not run in that folder; the
    // child is given the bare names instead.
    QString Path(const QString &aName) const { return Dir->filePath(aName); }
    // What the script of --completion=bash offers for aWords (the program
    // first, the word completed last), in the test's folder.
    QStringList BashCompletions(const QStringList &aWords);
    // Hidden names are included, so that a temporary file left under a dot name shows up, but
    // subfolders are not entered. QDir sorts by name unless told otherwise, which is why the
    // result can be compared directly with the list WriteInputs returns.
    QStringList Entries() const {
        return QDir(Dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    // Owned for one row: made by init and deleted with what it holds by cleanup.
    std::unique_ptr<QTemporaryDir> Dir;
};

// When this check fails, Qt Test does not run the row itself, which would otherwise work on paths
// in a folder that does not exist.
void TestCli::init() {
    Dir = std::make_unique<QTemporaryDir>();
    QVERIFY(Dir->isValid());
}

void TestCli::cleanup() {
    // The temporary folder cannot remove a name it cannot decode (one that
    // is not UTF-8): its files go by their bytes first.
    const QByteArray Folder = NativeFromPath(Dir->path());
    // unlink removes no directory on Linux, so ".", ".." and subfolders stay where they are; the
    // subfolders go with QTemporaryDir, which removes recursively. Results are not looked at,
    // since what stays is met again there.
    if (DIR *Listing = ::opendir(Folder.constData())) {
        while (const dirent *Entry = ::readdir(Listing))
            ::unlink((Folder + '/' + Entry->d_name).constData());
        ::closedir(Listing);
    }
    // Removes the folder now. Folder was taken from Dir above, so the reset has to come after the
    // loop.
    Dir.reset();
}

// Waits without a time limit and returns the exit code with both streams, which QProcess collects
// while it waits, so a child that prints much is not held up by a full pipe. A failed start or an
// end by signal gives a warning and a default TRun, with -1 and no output.
TRun TestCli::Run(const QStringList &aArguments, const std::function<void(QProcess &)> &aSetup) {
    QProcess Process;
    // Names such as out.kvl in the arguments resolve here, and messages can be compared with the
    // names as they were given.
    Process.setWorkingDirectory(Dir->path());
    if (aSetup)
        aSetup(Process);
    // The setup has run by now, so a program it set, such as /bin/sh, wins over the path built
    // into the test.
    const QString Program =
        Process.program().isEmpty() ? QStringLiteral(KIVMERGE_CLI) : Process.program();
    Process.start(Program, aArguments);
    TRun Result;
    // waitForFinished is also false when the program could not be started, so both cases end in
    // the warning; the exit status is what tells a signal from an exit.
    if (!Process.waitForFinished(-1) || Process.exitStatus() != QProcess::NormalExit) {
        qWarning() << "kivmerge-cli did not exit normally:" << Process.errorString();
        return Result;
    }
    Result.ExitCode = Process.exitCode();
    Result.Out = Process.readAllStandardOutput();
    Result.Err = Process.readAllStandardError();
    return Result;
}

// Sources the generated script in a real bash and calls its completion function by hand:
// COMP_WORDS gets the words, COMP_CWORD the index of the last, and COMPREPLY holds the answer. For
// kivmerge-cli, list and an empty word COMP_CWORD is 2, so the empty word is completed.
QStringList TestCli::BashCompletions(const QStringList &aWords) {
    const TRun Script = Run({"--completion=bash"});
    // The script gets a hidden name in the same folder in which the completion looks for files;
    // the expected lists do not hold it. A failure comes back as one entry in brackets, which
    // equals no expected list and shows its cause in the failed comparison.
    if (Script.ExitCode != 0 || !Fixture::WriteFile(Path(".completion.bash"), Script.Out))
        return {QStringLiteral("(no script)")};
    QProcess Bash;
    Bash.setWorkingDirectory(Dir->path());
    // bash -c takes the first argument after the script as $0 and the rest as $1 onward. The extra
    // "bash" fills $0; without it "${@:1}" would lose the first word.
    Bash.start("bash", QStringList{"-c",
                                   "source .completion.bash; COMP_WORDS=(\"${@:1}\"); "
                                   "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _kivmerge_cli; "
                                   "printf '%s\\0' \"${COMPREPLY[@]}\"",
                                   "bash"} +
                           aWords);
    if (!Bash.waitForFinished(-1))
        return {QStringLiteral("(bash did not end)")};
    // Entries are divided by NUL because a file name may hold a line break. The split leaves an
    // empty string after the last NUL, and printf prints one NUL even for an empty COMPREPLY, so
    // empty strings are taken out and no offers give an empty list.
    QStringList Offered = QString::fromUtf8(Bash.readAllStandardOutput()).split(u'\0');
    Offered.removeAll(QString());
    return Offered;
}

QStringList TestCli::WriteInputs(const QList<QByteArray> &aLibraries) {
    QStringList Files;
    for (qsizetype I = 0; I < aLibraries.size(); ++I) {
        // The name goes into the list even when no file is written, so a missing input keeps its
        // place in the arguments and the numbers of those after it do not shift.
        Files.append(QStringLiteral("in%1.kvl").arg(I + 1));
        // isNull tells QByteArray() from an empty array: the first leaves the file out, the second
        // writes a file without bytes.
        if (!aLibraries[I].isNull() && !Fixture::WriteFile(Path(Files.last()), aLibraries[I]))
            qWarning() << "cannot write" << Files.last();
    }
    return Files;
}

// ---------------------------------------------------------------- merge

void TestCli::mergeWritesWhatTheEngineWrites_data() {
    QTest::addColumn<QList<QByteArray>>("Libraries");
    QTest::addColumn<QStringList>("Options");
    QTest::addColumn<QList<QByteArray>>("ExpectedNames");

    // The expected names stand in natural order, so Shape 2 comes before Shape 10, and capitals
    // come before small letters, which puts arrow last. Shape 2 and Star appear once, as the later
    // copies are left out.
    QTest::newRow("two libraries")
        << QList<QByteArray>{A, B} << QStringList()
        << QList<QByteArray>{"Arrow", "Shape 2", "Shape 10", "Star", "arrow"};
    // With C in front, its Shape 1 joins the order and its Star is the one kept. --keep-going with
    // inputs that load whole must still end with 0.
    QTest::newRow("three libraries, keep going with nothing wrong")
        << QList<QByteArray>{C, A, B} << QStringList{"--keep-going"}
        << QList<QByteArray>{"Arrow", "Shape 1", "Shape 2", "Shape 10", "Star", "arrow"};
    // The first library is taken as it is, so both of B's Stars stay. The second B adds nothing,
    // because each of its names is already there.
    QTest::newRow("the same library twice")
        << QList<QByteArray>{B, B} << QStringList{"--quiet"}
        << QList<QByteArray>{"Shape 2", "Star", "Star", "arrow"};
    // Bytes 7 to 11 of the first library's header are carried into the output.
    QByteArray Padded = A;
    // Five bytes take the place of five, so the records after the header do not move. The list of
    // names cannot show the header; the comparison with EngineMerge, given the same changed
    // library, does.
    Padded.replace(7, 5, "\x01\x02\x03\x04\x05");
    QTest::newRow("first header's spare bytes")
        << QList<QByteArray>{Padded, C} << QStringList()
        << QList<QByteArray>{"Arrow", "Shape 1", "Shape 2", "Shape 10", "Star"};
}

// Runs one merge that must succeed in silence, then checks the output in two ways: byte for byte
// against EngineMerge, and by its names against the row.
void TestCli::mergeWritesWhatTheEngineWrites() {
    QFETCH(QList<QByteArray>, Libraries);
    QFETCH(QStringList, Options);
    QFETCH(QList<QByteArray>, ExpectedNames);

    const TRun Result =
        Run(QStringList{"merge"} + Options + QStringList{"-o", "out.kvl"} + WriteInputs(Libraries));
    QCOMPARE(Result.ExitCode, 0);
    QCOMPARE(Result.Err, QByteArray());
    QCOMPARE(Result.Out, QByteArray());
    const QByteArray Output = Fixture::ReadFile(Path("out.kvl"));
    QCOMPARE(Output, EngineMerge(Libraries));
    // This list is written out by hand in the rows, so a wrong order or choice is found even if
    // EngineMerge and the program were to agree on it.
    QCOMPARE(Names(Output), ExpectedNames);
}

// Exit code 1 goes with an empty MergedFrom, as nothing is written; 3 goes with the libraries
// whose items make up the output of a run that kept going.
void TestCli::failedInputs_data() {
    QTest::addColumn<QList<QByteArray>>("Libraries"); // null: the file is missing
    QTest::addColumn<bool>("KeepGoing");
    QTest::addColumn<bool>("OutputExists");
    QTest::addColumn<int>("ExpectedExit");
    QTest::addColumn<QStringList>("Reports");          // starts of the stderr lines, in order
    QTest::addColumn<QList<QByteArray>>("MergedFrom"); // empty: nothing may be written

    // Null, so WriteInputs makes no file for it, though its name still stands among the arguments.
    const QByteArray Missing;
    // Damaged holds Moon whole and Sun cut short, hence 1 of 2. Just the start of the message is
    // given, since the detail follows in brackets.
    const QString DamagedReport = QStringLiteral("damaged: 1 of 2 items read");

    // A strict run writes nothing once an input is damaged, and an output from before keeps its
    // bytes; the next row has no such output, and none may appear.
    QTest::newRow("damaged, strict")
        << QList<QByteArray>{A, Damaged} << false << true << 1
        << QStringList{"in2.kvl: " + DamagedReport} << QList<QByteArray>();
    QTest::newRow("damaged, strict, no output yet")
        << QList<QByteArray>{A, Damaged} << false << false << 1
        << QStringList{"in2.kvl: " + DamagedReport} << QList<QByteArray>();
    // The damaged library takes part with the item read whole, so it stands in MergedFrom too and
    // Moon ends up in the output.
    QTest::newRow("damaged, keep going")
        << QList<QByteArray>{A, Damaged} << true << true << 3
        << QStringList{"in2.kvl: " + DamagedReport} << QList<QByteArray>{A, Damaged};
    QTest::newRow("damaged first, keep going")
        << QList<QByteArray>{Damaged, A} << true << false << 3
        << QStringList{"in1.kvl: " + DamagedReport} << QList<QByteArray>{Damaged, A};
    // A strict run still loads the inputs after the first bad one, so three lines are expected, in
    // the order of the inputs; in2.kvl is in order and has none.
    QTest::newRow("every failure is reported, strict")
        << QList<QByteArray>{NotALibrary, A, Missing, Damaged} << false << true << 1
        << QStringList{"in1.kvl: not a library",
                       "in3.kvl: cannot be read: ", "in4.kvl: " + DamagedReport}
        << QList<QByteArray>();
    // B holds a name twice: loaded as the first library it keeps both.
    QTest::newRow("unloadable first, keep going")
        << QList<QByteArray>{NotALibrary, B, Missing, A} << true << true << 3
        << QStringList{"in1.kvl: not a library", "in3.kvl: cannot be read: "}
        << QList<QByteArray>{B, A};
    // With no library to merge, --keep-going ends with 1 as a strict run does, and the old output
    // stays.
    QTest::newRow("nothing loads, keep going")
        << QList<QByteArray>{NotALibrary, Missing} << true << true << 1
        << QStringList{"in1.kvl: not a library", "in2.kvl: cannot be read: "}
        << QList<QByteArray>();
}

// Puts an old output in place where the row asks for it, runs the merge, and checks the exit code,
// the messages in their order, and then the output: untouched when nothing may be written, else
// the merge of the libraries in MergedFrom.
void TestCli::failedInputs() {
    QFETCH(QList<QByteArray>, Libraries);
    QFETCH(bool, KeepGoing);
    QFETCH(bool, OutputExists);
    QFETCH(int, ExpectedExit);
    QFETCH(QStringList, Reports);
    QFETCH(QList<QByteArray>, MergedFrom);

    // No library's bytes, so that a write to out.kvl cannot go unnoticed in the comparison below.
    const QByteArray OldOutput = "the old output";
    if (OutputExists)
        QVERIFY(Fixture::WriteFile(Path("out.kvl"), OldOutput));
    QStringList Arguments{"merge", "-o", "out.kvl"};
    if (KeepGoing)
        Arguments.append("--keep-going");
    const TRun Result = Run(Arguments + WriteInputs(Libraries));

    QCOMPARE(Result.ExitCode, ExpectedExit);
    const QStringList Lines = Result.ErrLines();
    // The count is compared before the loop: it finds extra lines, and a failed QCOMPARE returns,
    // so Lines[I] stays within the list.
    QCOMPARE(Lines.size(), Reports.size());
    for (qsizetype I = 0; I < Reports.size(); ++I)
        QVERIFY2(Lines[I].startsWith("kivmerge-cli: " + Reports[I]), qPrintable(Lines[I]));

    if (MergedFrom.isEmpty()) {
        // Two promises in one line: an output that was there still is, and one that was not has
        // not been made, not even empty.
        QCOMPARE(QFileInfo::exists(Path("out.kvl")), OutputExists);
        if (OutputExists)
            QCOMPARE(Fixture::ReadFile(Path("out.kvl")), OldOutput);
    } else {
        QCOMPARE(Fixture::ReadFile(Path("out.kvl")), EngineMerge(MergedFrom));
    }
}

void TestCli::outputIsAnInput_data() {
    QTest::addColumn<QList<QByteArray>>("Libraries");
    QTest::addColumn<int>("OutputIndex");
    QTest::addColumn<int>("ExpectedExit");
    QTest::addColumn<QByteArray>("ExpectedOutput");

    // OutputIndex counts from 0, so 0 is in1.kvl and 2 in the next row is in3.kvl. The expected
    // bytes are those of a merge whose inputs stay whole until they have been read.
    QTest::newRow("first input") << QList<QByteArray>{A, B} << 0 << 0 << EngineMerge({A, B});
    QTest::newRow("last input") << QList<QByteArray>{A, C, B} << 2 << 0 << EngineMerge({A, C, B});
    QTest::newRow("strict failure keeps it") << QList<QByteArray>{A, Damaged} << 0 << 1 << A;
}

// Names one of the inputs as the output as well, then reads back every input: the one that was the
// output holds the merge, or in the strict row its own old bytes, and the others are unchanged.
void TestCli::outputIsAnInput() {
    QFETCH(QList<QByteArray>, Libraries);
    QFETCH(int, OutputIndex);
    QFETCH(int, ExpectedExit);
    QFETCH(QByteArray, ExpectedOutput);

    const QStringList Inputs = WriteInputs(Libraries);
    const TRun Result = Run(QStringList{"merge", "-o", Inputs[OutputIndex]} + Inputs);
    QCOMPARE(Result.ExitCode, ExpectedExit);
    for (qsizetype I = 0; I < Inputs.size(); ++I)
        QCOMPARE(Fixture::ReadFile(Path(Inputs[I])),
                 I == OutputIndex ? ExpectedOutput : Libraries[I]);
    // Nothing left beside them: the temporary file went in place or away.
    QCOMPARE(Entries(), Inputs);
}

void TestCli::unwritableOutput_data() {
    QTest::addColumn<QString>("Output");
    // Paths that fail even for root, whom permissions do not stop.
    QTest::newRow("parent is a file") << QStringLiteral("in1.kvl/out.kvl");
    // The missing folder must not be made on the way; the test compares the folder's entries
    // before and after the run.
    QTest::newRow("parent does not exist") << QStringLiteral("nowhere/out.kvl");
    QTest::newRow("output is a directory") << QStringLiteral("folder");
}

// Stages a file and a folder where the rows want to put the output, and checks that the run ends
// with 1, says why in one line and leaves the folder as it was.
void TestCli::unwritableOutput() {
    QFETCH(QString, Output);
    QVERIFY(QDir(Dir->path()).mkdir("folder"));
    const QStringList Inputs = WriteInputs({A, B});
    // Taken once the inputs and the folder exist, so a difference later can come from the run
    // alone.
    const QStringList Before = Entries();

    const TRun Result = Run(QStringList{"merge", "-o", Output} + Inputs);
    QCOMPARE(Result.ExitCode, 1);
    const QStringList Lines = Result.ErrLines();
    QCOMPARE(Lines.size(), 1);
    // The path, then the system's reason.
    const QString Prefix = "kivmerge-cli: " + Output + ": ";
    QVERIFY2(Lines[0].startsWith(Prefix), qPrintable(Lines[0]));
    // The line must be longer than the prefix and "cannot be created: ", 19 characters, together.
    // A message that stops after the colon, without a reason, therefore fails; the wording of the
    // reason is left open.
    QVERIFY2(Lines[0].size() > Prefix.size() + QStringLiteral("cannot be created: ").size(),
             qPrintable(Lines[0]));
    QCOMPARE(Entries(), Before);
    QCOMPARE(Fixture::ReadFile(Path("in1.kvl")), A);
    // The output named this directory, so nothing may have been put inside it either.
    QVERIFY(QDir(Path("folder")).isEmpty());
}

namespace {

// Where a run's output goes, and as whom it runs.
enum class TTarget {
    Plain,          // the output as given, in the test's folder
    ReadOnlyMount,  // "ro/" is a read-only file system
    OtherUser,      // run as an unprivileged user, "locked/" is not theirs to write
    StdoutReadOnly, // "-o -" with standard output open for reading only
    AppendOnly,     // "append/" and "appendonly.kvl" append-only (chattr +a)
};

// Prepares the child as aTarget says; exits 77 where that cannot be done here.
std::function<void(QProcess &)> TargetSetup(TTarget aTarget, const QByteArray &aFolder) {
    // Both values are captured by copy, here and in the inner function, because the function is
    // called later, after this one has returned.
    return [aTarget, aFolder](QProcess &aProcess) {
        // Runs in the child after the fork and before the program is started, so the mounts, the
        // user and the descriptor changed here are not the test's own. _exit leaves at once,
        // without the exit handlers and buffers copied from the test.
        aProcess.setChildProcessModifier([aTarget, aFolder] {
            switch (aTarget) {
            // Append-only is a flag on files, which the test sets itself, so there is nothing to
            // prepare in the child.
            case TTarget::Plain:
            case TTarget::AppendOnly:
                return;
            case TTarget::ReadOnlyMount:
                // The child first gets a mount namespace of its own and makes it private
                // throughout; otherwise the new mount could spread to the rest of the system. The
                // read-only file system then covers the "ro" folder, where creating a file gives
                // EROFS, and goes away with the child.
                if (::unshare(CLONE_NEWNS) != 0 ||
                    ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                    ::mount("none", (aFolder + "/ro").constData(), "tmpfs", MS_RDONLY, nullptr) !=
                        0)
                    ::_exit(77);
                return;
            case TTarget::OtherUser:
                // The groups are dropped first, then the group id, then the user id: once the user
                // id is given up, the process may no longer change the others. A test that does
                // not run as root goes on as itself, already an ordinary user.
                if (::geteuid() == 0 &&
                    (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
                    ::_exit(77);
                return;
            case TTarget::StdoutReadOnly: {
                // A descriptor open for reading alone takes the place of standard output, so a
                // write to it gives EBADF, the reason the row expects.
                const int Handle = ::open("/dev/null", O_RDONLY);
                if (Handle < 0 || ::dup2(Handle, STDOUT_FILENO) < 0)
                    ::_exit(77);
                return;
            }
            }
        });
    };
}

} // namespace

// A dry run promises the real run's exit code: what the real run refuses
// before it writes, the dry run refuses with the same words.
void TestCli::dryRunRefusesAsTheRealRun_data() {
    QTest::addColumn<QString>("Output");
    QTest::addColumn<int>("Target");
    QTest::addColumn<int>("ExpectedExit");
    QTest::addColumn<QString>("Reason"); // the end of the one line on stderr
    QTest::addColumn<bool>("Backup");    // with --backup=simple: the refusal names the backup

    // aBackup is left at false except in the row about the backup in the sticky folder. The target
    // travels as an int, which Qt Test can store in a column without the enum being registered as
    // a metatype.
    auto Row = [](const char *aTag, const QString &aOutput, TTarget aTarget, int aExit,
                  const QString &aReason, bool aBackup = false) {
        QTest::newRow(aTag) << aOutput << int(aTarget) << aExit << aReason << aBackup;
    };
    Row("folder", "folder", TTarget::Plain, 1, "cannot be replaced: it is a directory");
    Row("named pipe", "fifo", TTarget::Plain, 1,
        "cannot be replaced: it is a named pipe, not a regular file");
    Row("/dev/full", "/dev/full", TTarget::Plain, 1,
        "cannot be replaced: it is a device, not a regular file");
    Row("/dev/null", "/dev/null", TTarget::Plain, 1,
        "cannot be replaced: it is a device, not a regular file");
    // The system's reason is asked of strerror when the test runs, since its words depend on the C
    // library and the language.
    Row("missing folder", "nowhere/out.kvl", TTarget::Plain, 1,
        "cannot be created: " + QString::fromLocal8Bit(std::strerror(ENOENT)));
    Row("parent is a file", "in1.kvl/out.kvl", TTarget::Plain, 1,
        "cannot be created: " + QString::fromLocal8Bit(std::strerror(ENOTDIR)));
    // The test makes this link to missing.kvl, a name that is not created, so the link exists
    // while its target does not.
    Row("dangling link", "dangling", TTarget::Plain, 1,
        "cannot be created: it is a symbolic link to a file that does not exist");
    Row("read-only file system", "ro/out.kvl", TTarget::ReadOnlyMount, 1,
        "cannot be created: " + QString::fromLocal8Bit(std::strerror(EROFS)));
    // The folder has mode 0555 and no out.kvl in it, so EACCES comes from the folder. Root would
    // be let through, which is why the row runs as another user.
    Row("folder not writable", "locked/out.kvl", TTarget::OtherUser, 1,
        "cannot be created: " + QString::fromLocal8Bit(std::strerror(EACCES)));
    Row("standard output read-only", "-", TTarget::StdoutReadOnly, 1,
        "cannot be created: " + QString::fromLocal8Bit(std::strerror(EBADF)));
    // A file system that takes no files the program makes, even from root.
    Row("under /proc", "/proc/out.kvl", TTarget::Plain, 1,
        "cannot be created: " +
            QString::fromLocal8Bit(std::strerror(::geteuid() == 0 ? ENOENT : EACCES)));
    // What no permission shows, and the rename would meet only once the
    // library is written, leaving a temporary file it could not remove.
    Row("append-only folder, new file", "append/out.kvl", TTarget::AppendOnly, 1,
        "cannot be saved: the folder is append-only");
    // old.kvl has no flag of its own: the folder's flag is enough to stop another file from being
    // renamed over it.
    Row("append-only folder, existing file", "append/old.kvl", TTarget::AppendOnly, 1,
        "cannot be saved: the folder is append-only");
    Row("append-only file", "appendonly.kvl", TTarget::AppendOnly, 1,
        "cannot be replaced: it is append-only");
    // theirs.kvl belongs to root and has mode 0666, so it could be written in place; the folder's
    // sticky bit is what forbids replacing it.
    Row("another user's file in a sticky folder", "sticky/theirs.kvl", TTarget::OtherUser, 1,
        "cannot be replaced: it belongs to another user, in a folder where only its owner may "
        "replace it");
    // mine.kvl belongs to the user the child runs as, but its backup mine.kvl~ is root's. With
    // --backup=simple that file would have to be replaced, so the refusal names the backup and not
    // the output.
    Row("another user's backup in a sticky folder", "sticky/mine.kvl", TTarget::OtherUser, 1,
        "cannot be replaced: it belongs to another user, in a folder where only its owner may "
        "replace it",
        true);
    Row("under /sys", "/sys/out.kvl", TTarget::Plain, 1,
        "cannot be created: " + QString::fromLocal8Bit(std::strerror(EACCES)));
    // What can be written is not refused.
    Row("own file in a sticky folder, other user", "sticky/mine.kvl", TTarget::OtherUser, 0,
        QString());
    Row("new file", "out.kvl", TTarget::Plain, 0, QString());
    Row("existing file", "in2.kvl", TTarget::Plain, 0, QString());
    Row("new file in a writable folder, other user", "open/out.kvl", TTarget::OtherUser, 0,
        QString());
}

// Stages the targets, then runs the merge twice under the same conditions, first with -n and then
// for real. The exit codes and messages must be equal, the dry run may leave nothing, and a real
// run that is refused may leave nothing either.
void TestCli::dryRunRefusesAsTheRealRun() {
    QFETCH(QString, Output);
    QFETCH(int, Target);
    QFETCH(int, ExpectedExit);
    QFETCH(QString, Reason);
    QFETCH(bool, Backup);

    const QDir Folder(Dir->path());
    // The targets are staged whichever row is run, and the row's path picks one of them.
    QVERIFY(Folder.mkdir("folder") && Folder.mkdir("ro") && Folder.mkdir("locked") &&
            Folder.mkdir("open"));
    QVERIFY(::mkfifo(NativeFromPath(Path("fifo")).constData(), 0666) == 0);
    QVERIFY(QFile::link("missing.kvl", Path("dangling")));
    // For a user other than the owner: the test's folder and inputs readable,
    // "locked" not writable, "open" writable.
    QVERIFY(::chmod(NativeFromPath(Dir->path()).constData(), 0755) == 0 &&
            ::chmod(NativeFromPath(Path("locked")).constData(), 0555) == 0 &&
            ::chmod(NativeFromPath(Path("open")).constData(), 0777) == 0);
    // "sticky/" is /tmp's like: anyone may add a file, only its owner replace it.
    QVERIFY(Folder.mkdir("sticky") && Folder.mkdir("append"));
    // The sticky bit with full access for everyone. chmod is used because the umask, which takes
    // bits away from a new folder's mode, does not act on it.
    QVERIFY(::chmod(NativeFromPath(Path("sticky")).constData(), 01777) == 0);
    // The staged files hold B, so the check at the end can compare whichever file the row named
    // with one value.
    QVERIFY(Fixture::WriteFile(Path("sticky/theirs.kvl"), B) &&
            Fixture::WriteFile(Path("sticky/mine.kvl"), B) &&
            Fixture::WriteFile(Path("sticky/mine.kvl~"), B) &&
            Fixture::WriteFile(Path("append/old.kvl"), B) &&
            Fixture::WriteFile(Path("appendonly.kvl"), B));
    // Writable by all, so that the owner and the sticky bit, and not the mode, decide the refusal.
    QVERIFY(::chmod(NativeFromPath(Path("sticky/theirs.kvl")).constData(), 0666) == 0 &&
            ::chmod(NativeFromPath(Path("sticky/mine.kvl~")).constData(), 0666) == 0);
    // Needed by the sticky rows alone: mine.kvl is given to the user id that TargetSetup switches
    // to, and the other files stay root's. Without root that cannot be staged, so the row is
    // skipped.
    if (Output.startsWith("sticky/") &&
        (::geteuid() != 0 ||
         ::chown(NativeFromPath(Path("sticky/mine.kvl")).constData(), 65534, 65534) != 0))
        QSKIP("a file of another user takes root to make");
    auto SetAppendOnly = [this](const char *aName, bool aOn) {
        // The flags are read and set through an open handle. O_RDONLY serves for both targets, as
        // a folder cannot be opened for writing.
        const int Handle = ::open(NativeFromPath(Path(aName)).constData(), O_RDONLY | O_CLOEXEC);
        int Flags = 0;
        bool Done = Handle >= 0 && ::ioctl(Handle, FS_IOC_GETFLAGS, &Flags) == 0;
        // One bit of the flags just read is changed and the rest written back as they were, so
        // other flags of the file are kept.
        Flags = aOn ? Flags | FS_APPEND_FL : Flags & ~FS_APPEND_FL;
        Done = Done && ::ioctl(Handle, FS_IOC_SETFLAGS, &Flags) == 0;
        if (Handle >= 0)
            ::close(Handle);
        return Done;
    };
    // Taken off again whatever happens, or the folder could not be removed.
    const auto Unset = qScopeGuard([&] {
        // In rows that did not set the flags this clears bits that are already clear. The results
        // are ignored, since a file system without such flags has nothing to take off.
        SetAppendOnly("append", false);
        SetAppendOnly("appendonly.kvl", false);
    });
    // The guard above is already in place, so when the first flag is set and the second fails, the
    // first is still cleared on the way out of the skip.
    if (TTarget(Target) == TTarget::AppendOnly &&
        !(SetAppendOnly("append", true) && SetAppendOnly("appendonly.kvl", true)))
        QSKIP("append-only files take root (CAP_LINUX_IMMUTABLE) and a file system that has them");
    // Every name in the test's folder, to show that a refused run leaves none.
    auto Tree = [this] {
        // Walks the subfolders too, where several of the targets lie and where Entries does not
        // look. The iterator promises no order, so the list is sorted before it is compared.
        QStringList Names;
        QDirIterator It(Dir->path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (It.hasNext())
            Names.append(It.next());
        Names.sort();
        return Names;
    };
    const QStringList Inputs = WriteInputs({A, B});
    const QStringList Before = Entries();
    const QStringList TreeBefore = Tree();
    // One setup serves both runs, so the dry run and the real one meet the same mounts, user and
    // descriptors.
    const auto Setup = TargetSetup(TTarget(Target), NativeFromPath(Dir->path()));

    const QStringList Options = Backup ? QStringList{"--backup=simple"} : QStringList();
    // The dry run goes first, since a real run that succeeds would change the folder the dry run
    // is judged by.
    const TRun Dry =
        Run(QStringList{"merge", "-n"} + Options + QStringList{"-o", Output} + Inputs, Setup);
    // 77 is what TargetSetup ends the child with when it cannot prepare the target, before the
    // program was started.
    if (Dry.ExitCode == 77)
        QSKIP("this system cannot stage that target here");
    QCOMPARE(Dry.ExitCode, ExpectedExit);
    QCOMPARE(Entries(), Before);
    // Entries sees the top folder alone, so the writable subfolder is looked at by itself: the row
    // that names open/out.kvl may not have made it yet.
    QVERIFY(QDir(Path("open")).isEmpty());
    if (ExpectedExit == 0) {
        QCOMPARE(Dry.Err, QByteArray());
    } else {
        QCOMPARE(Dry.ErrLines().size(), 1);
        // "-" is no file's name in a message: standard output is said as such.
        const QString Shown = Output == "-" ? QStringLiteral("standard output")
                              : Backup      ? Output + QLatin1Char('~')
                                            : Output;
        QVERIFY2(Dry.ErrLines()[0] == "kivmerge-cli: " + Shown + ": " + Reason,
                 Dry.Err.constData());
    }

    const TRun Real =
        Run(QStringList{"merge"} + Options + QStringList{"-o", Output} + Inputs, Setup);
    QCOMPARE(Real.ExitCode, ExpectedExit);
    // The dry run's text is the measure for the real run, so both are silent or both give the same
    // line.
    QCOMPARE(Real.Err, Dry.Err);
    // in1.kvl is no row's output and must be unchanged throughout; in2.kvl is the output of one
    // row, so it is not checked.
    QCOMPARE(Fixture::ReadFile(Path("in1.kvl")), A);
    if (ExpectedExit != 0) {
        QCOMPARE(Tree(), TreeBefore);
        // filePath returns an absolute name as it is, so /dev/full or /proc/out.kvl is not looked
        // for inside the test's folder.
        const QString At = QDir(Dir->path()).filePath(Output);
        // False for folders, pipes, devices and missing files, so what is read here is one of the
        // staged files, which were filled with B.
        if (QFileInfo(At).isFile())
            QCOMPARE(Fixture::ReadFile(At), B);
    }
}

void TestCli::verboseSummary_data() {
    QTest::addColumn<QList<QByteArray>>("Libraries");
    QTest::addColumn<QStringList>("Options");
    // The text ends with a line break and is split with empty parts kept, so the lists end with an
    // empty entry. In the first row A comes again as in4.kvl with 3 identical copies, and B's
    // Shape 2, B's second Star and C's Star differ: 6 copies of the 4 names Arrow, Shape 2, Shape
    // 10 and Star.
    QTest::addColumn<QStringList>("Lines");
    // in4 is in1 again: its copies are identical; B's and C's differ.
    QTest::newRow("copies identical and differing")
        << QList<QByteArray>{A, B, C, A} << QStringList()
        << QStringList{
               "6 items written to out.kvl",
               "6 copies of 4 names left out: 3 identical, 3 differ from the copy kept",
               "Names that occur more than once:",
               "  Arrow: kept from in1.kvl, dropped from in4.kvl",
               "  Shape 2: kept from in1.kvl, dropped from in2.kvl (differs), in4.kvl",
               "  Shape 10: kept from in1.kvl, dropped from in4.kvl",
               "  Star: kept from in2.kvl, dropped from in2.kvl (differs), in3.kvl (differs)",
               ""};
    // Both copies lie in one input, which is named once with a count. They have the category and
    // the empty data of A's Arrow, so both are identical to it.
    QTest::newRow("one copy, twice from one library")
        << QList<QByteArray>{A, Lib({Fixture::Item("Arrow", "Arrows"),
                                     Fixture::Item("Arrow", "Arrows")})}
        << QStringList{"-n"}
        << QStringList{"3 items would be written to out.kvl",
                       "2 copies of 1 name left out: 2 identical, 0 differ from the copy kept",
                       "Names that occur more than once:",
                       "  Arrow: kept from in1.kvl, dropped from in2.kvl (2 items)", ""};
    // The 6 items of the first row and the 3 differing copies make 9, and just the 3 identical
    // ones are left out. Star gets its numbers in the order of the inputs: (2) for in2.kvl, (3)
    // for in3.kvl.
    QTest::newRow("keep differing")
        << QList<QByteArray>{A, B, C, A} << QStringList{"--keep-differing"}
        << QStringList{"9 items written to out.kvl",
                       "3 copies of 3 names left out: 3 identical, 0 differ from the copy kept",
                       "3 copies that differ from the copy kept, written under a new name",
                       "Names that occur more than once:",
                       "  Arrow: kept from in1.kvl, dropped from in4.kvl",
                       "  Shape 2: kept from in1.kvl, dropped from in4.kvl, renamed from in2.kvl",
                       "  Shape 10: kept from in1.kvl, dropped from in4.kvl",
                       "  Star: kept from in2.kvl, renamed from in2.kvl, in3.kvl",
                       "Copies written under a new name:",
                       "  Shape 2 -> Shape 2 (2), from in2.kvl",
                       "  Star -> Star (2), from in2.kvl",
                       "  Star -> Star (3), from in3.kvl",
                       ""};
    // One of each is counted in the singular.
    const QByteArray Solo = Lib({Fixture::Item("Solo", "C", "x")});
    QTest::newRow("one item, one copy, one name")
        << QList<QByteArray>{Solo, Solo} << QStringList()
        << QStringList{"1 item written to out.kvl",
                       "1 copy of 1 name left out: 1 identical, 0 differ from the copy kept",
                       "Names that occur more than once:",
                       "  Solo: kept from in1.kvl, dropped from in2.kvl", ""};
    // Lib({}) is a library without items. It adds nothing and repeats no name, so the part about
    // repeated names is not printed.
    QTest::newRow("one item, dry run") << QList<QByteArray>{Solo, Lib({})} << QStringList{"-n"}
                                       << QStringList{"1 item would be written to out.kvl", ""};
    // Names and paths are escaped in the new lines as in the others.
    const QByteArray Hostile = "%1\t<b>\x1b[2J";
    // %1 would be replaced if a name were in the text before QString::arg is applied, so it must
    // come out unchanged, while the tab and the escape code must be shown as \t and \x1B.
    QTest::newRow("keep differing, a hostile name, dry run")
        << QList<QByteArray>{Lib({Fixture::Item(Hostile, "C", "1")}),
                             Lib({Fixture::Item(Hostile, "C", "2")})}
        << QStringList{"--keep-differing", "-n"}
        << QStringList{"2 items would be written to out.kvl",
                       "1 copy that differs from the copy kept, written under a new name",
                       "Names that occur more than once:",
                       "  %1\\t<b>\\x1B[2J: kept from in1.kvl, renamed from in2.kvl",
                       "Copies written under a new name:",
                       "  %1\\t<b>\\x1B[2J -> %1\\t<b>\\x1B[2J (2), from in2.kvl",
                       ""};
}

// Compares the whole of standard output, line by line, with the row. Standard error must be empty,
// so the summary cannot have gone there.
void TestCli::verboseSummary() {
    QFETCH(QList<QByteArray>, Libraries);
    QFETCH(QStringList, Options);
    QFETCH(QStringList, Lines);
    // The code page is fixed, so the names shown do not depend on the locale the tests run in.
    const TRun Result =
        Run(QStringList{"merge", "--verbose", "--codepage", "windows-1252", "-o", "out.kvl"} +
            Options + WriteInputs(Libraries));
    QCOMPARE(Result.ExitCode, 0);
    QCOMPARE(Result.Err, QByteArray());
    QCOMPARE(QString::fromUtf8(Result.Out).split(u'\n'), Lines);
}

void TestCli::jsonReport_data() {
    QTest::addColumn<QStringList>("Options");
    QTest::addColumn<int>("ExitCode");
    QTest::addColumn<bool>("Written");
    // A default QJsonValue is null, which is what the report holds when nothing made the run fail.
    QTest::addColumn<QJsonValue>("Error");
    // A strict run fails on the first input that is not read whole.
    const QJsonObject Stopped{
        {"kind", "input"}, {"path", "in2.kvl"}, {"message", "in2.kvl: not a library"}};
    // The inputs are the same in each row, A, NotALibrary, B and Damaged, so the options alone
    // decide the outcome. in2.kvl is the first bad one, and that is the input a strict run names.
    QTest::newRow("keep going") << QStringList{"--keep-going"} << 3 << true << QJsonValue();
    QTest::newRow("keep going, dry run")
        << QStringList{"--keep-going", "--dry-run"} << 3 << false << QJsonValue();
    QTest::newRow("strict fails") << QStringList() << 1 << false << QJsonValue(Stopped);
    QTest::newRow("strict, dry run") << QStringList{"-n"} << 1 << false << QJsonValue(Stopped);
}

// Checks the report three ways: the raw text for the layout of its start, the parsed object for
// its keys and values, and the output file for what "written" claims. The numbers depend on one
// question, whether the run merged or stopped.
void TestCli::jsonReport() {
    QFETCH(QStringList, Options);
    QFETCH(int, ExitCode);
    QFETCH(bool, Written);
    QFETCH(QJsonValue, Error);
    const TRun Result = Run(QStringList{"merge", "--json", "-o", "out.kvl"} + Options +
                            WriteInputs({A, NotALibrary, B, Damaged}));
    QCOMPARE(Result.ExitCode, ExitCode);
    QCOMPARE(QFileInfo::exists(Path("out.kvl")), Written);
    // Problems still go to stderr; stdout holds the document alone.
    QCOMPARE(Result.ErrLines().size(), 2);
    // Looks at the raw text because QJsonObject sorts its keys and so loses their order. The
    // version has to come first, and the inputs begin on a line of their own.
    QVERIFY2(
        QRegularExpression(
            R"(^\{"version": 1, "output": "out.kvl", "written": (true|false), "backup": null, "items": \d+,\n "inputs": \[)")
            .match(QString::fromUtf8(Result.Out))
            .hasMatch(),
        Result.Out.constData());
    QJsonParseError Parse;
    const QJsonObject Report = QJsonDocument::fromJson(Result.Out, &Parse).object();
    QCOMPARE(Parse.error, QJsonParseError::NoError);
    // keys() gives sorted names, so this list is alphabetical and not in the document's order. A
    // key added to the report or lost from it fails here.
    QCOMPARE(Report.keys(), (QStringList{"backup", "duplicates", "error", "inputs", "items",
                                         "left_out", "output", "renamed", "version", "written"}));
    QCOMPARE(Report["version"].toInt(), 1);
    // Inputs that are not libraries or damaged are told in their entries; a
    // run that fails on them names the first.
    QCOMPARE(Report["error"], Error);
    QCOMPARE(Report["written"].toBool(), Written);

    // 3 stands for the dry run too: it reports the counts of the merge it would make, although
    // "written" is false.
    const bool Merged = ExitCode == 3;
    // in2 is no library; B drops its "Shape 2" (A's wins) and its second
    // "Star"; the damaged one adds the one item it has whole.
    const QJsonArray Inputs = Report["inputs"].toArray();
    QCOMPARE(Inputs.size(), 4);
    const QStringList Statuses{"loaded", "not-a-library", "loaded", "damaged"};
    const QList<int> Items{3, 0, 4, 1};
    // 3 + 0 + 2 + 1 make the 6 items checked below. A strict run that failed still tells in
    // "items" what was read, but no input added anything.
    const QList<int> Added = Merged ? QList<int>{3, 0, 2, 1} : QList<int>{0, 0, 0, 0};
    for (int K = 0; K < 4; ++K) {
        const QJsonObject Input = Inputs[K].toObject();
        QCOMPARE(Input.keys(), (QStringList{"added", "items", "path", "reason", "status"}));
        QCOMPARE(Input["path"].toString(), QString("in%1.kvl").arg(K + 1));
        QCOMPARE(Input["status"].toString(), Statuses[K]);
        QCOMPARE(Input["items"].toInt(), Items[K]);
        QCOMPARE(Input["added"].toInt(), Added[K]);
    }
    QCOMPARE(Inputs[0]["reason"].toString(), QString());
    QCOMPARE(Inputs[1]["reason"].toString(), QString("not a library"));
    QVERIFY(Inputs[3]["reason"].toString().startsWith("damaged: 1 of 2 items read"));

    QCOMPARE(Report["items"].toInt(), Merged ? 6 : 0);
    const QJsonArray Differs{"differs"};
    // "kept" and "dropped" hold places among the inputs, counted from 0. B is number 2, so for
    // Star the same number stands on both sides: the library held the name twice.
    const QJsonArray Expected = Merged ? QJsonArray{QJsonObject{{"name", "Shape 2"},
                                                                {"kept", 0},
                                                                {"dropped", QJsonArray{2}},
                                                                {"states", Differs}},
                                                    QJsonObject{{"name", "Star"},
                                                                {"kept", 2},
                                                                {"dropped", QJsonArray{2}},
                                                                {"states", Differs}}}
                                       : QJsonArray();
    QCOMPARE(Report["duplicates"].toArray(), Expected);
    QCOMPARE(Report["left_out"].toInt(), Merged ? 2 : 0);
    QCOMPARE(Report["renamed"].toArray(), QJsonArray());
    if (Written) {
        // Moon is the item saved from the damaged library; the missing Sun shows that its cut-off
        // item did not get in.
        QCOMPARE(Names(Fixture::ReadFile(Path("out.kvl"))),
                 (QList<QByteArray>{"Arrow", "Moon", "Shape 2", "Shape 10", "Star", "arrow"}));
    }
}

// Every run that exits with 1 (nothing written, nor would be) names in
// "error" what made it fail; a run that wrote, or dry would, names nothing.
void TestCli::jsonNamesWhatFailed_data() {
    QTest::addColumn<QList<QByteArray>>("Libraries"); // null: the file is missing
    QTest::addColumn<QStringList>("Options");
    QTest::addColumn<int>("ExitCode");
    QTest::addColumn<QString>("Kind"); // empty: "error" is null
    QTest::addColumn<QString>("FailedPath");
    QTest::addColumn<QString>("Message"); // how it starts

    const QByteArray Missing;
    // Runs each case for real and with -n, where the empty string stands for the real run. The
    // error has to be the same in both.
    for (const char *Dry : {"", "-n"}) {
        const QStringList Options = *Dry ? QStringList{Dry} : QStringList();
        // addRow returns a reference to a QTestData, which cannot be copied, and a lambda without
        // a stated return type would try to. It returns the address instead, and *Row(...) streams
        // into the new row.
        auto Row = [&](const char *aTag) {
            return &(QTest::addRow("%s%s", aTag, *Dry ? ", dry run" : ""));
        };
        *Row("written") << QList<QByteArray>{A, B} << Options << 0 << QString() << QString()
                        << QString();
        *Row("keep going, one damaged")
            << QList<QByteArray>{A, Damaged} << Options + QStringList{"-k"} << 3 << QString()
            << QString() << QString();
        *Row("strict, second damaged") << QList<QByteArray>{A, Damaged} << Options << 1 << "input"
                                       << "in2.kvl"
                                       << "in2.kvl: damaged: 1 of 2 items read";
        *Row("strict, the first of several failures")
            << QList<QByteArray>{A, Missing, NotALibrary} << Options << 1 << "input"
            << "in2.kvl"
            << "in2.kvl: cannot be read: ";
        *Row("keep going, nothing loads") << QList<QByteArray>{NotALibrary, Missing}
                                          << Options + QStringList{"-k"} << 1 << "input"
                                          << "in1.kvl"
                                          << "in1.kvl: not a library";
        *Row("output is a folder")
            << QList<QByteArray>{A, B} << Options + QStringList{"-o", "folder"} << 1 << "save"
            << "folder"
            << "folder: cannot be replaced: it is a directory";
    }
}

// Parses the report of one run and compares its "error" with the row: null for a run that wrote or
// dry would, else an object with the kind, the path and a message that must also stand on standard
// error.
void TestCli::jsonNamesWhatFailed() {
    QFETCH(QList<QByteArray>, Libraries);
    QFETCH(QStringList, Options);
    QFETCH(int, ExitCode);
    QFETCH(QString, Kind);
    QFETCH(QString, FailedPath);
    QFETCH(QString, Message);
    QVERIFY(QDir(Dir->path()).mkdir("folder"));
    // The last -o given is the output; the usual one first.
    QStringList Arguments{"merge", "--json", "-q"};
    // Two outputs are a usage error (usageErrors has a row for it), so out.kvl is added just where
    // the row brings no -o of its own.
    if (!Options.contains("-o"))
        Arguments += QStringList{"-o", "out.kvl"};
    const TRun Result = Run(Arguments + Options + WriteInputs(Libraries));
    QCOMPARE(Result.ExitCode, ExitCode);
    QJsonParseError Parse;
    const QJsonObject Report = QJsonDocument::fromJson(Result.Out, &Parse).object();
    QCOMPARE(Parse.error, QJsonParseError::NoError);
    // Exit codes 0 and 3 both mean that there is a library, which was written unless the run was a
    // dry one.
    QCOMPARE(Report["written"].toBool(), ExitCode != 1 && !Options.contains("-n"));
    if (Kind.isEmpty()) {
        QVERIFY2(Report["error"].isNull(), Result.Out.constData());
        return;
    }
    const QJsonObject Error = Report["error"].toObject();
    QCOMPARE(Error.keys(), (QStringList{"kind", "message", "path"}));
    QCOMPARE(Error["kind"].toString(), Kind);
    QCOMPARE(Error["path"].toString(), FailedPath);
    QVERIFY2(Error["message"].toString().startsWith(Message), Result.Out.constData());
    // The same words as on standard error.
    QVERIFY2(Result.ErrLines().contains("kivmerge-cli: " + Error["message"].toString()),
             Result.Err.constData());
}

void TestCli::jsonCopyStates_data() {
    QTest::addColumn<QStringList>("Options");
    QTest::addColumn<bool>("KeepDiffering");
    QTest::newRow("copies left out") << QStringList() << false;
    QTest::newRow("copies left out, dry run") << QStringList{"-n"} << false;
    QTest::newRow("keep differing") << QStringList{"--keep-differing"} << true;
    QTest::newRow("keep differing, dry run") << QStringList{"--keep-differing", "-n"} << true;
}

// The state of every copy, the copies left out and those renamed, beside
// the keys that were there before, which keep their values.
void TestCli::jsonCopyStates() {
    QFETCH(QStringList, Options);
    QFETCH(bool, KeepDiffering);
    const bool DryRun = Options.contains("-n");
    const TRun Result =
        Run(QStringList{"merge", "--json", "-o", "out.kvl"} + Options + WriteInputs({A, B, C, A}));
    QCOMPARE(Result.ExitCode, 0);
    QJsonParseError Error;
    const QJsonObject Report = QJsonDocument::fromJson(Result.Out, &Error).object();
    QCOMPARE(Error.error, QJsonParseError::NoError);
    // A, B, C and A again add 3, 2, 1 and 0 items and leave out 6 copies. With --keep-differing
    // the 3 copies that differ move from one count to the other: 9 items and 3 left out.
    QCOMPARE(Report["items"].toInt(), KeepDiffering ? 9 : 6);
    QCOMPARE(Report["left_out"].toInt(), KeepDiffering ? 3 : 6);
    // With --keep-differing B's Shape 2 and second Star raise its count from 2 to 4, and C's Star
    // raises its count from 1 to 2. The last A holds identical copies alone and adds nothing
    // either way.
    const QList<int> Added = KeepDiffering ? QList<int>{3, 4, 2, 0} : QList<int>{3, 2, 1, 0};
    for (int K = 0; K < 4; ++K)
        QCOMPARE(Report["inputs"][K]["added"].toInt(), Added[K]);

    // The state of a differing copy depends on the option; an identical one is called the same
    // with and without it.
    const QString Differs = KeepDiffering ? "renamed" : "differs";
    // Dropped and States run in parallel: the state at a position belongs to the copy from the
    // input at the same position.
    struct TName {
        const char *Name;
        int Kept;
        QJsonArray Dropped;
        QJsonArray States;
    };
    // In the order the report lists them, the natural order of the names. Inputs count from 0:
    // Shape 2 is kept from input 0, its copy in input 1 differs and the one in input 3 is
    // identical.
    const QList<TName> Expected{
        {"Arrow", 0, {3}, {"identical"}},
        {"Shape 2", 0, {1, 3}, {Differs, "identical"}},
        {"Shape 10", 0, {3}, {"identical"}},
        {"Star", 1, {1, 2}, {Differs, Differs}},
    };
    const QJsonArray Duplicates = Report["duplicates"].toArray();
    QCOMPARE(Duplicates.size(), Expected.size());
    for (qsizetype D = 0; D < Expected.size(); ++D) {
        const QJsonObject Duplicate = Duplicates[D].toObject();
        QCOMPARE(Duplicate.keys(), (QStringList{"dropped", "kept", "name", "states"}));
        QCOMPARE(Duplicate["name"].toString(), QString(Expected[D].Name));
        QCOMPARE(Duplicate["kept"].toInt(), Expected[D].Kept);
        QCOMPARE(Duplicate["dropped"].toArray(), Expected[D].Dropped);
        QCOMPARE(Duplicate["states"].toArray(), Expected[D].States);
    }
    const QJsonArray Renamed = Report["renamed"].toArray();
    // The new names are numbered through the inputs, not within one: Star of input 1 becomes Star
    // (2), and Star of input 2 becomes Star (3).
    const QJsonArray ExpectedRenamed =
        KeepDiffering
            ? QJsonArray{QJsonObject{
                             {"input", 1}, {"name", "Shape 2"}, {"new_name", "Shape 2 (2)"}},
                         QJsonObject{{"input", 1}, {"name", "Star"}, {"new_name", "Star (2)"}},
                         QJsonObject{{"input", 2}, {"name", "Star"}, {"new_name", "Star (3)"}}}
            : QJsonArray();
    QCOMPARE(Renamed, ExpectedRenamed);
    if (DryRun) {
        QVERIFY(!QFileInfo::exists(Path("out.kvl")));
        return;
    }
    // The library holds each renamed copy: its input's item, under the new name.
    const QList<Fixture::TParsedItem> Written = Fixture::Parse(Fixture::ReadFile(Path("out.kvl")));
    QCOMPARE(Written.size(), Report["items"].toInt());
    const QList<QByteArray> Inputs{A, B, C, A};
    // Looks up each renamed copy in the output by its new name and then tries to make the same
    // document from an item of the input the report names. Without --keep-differing the list is
    // empty and there is nothing to check.
    for (const QJsonValue Copy : Renamed) {
        const QByteArray NewName = Copy["new_name"].toString().toLatin1();
        const auto Entry =
            std::find_if(Written.cbegin(), Written.cend(),
                         [&](const Fixture::TParsedItem &E) { return E.Name == NewName; });
        QVERIFY2(Entry != Written.cend(), NewName.constData());
        bool FromItsInput = false;
        // An input may hold a name more than once, as B holds Star, and the report does not say
        // which one was renamed, so it is enough that one of them matches.
        for (const Fixture::TParsedItem &Own : Fixture::Parse(Inputs[Copy["input"].toInt()])) {
            QByteArray Document = Own.Document;
            // Byte 16 takes the name's length and the name starts at byte 17. The new name
            // overwrites as many bytes as it is long, so the document keeps its size: Star (2)
            // puts 8 at byte 16 and fills bytes 17 to 24.
            Document[16] = char(NewName.size());
            Document.replace(17, NewName.size(), NewName);
            FromItsInput = FromItsInput || (Own.Name == Copy["name"].toString().toLatin1() &&
                                            Document == Entry->Document);
        }
        QVERIFY2(FromItsInput, NewName.constData());
    }
}

// Merges random lists and compares the report and the library with what Fixture::FirstWinsModel
// gives for the same files: statuses, counts, duplicates and the documents written.
void TestCli::jsonAgainstModel() {
    // Random lists: names from a small pool, so that inputs share many;
    // libraries that are not one, or cut off, anywhere in the list.
    const QList<QByteArray> Pool = {"Shape 1", "Shape 2", "Shape 10", "shape 2",
                                    "Star",    "Arrow",   "Sun 7",    "Sun 70"};
    // The seed is fixed, so each run of the test draws the same lists and a failure comes again at
    // the same trial.
    QRandomGenerator Random(1215);
    for (int Trial = 0; Trial < 25; ++Trial) {
        QList<QByteArray> Files;
        // bounded(N) gives 0 to N - 1, so there are 2 to 5 files here and 0 to 5 items in each
        // below.
        const int Count = 2 + int(Random.bounded(4));
        for (int K = 0; K < Count; ++K) {
            QList<QByteArray> Documents;
            // The data is made of the trial, the file and the item number, so two items of one
            // trial differ even when they share a name: trial 3, file 2, item 5 gives 325.
            for (int I = int(Random.bounded(6)); I > 0; --I)
                Documents.append(Fixture::Item(Pool[Random.bounded(Pool.size())], "Cat",
                                               QByteArray::number(Trial * 100 + K * 10 + I)));
            // Of eight values 0 makes a file that is no library and 1 cuts the last byte off. A
            // library without items has no item to cut short, so it is written whole.
            const int Kind = int(Random.bounded(8));
            Files.append(Kind == 0                           ? NotALibrary
                         : Kind == 1 && !Documents.isEmpty() ? Lib(Documents).chopped(1)
                                                             : Lib(Documents));
        }
        // Trials 0, 3, 6 and so on to 24 are dry runs, 9 of the 25.
        const bool DryRun = Trial % 3 == 0;
        // The trials share one folder, so the output of the trial before has to go; a merge that
        // wrote nothing could otherwise pass with it.
        QFile::remove(Path("out.kvl"));
        QStringList Arguments{"merge", "--keep-going", "--json", "-o", "out.kvl"};
        if (DryRun)
            Arguments.append("--dry-run");
        const TRun Result = Run(Arguments + WriteInputs(Files));
        // Holds the expected status and counts of each file, the duplicates and the documents in
        // their final order.
        const Fixture::TFirstWins M = Fixture::FirstWinsModel(Files);
        const QJsonObject Report = QJsonDocument::fromJson(Result.Out).object();
        const bool AnyLibrary =
            M.Statuses.contains(QByteArray("loaded")) || M.Statuses.contains(QByteArray("damaged"));
        QCOMPARE(Report["written"].toBool(), AnyLibrary && !DryRun);
        // 1 when no file gave a library, 0 when every file was loaded whole, and 3 for what lies
        // between.
        QCOMPARE(Result.ExitCode, !AnyLibrary ? 1 : M.Statuses.count("loaded") == Count ? 0 : 3);
        if (!AnyLibrary)
            continue;
        QCOMPARE(Report["items"].toInt(), M.Written.size());
        const QJsonArray Inputs = Report["inputs"].toArray();
        for (int K = 0; K < Count; ++K) {
            QCOMPARE(Inputs[K]["status"].toString().toLatin1(), M.Statuses[K]);
            QCOMPARE(Inputs[K]["items"].toInteger(), M.Read[K]);
            QCOMPARE(Inputs[K]["added"].toInteger(), M.Added[K]);
        }
        const QJsonArray Duplicates = Report["duplicates"].toArray();
        QCOMPARE(Duplicates.size(), M.Duplicates.size());
        for (qsizetype D = 0; D < M.Duplicates.size(); ++D) {
            QCOMPARE(Duplicates[D]["name"].toString().toLatin1(), M.Duplicates[D].Name);
            QCOMPARE(Duplicates[D]["kept"].toInteger(), M.Duplicates[D].Kept);
            QList<qsizetype> Dropped;
            for (const QJsonValue Value : Duplicates[D]["dropped"].toArray())
                Dropped.append(Value.toInteger());
            QCOMPARE(Dropped, M.Duplicates[D].Dropped);
        }
        if (!DryRun) {
            QList<QByteArray> Written;
            for (const Fixture::TParsedItem &Item :
                 Fixture::Parse(Fixture::ReadFile(Path("out.kvl"))))
                Written.append(Item.Document);
            // Compares whole documents in their order, which covers the copy chosen, the sorting
            // and the bytes at once.
            QCOMPARE(Written, M.Written);
        }
    }
}

void TestCli::usageErrors_data() {
    QTest::addColumn<QStringList>("Arguments");

    QTest::newRow("no command") << QStringList();
    QTest::newRow("unknown command") << QStringList{"fuse", "-o", "out.kvl", "in1.kvl", "in2.kvl"};
    // The command has to be the first word; an option of merge in front of it is refused, though
    // the rest of the line is in order.
    QTest::newRow("option before the command")
        << QStringList{"-o", "out.kvl", "merge", "in1.kvl", "in2.kvl"};
    QTest::newRow("one input") << QStringList{"merge", "-o", "out.kvl", "in1.kvl"};
    QTest::newRow("no output") << QStringList{"merge", "in1.kvl", "in2.kvl"};
    QTest::newRow("-o without a value") << QStringList{"merge", "in1.kvl", "in2.kvl", "-o"};
    QTest::newRow("two outputs") << QStringList{"merge",    "-o",      "out.kvl", "-o",
                                                "out2.kvl", "in1.kvl", "in2.kvl"};
    QTest::newRow("unknown option")
        << QStringList{"merge", "--force", "-o", "out.kvl", "in1.kvl", "in2.kvl"};
    QTest::newRow("unknown code page") << QStringList{"merge",   "--codepage", "no-such-page", "-o",
                                                      "out.kvl", "in1.kvl",    "in2.kvl"};
    QTest::newRow("list without a library") << QStringList{"list"};
    QTest::newRow("list of two libraries") << QStringList{"list", "in1.kvl", "in2.kvl"};
    QTest::newRow("list, unknown option") << QStringList{"list", "--yaml", "in1.kvl"};
}

// Each command line must end with 2, print nothing on standard output, and give a message followed
// by the usage on standard error.
void TestCli::usageErrors() {
    QFETCH(QStringList, Arguments);
    // Holds the names of the two inputs. The same list after the run shows that the refused
    // command made no file.
    const QStringList Before = WriteInputs({A, B});

    const TRun Result = Run(Arguments);
    QCOMPARE(Result.ExitCode, 2);
    QCOMPARE(Result.Out, QByteArray());
    const QStringList Lines = Result.ErrLines();
    // At least two lines, the message and the usage; the check also keeps Lines[1] within the
    // list.
    QVERIFY(Lines.size() >= 2);
    QVERIFY2(Lines[0].startsWith("kivmerge-cli: "), qPrintable(Lines[0]));
    QVERIFY2(Lines[1].startsWith("Usage: kivmerge-cli "), qPrintable(Lines[1]));
    QCOMPARE(Entries(), Before);
}

void TestCli::helpAndVersion_data() {
    QTest::addColumn<QStringList>("Arguments");
    QTest::addColumn<QString>("Expected"); // how stdout starts

    for (const QString &Command :
         {QString(), QStringLiteral("merge"), QStringLiteral("list"), QStringLiteral("compare")}) {
        // The empty command stands for the program itself. No word then goes before --help, and
        // the expected line, trimmed, ends after "[options]".
        const QStringList Prefix = Command.isEmpty() ? QStringList() : QStringList{Command};
        const QString Name = Command.isEmpty() ? QStringLiteral("program") : Command;
        QTest::addRow("%s --help", qPrintable(Name))
            << Prefix + QStringList{"--help"}
            << QStringLiteral("Usage: kivmerge-cli [options] %1").arg(Command).trimmed();
    }
    // The version belongs to the program: a command refuses it (optionTable).
    for (const char *Version : {"--version", "-V"})
        QTest::addRow("program %s", Version)
            << QStringList{Version}
            << QStringLiteral("kivmerge-cli " KIVMERGE_VERSION "\nCopyright (C) ");
}

// The start of the output is enough for both kinds of row: for help the usage line, for the
// version the number and the first words of the line below it.
void TestCli::helpAndVersion() {
    QFETCH(QStringList, Arguments);
    QFETCH(QString, Expected);

    const TRun Result = Run(Arguments);
    QCOMPARE(Result.ExitCode, 0);
    QCOMPARE(Result.Err, QByteArray());
    QVERIFY2(QString::fromUtf8(Result.Out).startsWith(Expected), Result.Out.constData());
}

namespace {

// One row of optionTable: the arguments, then what must come of them.
struct TOptionRow {
    QString Name;
    QStringList Arguments;
    int ExitCode = -1;
    bool Writes = false; // out.kvl is written, as the merge of in1.kvl and in2.kvl
    QString Out;         // how stdout starts (a pattern); empty: nothing printed
    // Each overload fills the field that goes with its argument's type, so a row can be written as
    // in Qt Test: the arguments, the exit code, whether out.kvl is written, then the pattern.
    TOptionRow &operator<<(const QStringList &aArguments) {
        Arguments = aArguments;
        return *this;
    }
    TOptionRow &operator<<(int aExitCode) {
        ExitCode = aExitCode;
        return *this;
    }
    // Needed next to the one for int: without it true and false would be promoted to int and
    // overwrite ExitCode.
    TOptionRow &operator<<(bool aWrites) {
        Writes = aWrites;
        return *this;
    }
    TOptionRow &operator<<(const QString &aOut) {
        Out = aOut;
        return *this;
    }
    // Needed because a string literal turns into a bool more readily than into a QString: the
    // pointer's conversion to bool is a built-in one and would win, setting Writes instead of Out.
    TOptionRow &operator<<(const char *aOut) { return *this << QString::fromUtf8(aOut); }
};

// Named "command option ...", so that documentedOptions can tell that every
// option of every command has its rows.
QList<TOptionRow> OptionRows() {
    QList<TOptionRow> Rows;
    // The reference points into Rows and holds until the next append. Each row is filled within
    // the statement that made it, before that can happen.
    auto Row = [&Rows](const QString &aName) -> TOptionRow & {
        Rows.append(TOptionRow{aName, {}, -1, false, {}});
        return Rows.last();
    };
    const QString Usage = QStringLiteral("^Usage: kivmerge-cli \\[options\\] ");
    const QString Version = QStringLiteral("^kivmerge-cli \\d");
    // A's three items with Star and arrow from B make 5. This and the texts beside it are
    // patterns, hence the escaped dots.
    const QString Verbose = QStringLiteral("^5 items written to out\\.kvl\\n");
    const QString Json = QStringLiteral("^\\{\"version\": 1, \"output\": \"out\\.kvl\", ");
    // Gives a command line that is complete without aOptions, so what a row shows is due to the
    // option it adds. List and Compare do the same for their commands.
    auto Merge = [](const QStringList &aOptions) {
        return QStringList{"merge"} + aOptions + QStringList{"-o", "out.kvl", "in1.kvl", "in2.kvl"};
    };
    auto List = [](const QStringList &aOptions) {
        return QStringList{"list"} + aOptions + QStringList{"in1.kvl"};
    };
    auto Compare = [](const QStringList &aOptions) {
        return QStringList{"compare"} + aOptions + QStringList{"in1.kvl", "in2.kvl"};
    };

    // The program, before a command.
    for (const char *Help : {"-h", "--help", "--help-all"})
        Row(QString::asprintf("program %s", Help))
            << QStringList{Help} << 0 << false << Usage + QStringLiteral("COMMAND");
    for (const char *Asked : {"-V", "--version"}) {
        Row(QString::asprintf("program %s", Asked)) << QStringList{Asked} << 0 << false << Version;
        // The version is printed and the merge that follows is not done: exit code 0 and no
        // out.kvl.
        Row(QString::asprintf("program %s before a command", Asked))
            << QStringList{Asked} + Merge({}) << 0 << false << Version;
    }
    // These belong to commands and are refused in front of one, even though a valid merge follows.
    for (const char *Other : {"-v", "-q", "--json", "-n"})
        Row(QString::asprintf("program %s", Other))
            << QStringList{Other} + Merge({}) << 2 << false << "";

    // merge
    for (const char *Help : {"-h", "--help", "--help-all"})
        Row(QString::asprintf("merge %s", Help)) << Merge({Help}) << 0 << false << Usage + "merge";
    Row("merge -o") << Merge({}) << 0 << true << "";
    Row("merge -oFILE") << QStringList{"merge", "-oout.kvl", "in1.kvl", "in2.kvl"} << 0 << true
                        << "";
    Row("merge --output") << QStringList{"merge", "--output", "out.kvl", "in1.kvl", "in2.kvl"} << 0
                          << true << "";
    // The output may also stand between the inputs, whose order stays in1.kvl, in2.kvl.
    Row("merge --output=") << QStringList{"merge", "in1.kvl", "--output=out.kvl", "in2.kvl"} << 0
                           << true << "";
    for (const char *Flag : {"-k", "--keep-going", "-q", "--quiet"})
        Row(QString::asprintf("merge %s", Flag)) << Merge({Flag}) << 0 << true << "";
    for (const char *Flag : {"-v", "--verbose"})
        Row(QString::asprintf("merge %s", Flag)) << Merge({Flag}) << 0 << true << Verbose;
    // Three short flags in one word. The summary asked for with -v is printed although -q is among
    // them.
    Row("merge -kqv") << Merge({"-kqv"}) << 0 << true << Verbose;
    for (const char *Flag : {"-n", "--dry-run"}) {
        // Succeeds with neither output nor file; the check at the top of optionTable lets such a
        // row pass because of its -n or --dry-run.
        Row(QString::asprintf("merge %s", Flag)) << Merge({Flag}) << 0 << false << "";
        Row(QString::asprintf("merge %s -v", Flag))
            << Merge({Flag, "-v"}) << 0 << false << "^5 items would be written to out\\.kvl\\n";
    }
    Row("merge --json") << Merge({"--json"}) << 0 << true << Json;
    // No output there before: no backup, whatever is asked (backupControls has the rest).
    for (const char *Backup : {"-b", "--backup", "--backup=numbered", "--backup=none"})
        Row(QString::asprintf("merge %s", Backup)) << Merge({Backup}) << 0 << true << "";
    for (const char *Suffix : {"-S", "--suffix"})
        Row(QString::asprintf("merge %s", Suffix)) << Merge({Suffix, ".bak"}) << 0 << true << "";
    Row("merge --suffix=") << Merge({"--suffix=.bak"}) << 0 << true << "";
    // --backup takes one of a fixed set of kinds after its =, and foo is none of them; -b takes no
    // value at all.
    for (const char *Refused : {"--backup=foo", "-b=t"})
        Row(QString::asprintf("merge %s", Refused)) << Merge({Refused}) << 2 << false << "";
    Row("merge -S without a value")
        << QStringList{"merge", "-o", "out.kvl", "in1.kvl", "-S"} << 2 << false << "";
    // Written, the library would hold more than EngineMerge: B's copies that differ.
    Row("merge --keep-differing -n -v") << Merge({"--keep-differing", "-n", "-v"}) << 0 << false
                                        << "^7 items would be written to out\\.kvl\\n";
    Row("merge --codepage") << Merge({"--codepage", "windows-1251"}) << 0 << true << "";
    Row("merge --codepage=") << Merge({"--codepage=windows-1251"}) << 0 << true << "";
    // list.txt holds in2.kvl, so the inputs are the usual two in the usual order and the output
    // must be the same as well.
    Row("merge --files-from") << QStringList{"merge",   "-o",           "out.kvl",
                                             "in1.kvl", "--files-from", "list.txt"}
                              << 0 << true << "";
    Row("merge --files-from=") << QStringList{"merge", "-o", "out.kvl", "in1.kvl",
                                              "--files-from=list.txt"}
                               << 0 << true << "";
    for (const char *Null : {"-0", "--null"}) {
        Row(QString::asprintf("merge %s --files-from", Null))
            << QStringList{"merge", Null, "-o", "out.kvl", "in1.kvl", "--files-from", "nul.txt"}
            << 0 << true << "";
        // Without a list there is nothing for the option to act on, and it is refused instead of
        // being passed over.
        Row(QString::asprintf("merge %s without a list", Null))
            << Merge({Null}) << 2 << false << "";
    }
    // After -- the word -n.kvl is a file and not a dry run. It holds A, so the result is that of
    // in1.kvl and in2.kvl.
    Row("merge --") << QStringList{"merge", "-o", "out.kvl", "--", "-n.kvl", "in2.kvl"} << 0 << true
                    << "";
    for (const char *Refused : {"-V", "--version"})
        Row(QString::asprintf("merge %s", Refused)) << Merge({Refused}) << 2 << false << "";
    // Both would print their report on standard output, so they cannot be asked for together.
    Row("merge --json -v") << Merge({"--json", "-v"}) << 2 << false << "";

    // list
    for (const char *Help : {"-h", "--help", "--help-all"})
        Row(QString::asprintf("list %s", Help)) << List({Help}) << 0 << false << Usage + "list";
    // Columns are divided by tabs: the number, the name and the category. The size that comes
    // after them is left out of the pattern.
    Row("list") << List({}) << 0 << false << "^1\\tShape 10\\tBasic\\t";
    Row("list --json") << List({"--json"}) << 0 << false
                       << "^\\{\"version\": 1, \"path\": \"in1\\.kvl\", ";
    Row("list --codepage") << List({"--codepage", "windows-1251"}) << 0 << false
                           << "^1\\tShape 10\\tBasic\\t";
    // Options of other commands or of the program, and a flag given a value. The library's name is
    // still there, so the option is the one thing wrong.
    for (const char *Refused :
         {"-V", "--version", "-v", "--verbose", "-k", "--keep-going", "-q", "--quiet", "-n",
          "--dry-run", "-0", "--null", "--json=yes", "-b", "--backup", "--backup=t"})
        Row(QString::asprintf("list %s", Refused)) << List({Refused}) << 2 << false << "";
    // These take a value where they are known, so a word follows them; the refusal is then not one
    // for a missing value.
    for (const char *Refused : {"-o", "--output", "--files-from", "-S", "--suffix"})
        Row(QString::asprintf("list %s", Refused))
            << List({Refused, "list.txt"}) << 2 << false << "";

    // compare: in1.kvl and in2.kvl differ (exit code 1)
    for (const char *Help : {"-h", "--help", "--help-all"})
        Row(QString::asprintf("compare %s", Help))
            << Compare({Help}) << 0 << false << Usage + "compare";
    // A alone has Shape 10 and Arrow, B alone has Star twice and arrow, and Shape 2 is in both
    // with other bytes: 2, 3 and 1 item.
    const QString Compared = QStringLiteral("^2 items only in in1\\.kvl, 3 items only in "
                                            "in2\\.kvl, 1 item in both: 0 identical, 1 differs\\n");
    Row("compare") << Compare({}) << 1 << false << Compared;
    Row("compare --json") << Compare({"--json"}) << 1 << false
                          << "^\\{\"version\": 1,\\n \"a\": \\{\"path\": \"in1\\.kvl\", ";
    // With --quiet the exit code is the whole answer: 1, as the libraries differ.
    for (const char *Flag : {"-q", "--quiet"})
        Row(QString::asprintf("compare %s", Flag)) << Compare({Flag}) << 1 << false << "";
    Row("compare --codepage") << Compare({"--codepage", "windows-1251"}) << 1 << false << Compared;
    Row("compare --codepage=") << Compare({"--codepage=windows-1251"}) << 1 << false << Compared;
    for (const char *Refused : {"-V", "--version", "-v", "--verbose", "-k", "--keep-going", "-n",
                                "--dry-run", "-0", "--null", "--keep-differing", "--json=yes"})
        Row(QString::asprintf("compare %s", Refused)) << Compare({Refused}) << 2 << false << "";
    for (const char *Refused : {"-o", "--output", "--files-from"})
        Row(QString::asprintf("compare %s", Refused))
            << Compare({Refused, "list.txt"}) << 2 << false << "";
    return Rows;
}

} // namespace

// Every option of every command, on a command line that works without it:
// each does its job or is refused with a usage error, never taken and ignored.
void TestCli::optionTable_data() {
    QTest::addColumn<QStringList>("Arguments");
    QTest::addColumn<int>("ExitCode");
    QTest::addColumn<bool>("Writes");
    QTest::addColumn<QString>("Out");
    for (const TOptionRow &Row : OptionRows())
        QTest::newRow(qPrintable(Row.Name))
            << Row.Arguments << Row.ExitCode << Row.Writes << Row.Out;
}

// Runs one row of the table in a folder that holds the files the rows name, then checks the exit
// code, whether out.kvl appeared and what it holds, and both streams.
void TestCli::optionTable() {
    QFETCH(QStringList, Arguments);
    QFETCH(int, ExitCode);
    QFETCH(bool, Writes);
    QFETCH(QString, Out);
    // A row that succeeds does something to be seen: the table checks itself.
    QVERIFY(ExitCode != 0 || Writes || !Out.isEmpty() || Arguments.contains("-n") ||
            Arguments.contains("--dry-run"));

    WriteInputs({A, B});
    QVERIFY(Fixture::WriteFile(Path("-n.kvl"), A));
    QVERIFY(Fixture::WriteFile(Path("list.txt"), "in2.kvl\n"));
    // The length 8 is the name's 7 characters and the NUL that ends it, which a literal without a
    // length would lose.
    QVERIFY(Fixture::WriteFile(Path("nul.txt"), QByteArray("in2.kvl\0", 8)));
    const TRun Result = Run(Arguments);
    QCOMPARE(Result.ExitCode, ExitCode);
    // No row starts with an out.kvl in the folder, so its presence means that this run wrote it.
    QCOMPARE(QFileInfo::exists(Path("out.kvl")), Writes);
    if (Writes)
        QCOMPARE(Fixture::ReadFile(Path("out.kvl")), EngineMerge({A, B}));
    if (Out.isEmpty())
        QCOMPARE(Result.Out, QByteArray());
    else
        QVERIFY2(QRegularExpression(Out).match(QString::fromUtf8(Result.Out)).hasMatch(),
                 Result.Out.constData());
    // Only a usage error has a message: compare's 1 says that the libraries differ.
    if (ExitCode != 2) {
        QCOMPARE(Result.Err, QByteArray());
    } else {
        const QStringList Lines = Result.ErrLines();
        QVERIFY2(Lines.size() >= 2 && Lines[0].startsWith("kivmerge-cli: ") &&
                     Lines[1].startsWith("Usage: kivmerge-cli "),
                 Result.Err.constData());
    }
}

// An option error names the option as it was given, once.
void TestCli::optionErrors_data() {
    QTest::addColumn<QStringList>("Arguments");
    QTest::addColumn<QString>("Message");
    // Completes a merge command line, so the option under test is what the message has to be
    // about.
    const QStringList Rest{"-o", "out.kvl", "in1.kvl", "in2.kvl"};
    QTest::newRow("long") << QStringList{"merge", "--das.l"} + Rest
                          << "kivmerge-cli: unknown option '--das.l'";
    // The name is reported up to the =, without the value.
    QTest::newRow("long with a value")
        << QStringList{"merge", "--das=l"} + Rest << "kivmerge-cli: unknown option '--das'";
    // A word with one dash is read letter by letter, so the first unknown letter is named and not
    // the whole word.
    QTest::newRow("short, joined")
        << QStringList{"merge", "-das.l"} + Rest << "kivmerge-cli: unknown option '-d'";
    // Two dashes make it a long name, and no long name is k; it is not taken for the flag -k,
    // which does exist.
    QTest::newRow("a short name written long")
        << QStringList{"merge", "--k"} + Rest << "kivmerge-cli: unknown option '--k'";
    QTest::newRow("list") << QStringList{"list", "--das.l", "in1.kvl"}
                          << "kivmerge-cli: unknown option '--das.l'";
    QTest::newRow("program") << QStringList{"--das.l"} << "kivmerge-cli: unknown option '--das.l'";
    QTest::newRow("flag with a value") << QStringList{"merge", "--verbose=yes"} + Rest
                                       << "kivmerge-cli: option '--verbose' takes no value";
    QTest::newRow("short value missing") << QStringList{"merge", "in1.kvl", "in2.kvl", "-o"}
                                         << "kivmerge-cli: option '-o' needs a value";
    QTest::newRow("long value missing") << QStringList{"merge", "in1.kvl", "in2.kvl", "--output"}
                                        << "kivmerge-cli: option '--output' needs a value";
    QTest::newRow("two code pages")
        << QStringList{"merge", "--codepage", "windows-1251", "--codepage=windows-1252"} + Rest
        << "kivmerge-cli: more than one code page given";
}

// Looks at the first line on standard error in full, so both the wording and the option's name as
// it was typed are fixed by the row.
void TestCli::optionErrors() {
    QFETCH(QStringList, Arguments);
    QFETCH(QString, Message);
    WriteInputs({A, B});
    const TRun Result = Run(Arguments);
    QCOMPARE(Result.ExitCode, 2);
    // value(0) gives an empty string for an empty list, so a run that printed nothing fails the
    // comparison and does not read past the end.
    QCOMPARE(Result.ErrLines().value(0), Message);
    QCOMPARE(Result.Out, QByteArray());
    QVERIFY(!QFileInfo::exists(Path("out.kvl")));
}

// Names read from lists take their place among the arguments; the result is
// byte for byte that of the same names given as arguments.
void TestCli::filesFrom_data() {
    QTest::addColumn<QByteArray>("List");
    QTest::addColumn<bool>("Stdin");            // the list is standard input ("-")
    QTest::addColumn<QStringList>("Arguments"); // "@" stands for --files-from and the list
    QTest::addColumn<QList<int>>("Order");      // the inputs as they are merged, from 1

    // Order is what comes of the arguments once the list's names stand where "@" does: in1.kvl and
    // then the two names of the list.
    QTest::newRow("lines, after an argument") << QByteArray("in2.kvl\nin3.kvl\n") << false
                                              << QStringList{"in1.kvl", "@"} << QList<int>{1, 2, 3};
    QTest::newRow("lines, no last line break, before an argument")
        << QByteArray("in3.kvl\nin1.kvl") << false << QStringList{"@", "in2.kvl"}
        << QList<int>{3, 1, 2};
    QTest::newRow("between arguments")
        << QByteArray("in1.kvl\n") << false << QStringList{"in3.kvl", "@", "in2.kvl"}
        << QList<int>{3, 1, 2};
    // Line breaks with nothing between them give no name, so two inputs are left.
    QTest::newRow("empty lines") << QByteArray("\n\nin2.kvl\n\n\nin1.kvl\n") << false
                                 << QStringList{"@"} << QList<int>{2, 1};
    // 16 bytes are two names of 7 characters with a NUL after each. A literal without its length
    // would end at the first NUL.
    QTest::newRow("NUL bytes") << QByteArray("in2.kvl\0in1.kvl\0", 16) << false
                               << QStringList{"-0", "@"} << QList<int>{2, 1};
    // --null acts on a list that stands before it too. The last name needs no NUL after it: 7 + 1
    // + 7 make 15 bytes.
    QTest::newRow("NUL bytes, --null after the list")
        << QByteArray("in3.kvl\0in1.kvl", 15) << false << QStringList{"@", "--null"}
        << QList<int>{3, 1};
    QTest::newRow("standard input") << QByteArray("in2.kvl\nin3.kvl\n") << true
                                    << QStringList{"in1.kvl", "@"} << QList<int>{1, 2, 3};
    QTest::newRow("standard input, NUL bytes")
        << QByteArray("in3.kvl\0in2.kvl\0", 16) << true << QStringList{"--null", "@", "in1.kvl"}
        << QList<int>{3, 2, 1};
    // An empty list adds no input and is no error; the two arguments around it are merged.
    QTest::newRow("an empty list")
        << QByteArray() << true << QStringList{"in1.kvl", "@", "in2.kvl"} << QList<int>{1, 2};
}

// Merges once with the list and once with the same names as plain arguments, and compares the two
// outputs with each other and with EngineMerge.
void TestCli::filesFrom() {
    QFETCH(QByteArray, List);
    QFETCH(bool, Stdin);
    QFETCH(QStringList, Arguments);
    QFETCH(QList<int>, Order);
    const QList<QByteArray> Libraries{A, B, C};
    const QStringList Inputs = WriteInputs(Libraries);
    QVERIFY(Fixture::WriteFile(Path("list"), List));

    QStringList FromList{"merge", "-o", "listed.kvl"};
    // Puts --files-from and its value where "@" stands: "-" when the list comes on standard input,
    // else the name of the file that holds it.
    for (const QString &Argument : Arguments)
        FromList += Argument == "@" ? QStringList{"--files-from", Stdin ? "-" : "list"}
                                    : QStringList{Argument};
    const TRun Listed = Run(FromList, [&](QProcess &aProcess) {
        if (Stdin)
            aProcess.setStandardInputFile(Path("list"));
    });
    QCOMPARE(Listed.Err, QByteArray());
    QCOMPARE(Listed.ExitCode, 0);

    QStringList Given{"merge", "-o", "given.kvl"};
    QList<QByteArray> Merged;
    // Order counts from 1, as the file names do, and the lists from 0.
    for (int Input : Order) {
        Given.append(Inputs[Input - 1]);
        Merged.append(Libraries[Input - 1]);
    }
    QCOMPARE(Run(Given).ExitCode, 0);
    // Two runs could agree on the same wrong order; the line after this one, which uses
    // EngineMerge on the libraries in the row's order, would find that.
    QCOMPARE(Fixture::ReadFile(Path("listed.kvl")), Fixture::ReadFile(Path("given.kvl")));
    QCOMPARE(Fixture::ReadFile(Path("listed.kvl")), EngineMerge(Merged));
}

// More names than one command line can hold (2 MiB of them, the usual
// limit, in names near the longest a path may be): links to three libraries.
void TestCli::filesFromLongerThanACommandLine() {
    const QStringList Inputs = WriteInputs({A, B, C});
    QString Deep;
    // 15 folders of 240 characters and a slash make 3,615 characters. With 200 letters, a number
    // and .kvl a link's name comes to about 3,820, so some 550 links are enough to pass 2 MiB.
    for (int Level = 0; Level < 15; ++Level)
        Deep += QString(240, u'd') + u'/';
    QVERIFY(QDir(Dir->path()).mkpath(Deep));
    QByteArray List;
    for (int I = 0; List.size() <= 2 * 1024 * 1024; ++I) {
        const QString Link = Deep + QString(200, u'l') + QString::number(I) + ".kvl";
        QVERIFY(QFile::link(Path(Inputs[I % 3]), Path(Link)));
        // The NUL that ends each name goes with --null in the command below.
        List += QFile::encodeName(Link) + '\0';
    }
    QVERIFY(Fixture::WriteFile(Path("list"), List));
    const TRun Listed = Run({"merge", "-o", "listed.kvl", "--null", "--files-from", "list"});
    QCOMPARE(Listed.Err, QByteArray());
    QCOMPARE(Listed.ExitCode, 0);
    // Every later link repeats a library already merged, and adds nothing.
    QCOMPARE(Run(QStringList{"merge", "-o", "given.kvl"} + Inputs).ExitCode, 0);
    QCOMPARE(Fixture::ReadFile(Path("listed.kvl")), Fixture::ReadFile(Path("given.kvl")));
}

// A name in a list is bytes, as on the command line.
void TestCli::filesFromNamesNotUtf8() {
    const QByteArray Folder = NativeFromPath(Dir->path());
    QVERIFY(WriteNative(Folder + "/caf\xe9.kvl", A));
    QVERIFY(WriteNative(Folder + "/line\nbreak.kvl", C));
    QVERIFY(Fixture::WriteFile(Path("in2.kvl"), B));
    // 24 bytes: the first name has 8, the second 14, and a NUL follows each. With NUL as the end,
    // the line break is an ordinary part of the second name.
    QVERIFY(Fixture::WriteFile(Path("list"), QByteArray("caf\xe9.kvl\0line\nbreak.kvl\0", 24)));
    // The list stands before in2.kvl, so the order of the merge is A, C, B, the one given to
    // EngineMerge below.
    const TRun Result =
        Run({"merge", "--json", "-o", "out.kvl", "--null", "--files-from", "list", "in2.kvl"});
    QCOMPARE(Result.Err, QByteArray());
    QCOMPARE(Result.ExitCode, 0);
    QCOMPARE(Fixture::ReadFile(Path("out.kvl")), EngineMerge({A, C, B}));
    // The report gives the name back: its byte that is not UTF-8 as the
    // lone surrogate NativePath.h stands it for.
    const QJsonArray Reported = QJsonDocument::fromJson(Result.Out).object()["inputs"].toArray();
    QCOMPARE(Reported.at(0)["path"].toString(), PathFromNative("caf\xe9.kvl"));
    QCOMPARE(Reported.at(1)["path"].toString(), QStringLiteral("line\nbreak.kvl"));
}

// A list that cannot be read, or that has no end, fails before anything is read.
void TestCli::filesFromRefused_data() {
    QTest::addColumn<QStringList>("Options");
    QTest::addColumn<QString>("Stdin"); // a file to read standard input from
    QTest::addColumn<QString>("Message");

    QTest::newRow("missing list") << QStringList{"--files-from", "nowhere"} << QString()
                                  << "nowhere: cannot be read: " +
                                         QString::fromLocal8Bit(std::strerror(ENOENT));
    QTest::newRow("a folder") << QStringList{"--files-from", "folder"} << QString()
                              << "folder: cannot be read: " +
                                     QString::fromLocal8Bit(std::strerror(EISDIR));
    // Without --null the list is divided at line breaks, so the NUL ends up inside a name, which
    // no file can have.
    QTest::newRow("NUL bytes without --null")
        << QStringList{"--files-from", "nul"} << QString()
        << "nul: a name holds a NUL byte (a list made with -print0 needs --null)";
    // With --null an endless run of zeros is a run of empty names. None of them grows too long, so
    // it is the limit on the whole list that ends the reading.
    QTest::newRow("endless, NUL bytes")
        << QStringList{"--null", "--files-from", "-"} << "/dev/zero"
        << "standard input: the lists of inputs hold more than 64 MiB";
    // Without --null the zeros are one name that meets no line break, and the limit on a single
    // name is reached first.
    QTest::newRow("endless name") << QStringList{"--files-from", "-"} << "/dev/zero"
                                  << "standard input: a name longer than 4096 bytes";
}

// Gives a good input and a bad list, and expects exit code 1, one line, no report and no output.
void TestCli::filesFromRefused() {
    QFETCH(QStringList, Options);
    QFETCH(QString, Stdin);
    QFETCH(QString, Message);
    WriteInputs({A, B});
    QVERIFY(QDir(Dir->path()).mkdir("folder"));
    QVERIFY(Fixture::WriteFile(Path("nul"), QByteArray("in1.kvl\0in2.kvl\0", 16)));
    const TRun Result =
        Run(QStringList{"merge", "-o", "out.kvl", "in1.kvl"} + Options, [&](QProcess &aProcess) {
            if (!Stdin.isEmpty())
                aProcess.setStandardInputFile(Stdin);
        });
    QCOMPARE(Result.ExitCode, 1);
    // The whole of standard error is this one line: a list that cannot be read is no usage error,
    // so no usage follows.
    QCOMPARE(Result.ErrLines(), QStringList("kivmerge-cli: " + Message));
    QCOMPARE(Result.Out, QByteArray());
    QVERIFY(!QFileInfo::exists(Path("out.kvl")));
}

namespace {

// How standardInput hands its bytes to the program.
enum class TStdin { Pipe, File, Terminal };

} // namespace

// "-" as an input is standard input, a pipe's or a file's, named "-" in what
// is printed; once in a run, never a terminal; "-" in a list is a file.
void TestCli::standardInput_data() {
    QTest::addColumn<QStringList>("Arguments");
    QTest::addColumn<QByteArray>("Stdin");
    QTest::addColumn<int>("Given"); // TStdin
    QTest::addColumn<int>("ExitCode");
    QTest::addColumn<QList<QByteArray>>("MergedFrom"); // out.kvl holds their merge
    QTest::addColumn<QString>("Out");                  // stdout, a pattern; empty: nothing
    QTest::addColumn<QString>("Err");                  // the first line on stderr; empty: none

    // The listing of C, which holds Shape 1 and then Star. The pattern leaves the sizes open.
    const QString Listed = QStringLiteral("^1\\tShape 1\\tBasic\\t\\d+\\n2\\tStar\\tSky\\t");
    // A pipe has no size and can be read just once from front to back, while a file can be
    // measured and read at will. The results must be the same for both.
    for (const TStdin Given : {TStdin::Pipe, TStdin::File}) {
        const char *How = Given == TStdin::Pipe ? "pipe" : "file";
        QTest::addRow("list -, %s", How) << QStringList{"list", "-"} << C << int(Given) << 0
                                         << QList<QByteArray>() << Listed << QString();
        QTest::addRow("list --json -, %s", How)
            << QStringList{"list", "--json", "-"} << C << int(Given) << 0 << QList<QByteArray>()
            << "^\\{\"version\": 1, \"path\": \"-\", \"status\": \"loaded\"" << QString();
        // C arrives on standard input and counts as the first input; in2.kvl is B, read from the
        // folder.
        QTest::addRow("merge, - first, %s", How)
            << QStringList{"merge", "-o", "out.kvl", "-", "in2.kvl"} << C << int(Given) << 0
            << QList<QByteArray>{C, B} << QString() << QString();
        QTest::addRow("merge, - last, %s", How)
            << QStringList{"merge", "-o", "out.kvl", "in1.kvl", "in2.kvl", "-"} << C << int(Given)
            << 0 << QList<QByteArray>{A, B, C} << QString() << QString();
        // The pattern reaches from the entry of the input to the error at the end of the report.
        // It relies on the dot matching line breaks, which the test switches on.
        QTest::addRow("merge, - damaged, %s", How)
            << QStringList{"merge", "--json", "-o", "out.kvl", "in1.kvl", "-"} << Damaged
            << int(Given) << 1 << QList<QByteArray>()
            << "\"path\": \"-\", \"status\": \"damaged\".*\"error\": \\{\"kind\": \"input\", "
               "\"path\": \"-\", \"message\": \"-: damaged: "
            << "-: damaged: 1 of 2 items read";
        QTest::addRow("list -, not a library, %s", How)
            << QStringList{"list", "-"} << NotALibrary << int(Given) << 1 << QList<QByteArray>()
            << QString() << "-: not a library";
        // The summary calls the input standard input, while the JSON reports and the messages on
        // standard error call it "-".
        QTest::addRow("compare - in1.kvl, %s", How)
            << QStringList{"compare", "-", "in1.kvl"} << A << int(Given) << 0 << QList<QByteArray>()
            << "^0 items only in standard input, 0 items only in in1\\.kvl, 3 items in both: 3 "
               "identical, 0 differ\\n$"
            << QString();
        // compare fails with 2, since its 1 says that the libraries differ.
        QTest::addRow("compare --json in1.kvl -, damaged, %s", How)
            << QStringList{"compare", "--json", "in1.kvl", "-"} << Damaged << int(Given) << 2
            << QList<QByteArray>()
            << "\"b\": \\{\"path\": \"-\", \"status\": \"damaged\".*\"error\": \\{\"kind\": "
               "\"input\", \"path\": \"-\", \"message\": \"-: damaged: "
            << "-: damaged: 1 of 2 items read";
    }
    // "-" in a list names the file "-".
    QTest::newRow("merge --files-from, a name -")
        << QStringList{"merge", "-o", "out.kvl", "in1.kvl", "--files-from", "dash.txt"} << C
        << int(TStdin::Pipe) << 0 << QList<QByteArray>{A, B} << QString() << QString();
    // The file named "-" holds B and standard input brings C, so the expected merge of A and B
    // shows that the file was read.
    QTest::newRow("merge ./-, the file")
        << QStringList{"merge", "-o", "out.kvl", "in1.kvl", "./-"} << C << int(TStdin::Pipe) << 0
        << QList<QByteArray>{A, B} << QString() << QString();
    const QString Twice =
        QStringLiteral("'-' (standard input) is given more than once; it can be read once");
    QTest::newRow("merge - -") << QStringList{"merge", "-o", "out.kvl", "-", "-"} << C
                               << int(TStdin::Pipe) << 2 << QList<QByteArray>() << QString()
                               << Twice;
    // The same stream asked for as two lists. The second is given in the form with =, which must
    // be counted as well.
    QTest::newRow("merge --files-from - twice")
        << QStringList{"merge", "-o", "out.kvl", "--files-from", "-", "--files-from=-"}
        << QByteArray("in1.kvl\nin2.kvl\n") << int(TStdin::Pipe) << 2 << QList<QByteArray>()
        << QString() << Twice;
    QTest::newRow("compare - -") << QStringList{"compare", "-", "-"} << C << int(TStdin::Pipe) << 2
                                 << QList<QByteArray>() << QString() << Twice;
    // Here one stream is asked for as a library and as a list, which has a message of its own.
    QTest::newRow("merge - and --files-from -")
        << QStringList{"merge", "-o", "out.kvl", "in1.kvl", "-", "--files-from", "-"} << C
        << int(TStdin::Pipe) << 2 << QList<QByteArray>() << QString()
        << "the input '-' and --files-from - both read standard input, which can be read once";
    for (const char *Command : {"merge", "list", "compare"}) {
        const QString Name = QString::fromLatin1(Command);
        const QStringList Arguments = Name == "merge"
                                          ? QStringList{"merge", "-o", "out.kvl", "in1.kvl", "-"}
                                      : Name == "list" ? QStringList{"list", "-"}
                                                       : QStringList{"compare", "in1.kvl", "-"};
        QTest::addRow("%s -, a terminal", Command)
            << Arguments << QByteArray() << int(TStdin::Terminal) << 2 << QList<QByteArray>()
            << QString() << "will not read a library from a terminal";
    }
}

// Starts the program with its standard input a pipe, a file or a terminal, as the row says. It
// does not use Run, which has no way to write to the child once it has started.
void TestCli::standardInput() {
    QFETCH(QStringList, Arguments);
    QFETCH(QByteArray, Stdin);
    QFETCH(int, Given);
    QFETCH(int, ExitCode);
    QFETCH(QList<QByteArray>, MergedFrom);
    QFETCH(QString, Out);
    QFETCH(QString, Err);
    WriteInputs({A, B});
    // The file is there in each row, so taking the argument "-" for its name would show as B in
    // the result.
    QVERIFY(Fixture::WriteFile(Path("-"), B));
    QVERIFY(Fixture::WriteFile(Path("dash.txt"), "-\n"));
    QVERIFY(Fixture::WriteFile(Path("stdin.bin"), Stdin));
    int Terminal = -1;
    // The test keeps the master side and the child gets the other one as its standard input.
    // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test.
    const int Master = TStdin(Given) == TStdin::Terminal ? posix_openpt(O_RDWR | O_NOCTTY) : -1;
    // The other side can be opened once grantpt and unlockpt have succeeded. If a step fails,
    // Terminal stays at -1 and the row is skipped.
    if (Master >= 0 && grantpt(Master) == 0 && unlockpt(Master) == 0)
        Terminal = ::open(ptsname(Master), O_RDWR | O_NOCTTY);
    if (TStdin(Given) == TStdin::Terminal && Terminal < 0)
        QSKIP("no pseudo-terminal here");

    QProcess Process;
    Process.setWorkingDirectory(Dir->path());
    if (TStdin(Given) == TStdin::File)
        Process.setStandardInputFile(Path("stdin.bin"));
    if (Terminal >= 0)
        Process.setChildProcessModifier([Terminal] { ::dup2(Terminal, STDIN_FILENO); });
    Process.start(QStringLiteral(KIVMERGE_CLI), Arguments);
    QVERIFY(Process.waitForStarted());
    // Closing the channel is what gives the child its end of input; without it the child would go
    // on waiting for more.
    if (TStdin(Given) == TStdin::Pipe) {
        Process.write(Stdin);
        Process.closeWriteChannel();
    }
    // One minute at most, unlike in Run, so a program that waits for input on the terminal fails
    // the test and does not hang it.
    QVERIFY(Process.waitForFinished(60000));
    // Closed before the checks, because a check that fails returns from the function at once.
    if (Terminal >= 0) {
        ::close(Terminal);
        ::close(Master);
    }
    const QByteArray StandardOut = Process.readAllStandardOutput();
    const QByteArray StandardErr = Process.readAllStandardError();
    QCOMPARE(Process.exitStatus(), QProcess::NormalExit);
    QVERIFY2(Process.exitCode() == ExitCode, StandardErr.constData());
    if (Out.isEmpty())
        QCOMPARE(StandardOut, QByteArray());
    else
        QVERIFY2(QRegularExpression(Out, QRegularExpression::DotMatchesEverythingOption)
                     .match(QString::fromUtf8(StandardOut))
                     .hasMatch(),
                 StandardOut.constData());
    const QStringList Lines = QString::fromUtf8(StandardErr).split(u'\n', Qt::SkipEmptyParts);
    if (Err.isEmpty())
        QCOMPARE(Lines, QStringList());
    else
        QVERIFY2(Lines.value(0).startsWith("kivmerge-cli: " + Err), StandardErr.constData());
    // An empty MergedFrom stands for a run that may not write: list, compare, and the merges that
    // are refused.
    QCOMPARE(QFileInfo::exists(Path("out.kvl")), !MergedFrom.isEmpty());
    if (!MergedFrom.isEmpty())
        QCOMPARE(Fixture::ReadFile(Path("out.kvl")), EngineMerge(MergedFrom));
}

// Real reports, hostile names included, meet the published schemas.
void TestCli::jsonAgainstSchemas() {
    if (!Fixture::CanCheckSchemas())
        QSKIP("python3 with the jsonschema module is not here");

    // Control codes, quotes, a backslash, %1 and the byte 81, so the reports need escapes of
    // several kinds.
    const QByteArray Hostile = Lib({Fixture::Item("Tab\tLine\nEsc\x1b[2J", "Sale 10%1 \x7f\x01"),
                                    Fixture::Item("Quote\" back\\slash", "C\x81")});
    const QByteArray Folder = NativeFromPath(Dir->path());
    QVERIFY(WriteNative(Folder + "/caf\xe9 %1.kvl", Hostile));
    // The null entry leaves in3.kvl missing. The inputs thus include a whole library, one that is
    // none, a missing file and a damaged one.
    WriteInputs({A, NotALibrary, QByteArray(), Damaged, B});
    // 12 bytes: the name's 11 and the NUL that ends it.
    QVERIFY(Fixture::WriteFile(Path("list"), QByteArray("caf\xe9 %1.kvl\0", 12)));
    QStringList Merges, Lists;
    // Saves one report under a number counted over both lists, so no two share a file. A QVERIFY
    // that fails here returns from the lambda alone, but the test is still marked as failed.
    auto Keep = [&](QStringList &aInto, const TRun &aRun) {
        const QString Name = QStringLiteral("report%1.json").arg(Merges.size() + Lists.size());
        QVERIFY(Fixture::WriteFile(Path(Name), aRun.Out));
        QVERIFY2(!aRun.Out.isEmpty(), aRun.Err.constData());
        aInto.append(Path(Name));
    };
    const QStringList Inputs{"--null",  "--files-from", "list",    "in1.kvl",
                             "in2.kvl", "in3.kvl",      "in4.kvl", "in5.kvl"};
    // Kept going, the same as a dry run, and strict: one list of inputs gives three shapes of
    // report, the last of them with an error.
    for (const QStringList &Options :
         {QStringList{"--keep-going"}, QStringList{"-k", "-n"}, QStringList{}})
        Keep(Merges,
             Run(QStringList{"merge", "--json", "--codepage", "windows-1252", "-o", "out.kvl"} +
                 Options + Inputs));
    // A report without an error and with plain duplicates. The next one adds renamed copies from
    // in5.kvl and identical ones from in1.kvl given again.
    Keep(Merges, Run({"merge", "--json", "-o", "out.kvl", "in1.kvl", "in5.kvl"}));
    Keep(Merges, Run({"merge", "--json", "--keep-differing", "-o", "out.kvl", "in1.kvl", "in5.kvl",
                      "in1.kvl"}));
#ifndef __SANITIZE_ADDRESS__
    // Memory runs out on the second input (MemoryShim.cpp): an error, and
    // inputs not read.
    QList<QByteArray> Many;
    for (int I = 0; I < 40000; ++I)
        Many.append(Fixture::Item("Item " + QByteArray::number(I), "Many"));
    QVERIFY(Fixture::WriteFile(Path("many.kvl"), Lib(Many)));
    Keep(Merges, Run({"merge", "--json", "-k", "-o", "out.kvl", "in1.kvl", "many.kvl", "in4.kvl",
                      "in5.kvl"},
                     ShortOfMemory));
    // Makes sure that memory did run out: without an input that was not read, the schema check
    // would pass without having met that status.
    QVERIFY(Fixture::ReadFile(Merges.last()).contains("\"not-read\""));
#endif
    for (const char *Library : {"in1.kvl", "in4.kvl"})
        Keep(Lists, Run({"list", "--json", Library}));
    // printf in the shell makes the byte E9 from \351 and a percent sign from %%, giving the name
    // of the file written above. $0 is the program, the argument after the script.
    Keep(Lists, Run({"-c",
                     "exec \"$0\" list --json --codepage windows-1252 \"$(printf "
                     "'caf\\351 %%1.kvl')\"",
                     QStringLiteral(KIVMERGE_CLI)},
                    [](QProcess &aProcess) { aProcess.setProgram(QStringLiteral("/bin/sh")); }));

    const QString Schemas = QStringLiteral(KIVMERGE_SHARE_DIR "/schema/");
    for (const auto &[Schema, Documents] :
         {std::pair{QStringLiteral("kivmerge-merge-report.schema.json"), Merges},
          std::pair{QStringLiteral("kivmerge-list.schema.json"), Lists}}) {
        // Each document must pass, and the same document without its version must not.
        const QString Problems = Fixture::SchemaProblems(Schemas + Schema, Documents);
        QVERIFY2(Problems.isEmpty(), qPrintable(Problems));
    }
}

namespace {

// "-o, --output <file>  Write ..." in a help text gives -o and --output.
QStringList HelpOptions(const QByteArray &aHelp) {
    QStringList Names;
    // An option's line starts with two spaces and a dash. The capture ends before the next two
    // spaces, where the description begins, or at the end of the line; lines of another form are
    // passed over.
    static const QRegularExpression Line(QStringLiteral("^  (-\\S.*?)(  |$)"));
    for (const QString &Text : QString::fromUtf8(aHelp).split(u'\n')) {
        const QRegularExpressionMatch Match = Line.match(Text);
        if (!Match.hasMatch())
            continue;
        for (const QString &Option : Match.captured(1).split(QStringLiteral(", ")))
            Names.append(Option.section(u' ', 0, 0).section(u'[', 0, 0));
    }
    Names.sort();
    return Names;
}

// The options that the sections of OPTIONS describe, by command; a section
// "Options of merge and list" counts for both.
QHash<QString, QStringList> ManualOptions(const QString &aPage) {
    QHash<QString, QStringList> Names;
    QStringList Commands;
    bool InOptions = false;
    const QStringList Lines = aPage.split(u'\n');
    // The page's source writes a dash as \-, so --dry-run stands there as \-\-dry\-run. The
    // pattern finds that form, and each \- is turned back into a dash below.
    static const QRegularExpression Option(QStringLiteral(R"(\\-(\\-)?[A-Za-z0-9](\\-|[a-z])*)"));
    for (qsizetype I = 0; I < Lines.size(); ++I) {
        // .SH starts a section of the page. Lines count from ".SH OPTIONS" until the next .SH.
        if (Lines[I].startsWith(".SH "))
            InOptions = Lines[I] == ".SH OPTIONS";
        if (!InOptions)
            continue;
        // .SS starts a part whose title says which commands it is for, and the list starts over
        // with each. "every command" stands for the program and its three commands, "before a
        // command" for the program alone.
        if (Lines[I].startsWith(".SS ")) {
            Commands.clear();
            const QString Title = Lines[I].mid(4);
            if (Title.contains("every command") || Title.contains("before a command"))
                Commands.append("program");
            for (const char *Command : {"merge", "list", "compare"})
                if (Title.contains(Command) || Title.contains("every command"))
                    Commands.append(Command);
        } else if (Lines[I] == ".TP" && I + 1 < Lines.size()) {
            // The line after .TP is the one with the option's names. The description below it is
            // not searched, so an option merely mentioned there does not count.
            auto Found = Option.globalMatch(Lines[I + 1]);
            while (Found.hasNext()) {
                const QString Name = Found.next().captured().replace("\\-", "-");
                for (const QString &Command : Commands)
                    Names[Command].append(Name);
            }
        }
    }
    for (QStringList &List : Names)
        List.sort();
    return Names;
}

} // namespace

// --help, the manual page and the completion know the same options.
void TestCli::documentedOptions() {
    // Takes the options from the manual page, from --help and from the bash completion, for the
    // program and each command, and expects the same sorted list from all three. It then looks for
    // each option in optionTable's rows.
    QFile Page(QStringLiteral(KIVMERGE_SHARE_DIR "/man/kivmerge-cli.1"));
    QVERIFY(Page.open(QIODevice::ReadOnly));
    const QHash<QString, QStringList> Manual = ManualOptions(QString::fromUtf8(Page.readAll()));
    for (const QString &Command : {QStringLiteral("program"), QStringLiteral("merge"),
                                   QStringLiteral("list"), QStringLiteral("compare")}) {
        // The last word is the one to complete, a dash that asks for options. Without it and the
        // program's name, the words left are none or the command, which is what --help is run
        // with.
        const QStringList Words = Command == "program" ? QStringList{"kivmerge-cli", "-"}
                                                       : QStringList{"kivmerge-cli", Command, "-"};
        const TRun Help = Run(QStringList(Words.mid(1, Words.size() - 2)) << "--help");
        QCOMPARE(Help.ExitCode, 0);
        const QStringList Helped = HelpOptions(Help.Out);
        // Without this, a help text in which no option was recognised could match a page in which
        // none was found.
        QVERIFY(Helped.size() >= 3);
        QCOMPARE(Manual.value(Command), Helped);

        QStringList Completed = BashCompletions(Words);
        Completed.sort();
        QCOMPARE(Completed, Helped);

        // And optionTable runs each of them.
        const QString Prefix = Command + u' ';
        for (const QString &Option : Helped) {
            // A row counts when its name is the option alone or goes on with a blank or "=". "list
            // --help-all" is therefore no row for --help.
            bool Tabled = false;
            for (const TOptionRow &Row : OptionRows())
                Tabled = Tabled || Row.Name == Prefix + Option ||
                         Row.Name.startsWith(Prefix + Option + u' ') ||
                         Row.Name.startsWith(Prefix + Option + u'=');
            QVERIFY2(Tabled, qPrintable(Prefix + Option));
        }
    }
}

// What the generated bash completion offers where the options end, for
// code pages and for names that hold what splits words.
void TestCli::bashCompletion_data() {
    QTest::addColumn<QStringList>("Words"); // after kivmerge-cli
    QTest::addColumn<QStringList>("Offered");
    // Taken from LibraryCodePages, so the expected list follows the code pages the engine knows.
    QStringList CodePages;
    for (const QByteArray &Name : LibraryCodePages())
        CodePages.append(QString::fromLatin1(Name));
    QTest::newRow("commands") << QStringList{""} << QStringList{"compare", "list", "merge"};
    QTest::newRow("every code page") << QStringList{"merge", "--codepage", ""} << CodePages;
    // bash divides the line at "=" as well, by its default word breaks, so --codepage= comes to
    // the completion as the option, "=" and the word to complete.
    QTest::newRow("every code page, after =")
        << QStringList{"list", "--codepage", "=", ""} << CodePages;
    QTest::newRow("code pages by start")
        << QStringList{"list", "--codepage", "koi"} << QStringList{"koi8-r", "koi8-u"};
    // notes.txt is in the folder too but is not offered, while B.KVL is: the ending is matched in
    // either letter case.
    QTest::newRow("libraries and folders")
        << QStringList{"list", ""} << QStringList{"-n.kvl", "B.KVL", "folder", "line\nbreak.kvl"};
    QTest::newRow("a name with a line break, whole")
        << QStringList{"merge", "-o", "out.kvl", "li"} << QStringList{"line\nbreak.kvl"};
    QTest::newRow("after --, no options")
        << QStringList{"merge", "-o", "out.kvl", "--", "-"} << QStringList{"-n.kvl"};
    // Here "--" is the value of -o, so the options have not ended and --null is offered.
    QTest::newRow("-- as a value ends nothing")
        << QStringList{"merge", "-o", "--", "--n"} << QStringList{"--null"};
    QTest::newRow("any file for the output")
        << QStringList{"merge", "-o", "n"} << QStringList{"notes.txt"};
    // "-" is offered next to the files, and so is notes.txt, since an output may have any name.
    QTest::newRow("standard output offered")
        << QStringList{"merge", "--output", ""}
        << QStringList{"-", "-n.kvl", "B.KVL", "folder", "line\nbreak.kvl", "notes.txt"};
    QTest::newRow("every kind of backup, after =")
        << QStringList{"merge", "--backup", "=", ""}
        << QStringList{"none", "off", "simple", "never", "existing", "nil", "numbered", "t"};
    QTest::newRow("kinds of backup by start") << QStringList{"merge", "--backup", "=", "n"}
                                              << QStringList{"none", "never", "nil", "numbered"};
    // The option takes its kind after "=" and not from the next word, so an empty word after it is
    // completed as a library.
    QTest::newRow("a word after --backup is an input")
        << QStringList{"merge", "--backup", ""}
        << QStringList{"-n.kvl", "B.KVL", "folder", "line\nbreak.kvl"};
    QTest::newRow("-b takes no value")
        << QStringList{"merge", "-b", "-o", "out.kvl", "li"} << QStringList{"line\nbreak.kvl"};
    QTest::newRow("--backup=KIND ends nothing")
        << QStringList{"merge", "--backup", "=", "t", "--n"} << QStringList{"--null"};
    QTest::newRow("nothing for a suffix") << QStringList{"merge", "--suffix", ""} << QStringList();
}

// Fills the folder with the names the rows expect, or must not see, and compares what bash offers
// with the row. Both lists are sorted, so the order of the offers does not count.
void TestCli::bashCompletion() {
    QFETCH(QStringList, Words);
    QFETCH(QStringList, Offered);
    QVERIFY(QDir(Dir->path()).mkdir("folder"));
    for (const char *Name : {"-n.kvl", "B.KVL", "line\nbreak.kvl", "notes.txt"})
        QVERIFY(Fixture::WriteFile(Path(Name), A));
    QStringList Completed = BashCompletions(QStringList{"kivmerge-cli"} + Words);
    Completed.sort();
    Offered.sort();
    QCOMPARE(Completed, Offered);
}

// fish's own completion engine on the generated script, where fish is here.
void TestCli::fishCompletion_data() {
    QTest::addColumn<QString>("Line");
    QTest::addColumn<QStringList>("Offered"); // the words, without descriptions
    QStringList CodePages;
    for (const QByteArray &Name : LibraryCodePages())
        CodePages.append(QString::fromLatin1(Name));
    QTest::newRow("commands") << "kivmerge-cli " << QStringList{"compare", "list", "merge"};
    QTest::newRow("long options of list")
        << "kivmerge-cli list --" << QStringList{"--codepage", "--help", "--help-all", "--json"};
    QTest::newRow("code pages") << "kivmerge-cli merge --codepage " << CodePages;
    // fish puts a slash after a folder, where the list from bash has the bare name.
    QTest::newRow("libraries") << "kivmerge-cli list " << QStringList{"-n.kvl", "B.KVL", "folder/"};
    QTest::newRow("after --, no options")
        << "kivmerge-cli merge -o out.kvl -- -" << QStringList{"-n.kvl"};
    QTest::newRow("options before it")
        << "kivmerge-cli merge -o out.kvl --n" << QStringList{"--null"};
    // fish offers the whole word with the option in front, while bash is given just the part after
    // "=".
    QTest::newRow("kinds of backup after =")
        << "kivmerge-cli merge --backup=n"
        << QStringList{"--backup=none", "--backup=never", "--backup=nil", "--backup=numbered"};
    QTest::newRow("nothing for a suffix") << "kivmerge-cli merge --suffix " << QStringList();
}

// Saves the generated script in the folder and lets fish complete one command line with it. The
// folder's files are those of the bash test, but for the name with a line break.
void TestCli::fishCompletion() {
    QFETCH(QString, Line);
    QFETCH(QStringList, Offered);
    if (QStandardPaths::findExecutable("fish").isEmpty())
        QSKIP("fish is not installed");
    QVERIFY(QDir(Dir->path()).mkdir("folder"));
    for (const char *Name : {"-n.kvl", "B.KVL", "notes.txt"})
        QVERIFY(Fixture::WriteFile(Path(Name), A));
    const TRun Script = Run({"--completion=fish"});
    QCOMPARE(Script.ExitCode, 0);
    QVERIFY(Fixture::WriteFile(Path(".completion.fish"), Script.Out));
    QProcess Fish;
    Fish.setWorkingDirectory(Dir->path());
    // --no-config keeps the user's own configuration out. complete -C prints what fish would offer
    // for the text in $argv[1]; handed over as an argument, the line needs no quoting inside the
    // script.
    Fish.start("fish",
               {"--no-config", "-c", "source .completion.fish; complete -C $argv[1]", Line});
    QVERIFY(Fish.waitForFinished(-1));
    // A line is the word, a tab and its description, or the word alone, so the part before the
    // first tab is kept.
    QStringList Completed;
    for (const QString &Entry :
         QString::fromUtf8(Fish.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
        Completed.append(Entry.section(u'\t', 0, 0));
    Completed.sort();
    Offered.sort();
    QCOMPARE(Completed, Offered);
}

// zsh completes only in an interactive shell; here, the script is one it reads.
void TestCli::zshCompletionLoads() {
    if (QStandardPaths::findExecutable("zsh").isEmpty())
        QSKIP("zsh is not installed");
    const TRun Script = Run({"--completion=zsh"});
    QCOMPARE(Script.ExitCode, 0);
    // zsh's completion system learns from this first line which command the file is for.
    QVERIFY(Script.Out.startsWith("#compdef kivmerge-cli\n"));
    QVERIFY(Fixture::WriteFile(Path("_kivmerge-cli"), Script.Out));
    QProcess Zsh;
    Zsh.setProcessChannelMode(QProcess::MergedChannels);
    // -n has zsh read the script without running it, so this finds errors of syntax.
    Zsh.start("zsh", {"-n", Path("_kivmerge-cli")});
    QVERIFY(Zsh.waitForFinished(-1));
    QVERIFY2(Zsh.exitCode() == 0, Zsh.readAll().constData());
    // The name must have a blank or a bracket on each side, so that a code page's name inside a
    // longer one is not taken for it.
    for (const QByteArray &CodePage : LibraryCodePages())
        QVERIFY(Script.Out.contains(' ' + CodePage + ' ') ||
                Script.Out.contains(' ' + CodePage + ')') ||
                Script.Out.contains('(' + CodePage + ' '));
}

// ---------------------------------------------------------------- list

namespace {

// Neither sorted nor grouped by category: Arrow stands between two items of Shapes. The listing
// has to keep the order of the file.
const QByteArray Small =
    Lib({Fixture::Item("Circle", "Shapes", "xy"), Fixture::Item("Arrow", "Arrows"),
         Fixture::Item("Tab\tName", "Shapes", "z")});

} // namespace

void TestCli::listText() {
    QVERIFY(Fixture::WriteFile(Path("small.kvl"), Small));
    const TRun Result = Run({"list", "small.kvl"});
    QCOMPARE(Result.ExitCode, 0);
    QCOMPARE(Result.Err, QByteArray());
    // The last column is the item's size: 192 for Arrow, which has no data, and one more for each
    // byte, so "z" gives 193 and "xy" 194. After the empty line come the categories, in the order
    // they first appear, with their numbers of items.
    QCOMPARE(Result.Out, QByteArray("1\tCircle\tShapes\t194\n"
                                    "2\tArrow\tArrows\t192\n"
                                    "3\tTab\\tName\tShapes\t193\n"
                                    "\n"
                                    "Shapes\t2\n"
                                    "Arrows\t1\n"));
}

void TestCli::listJson() {
    QVERIFY(Fixture::WriteFile(Path("small.kvl"), Small));
    const TRun Result = Run({"list", "--json", "small.kvl"});
    QCOMPARE(Result.ExitCode, 0);
    QCOMPARE(Result.Err, QByteArray());

    QJsonParseError Error;
    const QJsonDocument Document = QJsonDocument::fromJson(Result.Out, &Error);
    QCOMPARE(Error.error, QJsonParseError::NoError);
    const QJsonObject Root = Document.object();
    // Sorted, as keys() gives them. There is no "error" among them, unlike in the report of a
    // merge.
    QCOMPARE(Root.keys(),
             QStringList({"categories", "items", "path", "reason", "status", "version"}));
    QCOMPARE(Root["version"].toInt(), 1);
    QCOMPARE(Root["path"].toString(), QStringLiteral("small.kvl"));
    QCOMPARE(Root["status"].toString(), QStringLiteral("loaded"));
    QCOMPARE(Root["reason"].toString(), QString());

    const QJsonArray Items = Root["items"].toArray();
    QCOMPARE(Items.size(), 3);
    const QJsonObject Third = Items[2].toObject();
    // JSON gives the tab itself back, where the text listing shows it as \t.
    QCOMPARE(Third["name"].toString(), QStringLiteral("Tab\tName"));
    QCOMPARE(Third["category"].toString(), QStringLiteral("Shapes"));
    QCOMPARE(Third["size"].toInteger(), 193);
    QCOMPARE(Items[0].toObject()["name"].toString(), QStringLiteral("Circle"));
    QCOMPARE(Items[1].toObject()["category"].toString(), QStringLiteral("Arrows"));

    const QJsonArray Categories = Root["categories"].toArray();
    QCOMPARE(Categories.size(), 2);
    QCOMPARE(Categories[0].toObject()["name"].toString(), QStringLiteral("Shapes"));
    // The names of a category's items, in the order of the file, though Arrow stands between them
    // there.
    QCOMPARE(Categories[0].toObject()["items"].toArray(), QJsonArray({"Circle", "Tab\tName"}));
    QCOMPARE(Categories[1].toObject()["name"].toString(), QStringLiteral("Arrows"));
    QCOMPARE(Categories[1].toObject()["items"].toArray(), QJsonArray({"Arrow"}));
}

void TestCli::listFailures_data() {
    QTest::addColumn<QByteArray>("Library"); // null: the file is missing
    QTest::addColumn<bool>("Json");
    QTest::addColumn<int>("ExpectedExit");
    QTest::addColumn<QString>("Report");
    QTest::addColumn<QByteArray>("Listing");
    QTest::addColumn<bool>("Starved"); // run ShortOfMemory()

    // The item that was read whole is still listed; the damage is told on standard error and by
    // exit code 3.
    QTest::newRow("damaged") << Damaged << false << 3
                             << QStringLiteral("damaged: 1 of 2 items read (")
                             << QByteArray("1\tMoon\tSky\t192\n\nSky\t1\n") << false;
    // The object expected here has no "reason": the test takes that key out of the real one and
    // compares it with the line on standard error.
    QTest::newRow("damaged, json")
        << Damaged << true << 3 << QStringLiteral("damaged: 1 of 2 items read (")
        << QByteArray("{\"version\":1,\"path\":\"lib.kvl\",\"status\":\"damaged\","
                      "\"categories\":[{\"items\":[\"Moon\"],\"name\":"
                      "\"Sky\"}],\"items\":[{\"category\":\"Sky\","
                      "\"name\":\"Moon\",\"size\":192}]}")
        << false;
    QTest::newRow("not a library")
        << NotALibrary << false << 1 << QStringLiteral("not a library") << QByteArray() << false;
    // An empty array that is not null, so the file exists and has no bytes. A null one, as in the
    // row "missing", makes no file.
    QTest::newRow("empty") << QByteArray("") << false << 1 << QStringLiteral("not a library")
                           << QByteArray() << false;
    QTest::newRow("shorter than a header")
        << QByteArray("\x06KiVLib") << true << 1 << QStringLiteral("not a library") << QByteArray()
        << false;
    QTest::newRow("missing") << QByteArray() << false << 1 << QStringLiteral("cannot be read: ")
                             << QByteArray() << false;
    // Memory runs out on a library's table of items: said so, never called damaged.
    QList<QByteArray> Many;
    for (int I = 0; I < 40000; ++I)
        Many.append(Fixture::Item("Item " + QByteArray::number(I), "Many"));
    // Listing is empty with --json too. Nothing is printed when memory ran out, so a script cannot
    // take the result for a library without items.
    for (const bool Json : {false, true})
        QTest::addRow("out of memory%s", Json ? ", json" : "")
            << Lib(Many) << Json << 1 << QStringLiteral("out of memory after 0 of 40000 items read")
            << QByteArray() << true;
}

// Runs list on one faulty library and expects a single line on standard error. What was read is
// compared as text, or as parsed JSON where the row has a document.
void TestCli::listFailures() {
    QFETCH(QByteArray, Library);
    QFETCH(bool, Json);
    QFETCH(int, ExpectedExit);
    QFETCH(QString, Report);
    QFETCH(QByteArray, Listing);
    QFETCH(bool, Starved);
#ifdef __SANITIZE_ADDRESS__
    if (Starved)
        QSKIP("the shim would stand in for the sanitizer's allocator");
#endif

    if (!Library.isNull())
        QVERIFY(Fixture::WriteFile(Path("lib.kvl"), Library));
    const TRun Result =
        Run(Json ? QStringList{"list", "--json", "lib.kvl"} : QStringList{"list", "lib.kvl"},
            Starved ? ShortOfMemory : std::function<void(QProcess &)>());
    QCOMPARE(Result.ExitCode, ExpectedExit);
    const QStringList Lines = Result.ErrLines();
    QCOMPARE(Lines.size(), 1);
    QVERIFY2(Lines[0].startsWith("kivmerge-cli: lib.kvl: " + Report), qPrintable(Lines[0]));
    if (Json && !Listing.isEmpty()) {
        // The document says why, in the words of the warning.
        QJsonObject Listed = QJsonDocument::fromJson(Result.Out).object();
        QCOMPARE("kivmerge-cli: lib.kvl: " + Listed.take("reason").toString(), Lines[0]);
        // Compared as parsed documents, so the order of the keys and the spacing do not matter.
        QCOMPARE(QJsonDocument(Listed), QJsonDocument::fromJson(Listing));
    } else
        QCOMPARE(Result.Out, Listing);
}

void TestCli::codePage_data() {
    QTest::addColumn<QString>("CodePage");
    QTest::addColumn<QString>("Name");
    QTest::addColumn<QString>("Category");

    // The bytes C0, C1 and C2 are Cyrillic letters in one code page and accented Latin ones in the
    // other.
    QTest::newRow("windows-1251") << "windows-1251" << QStringLiteral(u"АБ")
                                  << QStringLiteral(u"В");
    QTest::newRow("windows-1252") << "windows-1252" << QStringLiteral(u"ÀÁ")
                                  << QStringLiteral(u"Â");
}

// The library is the same in both rows, so the text in the JSON shows that --codepage decided how
// the bytes were read.
void TestCli::codePage() {
    QFETCH(QString, CodePage);
    QFETCH(QString, Name);
    QFETCH(QString, Category);

    QVERIFY(Fixture::WriteFile(Path("lib.kvl"), Lib({Fixture::Item("\xC0\xC1", "\xC2")})));
    const TRun Result = Run({"list", "--json", "--codepage", CodePage, "lib.kvl"});
    QCOMPARE(Result.ExitCode, 0);
    const QJsonObject Item =
        QJsonDocument::fromJson(Result.Out).object()["items"].toArray()[0].toObject();
    QCOMPARE(Item["name"].toString(), Name);
    QCOMPARE(Item["category"].toString(), Category);
}

// Without --codepage, the code page is that of the locale's character set:
// LC_ALL, then LC_CTYPE, then LANG, as for any program; the language of
// messages has no say in it.
void TestCli::codePageOfTheLocale_data() {
    QTest::addColumn<QStringList>("Environment");
    QTest::addColumn<QString>("Name"); // what the bytes C0 C1 read as

    const QString Cyrillic = QStringLiteral(u"АБ");
    const QString Western = QStringLiteral(u"ÀÁ");
    const QString Central = QStringLiteral(u"ŔÁ");
    // The language of the locale decides, although the settings name UTF-8: ru_RU reads C0 as a
    // Cyrillic letter, pl_PL as a Central European one and en_US as a Western one.
    QTest::newRow("LANG") << QStringList{"LANG=ru_RU.UTF-8"} << Cyrillic;
    QTest::newRow("LC_CTYPE over LANG")
        << QStringList{"LANG=en_US.UTF-8", "LC_CTYPE=ru_RU.UTF-8"} << Cyrillic;
    QTest::newRow("LC_ALL over LC_CTYPE")
        << QStringList{"LC_CTYPE=ru_RU.UTF-8", "LC_ALL=pl_PL.UTF-8"} << Central;
    QTest::newRow("LC_MESSAGES has no say")
        << QStringList{"LANG=en_US.UTF-8", "LC_MESSAGES=ru_RU.UTF-8"} << Western;
    QTest::newRow("LC_MESSAGES has no say over LC_CTYPE")
        << QStringList{"LC_CTYPE=pl_PL.UTF-8", "LC_MESSAGES=ru_RU.UTF-8", "LANG=ru_RU.UTF-8"}
        << Central;
    // With none of the variables set, and with C in the next row, the bytes read as in
    // windows-1252.
    QTest::newRow("nothing set") << QStringList() << Western;
    QTest::newRow("C") << QStringList{"LC_ALL=C", "LC_MESSAGES=ru_RU.UTF-8"} << Western;
}

// Lists one item whose name is C0 C1 in an environment cleared of locale settings and then given
// those of the row, and compares the decoded name.
void TestCli::codePageOfTheLocale() {
    QFETCH(QStringList, Environment);
    QFETCH(QString, Name);
    QVERIFY(Fixture::WriteFile(Path("lib.kvl"), Lib({Fixture::Item("\xC0\xC1", "C")})));
    const TRun Result = Run({"list", "--json", "lib.kvl"}, [&](QProcess &aProcess) {
        QProcessEnvironment Clean = QProcessEnvironment::systemEnvironment();
        // What the machine running the tests has set must go first: an LC_ALL of its own would win
        // over the row's variables. keys() returns a list of its own, so entries may be removed
        // inside the loop.
        for (const QString &Variable : Clean.keys())
            if (Variable.startsWith("LC_") || Variable == "LANG" || Variable == "LANGUAGE")
                Clean.remove(Variable);
        // Divided at the first "=": the name before it, and all that follows as the value.
        for (const QString &Setting : Environment)
            Clean.insert(Setting.section(u'=', 0, 0), Setting.section(u'=', 1));
        aProcess.setProcessEnvironment(Clean);
    });
    QCOMPARE(Result.ExitCode, 0);
    const QJsonObject Item =
        QJsonDocument::fromJson(Result.Out).object()["items"].toArray()[0].toObject();
    QCOMPARE(Item["name"].toString(), Name);
}

// Only a code page a library can be written in is taken: one that keeps
// ASCII and gives a character one or two bytes. Encodings with a byte order,
// shifts or more bytes a character made names that JSON cannot carry.
void TestCli::codePageRefused_data() {
    QTest::addColumn<QString>("CodePage");
    QTest::addColumn<bool>("Accepted");
    // Letter case does not matter, and other names in use for a code page, such as cp1250, GBK or
    // latin1, are taken too.
    for (const char *Name : {"windows-1251", "WINDOWS-1252", "cp1250", "windows-932", "Shift_JIS",
                             "windows-936", "GBK", "windows-949", "windows-950", "big5",
                             "windows-874", "iso-8859-5", "latin1", "koi8-u"})
        QTest::newRow(Name) << QString::fromLatin1(Name) << true;
    for (const char *Name :
         {"UTF-16", "UTF-16LE", "UTF-32", "UTF-7", "CESU-8", "UTF-8", "ISO-2022-JP", "ibm-037",
          "HZ", "GB18030", "SCSU", "BOCU-1", "no-such-page",
          // ICU's lookup would take these for windows-1252 or -1251 and drop what is added.
          "windows-1252,swaplfnl", "windows-1251,locale=tr", " windows-1251", "windows-1251 ",
          "windows 1251", "windows_1251", "windows1251"})
        QTest::newRow(Name) << QString::fromLatin1(Name) << false;
}

// Tries the name with list and with merge. An accepted one must work without a word on standard
// error; a refused one is a usage error whose message quotes it and writes nothing.
void TestCli::codePageRefused() {
    QFETCH(QString, CodePage);
    QFETCH(bool, Accepted);
    WriteInputs({A, B});
    for (const QStringList &Command :
         {QStringList{"list", "--json", "in1.kvl"},
          QStringList{"merge", "--json", "-o", "out.kvl", "in1.kvl", "in2.kvl"}}) {
        const TRun Result = Run(Command + QStringList{"--codepage", CodePage});
        if (Accepted) {
            QCOMPARE(Result.ExitCode, 0);
            QCOMPARE(Result.Err, QByteArray());
            continue;
        }
        QCOMPARE(Result.ExitCode, 2);
        QCOMPARE(Result.Out, QByteArray());
        // Besides quoting the name, the message tells which code pages there are; one with single
        // bytes and one with double bytes stand for that list.
        const QString Message = Result.ErrLines().value(0);
        QVERIFY2(Message.startsWith("kivmerge-cli: '" + CodePage + "' is not a code page") &&
                     Message.contains("windows-1252") && Message.contains("windows-932"),
                 qPrintable(Message));
    }
    QVERIFY(!QFileInfo::exists(Path("out.kvl")) || Accepted);
}

// Names of every byte pair a double-byte code page may meet, valid or not,
// reach JSON as text any parser takes: no half of a surrogate pair.
void TestCli::jsonValidWhateverNamesHold_data() {
    QTest::addColumn<QString>("CodePage");
    for (const char *Name : {"windows-932", "windows-936", "windows-949", "windows-950",
                             "windows-1252", "windows-874"})
        QTest::newRow(Name) << QString::fromLatin1(Name);
}

// Builds names from many byte pairs, valid or not in the row's code page, and has two JSON parsers
// read the reports of merge and list.
void TestCli::jsonValidWhateverNamesHold() {
    QFETCH(QString, CodePage);
    QList<QByteArray> Items;
    // One item for each lead byte from 80 to FF, 128 in all. The trail byte runs from 20 to F9 in
    // steps of 7, 32 values, so a name is 64 bytes and the lone lead byte added after them.
    for (int Lead = 0x80; Lead < 0x100; ++Lead) {
        QByteArray Name;
        for (int Trail = 0x20; Trail < 0x100; Trail += 7)
            Name += char(Lead) + QByteArray(1, char(Trail));
        Name += char(Lead); // a lead byte with nothing after it
        // The item's name takes the first 50 of the 65 bytes, which are 25 whole pairs. The
        // category takes the last 40, which begin in the middle of a pair and end with the lone
        // lead byte.
        Items.append(Fixture::Item(Name.left(50), Name.right(40)));
    }
    // The same library twice, so the names are also reported as duplicates and pass through that
    // part of the JSON too.
    const QStringList Inputs = WriteInputs({Lib(Items), Lib(Items)});
    const TRun Merge =
        Run(QStringList{"merge", "--json", "--codepage", CodePage, "-o", "out.kvl"} + Inputs);
    QCOMPARE(Merge.ExitCode, 0);
    const TRun List = Run({"list", "--json", "--codepage", CodePage, Inputs[0]});
    QCOMPARE(List.ExitCode, 0);
    for (const QByteArray &Document : {Merge.Out, List.Out}) {
        QVERIFY(Fixture::WriteFile(Path("report.json"), Document));
        // Python takes lone surrogates; encoding them as UTF-8 it does not.
        QProcess Python;
        // Both streams in one, so that Python's error text is at hand for the message of a failed
        // check.
        Python.setProcessChannelMode(QProcess::MergedChannels);
        Python.start("python3", {"-c",
                                 "import json, sys\n"
                                 "d = json.load(open(sys.argv[1], encoding='utf-8'))\n"
                                 "json.dumps(d, ensure_ascii=False).encode('utf-8')\n",
                                 Path("report.json")});
        QVERIFY(Python.waitForFinished(-1));
        QVERIFY2(Python.exitStatus() == QProcess::NormalExit && Python.exitCode() == 0,
                 Python.readAll().constData());
        QProcess Jq;
        Jq.setStandardInputFile(Path("report.json"));
        // A second parser with rules of its own. -e makes the exit status follow the value
        // printed; an object gives 0.
        Jq.start("jq", {"-e", "."});
        if (!Jq.waitForStarted())
            continue; // jq is not everywhere; python3 is
        QVERIFY(Jq.waitForFinished(-1));
        QVERIFY2(Jq.exitCode() == 0, Jq.readAllStandardError().constData());
    }
}

// ---------------------------------------------------------------- progress

void TestCli::progressOnTerminal_data() {
    QTest::addColumn<bool>("Quiet");
    QTest::addColumn<bool>("Chinese"); // names whose lines, in UTF-16 units, would fit
    QTest::newRow("shown") << false << false;
    QTest::newRow("--quiet") << true << false;
    QTest::newRow("Chinese names, 80 columns") << false << true;
}

namespace {

// The columns a line of the progress display takes, counted apart from the
// program: the test's names hold only ASCII and CJK ideographs.
qsizetype TerminalColumnsOf(const QByteArray &aLine) {
    // Ideographs from 4E00 to 9FFF take two columns and every other character one: "in2" is 3
    // columns wide, two ideographs are 4.
    qsizetype Columns = 0;
    for (const char32_t Code : QString::fromUtf8(aLine).toUcs4())
        Columns += Code >= 0x4E00 && Code <= 0x9FFF ? 2 : 1;
    return Columns;
}

} // namespace

void TestCli::progressOnTerminal() {
#ifndef Q_OS_UNIX
    QSKIP("needs a pseudo-terminal");
#else
    QFETCH(bool, Quiet);
    QFETCH(bool, Chinese);

    // stderr goes to a pseudo-terminal; the test keeps its far end open so
    // that what was written stays readable after the program ends.
    const int Master = posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(Master >= 0);
    // The guards close both sides of the terminal on each way out, since a check that fails
    // returns in the middle of the function.
    auto CloseMaster = qScopeGuard([Master] { close(Master); });
    QVERIFY(grantpt(Master) == 0 && unlockpt(Master) == 0);
    const int Terminal = open(ptsname(Master), O_RDWR | O_NOCTTY);
    QVERIFY(Terminal >= 0);
    auto CloseTerminal = qScopeGuard([Terminal] { close(Terminal); });
    // Without this a read with nothing waiting would block, and Drain could not come to an end.
    QVERIFY(fcntl(Master, F_SETFL, O_NONBLOCK) == 0);
    // 80 columns is the width the checks below build on: a line may take 79, which leaves a place
    // for the cursor.
    winsize Size{};
    Size.ws_row = 24;
    Size.ws_col = 80;
    QVERIFY(ioctl(Terminal, TIOCSWINSZ, &Size) == 0);

    QStringList Inputs = WriteInputs({A, B, C});
    QString Output = QStringLiteral("out.kvl");
    if (Chinese) {
        // 40 ideographs: 80 columns, though only 40 UTF-16 units.
        const QString Long = QStringLiteral(u"矢量图形库").repeated(8);
        for (QString &Input : Inputs) {
            // The 40 ideographs take 120 bytes in UTF-8, so the name stays under the 255 bytes a
            // file name may have.
            const QString Renamed = Long + Input;
            QVERIFY(QFile::rename(Path(Input), Path(Renamed)));
            Input = Renamed;
        }
        Output = QStringLiteral(u"合并结果").repeated(10) + QStringLiteral(".kvl");
    }
    QStringList Arguments{"merge", "-o", Output};
    if (Quiet)
        Arguments.append("--quiet");
    QProcess Process;
    Process.setWorkingDirectory(Dir->path());
    // The child gets the terminal as its standard error alone; standard output stays the pipe that
    // QProcess makes.
    Process.setChildProcessModifier([Terminal] { dup2(Terminal, STDERR_FILENO); });
    Process.start(QStringLiteral(KIVMERGE_CLI), Arguments + Inputs);

    // Drain as we go so that a full terminal buffer can never stall the program.
    QByteArray Shown;
    // Reads until nothing is left. An empty terminal buffer makes read return -1, as the master
    // does not block, and that ends the loop.
    auto Drain = [&] {
        char Buffer[4096];
        for (ssize_t Got; (Got = read(Master, Buffer, sizeof Buffer)) > 0;)
            Shown.append(Buffer, Got);
    };
    // Waits in steps of 50 milliseconds and drains between them; the call after the loop fetches
    // what was written after the last step.
    while (!Process.waitForFinished(50))
        Drain();
    Drain();
    QCOMPARE(Process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(Process.exitCode(), 0);
    QCOMPARE(Fixture::ReadFile(Path(Output)), EngineMerge({A, B, C}));

    if (Quiet) {
        // Nothing at all may reach the terminal, not even a carriage return.
        QCOMPARE(Shown, QByteArray());
        return;
    }
    if (Chinese) {
        // The start of a long line gives way; the end that tells it apart stays.
        QVERIFY2(Shown.contains("in2.kvl (library 2 of 3)") &&
                     Shown.contains("in3.kvl (library 3 of 3)"),
                 Shown.constData());
        QVERIFY2(Shown.contains(QStringLiteral(u"合并结果.kvl").toUtf8()), Shown.constData());
    } else {
        QVERIFY2(Shown.contains("\rMerging in2.kvl") && Shown.contains("\rMerging in3.kvl"),
                 Shown.constData());
        QVERIFY2(Shown.contains("\rWriting out.kvl"), Shown.constData());
    }
    QVERIFY2(Shown.contains("%"), Shown.constData());
    // The display draws over one line with carriage returns. A line break would scroll the
    // terminal.
    QVERIFY2(!Shown.contains('\n'), Shown.constData());
    // Every line fits beside the cursor, so none wraps; each covers the whole
    // of the one before it.
    const QList<QByteArray> Lines = Shown.split('\r');
    qsizetype Before = 0;
    for (const QByteArray &Line : Lines) {
        if (Line.isEmpty())
            continue;
        const qsizetype Columns = TerminalColumnsOf(Line);
        // Checked in columns and not in characters, because a line of 79 ideographs would take 158
        // columns and wrap.
        QVERIFY2(Columns <= 79, Line.constData());
        QVERIFY2(Columns >= Before, Line.constData());
        // A line brings blanks to cover the rest of the one before it. What the next has to cover
        // is the text alone, so the blanks are not counted: 40 columns of text after 50 need 10
        // blanks, and the line after that needs to cover just 40.
        Before = TerminalColumnsOf(Line.trimmed());
    }
    // Ends cleanly: the last line drawn is blanked and the cursor is back at its start.
    QVERIFY2(Shown.endsWith('\r'), Shown.constData());
    // The search starts one place before the final carriage return and so finds the one in front
    // of the blanks. Erased is what lies between the two.
    const qsizetype Blank = Shown.lastIndexOf('\r', Shown.size() - 2);
    QVERIFY(Blank >= 0);
    const QByteArray Erased = Shown.mid(Blank + 1, Shown.size() - Blank - 2);
    QVERIFY(!Erased.isEmpty());
    QCOMPARE(Erased, QByteArray(Erased.size(), ' '));
    const QByteArray Last = Shown.sliced(0, Blank).split('\r').constLast();
    // As many blanks as the last text had columns. Its bytes would be the wrong measure: an
    // ideograph has three in UTF-8 and takes two columns.
    QCOMPARE(Erased.size(), TerminalColumnsOf(Last.trimmed()));
#endif
}

// ---------------------------------------------------------------- hostile paths and output

// An output that exists and is not a regular file is refused and left alone.
void TestCli::outputNotARegularFile_data() {
    QTest::addColumn<bool>("Device");
    QTest::newRow("named pipe") << false;
    QTest::newRow("device") << true;
}

// Makes a pipe or a device, names it as the output, and checks that the run refuses it, says what
// it is and leaves it there, with no other file beside it.
void TestCli::outputNotARegularFile() {
    QFETCH(bool, Device);
    const QByteArray Node = NativeFromPath(Path("node"));
    // Making a device takes root, so that row is skipped for other users; a named pipe can be made
    // by anyone who may write to the folder.
    if (Device ? ::mknod(Node.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0
               : ::mkfifo(Node.constData(), 0666) != 0)
        QSKIP("cannot make the node here");
    const QStringList Inputs = WriteInputs({A, B});
    const QStringList Before = Entries();
    const TRun Result = Run(QStringList{"merge", "-o", "node"} + Inputs);
    QCOMPARE(Result.ExitCode, 1);
    QCOMPARE(Result.ErrLines(),
             QStringList("kivmerge-cli: node: cannot be replaced: it is a " +
                         QString(Device ? "device" : "named pipe") + ", not a regular file"));
    QCOMPARE(Entries(), Before);
    struct stat Info {};
    // lstat looks at the node itself. It must still be what it was, not a regular file put in its
    // place under the same name.
    QCOMPARE(::lstat(Node.constData(), &Info), 0);
    QVERIFY(Device ? S_ISCHR(Info.st_mode) : S_ISFIFO(Info.st_mode));
}

// "-o -" writes the library to standard output, and nothing else goes there.
void TestCli::outputToStandardOutput() {
    const QStringList Inputs = WriteInputs({A, B});
    const QStringList Before = Entries();
    const TRun Result = Run(QStringList{"merge", "-o", "-"} + Inputs);
    QCOMPARE(Result.ExitCode, 0);
    QCOMPARE(Result.Err, QByteArray());
    QCOMPARE(Result.Out, EngineMerge({A, B}));
    QCOMPARE(Entries(), Before);
    // Both print a report on standard output, where it would end up in the middle of the library,
    // so they are refused as usage errors.
    for (const char *Report : {"--json", "--verbose"}) {
        const TRun Refused = Run(QStringList{"merge", Report, "-o", "-"} + Inputs);
        QCOMPARE(Refused.ExitCode, 2);
        QCOMPARE(Refused.Out, QByteArray());
    }
}

// Control codes, NUL included, are escaped in one way in every text output;
// a name is never taken for a format string.
void TestCli::printedNames_data() {
    QTest::addColumn<QByteArray>("Name");
    QTest::addColumn<QByteArray>("Shown");
    // The length 5 keeps the NUL and what follows it in the name.
    QTest::newRow("NUL") << QByteArray("Na\0me", 5) << QByteArray("Na\\x00me");
    // Printed as they are, these bytes would set a terminal's title and clear its screen.
    QTest::newRow("escape sequence")
        << QByteArray("\x1b]0;owned\x07\x1b[2J") << QByteArray("\\x1B]0;owned\\x07\\x1B[2J");
    // With the line break printed as it is, the rest of the name would look like a line of the
    // program's own summary.
    QTest::newRow("forged line") << QByteArray("Dup\nFAKE: kept from /etc/passwd")
                                 << QByteArray("Dup\\nFAKE: kept from /etc/passwd");
    QTest::newRow("format marks") << QByteArray("Sale 10%1 %2%3") << QByteArray("Sale 10%1 %2%3");
    // The backslash is doubled, so an escape the program wrote can be told from the same
    // characters in a name.
    QTest::newRow("backslash and DEL") << QByteArray("a\\x41\x7f") << QByteArray("a\\\\x41\\x7F");
    // windows-1252 has no C1 controls but the five unassigned bytes decode to them.
    QTest::newRow("C1 control") << QByteArray("a\x81z") << QByteArray("a\\u{0081}z");
}

// Shows one name in the text of list, in the summary of a merge, in the same with
// --keep-differing, and in JSON: escaped alike in the first three, and whole in the last.
void TestCli::printedNames() {
    QFETCH(QByteArray, Name);
    QFETCH(QByteArray, Shown);
    const QByteArray Hostile = Lib({Fixture::Item(Name, Name), Fixture::Item("After", "Cat")});
    // The second library holds the name under another category, which is enough to make its copy
    // differ from the first.
    const QStringList Inputs =
        WriteInputs({Hostile, Lib({Fixture::Item(Name, "Other"), Fixture::Item("Last", "Cat")})});

    const TRun List = Run({"list", "--codepage", "windows-1252", Inputs[0]});
    QCOMPARE(List.ExitCode, 0);
    // Each name stands in two columns, as it is the category too. The size is 192 whatever the
    // length of the name, because neither item has data.
    QCOMPARE(List.Out, "1\t" + Shown + '\t' + Shown + "\t192\n2\tAfter\tCat\t192\n\n" + Shown +
                           "\t1\nCat\t1\n");

    const TRun Verbose = Run(
        QStringList{"merge", "--codepage", "windows-1252", "--verbose", "-o", "out.kvl"} + Inputs);
    QCOMPARE(Verbose.ExitCode, 0);
    QCOMPARE(Verbose.Out, "3 items written to out.kvl\n1 copy of 1 name left out: 0 identical, 1 "
                          "differs from the copy kept\nNames that occur more than once:\n  " +
                              Shown + ": kept from in1.kvl, dropped from in2.kvl (differs)\n");
    // The copy kept under a new name: the name's bytes and the number, shown alike.
    const TRun Kept = Run(QStringList{"merge", "--codepage", "windows-1252", "--verbose",
                                      "--keep-differing", "-o", "kept.kvl"} +
                          Inputs);
    QCOMPARE(Kept.ExitCode, 0);
    QCOMPARE(Kept.Out, "4 items written to kept.kvl\n1 copy that differs from the copy kept, "
                       "written under a new name\nNames that occur more than once:\n  " +
                           Shown +
                           ": kept from in1.kvl, renamed from in2.kvl\nCopies written "
                           "under a new name:\n  " +
                           Shown + " -> " + Shown + " (2), from in2.kvl\n");
    // In the library the new name is made of the original bytes, not of their escaped form.
    QVERIFY(Names(Fixture::ReadFile(Path("kept.kvl"))).contains(Name + " (2)"));

    // --json stays exact: the name comes back whole.
    const TRun Json = Run({"list", "--json", "--codepage", "windows-1252", Inputs[0]});
    QCOMPARE(Json.ExitCode, 0);
    const QJsonObject Root = QJsonDocument::fromJson(Json.Out).object();
    // windows-1252 decodes its unassigned bytes as Latin-1 does.
    QCOMPARE(Root["items"].toArray().at(0).toObject()["name"].toString(),
             QString::fromLatin1(Name));
}

// A file named in a message is quoted as GNU tools quote it: where a
// blank, a shell's special character or what must be escaped would make it
// unclear where the name ends.
void TestCli::quotedNames_data() {
    QTest::addColumn<QString>("Name");
    QTest::addColumn<QString>("Shown");
    // Names that stand without quotes. A dash at the start needs none, and neither do # and ~ when
    // they come later in the name.
    for (const char *Plain : {"plain.kvl", "-n.kvl", "a-b_c+d,e@f%g:h.kvl", "x#y~.kvl"})
        QTest::newRow(Plain) << QString::fromLatin1(Plain) << QString::fromLatin1(Plain);
    QTest::newRow("not ASCII") << QStringLiteral(u"café.kvl") << QStringLiteral(u"café.kvl");
    QTest::newRow("leading blank") << " lead.kvl"
                                   << "' lead.kvl'";
    QTest::newRow("trailing blank") << "trail.kvl "
                                    << "'trail.kvl '";
    QTest::newRow("blank inside") << "two words.kvl"
                                  << "'two words.kvl'";
    // Characters a shell would act on put the name in single quotes; # and ~ do so at the start of
    // a name. A backslash is doubled too, as it marks an escape in what is shown.
    for (const char *Special : {"$HOME.kvl", "a*b.kvl", "a;b.kvl", "a|b.kvl", "a\\b.kvl",
                                "#first.kvl", "~first.kvl", "a=b.kvl", "a\"b.kvl", "a[1].kvl"})
        QTest::addRow("special %s", Special)
            << QString::fromLatin1(Special)
            << u'\'' + QString::fromLatin1(Special).replace("\\", "\\\\") + u'\'';
    // With a single quote in the name the quotes around it are double ones, so nothing inside has
    // to be escaped.
    QTest::newRow("single quote") << "it's.kvl"
                                  << "\"it's.kvl\"";
    QTest::newRow("tab, escaped inside") << "a\tb.kvl"
                                         << "'a\\tb.kvl'";
}

// The file does not exist, because the error message is the place where its name is shown. "--"
// lets the name start with a dash.
void TestCli::quotedNames() {
    QFETCH(QString, Name);
    QFETCH(QString, Shown);
    const TRun Result = Run({"list", "--", Name});
    QCOMPARE(Result.ExitCode, 1);
    QCOMPARE(Result.ErrLines(), QStringList("kivmerge-cli: " + Shown + ": cannot be read: " +
                                            QString::fromLocal8Bit(std::strerror(ENOENT))));
}

namespace {

// The environment of a run with SaveShim.cpp preloaded, set as aName says.
QProcessEnvironment ShimEnvironment(const QString &aName, const QString &aValue) {
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert("LD_PRELOAD", QStringLiteral(KIVMERGE_SAVE_SHIM));
    // AddressSanitizer refuses to start when another library is loaded ahead of its own, and this
    // switches that check off. A program built without it does not read the variable.
    Environment.insert("ASAN_OPTIONS", "verify_asan_link_order=0");
    Environment.insert(aName, aValue);
    return Environment;
}

} // namespace

namespace {

// How a test's standard output fails: full, closed, a pipe whose reader has
// gone (EPIPE), a terminal that hung up (a write fails with EIO).
enum class TStdout { Full, Closed, BrokenPipe, HungUp };

// A full device needs no more than a file name. The other cases change descriptor 1 in the child
// before the program starts, and a step that fails there ends the child with 99, a code no row
// expects.
void FailStandardOutput(QProcess &aProcess, TStdout aHow) {
    if (aHow == TStdout::Full) {
        // On Linux a write to this device fails with ENOSPC.
        aProcess.setStandardOutputFile(QStringLiteral("/dev/full"));
        return;
    }
    aProcess.setChildProcessModifier([aHow] {
        // Nothing takes the descriptor's place, so the program starts without a standard output.
        if (aHow == TStdout::Closed) {
            ::close(STDOUT_FILENO);
            return;
        }
        int Into = -1;
        if (aHow == TStdout::BrokenPipe) {
            // A script's default: the signal ends a writer that is not ready for it.
            ::signal(SIGPIPE, SIG_DFL);
            // The reading end is closed before the program starts, so its first write finds a pipe
            // that nobody reads.
            int Ends[2];
            if (::pipe(Ends) != 0)
                ::_exit(99);
            ::close(Ends[0]);
            Into = Ends[1];
        } else {
            char Name[64];
            // Closing the master further down, before the program starts, is what hangs the
            // terminal up; a write to the other side then fails with EIO.
            const int Master = ::posix_openpt(O_RDWR | O_NOCTTY);
            if (Master < 0 || ::grantpt(Master) != 0 || ::unlockpt(Master) != 0 ||
                ::ptsname_r(Master, Name, sizeof Name) != 0)
                ::_exit(99);
            Into = ::open(Name, O_RDWR | O_NOCTTY);
            ::close(Master);
        }
        if (Into < 0 || ::dup2(Into, STDOUT_FILENO) < 0)
            ::_exit(99);
        ::close(Into);
    });
}

} // namespace

// A failed write of standard output is an error, whatever printed it; once
// the library is in place, an error of its report alone: the run says that
// the library was written, and ends with 4 instead of 1, the output the new
// library. The library itself to a standard output that fails is no library
// (1). "-" is named standard output.
void TestCli::standardOutputErrors_data() {
    QTest::addColumn<QStringList>("Arguments");
    QTest::addColumn<int>("How");
    QTest::addColumn<int>("ExpectedExit");
    QTest::addColumn<QString>("Message"); // the last line on stderr; REASON is the system's words
    QTest::addColumn<bool>("Written");    // out.kvl holds the merge of in1.kvl and in2.kvl
    const struct {
        TStdout How;
        const char *Name;
    } Ways[] = {{TStdout::Full, "full"},
                {TStdout::Closed, "closed"},
                {TStdout::BrokenPipe, "broken pipe"},
                {TStdout::HungUp, "hung-up terminal"}};
    // REASON is filled in by the test, since the system's words depend on how standard output
    // fails.
    const QString Lost = QStringLiteral("kivmerge-cli: the library was written to out.kvl, but its "
                                        "report could not be printed: standard output: REASON");
    for (const auto &Way : Ways) {
        const int How = int(Way.How);
        // A reader that went away is not worth a message where nothing was written.
        const QString Listed = Way.How == TStdout::BrokenPipe
                                   ? QString()
                                   : QStringLiteral("kivmerge-cli: standard output: REASON");
        QTest::addRow("list, %s", Way.Name)
            << QStringList{"list", "in1.kvl"} << How << 1 << Listed << false;
        QTest::addRow("list --json, %s", Way.Name)
            << QStringList{"list", "--json", "in1.kvl"} << How << 1 << Listed << false;
        QTest::addRow("merge --verbose, %s", Way.Name)
            << QStringList{"merge", "--verbose", "-o", "out.kvl", "in1.kvl", "in2.kvl"} << How << 4
            << Lost << true;
        QTest::addRow("merge --json, %s", Way.Name)
            << QStringList{"merge", "--json", "-o", "out.kvl", "in1.kvl", "in2.kvl"} << How << 4
            << Lost << true;
        // The skipped input alone would give 3. The lost report counts for more and gives 4, and
        // the library is still the merge of the two that loaded.
        QTest::addRow("merge --json --keep-going, an input skipped, %s", Way.Name)
            << QStringList{"merge",   "--json",  "-k",      "-o",
                           "out.kvl", "in1.kvl", "in2.kvl", "missing.kvl"}
            << How << 4 << Lost << true;
        // A dry run has put nothing in place, so losing its report is an ordinary failure with 1,
        // without the words about a library that was written.
        QTest::addRow("merge --dry-run --json, %s", Way.Name)
            << QStringList{"merge", "-n", "--json", "-o", "out.kvl", "in1.kvl", "in2.kvl"} << How
            << 1 << Listed << false;
        // A terminal takes no library.
        if (Way.How != TStdout::HungUp)
            QTest::addRow("merge -o -, %s", Way.Name)
                << QStringList{"merge", "-o", "-", "in1.kvl", "in2.kvl"} << How << 1
                << QStringLiteral("kivmerge-cli: standard output: cannot be %1: REASON")
                       .arg(Way.How == TStdout::Closed ? "created" : "written")
                << false;
    }
}

// Breaks standard output as the row says, runs the command, and checks the exit code, the last
// line on standard error, and whether the library is in place or absent.
void TestCli::standardOutputErrors() {
    QFETCH(QStringList, Arguments);
    QFETCH(int, How);
    QFETCH(int, ExpectedExit);
    QFETCH(QString, Message);
    QFETCH(bool, Written);
    WriteInputs({A, B});
    const TRun Result =
        Run(Arguments, [How](QProcess &aProcess) { FailStandardOutput(aProcess, TStdout(How)); });
    QCOMPARE(Result.ExitCode, ExpectedExit);
    // Indexed by TStdout: Full gives ENOSPC, Closed EBADF, BrokenPipe EPIPE and HungUp EIO. If the
    // order of the enum changes, this has to change with it.
    const int Errors[] = {ENOSPC, EBADF, EPIPE, EIO};
    const QString Reason = QString::fromLocal8Bit(std::strerror(Errors[How]));
    // Where a message is due, the last line is the one compared, because a skipped input has a
    // line of its own before it.
    if (Message.isEmpty())
        QCOMPARE(Result.Err, QByteArray());
    else
        QCOMPARE(Result.ErrLines().value(Result.ErrLines().size() - 1),
                 QString(Message).replace("REASON", Reason));
    if (Written)
        QCOMPARE(Fixture::ReadFile(Path("out.kvl")), EngineMerge({A, B}));
    else
        QVERIFY(!QFileInfo::exists(Path("out.kvl")));
}

// Memory that runs out once the library is in place (MemoryShim.cpp: every
// allocation fails after the rename) fails its report alone: 4, a line that
// says the library was written, and the output is the new library.
void TestCli::reportLostWhenMemoryRunsOutAfterTheRename_data() {
    QTest::addColumn<QStringList>("Options");
    QTest::newRow("--json") << QStringList{"--json"};
    QTest::newRow("--verbose") << QStringList{"--verbose"};
    // The options go after the inputs in the command, so missing.kvl is a third input here, and it
    // does not exist.
    QTest::newRow("--keep-going, an input skipped") << QStringList{"-k", "missing.kvl"};
}

// Starts with an old output in place, fails the allocations after the rename, and expects both the
// message about the report and the new library on the disk.
void TestCli::reportLostWhenMemoryRunsOutAfterTheRename() {
#ifdef __SANITIZE_ADDRESS__
    QSKIP("the shim would stand in for the sanitizer's allocator");
#endif
    QFETCH(QStringList, Options);
    const QStringList Inputs = WriteInputs({A, B});
    QVERIFY(Fixture::WriteFile(Path("out.kvl"), "old"));
    const TRun Result =
        Run(QStringList{"merge", "-o", "out.kvl"} + Inputs + Options, [](QProcess &aProcess) {
            QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
            Environment.insert("LD_PRELOAD", QStringLiteral(KIVMERGE_MEMORY_SHIM));
            Environment.insert("KIVMERGE_SHIM_FAIL_AFTER_RENAME", "1");
            aProcess.setProcessEnvironment(Environment);
        });
    QCOMPARE(Result.ExitCode, 4);
    // The last line is compared, as the skipped input is reported before it. Unlike the message
    // for a failing standard output, this one does not name the file.
    QCOMPARE(Result.ErrLines().value(Result.ErrLines().size() - 1),
             QString("kivmerge-cli: the library was written, but its report could not be printed: "
                     "out of memory"));
    QCOMPARE(Fixture::ReadFile(Path("out.kvl")), EngineMerge({A, B}));
}

// A standard handle that can be neither looked at nor held by /dev/null
// (SaveShim.cpp fails the look) ends the program at once, saying which.
void TestCli::standardHandlesNotHeld_data() {
    QTest::addColumn<int>("Handle");
    QTest::newRow("standard input") << 0;
    QTest::newRow("standard output") << 1;
    QTest::newRow("standard error") << 2;
}

// Has the look at one of the three handles fail, and expects the program to stop with the handle's
// name before it writes anything.
void TestCli::standardHandlesNotHeld() {
    QFETCH(int, Handle);
    const QStringList Inputs = WriteInputs({A, B});
    const TRun Result =
        Run(QStringList{"merge", "-o", "out.kvl"} + Inputs, [&](QProcess &aProcess) {
            // The value gives the call, which one of them fails, and the errno. The handles are
            // looked at in the order of their numbers, so handle 1 is the second call and gets a
            // 2.
            aProcess.setProcessEnvironment(ShimEnvironment(
                "KIVMERGE_SHIM_FAIL", QStringLiteral("fcntl:%1:%2").arg(Handle + 1).arg(EIO)));
        });
    QCOMPARE(Result.ExitCode, 1);
    const char *Names[] = {"standard input", "standard output", "standard error"};
    // Standard error is looked at last: its line still reaches it.
    QCOMPARE(Result.ErrLines(),
             QStringList(QStringLiteral("kivmerge-cli: %1 cannot be looked at: %2")
                             .arg(Names[Handle], QString::fromLocal8Bit(std::strerror(EIO)))));
    QVERIFY(!QFileInfo::exists(Path("out.kvl")));
}

// A standard output that is a file gets the library where its offset is,
// however it was opened: a library of many small records is placed in it.
void TestCli::standardOutputInAFile_data() {
    QTest::addColumn<int>("Flags");
    QTest::addColumn<QByteArray>("Prefix"); // written to the file before the merge
    QTest::newRow("read and write") << int(O_RDWR) << QByteArray();
    QTest::newRow("read and write, after a prefix") << int(O_RDWR) << QByteArray("prefix");
    // With O_APPEND the system puts each write at the end of the file, wherever the offset stands.
    QTest::newRow("appending") << int(O_RDWR | O_APPEND) << QByteArray("prefix");
    QTest::newRow("write only") << int(O_WRONLY) << QByteArray("prefix");
}

// Opens a file as the row says, writes the prefix through the same handle, and hands it to the
// program as its standard output. The file must then hold the prefix and right after it the
// library.
void TestCli::standardOutputInAFile() {
    QFETCH(int, Flags);
    QFETCH(QByteArray, Prefix);
    QList<QByteArray> Many;
    // 7 and 40,000 have no common factor, so I * 7 % 40000 gives each number once: the names are
    // all different and out of order, and the merge has to sort them.
    for (int I = 0; I < 40000; ++I)
        Many.append(Fixture::Item("Shape " + QByteArray::number(I * 7 % 40000), "c",
                                  QByteArray(200, char('a' + I % 26))));
    const QByteArray Big = Fixture::Library(Many);
    // 8 << 20 is 8,388,608 bytes. The data alone is 40,000 times 200, or 8,000,000, and the other
    // fields of the items take the library well over the limit.
    QVERIFY(Big.size() > (qint64(8) << 20)); // more than one piece of output
    const QStringList Inputs = WriteInputs({Big, A});
    const QByteArray File = QFile::encodeName(Path("stdout.kvl"));
    const TRun Result = Run(QStringList{"merge", "-o", "-"} + Inputs, [&](QProcess &aProcess) {
        aProcess.setChildProcessModifier([File, Flags, Prefix] {
            // O_CREAT makes the file, and the prefix goes through this same handle, so the offset
            // already stands after it when the program starts. dup2 shares that offset with
            // descriptor 1.
            const int Handle = ::open(File.constData(), Flags | O_CREAT, 0600);
            if (Handle < 0 ||
                ::write(Handle, Prefix.constData(), size_t(Prefix.size())) != Prefix.size() ||
                ::dup2(Handle, STDOUT_FILENO) < 0)
                ::_exit(99);
        });
    });
    QCOMPARE(Result.ExitCode, 0);
    QCOMPARE(Result.Err, QByteArray());
    const QByteArray Written = Fixture::ReadFile(QFile::decodeName(File));
    QVERIFY(Written == Prefix + EngineMerge({Big, A}));
}

// Standard output that is one of the inputs would be written while the
// input is read (the library is copied from it as it is written): refused
// before anything is read or written, as cat refuses it.
void TestCli::standardOutputIsAnInput_data() {
    QTest::addColumn<QStringList>("Arguments");
    QTest::addColumn<QString>("Stdout"); // the file standard output is opened on
    QTest::addColumn<int>("Flags");
    QTest::addColumn<QString>("Refused"); // the input named, empty when allowed

    // in2.kvl comes first, so a row that opens standard output on in1.kvl needs the second input
    // to be looked at as well.
    const QStringList Merge{"merge", "-o", "-", "in2.kvl", "in1.kvl"};
    const QStringList Json{"merge", "--json", "-o", "out.kvl", "in2.kvl", "in1.kvl"};
    const QStringList Verbose{"merge", "-v", "-o", "out.kvl", "in2.kvl", "in1.kvl"};
    const QStringList DryRun{"merge", "-n", "-o", "-", "in2.kvl", "in1.kvl"};
    const QStringList List{"list", "--json", "in1.kvl"};
    const int ReadWrite = O_RDWR;
    const int Append = O_WRONLY | O_APPEND;
    // O_TRUNC empties the file as it is opened, before the program can refuse anything, so the
    // rows use it for files that are no input.
    const int Truncate = O_WRONLY | O_CREAT | O_TRUNC;
    QTest::newRow("-o -, 1<> an input") << Merge << "in1.kvl" << ReadWrite << "in1.kvl";
    QTest::newRow("-o -, >> an input") << Merge << "in1.kvl" << Append << "in1.kvl";
    // The link is another name for in1.kvl. The message names the input as it was given, so the
    // file is what was recognised and not its name.
    QTest::newRow("-o -, >> the input through a link")
        << Merge << "link.kvl" << Append << "in1.kvl";
    // Refused as the real run is, though a dry run would write no library to it.
    QTest::newRow("dry run, 1<> an input") << DryRun << "in1.kvl" << ReadWrite << "in1.kvl";
    QTest::newRow("--json, >> an input") << Json << "in2.kvl" << Append << "in2.kvl";
    QTest::newRow("--verbose, 1<> an input") << Verbose << "in1.kvl" << ReadWrite << "in1.kvl";
    QTest::newRow("list --json, >> its library") << List << "in1.kvl" << Append << "in1.kvl";
    QTest::newRow("-o -, > another file") << Merge << "other.kvl" << Truncate << QString();
    QTest::newRow("-o -, /dev/null") << Merge << "/dev/null" << int(O_WRONLY) << QString();
    QTest::newRow("--json, > another file") << Json << "other.json" << Truncate << QString();
    QTest::newRow("list --json, /dev/null") << List << "/dev/null" << int(O_WRONLY) << QString();
}

// Opens standard output on the row's file and runs the command. A refused run names the input in
// one line and writes no out.kvl; in each case both inputs must come out unchanged.
void TestCli::standardOutputIsAnInput() {
    QFETCH(QStringList, Arguments);
    QFETCH(QString, Stdout);
    QFETCH(int, Flags);
    QFETCH(QString, Refused);

    const QStringList Inputs = WriteInputs({A, B});
    QVERIFY(QFile::link("in1.kvl", Path("link.kvl")));
    // An absolute name such as /dev/null is returned unchanged; the others are taken from the
    // test's folder.
    const QByteArray File = QFile::encodeName(QDir(Dir->path()).absoluteFilePath(Stdout));
    const TRun Result = Run(Arguments, [&](QProcess &aProcess) {
        aProcess.setChildProcessModifier([File, Flags] {
            const int Handle = ::open(File.constData(), Flags, 0644);
            if (Handle < 0 || ::dup2(Handle, STDOUT_FILENO) < 0)
                ::_exit(99);
        });
    });
    if (Refused.isEmpty()) {
        QCOMPARE(Result.ExitCode, 0);
        QCOMPARE(Result.Err, QByteArray());
    } else {
        QCOMPARE(Result.ExitCode, 1);
        QCOMPARE(Result.ErrLines().size(), 1);
        QVERIFY2(Result.ErrLines()[0].startsWith("kivmerge-cli: " + Refused +
                                                 ": input file is standard output"),
                 Result.Err.constData());
        QVERIFY(!QFileInfo::exists(Path("out.kvl")));
    }
    // The inputs are as they were, whatever standard output was.
    QCOMPARE(Fixture::ReadFile(Path("in1.kvl")), A);
    QCOMPARE(Fixture::ReadFile(Path("in2.kvl")), B);
}

// Past a file size limit the save fails with the reason and leaves the old
// output and no temporary file; also where unnamed temporary files are not
// available (SaveShim.cpp).
void TestCli::fileSizeLimit_data() {
    QTest::addColumn<bool>("Unnamed");
    QTest::newRow("unnamed temporary file") << true;
    QTest::newRow("named temporary file") << false;
}

// Gives the child a file size limit far below the size of the output and checks that the save
// fails in good order, with an unnamed temporary file and with a named one.
void TestCli::fileSizeLimit() {
    QFETCH(bool, Unnamed);
    // 300,000 bytes of data are nearly three times the limit of 102,400 set below, so the save
    // must run into it.
    const QByteArray Big = Lib({Fixture::Item("Big", "B", QByteArray(300000, 'b'))});
    const QStringList Inputs = WriteInputs({Big, A});
    QVERIFY(Fixture::WriteFile(Path("out.kvl"), "old"));
    const QStringList Before = Entries();
    const TRun Result =
        Run(QStringList{"merge", "-o", "out.kvl"} + Inputs, [&](QProcess &aProcess) {
            aProcess.setProcessEnvironment(
                ShimEnvironment("KIVMERGE_SHIM_NO_TMPFILE", Unnamed ? "0" : "1"));
            aProcess.setChildProcessModifier([] {
                // As a shell's ulimit leaves it: the signal at its default, which ends the process.
                ::signal(SIGXFSZ, SIG_DFL);
                // The soft and the hard limit, both 102,400 bytes. They are set in the child, so
                // the files the test itself writes are not held to them.
                const rlimit Limit{100 * 1024, 100 * 1024};
                ::setrlimit(RLIMIT_FSIZE, &Limit);
            });
        });
    // An exit code of 1 and a message mean that the program dealt with the failed write; ended by
    // the signal, it would have given -1 here.
    QCOMPARE(Result.ExitCode, 1);
    QCOMPARE(Result.ErrLines(), QStringList("kivmerge-cli: out.kvl: cannot be written: " +
                                            QString::fromLocal8Bit(std::strerror(EFBIG))));
    QCOMPARE(Fixture::ReadFile(Path("out.kvl")), QByteArray("old"));
    QCOMPARE(Entries(), Before);
}

// A sync that fails fails the save, whichever it is: a large output is
// synced while it is written, and a lost write is reported to one sync only.
void TestCli::syncFails_data() {
    QTest::addColumn<int>("Items");
    QTest::addColumn<int>("FailingSync");
    QTest::addColumn<QString>("Reason");
    // With 0 items the second library is empty and the output holds A alone. FailingSync counts
    // the program's syncs from 1.
    QTest::newRow("small output, its only sync") << 0 << 1 << "cannot be saved";
    // 40 items of 1 MiB make an output of over 40 MiB, whose first sync comes while it is still
    // being written; the reason is therefore "cannot be written" and not "cannot be saved".
    QTest::newRow("large output, a sync while it is written") << 40 << 1 << "cannot be written";
    QTest::newRow("large output, the last sync") << 40 << 2 << "cannot be saved";
}

// Lets one sync of the save fail and checks that the failure is reported, the old output is kept
// and nothing is left beside it.
void TestCli::syncFails() {
    QFETCH(int, Items);
    QFETCH(int, FailingSync);
    QFETCH(QString, Reason);
    QList<QByteArray> Large;
    for (int I = 0; I < Items; ++I)
        Large.append(
            Fixture::Item("Large " + QByteArray::number(I), "L", QByteArray(1 << 20, 'l')));
    const QStringList Inputs = WriteInputs({A, Lib(Large)});
    QVERIFY(Fixture::WriteFile(Path("out.kvl"), "old"));
    const QStringList Before = Entries();
    const TRun Result =
        Run(QStringList{"merge", "-o", "out.kvl"} + Inputs, [&](QProcess &aProcess) {
            aProcess.setProcessEnvironment(
                ShimEnvironment("KIVMERGE_SHIM_SYNC_FAILS", QString::number(FailingSync)));
        });
    QCOMPARE(Result.ExitCode, 1);
    QCOMPARE(Result.ErrLines(), QStringList("kivmerge-cli: out.kvl: " + Reason + ": " +
                                            QString::fromLocal8Bit(std::strerror(EIO))));
    QCOMPARE(Fixture::ReadFile(Path("out.kvl")), QByteArray("old"));
    QCOMPARE(Entries(), Before);
}

// Inputs are opened by the exact bytes given, the output is written under
// exactly its name, and names are printed with the bytes that are not UTF-8
// escaped.
// Memory runs out on one library (MemoryShim.cpp refuses the room for its
// items): the run fails and says so, naming that library and not calling it
// damaged; the inputs it never came to are told as not read, on stderr and
// in the JSON, and nothing is written.
void TestCli::outOfMemoryNamesTheFile_data() {
    QTest::addColumn<QStringList>("Options");
    QTest::addColumn<int>("LargeAt");  // where among the inputs the library stands
    QTest::addColumn<bool>("Hostile"); // it and the input after it named to forge lines
    // The inputs are A, Damaged and B with the large library put in at LargeAt. At 1 it stands
    // between A and Damaged; at 3 it is last and leaves nothing unread.
    QTest::newRow("strict") << QStringList() << 1 << false;
    QTest::newRow("keep going, first input") << QStringList{"-k"} << 0 << false;
    QTest::newRow("dry run, next to last input") << QStringList{"-n"} << 2 << false;
    QTest::newRow("json") << QStringList{"--json"} << 1 << false;
    QTest::newRow("json, keep going, first input") << QStringList{"--json", "-k"} << 0 << false;
    QTest::newRow("json, keep going, last input") << QStringList{"--json", "-k"} << 3 << false;
    QTest::newRow("json, next to last input") << QStringList{"--json"} << 2 << false;
    QTest::newRow("hostile names") << QStringList() << 1 << true;
    QTest::newRow("hostile names, json") << QStringList{"--json"} << 1 << true;
}

// Builds the expected lines and statuses from the place of the large library, then compares all of
// standard error and, with --json, the whole list of inputs with them.
void TestCli::outOfMemoryNamesTheFile() {
#ifdef __SANITIZE_ADDRESS__
    QSKIP("the shim would stand in for the sanitizer's allocator");
#endif
    QFETCH(QStringList, Options);
    QFETCH(int, LargeAt);
    QFETCH(bool, Hostile);
    // 40,000 items need more room for their table than the shim grants at once.
    QList<QByteArray> Documents;
    for (int I = 0; I < 40000; ++I)
        Documents.append(Fixture::Item("Item " + QByteArray::number(I), "Many"));
    QList<QByteArray> Libraries{A, Damaged, B};
    Libraries.insert(LargeAt, Lib(Documents));
    QStringList Inputs = WriteInputs(Libraries);
    // Shown escaped on stderr, exact in the JSON.
    QStringList Shown = Inputs;
    if (Hostile) {
        // The hostile rows have LargeAt at 1, so the input after it exists and can be renamed too.
        for (const int K : {LargeAt, LargeAt + 1}) {
            // The name holds a line break followed by what looks like a message of the program.
            // The number at its start keeps the two names apart.
            const QString Name = QString::number(K) +
                                 QStringLiteral(" %1 <b>\x1b[2J\nkivmerge-cli: all %2 fine.kvl");
            QVERIFY(QFile::rename(Path(Inputs[K]), Path(Name)));
            Inputs[K] = Name;
            Shown[K] = u'\'' + QString::number(K) +
                       QStringLiteral(" %1 <b>\\x1B[2J\\nkivmerge-cli: all %2 fine.kvl'");
        }
    }
    const TRun Result =
        Run(QStringList{"merge", "-o", "out.kvl"} + Options + Inputs, ShortOfMemory);
    QCOMPARE(Result.ExitCode, 1);
    QVERIFY(!QFileInfo::exists(Path("out.kvl")));

    const QString Large = Inputs[LargeAt];
    QStringList Expected;
    QStringList Statuses;
    // Inputs before the large one were read. Of these a damaged one has a line on standard error,
    // while a loaded one has none.
    for (int K = 0; K < LargeAt; ++K) {
        Statuses.append(Libraries[K] == Damaged ? "damaged" : "loaded");
        if (Libraries[K] == Damaged)
            Expected.append("kivmerge-cli: " + Inputs[K] +
                            ": damaged: 1 of 2 items read (item 2 runs past the end of the file)");
    }
    Statuses.append("out-of-memory");
    Expected.append("kivmerge-cli: " + Shown[LargeAt] +
                    ": out of memory after 0 of 40000 items read");
    // With LargeAt at 0 three inputs are left, and the line says "and 2 more inputs"; at 1 it says
    // "and 1 more input"; at 2 the last input is named alone; at 3 there is no line.
    const qsizetype NotRead = Inputs.size() - LargeAt - 1;
    // arg is applied to the literal before the name is joined to it, so the %1 and %2 in a hostile
    // name are left as they are.
    if (NotRead == 1)
        Expected.append("kivmerge-cli: " + Shown.last() + ": not read: the run stopped before it");
    else if (NotRead > 1)
        Expected.append(
            "kivmerge-cli: " + Shown[LargeAt + 1] +
            QStringLiteral(" and %1 more input%2: not read: the run stopped before them")
                .arg(NotRead - 1)
                .arg(NotRead > 2 ? "s" : ""));
    for (qsizetype K = 0; K < NotRead; ++K)
        Statuses.append("not-read");
    QCOMPARE(Result.ErrLines(), Expected);
    QVERIFY(!Result.Err.contains("damaged: 0"));
    if (!Options.contains("--json")) {
        QCOMPARE(Result.Out, QByteArray());
        return;
    }

    QJsonParseError Error;
    const QJsonObject Report = QJsonDocument::fromJson(Result.Out, &Error).object();
    QCOMPARE(Error.error, QJsonParseError::NoError);
    // The defaults true and -1 are wrong answers on purpose: a key missing from the report fails
    // here and does not pass as false or 0.
    QCOMPARE(Report["written"].toBool(true), false);
    QCOMPARE(Report["items"].toInt(-1), 0);
    QCOMPARE(Report["duplicates"].toArray(), QJsonArray());
    const QJsonArray Reported = Report["inputs"].toArray();
    QCOMPARE(Reported.size(), Inputs.size());
    for (qsizetype K = 0; K < Inputs.size(); ++K) {
        const QJsonObject Input = Reported[K].toObject();
        // The report has the name as it is, line break included, whereas standard error has it
        // quoted and escaped.
        QCOMPARE(Input["path"].toString(), Inputs[K]);
        QCOMPARE(Input["status"].toString(), Statuses[K]);
        // Nothing was written: no input put anything into it.
        QCOMPARE(Input["added"].toInt(-1), 0);
        if (Statuses[K] == "not-read") {
            QCOMPARE(Input["reason"].toString(), QString("not read: the run stopped before it"));
            QCOMPARE(Input["items"].toInt(-1), 0);
        }
    }
    QCOMPARE(Reported[LargeAt]["reason"].toString(),
             QString("out of memory after 0 of 40000 items read"));
    QCOMPARE(Report["error"].toObject(), (QJsonObject{{"kind", "out-of-memory"},
                                                      {"path", Large},
                                                      {"message", Large + ": out of memory"}}));
}

// An error of the machine while an input is read (SaveShim.cpp fails the
// call; the name too long is real) is said as what it is, naming the file
// and the system's reason, and fails the run also with --keep-going: it says
// nothing of the file, and the library written would lack it. Nothing is
// written; the inputs after it are not read.
void TestCli::systemErrorsFailTheRun_data() {
    // The call, which one of them fails, and the errno: "read:3:5" lets two reads through and
    // fails the third with 5, EIO.
    QTest::addColumn<QString>("Fault"); // KIVMERGE_SHIM_FAIL for in2.kvl; empty: none
    QTest::addColumn<bool>("Every");    // every such call from then on fails
    QTest::addColumn<bool>("TooLong");  // in2.kvl is named by a name longer than a folder takes
    QTest::addColumn<int>("Error");     // the errno said
    QTest::addColumn<bool>("PartWay");  // some of its items were read before
    const struct {
        const char *Name;
        const char *Fault;
        bool Every, TooLong;
        int Error;
        bool PartWay;
    } Rows[] = {
        {"EIO at its first read", "read:1:5", false, false, EIO, false},
        {"EIO part-way", "read:3:5", false, false, EIO, true},
        {"EFAULT part-way", "read:3:14", false, false, EFAULT, true},
        {"EIO on its status", "fstat:1:5", false, false, EIO, false},
        {"EMFILE on every open", "open:1:24", true, false, EMFILE, false},
        {"ENFILE on every open", "open:1:23", true, false, ENFILE, false},
        {"EAGAIN on open", "open:1:11", false, false, EAGAIN, false},
        {"ENOMEM on open", "open:1:12", false, false, ENOMEM, false},
        {"name too long", "", false, true, ENAMETOOLONG, false},
    };
    // Nine faults, two modes and two kinds of report make 36 rows. The test reads the mode and the
    // report back from the row's name, so the words here and there must agree.
    for (const auto &Row : Rows)
        for (const char *Mode : {"strict", "keep going"})
            for (const char *Report : {"text", "json"})
                QTest::addRow("%s, %s, %s", Row.Name, Mode, Report)
                    << QString::fromLatin1(Row.Fault) << Row.Every << Row.TooLong << Row.Error
                    << Row.PartWay;
}

// Has the second of three inputs fail by an error of the system and expects the same end in both
// modes: exit code 1, the old output kept, one line for the failed input and one for the input
// after it.
void TestCli::systemErrorsFailTheRun() {
    QFETCH(QString, Fault);
    QFETCH(bool, Every);
    QFETCH(bool, TooLong);
    QFETCH(int, Error);
    QFETCH(bool, PartWay);
    const bool KeepGoing = QByteArray(QTest::currentDataTag()).contains("keep going");
    const bool Json = QByteArray(QTest::currentDataTag()).endsWith("json");
    // Large enough to be read in several pieces; without threads the pieces
    // come in order, and a read part-way fails after the same items each time.
    QList<QByteArray> Many;
    // 3,000 items with 300 bytes of data each come to more than 900,000 bytes, which the program
    // does not take in one read.
    for (int I = 0; I < 3000; ++I)
        Many.append(Fixture::Item("Item " + QByteArray::number(I), "Many", QByteArray(300, 'm')));
    QStringList Inputs = WriteInputs({A, Lib(Many), B});
    // 300 letters are more than the 255 bytes a file name may have. The in2.kvl written above
    // stays in the folder and is not used.
    if (TooLong)
        Inputs[1] = QString(300, u'x') + QStringLiteral(".kvl");
    QVERIFY(Fixture::WriteFile(Path("out.kvl"), "old"));
    const QStringList Before = Entries();
    QStringList Options;
    if (KeepGoing)
        Options << "--keep-going";
    if (Json)
        Options << "--json";
    const TRun Result =
        Run(QStringList{"merge", "-o", "out.kvl"} + Options + Inputs, [&](QProcess &aProcess) {
            QProcessEnvironment Environment = ShimEnvironment("KIVMERGE_SHIM_NO_THREADS", "1");
            // The file's name at the end keeps the fault to in2.kvl, so the other two inputs are
            // not touched by it.
            if (!Fault.isEmpty())
                Environment.insert("KIVMERGE_SHIM_FAIL", Fault + ":in2.kvl");
            Environment.insert("KIVMERGE_SHIM_FAIL_ON", Every ? "1" : "0");
            aProcess.setProcessEnvironment(Environment);
        });

    QCOMPARE(Result.ExitCode, 1);
    QCOMPARE(Fixture::ReadFile(Path("out.kvl")), QByteArray("old"));
    QCOMPARE(Entries(), Before);
    const QString Reason = QString::fromLocal8Bit(std::strerror(Error));
    const QStringList Lines = Result.ErrLines();
    QCOMPARE(Lines.size(), 2);
    const QString Said = "kivmerge-cli: " + Inputs[1] + ": cannot be read: " + Reason;
    if (PartWay) {
        // The number of items read must lie between 0 and 3,000, both left out: the read failed on
        // the way, neither before the first item nor after the last.
        static const QRegularExpression After(QStringLiteral(" \\(after (\\d+) of 3000 items\\)$"));
        const QRegularExpressionMatch Count = After.match(Lines[0]);
        QVERIFY2(Lines[0].startsWith(Said) && Count.hasMatch(), qPrintable(Lines[0]));
        QVERIFY(Count.captured(1).toInt() > 0 && Count.captured(1).toInt() < 3000);
    } else {
        QCOMPARE(Lines[0], Said);
    }
    // Not damaged, not skipped: the run stopped at it.
    QCOMPARE(Lines[1], QString("kivmerge-cli: in3.kvl: not read: the run stopped before it"));
    if (!Json) {
        QCOMPARE(Result.Out, QByteArray());
        return;
    }
    QJsonParseError Parsed;
    const QJsonObject Report = QJsonDocument::fromJson(Result.Out, &Parsed).object();
    QCOMPARE(Parsed.error, QJsonParseError::NoError);
    QCOMPARE(Report["written"].toBool(true), false);
    const QJsonArray Reported = Report["inputs"].toArray();
    QCOMPARE(Reported[0]["status"].toString(), QString("loaded"));
    QCOMPARE(Reported[1]["status"].toString(), QString("system-error"));
    // The reason in the report is the line on standard error without the program's name, the
    // file's name and the two characters ": ", hence the 2.
    QCOMPARE(Reported[1]["reason"].toString(),
             Lines[0].mid(QString("kivmerge-cli: ").size() + Inputs[1].size() + 2));
    QCOMPARE(Reported[2]["status"].toString(), QString("not-read"));
    // The message of the error ends with the system's reason; how many items had been read stands
    // in the input's own reason and not here.
    QCOMPARE(Report["error"].toObject(),
             (QJsonObject{{"kind", "system-error"},
                          {"path", Inputs[1]},
                          {"message", Inputs[1] + ": cannot be read: " + Reason}}));
}

// Memory that runs out at any one allocation while the program starts (its
// static objects, the application object, the command line) or works
// (MemoryShim.cpp fails the N-th allocation, counted from the program's own
// start) never ends it with a signal: it ends with a message and 1 before
// anything is written, as a run that met it does (with a whole JSON report
// once the run began), or with 4 once the library is in place; what is on
// the disk is what the exit code says.
// A read the system fails after the load, as the save takes the items'
// bytes back from their input, is no change of the input: it is said as what
// it is, and the old output stays.
void TestCli::readBackFailsAsTheSystem_data() {
    QTest::addColumn<QString>("Fault"); // KIVMERGE_SHIM_FAIL for in1.kvl
    QTest::addColumn<bool>("Every");
    // By the name of this row the first two reads of in1.kvl belong to the load, so the third is
    // the first one of the save. If loading came to take another number of reads, these numbers
    // would have to follow.
    QTest::newRow("EIO at the first read after the load") << "read:3:5" << false;
    QTest::newRow("EIO from then on") << "read:3:5" << true;
    QTest::newRow("EIO at a later one") << "read:4:5" << false;
}

// Both inputs load whole, and then a read of in1.kvl fails during the save. The run must end with
// 1, give the system's reason, and leave the old output and no other file.
void TestCli::readBackFailsAsTheSystem() {
    QFETCH(QString, Fault);
    QFETCH(bool, Every);
    const QStringList Inputs = WriteInputs({A, B});
    QVERIFY(Fixture::WriteFile(Path("out.kvl"), "old"));
    const QStringList Before = Entries();
    const TRun Result =
        Run(QStringList{"merge", "-o", "out.kvl"} + Inputs, [&](QProcess &aProcess) {
            QProcessEnvironment Environment =
                ShimEnvironment("KIVMERGE_SHIM_FAIL", Fault + ":in1.kvl");
            Environment.insert("KIVMERGE_SHIM_FAIL_ON", Every ? "1" : "0");
            aProcess.setProcessEnvironment(Environment);
        });
    QCOMPARE(Result.ExitCode, 1);
    // Read while the library is written, it is told as the reason the output
    // could not be written.
    QVERIFY2(Result.ErrLines().value(0).startsWith("kivmerge-cli: ") &&
                 Result.ErrLines().value(0).contains(
                     "in1.kvl: cannot be read: " + QString::fromLocal8Bit(std::strerror(EIO))),
             Result.Err.constData());
    QVERIFY2(!Result.Err.contains("changed"), Result.Err.constData());
    QCOMPARE(Fixture::ReadFile(Path("out.kvl")), QByteArray("old"));
    QCOMPARE(Entries(), Before);
}

void TestCli::startUpShortOfMemory_data() {
    QTest::addColumn<QStringList>("Arguments");
    QTest::addColumn<int>("Normal");  // the exit code without the fault
    QTest::addColumn<int>("Failure"); // the exit code when memory runs out
    QTest::addColumn<int>("Step");    // every Step-th allocation of the run is failed in turn
    QTest::newRow("merge --json") << QStringList{"merge",   "--json",  "-o",
                                                 "out.kvl", "in1.kvl", "in2.kvl"}
                                  << 0 << 1 << 1;
    // With Step 3 the allocations 1, 4, 7 and so on are failed, which takes a third of the runs.
    QTest::newRow("merge --verbose --keep-going")
        << QStringList{"merge", "-v", "-k", "-o", "out.kvl", "in1.kvl", "in2.kvl"} << 0 << 1 << 3;
    QTest::newRow("list --json") << QStringList{"list", "--json", "in1.kvl"} << 0 << 1 << 1;
    // compare uses 1 for libraries that differ, as these do, so its failure is 2.
    QTest::newRow("compare --json")
        << QStringList{"compare", "--json", "in1.kvl", "in2.kvl"} << 1 << 2 << 1;
    QTest::newRow("--version") << QStringList{"--version"} << 0 << 1 << 3;
    // An unknown option gives 2, but when memory runs out before that can be told, the exit code
    // is 1.
    QTest::newRow("a usage error") << QStringList{"merge", "--no-such-option"} << 2 << 1 << 3;
}

// Counts the allocations of a run without a fault, then repeats the run with one of them failing,
// for one after the other. After each run the exit code, the message and the output on the disk
// must fit together.
void TestCli::startUpShortOfMemory() {
#ifdef __SANITIZE_ADDRESS__
    QSKIP("the shim would stand in for the sanitizer's allocator");
#endif
    QFETCH(QStringList, Arguments);
    QFETCH(int, Normal);
    QFETCH(int, Failure);
    QFETCH(int, Step);
    WriteInputs({A, B});
    const bool Merge = Arguments.contains("out.kvl");
    const bool Json = Arguments.contains("--json");
    // Gives a setup function for Run that loads the shim and sets one variable for it: a file to
    // write the count to, or the number of the allocation to fail. Both strings are copied into
    // it.
    auto Shim = [](const QString &aName, const QString &aValue) {
        return [=](QProcess &aProcess) {
            QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
            Environment.insert("LD_PRELOAD", QStringLiteral(KIVMERGE_MEMORY_SHIM));
            Environment.insert(aName, aValue);
            aProcess.setProcessEnvironment(Environment);
        };
    };
    QCOMPARE(Run(Arguments, Shim("KIVMERGE_SHIM_COUNT", Path("count"))).ExitCode, Normal);
    const int Allocations = Fixture::ReadFile(Path("count")).trimmed().toInt();
    // A shim that was not loaded leaves no count. That would read as 0, and the loop would pass
    // without a single run.
    QVERIFY(Allocations > 100);
    for (int At = 1; At <= Allocations; At += Step) {
        // Put back before each run, because the one before may have left a library there.
        QVERIFY(Fixture::WriteFile(Path("out.kvl"), "old"));
        const TRun Result = Run(Arguments, Shim("KIVMERGE_SHIM_FAIL_AT", QString::number(At)));
        const QByteArray Tag = "allocation " + QByteArray::number(At) + ": " + Result.Err;
        // A signal is no exit code: Run says so with -1.
        QVERIFY2(Result.ExitCode >= 0, Tag.constData());
        const QByteArray Output = Fixture::ReadFile(Path("out.kvl"));
        // What JSON there is, is whole.
        if (Json && !Result.Out.isEmpty())
            QVERIFY2(!QJsonDocument::fromJson(Result.Out).isNull(), Tag.constData());
        // A run may get over the failed allocation. It then counts as a normal one, and for a
        // merge the library has to be complete.
        if (Result.ExitCode == Normal) {
            if (Merge)
                QVERIFY2(Output == EngineMerge({A, B}), Tag.constData());
            continue;
        }
        // 4 is allowed for a merge alone, as it says that the library is in place and its report
        // is lost.
        QVERIFY2(Result.ExitCode == Failure || (Merge && Result.ExitCode == 4), Tag.constData());
        QVERIFY2(Result.Err.startsWith("kivmerge-cli: ") && Result.Err.endsWith('\n'),
                 Tag.constData());
        if (Result.ExitCode == 4)
            QVERIFY2(Output == EngineMerge({A, B}) &&
                         Result.Err.contains("the library was written"),
                     Tag.constData());
        else if (Merge)
            QVERIFY2(Output == "old", Tag.constData());
    }
}

// Merges into and from files whose names are not UTF-8 and checks that the disk has exactly those
// bytes, while the summary and the error message show them escaped.
void TestCli::namesNotUtf8() {
    const QByteArray Folder = NativeFromPath(Dir->path());
    const QByteArray Input = Folder + "/caf\xe9.kvl";
    QVERIFY(WriteNative(Input, A));
    QVERIFY(Fixture::WriteFile(Path("in2.kvl"), B));
    // QProcess would pass the names as UTF-8: a shell hands over the bytes.
    auto Shell = [&](const QByteArray &aCommand) {
        return Run({"-c", QString::fromLatin1(aCommand), QStringLiteral(KIVMERGE_CLI)},
                   [](QProcess &aProcess) { aProcess.setProgram(QStringLiteral("/bin/sh")); });
    };
    // printf in the shell makes the bytes FF and E9 from \377 and \351. $0 is the program, the
    // argument after the script, and exec puts it in the shell's place, so the exit code is its
    // own.
    const TRun Merged =
        Shell("exec \"$0\" merge --verbose -o \"$(printf 'out\\377.kvl')\" \"$(printf "
              "'caf\\351.kvl')\" in2.kvl");
    QCOMPARE(Merged.ExitCode, 0);
    QCOMPARE(Merged.Err, QByteArray());
    QVERIFY2(Merged.Out.startsWith("5 items written to out\\xFF.kvl\n"), Merged.Out.constData());
    QVERIFY(Merged.Out.contains("kept from caf\\xE9.kvl, dropped from in2.kvl"));
    QCOMPARE(ReadNative(Folder + "/out\xff.kvl"), EngineMerge({A, B}));
    struct stat Info {};
    // EF BF BD is the replacement character in UTF-8. An output name that went through a lossy
    // conversion would be found under it, so stat has to fail here.
    QCOMPARE(::stat((Folder + "/out\xef\xbf\xbd.kvl").constData(), &Info), -1);

    const TRun Missing = Shell("exec \"$0\" list \"$(printf 'gon\\351.kvl')\"");
    QCOMPARE(Missing.ExitCode, 1);
    // In an error message the escaped byte puts the name in quotes; the summary above shows such
    // names without them.
    QCOMPARE(Missing.ErrLines(), QStringList("kivmerge-cli: 'gon\\xE9.kvl': cannot be read: " +
                                             QString::fromLocal8Bit(std::strerror(ENOENT))));
}

// Makes a QCoreApplication, which is enough for processes and files, so the test needs no display.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
