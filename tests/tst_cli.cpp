// SPDX-License-Identifier: MIT
// kivmerge-cli run as a script would run it, on libraries written by the test.
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#endif

#include "LibraryFixtures.h"
#include "LoaderSaver.h"

namespace {

// ExitCode stays at -1 when the program could not be started or crashed. No test expects -1, so
// such a run fails at the first comparison of exit codes. Out and Err hold raw bytes, which lets
// tests compare output exactly, line ends included.
struct TRun {
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
    // Skipping empty parts drops the piece after the final newline, so the number of entries
    // equals the number of messages. Blank lines vanish too, which is why a test that cares about
    // them must split the bytes itself, as verboseSummary does with stdout.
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
const QByteArray B = Lib({Fixture::Item("Shape 2", "Other", "B2"), Fixture::Item("Star", "Stars"),
                          Fixture::Item("arrow", "Arrows"), Fixture::Item("Star", "Stars", "B*")});
// With A and B before it, C adds only "Shape 1": its "Star" has other bytes and another category,
// but the name is already taken by B.
const QByteArray C = Lib({Fixture::Item("Shape 1", "Basic"), Fixture::Item("Star", "Sky", "C*")});
// The second of its two items runs past the end of the file.
const QByteArray Damaged =
    Lib({Fixture::Item("Moon", "Sky"), Fixture::Item("Sun", "Sky", "rays")}).chopped(3);
const QByteArray NotALibrary = "This is a note, not a library.";

using Fixture::EngineMerge;

// Names come back in the order in which they are stored, repeats included, so one comparison
// checks sorting and duplicates together.
QList<QByteArray> Names(const QByteArray &aLibrary) {
    QList<QByteArray> Result;
    for (const Fixture::TParsedItem &Item : Fixture::Parse(aLibrary))
        Result.append(Item.Name);
    return Result;
}

} // namespace

// Qt Test finds the tests through the private slots. A slot ending in _data fills a table, and the
// slot of the same name without that ending runs once per row, fetching the columns by name. A
// renamed column or slot therefore has to be changed on both sides.
class TestCli : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and again before every data row, so files left
    // by one row cannot affect the next. A loop inside a single test gets no such reset.
    void init();

    void mergeWritesWhatTheEngineWrites_data();
    void mergeWritesWhatTheEngineWrites();
    void failedInputs_data();
    void failedInputs();
    void outputIsAnInput_data();
    void outputIsAnInput();
    void unwritableOutput_data();
    void unwritableOutput();
    void verboseSummary();
    void jsonReport_data();
    void jsonReport();
    void jsonAgainstModel();
    void usageErrors_data();
    void usageErrors();
    void helpAndVersion_data();
    void helpAndVersion();

    void listText();
    void listJson();
    void listFailures_data();
    void listFailures();
    void codePage_data();
    void codePage();

    void progressOnTerminal_data();
    void progressOnTerminal();

private:
    // Waits for the program to end and returns everything it wrote. File arguments may be
    // relative, because the program is started inside the temporary directory.
    TRun Run(const QStringList &aArguments);
    // Writes in1.kvl, in2.kvl, ... in order; a null entry stands for a file that is missing.
    QStringList WriteInputs(const QList<QByteArray> &aLibraries);
    // For file access by the test itself, whose own working directory is not Dir. The program is
    // given the bare names instead, which is also how they appear in its messages.
    QString Path(const QString &aName) const { return Dir->filePath(aName); }
    // Hidden entries are included so that a leftover temporary file with a leading dot is noticed.
    // The list is sorted by name, which matches the order of WriteInputs as long as there are
    // fewer than ten inputs: "in10.kvl" would sort before "in2.kvl".
    QStringList Entries() const {
        return QDir(Dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    // A pointer, so that init() can put a new directory in its place; destroying the old object
    // removes that directory with its contents.
    std::unique_ptr<QTemporaryDir> Dir;
};

void TestCli::init() {
    Dir = std::make_unique<QTemporaryDir>();
    QVERIFY(Dir->isValid());
}

TRun TestCli::Run(const QStringList &aArguments) {
    QProcess Process;
    Process.setWorkingDirectory(Dir->path());
    Process.start(QStringLiteral(KIVMERGE_CLI), aArguments);
    TRun Result;
    // The wait has no time limit. It also has to come before the reads below, since only after the
    // end are the exit code and both output channels complete. A failed start makes the wait
    // return false and takes the same way out as a crash.
    if (!Process.waitForFinished(-1) || Process.exitStatus() != QProcess::NormalExit) {
        qWarning() << "kivmerge-cli did not exit normally:" << Process.errorString();
        return Result;
    }
    Result.ExitCode = Process.exitCode();
    Result.Out = Process.readAllStandardOutput();
    Result.Err = Process.readAllStandardError();
    return Result;
}

// Returns the names of all inputs, those of missing files too, so that the program is asked to
// open them. The numbering starts at 1: the library at index 0 becomes in1.kvl.
QStringList TestCli::WriteInputs(const QList<QByteArray> &aLibraries) {
    QStringList Files;
    for (qsizetype I = 0; I < aLibraries.size(); ++I) {
        Files.append(QStringLiteral("in%1.kvl").arg(I + 1));
        // Null and empty differ here: QByteArray() writes nothing, while QByteArray("") creates a
        // file of zero bytes. A failed write only warns, because QVERIFY leaves the function with
        // a plain return and so does not fit one that returns a value.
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

    // The expected order shows the sorting rules: the number in a name counts as a number, so
    // "Shape 2" precedes "Shape 10", and case matters, so "arrow" comes after "Star". "Star"
    // appears once although B holds it twice, because B is not the first library here.
    QTest::newRow("two libraries")
        << QList<QByteArray>{A, B} << QStringList()
        << QList<QByteArray>{"Arrow", "Shape 2", "Shape 10", "Star", "arrow"};
    QTest::newRow("three libraries, keep going with nothing wrong")
        << QList<QByteArray>{C, A, B} << QStringList{"--keep-going"}
        << QList<QByteArray>{"Arrow", "Shape 1", "Shape 2", "Shape 10", "Star", "arrow"};
    // As the first library B keeps both of its "Star" items; the second copy of B then finds all
    // its names taken and adds nothing, which leaves four items.
    QTest::newRow("the same library twice")
        << QList<QByteArray>{B, B} << QStringList{"--quiet"}
        << QList<QByteArray>{"Shape 2", "Star", "Star", "arrow"};
    // Bytes 7 to 11 of the first library's header are carried into the output.
    QByteArray Padded = A;
    // Five bytes replace five, so the items after the header do not move. None of the new bytes is
    // zero, which matters because the replacement is passed as a C string and would end at a zero.
    Padded.replace(7, 5, "\x01\x02\x03\x04\x05");
    QTest::newRow("first header's spare bytes")
        << QList<QByteArray>{Padded, C} << QStringList()
        << QList<QByteArray>{"Arrow", "Shape 1", "Shape 2", "Shape 10", "Star"};
}

void TestCli::mergeWritesWhatTheEngineWrites() {
    QFETCH(QList<QByteArray>, Libraries);
    QFETCH(QStringList, Options);
    QFETCH(QList<QByteArray>, ExpectedNames);

    // WriteInputs is evaluated as part of the argument list, so the files exist before the program
    // starts.
    const TRun Result =
        Run(QStringList{"merge"} + Options + QStringList{"-o", "out.kvl"} + WriteInputs(Libraries));
    QCOMPARE(Result.ExitCode, 0);
    QCOMPARE(Result.Err, QByteArray());
    QCOMPARE(Result.Out, QByteArray());
    const QByteArray Output = Fixture::ReadFile(Path("out.kvl"));
    // The first comparison demands the same bytes as EngineMerge gives. The second uses a list
    // written by hand, so it would also catch a mistake that the program and EngineMerge have in
    // common.
    QCOMPARE(Output, EngineMerge(Libraries));
    QCOMPARE(Names(Output), ExpectedNames);
}

// The exit codes follow one scheme: 1 when nothing was written, 3 when an output was written in
// spite of a bad input. MergedFrom names the libraries that must have gone into the output, in
// order.
void TestCli::failedInputs_data() {
    QTest::addColumn<QList<QByteArray>>("Libraries"); // null: the file is missing
    QTest::addColumn<bool>("KeepGoing");
    QTest::addColumn<bool>("OutputExists");
    QTest::addColumn<int>("ExpectedExit");
    QTest::addColumn<QStringList>("Reports");          // starts of the stderr lines, in order
    QTest::addColumn<QList<QByteArray>>("MergedFrom"); // empty: nothing may be written

    // A default-constructed QByteArray is null, which WriteInputs takes as a file not to be
    // created.
    const QByteArray Missing;
    const QString DamagedReport = QStringLiteral("damaged: 1 of 2 items read");

    QTest::newRow("damaged, strict")
        << QList<QByteArray>{A, Damaged} << false << true << 1
        << QStringList{"in2.kvl: " + DamagedReport} << QList<QByteArray>();
    QTest::newRow("damaged, strict, no output yet")
        << QList<QByteArray>{A, Damaged} << false << false << 1
        << QStringList{"in2.kvl: " + DamagedReport} << QList<QByteArray>();
    // Damaged stays in MergedFrom, since its one readable item is still merged: with --keep-going
    // a damaged library is used as far as it could be read, not left out.
    QTest::newRow("damaged, keep going")
        << QList<QByteArray>{A, Damaged} << true << true << 3
        << QStringList{"in2.kvl: " + DamagedReport} << QList<QByteArray>{A, Damaged};
    QTest::newRow("damaged first, keep going")
        << QList<QByteArray>{Damaged, A} << true << false << 3
        << QStringList{"in1.kvl: " + DamagedReport} << QList<QByteArray>{Damaged, A};
    // Strict mode does not stop at the first bad input. Of the four files only in2.kvl is good,
    // and the other three must each be reported, in the order of the command line.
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
    // --keep-going still ends with 1 here, not 3: with no library loaded there is nothing to
    // write, and the old output must survive.
    QTest::newRow("nothing loads, keep going")
        << QList<QByteArray>{NotALibrary, Missing} << true << true << 1
        << QStringList{"in1.kvl: not a library", "in2.kvl: cannot be read: "}
        << QList<QByteArray>();
}

void TestCli::failedInputs() {
    QFETCH(QList<QByteArray>, Libraries);
    QFETCH(bool, KeepGoing);
    QFETCH(bool, OutputExists);
    QFETCH(int, ExpectedExit);
    QFETCH(QStringList, Reports);
    QFETCH(QList<QByteArray>, MergedFrom);

    const QByteArray OldOutput = "the old output";
    // The old file holds text that no merge could produce, so an output that was truncated or
    // rewritten is told apart from one left alone.
    if (OutputExists)
        QVERIFY(Fixture::WriteFile(Path("out.kvl"), OldOutput));
    QStringList Arguments{"merge", "-o", "out.kvl"};
    if (KeepGoing)
        Arguments.append("--keep-going");
    const TRun Result = Run(Arguments + WriteInputs(Libraries));

    QCOMPARE(Result.ExitCode, ExpectedExit);
    const QStringList Lines = Result.ErrLines();
    // The count is compared first, both to reject extra messages and because the loop below
    // indexes Lines by the positions in Reports.
    QCOMPARE(Lines.size(), Reports.size());
    for (qsizetype I = 0; I < Reports.size(); ++I)
        QVERIFY2(Lines[I].startsWith("kivmerge-cli: " + Reports[I]), qPrintable(Lines[I]));

    if (MergedFrom.isEmpty()) {
        // One comparison covers two rules: an output that existed is still there, and one that did
        // not exist has not been created.
        QCOMPARE(QFileInfo::exists(Path("out.kvl")), OutputExists);
        if (OutputExists)
            QCOMPARE(Fixture::ReadFile(Path("out.kvl")), OldOutput);
    } else {
        QCOMPARE(Fixture::ReadFile(Path("out.kvl")), EngineMerge(MergedFrom));
    }
}

// The output replaces one of its own inputs, so every input has to be read before the output is
// put in place. The expected bytes are computed from the constants in memory and do not depend on
// the files being overwritten.
void TestCli::outputIsAnInput_data() {
    QTest::addColumn<QList<QByteArray>>("Libraries");
    QTest::addColumn<int>("OutputIndex");
    QTest::addColumn<int>("ExpectedExit");
    QTest::addColumn<QByteArray>("ExpectedOutput");

    QTest::newRow("first input") << QList<QByteArray>{A, B} << 0 << 0 << EngineMerge({A, B});
    QTest::newRow("last input") << QList<QByteArray>{A, C, B} << 2 << 0 << EngineMerge({A, C, B});
    QTest::newRow("strict failure keeps it") << QList<QByteArray>{A, Damaged} << 0 << 1 << A;
}

void TestCli::outputIsAnInput() {
    QFETCH(QList<QByteArray>, Libraries);
    QFETCH(int, OutputIndex);
    QFETCH(int, ExpectedExit);
    QFETCH(QByteArray, ExpectedOutput);

    const QStringList Inputs = WriteInputs(Libraries);
    const TRun Result = Run(QStringList{"merge", "-o", Inputs[OutputIndex]} + Inputs);
    QCOMPARE(Result.ExitCode, ExpectedExit);
    // For "last input" the output index is 2, so in3.kvl must hold the merge of all three while
    // in1.kvl and in2.kvl keep their bytes.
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
    QTest::newRow("parent does not exist") << QStringLiteral("nowhere/out.kvl");
    QTest::newRow("output is a directory") << QStringLiteral("folder");
}

void TestCli::unwritableOutput() {
    QFETCH(QString, Output);
    // Created for every row, though only the last one writes to it, and before the entries are
    // listed so that it belongs to the expected state.
    QVERIFY(QDir(Dir->path()).mkdir("folder"));
    const QStringList Inputs = WriteInputs({A, B});
    const QStringList Before = Entries();

    const TRun Result = Run(QStringList{"merge", "-o", Output} + Inputs);
    QCOMPARE(Result.ExitCode, 1);
    const QStringList Lines = Result.ErrLines();
    QCOMPARE(Lines.size(), 1);
    // The path, then the system's reason.
    const QString Prefix = "kivmerge-cli: " + Output + ": ";
    QVERIFY2(Lines[0].startsWith(Prefix), qPrintable(Lines[0]));
    // The system's wording varies, so only the length is checked: more than the 19 characters of
    // "cannot be created: " must follow the prefix, which leaves room for a reason.
    QVERIFY2(Lines[0].size() > Prefix.size() + QStringLiteral("cannot be created: ").size(),
             qPrintable(Lines[0]));
    QCOMPARE(Entries(), Before);
    // In the first row in1.kvl stands where a directory would have to be, so it must neither be
    // replaced nor changed.
    QCOMPARE(Fixture::ReadFile(Path("in1.kvl")), A);
    QVERIFY(QDir(Path("folder")).isEmpty());
}

void TestCli::verboseSummary() {
    const TRun Result =
        Run(QStringList{"merge", "--verbose", "-o", "out.kvl"} + WriteInputs({A, B, C, A}));
    QCOMPARE(Result.ExitCode, 0);
    QCOMPARE(Result.Err, QByteArray());
    // Names are listed in the sorted order of the output. "Star" is kept from in2.kvl and also
    // dropped from it, because B holds it twice, and in3.kvl is added for C's copy. "arrow" and
    // "Shape 1" occur once and are not listed. The last empty string comes from the final newline.
    QCOMPARE(QString::fromUtf8(Result.Out).split(u'\n'),
             QStringList({"6 items written to out.kvl", "Names that occur more than once:",
                          "  Arrow: kept from in1.kvl, dropped from in4.kvl",
                          "  Shape 2: kept from in1.kvl, dropped from in2.kvl, in4.kvl",
                          "  Shape 10: kept from in1.kvl, dropped from in4.kvl",
                          "  Star: kept from in2.kvl, dropped from in2.kvl, in3.kvl", ""}));
}

// A dry run gives the same exit code as the real run with the same options; only the file is
// missing. Two of the four inputs are bad in every row, so 0 cannot occur.
void TestCli::jsonReport_data() {
    QTest::addColumn<QStringList>("Options");
    QTest::addColumn<int>("ExitCode");
    QTest::addColumn<bool>("Written");
    QTest::newRow("keep going") << QStringList{"--keep-going"} << 3 << true;
    QTest::newRow("keep going, dry run") << QStringList{"--keep-going", "--dry-run"} << 3 << false;
    QTest::newRow("strict fails") << QStringList() << 1 << false;
    QTest::newRow("strict, dry run") << QStringList{"-n"} << 1 << false;
}

void TestCli::jsonReport() {
    QFETCH(QStringList, Options);
    QFETCH(int, ExitCode);
    QFETCH(bool, Written);
    const TRun Result = Run(QStringList{"merge", "--json", "-o", "out.kvl"} + Options +
                            WriteInputs({A, NotALibrary, B, Damaged}));
    QCOMPARE(Result.ExitCode, ExitCode);
    QCOMPARE(QFileInfo::exists(Path("out.kvl")), Written);
    // Problems still go to stderr; stdout holds the document alone.
    QCOMPARE(Result.ErrLines().size(), 2);
    // The layout is checked on the raw text, because a parsed QJsonObject sorts its keys and no
    // longer shows that "output" and "written" came first.
    QVERIFY2(QRegularExpression(
                 R"(^\{"output": "out.kvl", "written": (true|false), "items": \d+,\n "inputs": \[)")
                 .match(QString::fromUtf8(Result.Out))
                 .hasMatch(),
             Result.Out.constData());
    QJsonParseError Error;
    const QJsonObject Report = QJsonDocument::fromJson(Result.Out, &Error).object();
    QCOMPARE(Error.error, QJsonParseError::NoError);
    QCOMPARE(Report.keys(), (QStringList{"duplicates", "inputs", "items", "output", "written"}));
    QCOMPARE(Report["written"].toBool(), Written);

    // Exit code 3 means that the merge was worked out, whether or not it was written, so the dry
    // run must report the same counts as the real one. In a strict failure the inputs still show
    // what was read, but nothing was added.
    const bool Merged = ExitCode == 3;
    // in2 is no library; B drops its "Shape 2" (A's wins) and its second
    // "Star"; the damaged one adds the one item it has whole.
    const QJsonArray Inputs = Report["inputs"].toArray();
    QCOMPARE(Inputs.size(), 4);
    const QStringList Statuses{"loaded", "not-a-library", "loaded", "damaged"};
    const QList<int> Items{3, 0, 4, 1};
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

    // The added counts give the total: 3 from A, 2 from B ("Star" and "arrow") and 1 from the
    // damaged library make 6.
    QCOMPARE(Report["items"].toInt(), Merged ? 6 : 0);
    // "kept" and "dropped" are input indexes from 0, while the file names count from 1: index 2 is
    // in3.kvl. "Star" has 2 on both sides because B's second copy lost to its first.
    const QJsonArray Expected =
        Merged
            ? QJsonArray{QJsonObject{{"name", "Shape 2"}, {"kept", 0}, {"dropped", QJsonArray{2}}},
                         QJsonObject{{"name", "Star"}, {"kept", 2}, {"dropped", QJsonArray{2}}}}
            : QJsonArray();
    QCOMPARE(Report["duplicates"].toArray(), Expected);
    if (Written) {
        QCOMPARE(Names(Fixture::ReadFile(Path("out.kvl"))),
                 (QList<QByteArray>{"Arrow", "Moon", "Shape 2", "Shape 10", "Star", "arrow"}));
    }
}

void TestCli::jsonAgainstModel() {
    // Random lists: names from a small pool, so that inputs share many;
    // libraries that are not one, or cut off, anywhere in the list.
    const QList<QByteArray> Pool = {"Shape 1", "Shape 2", "Shape 10", "shape 2",
                                    "Star",    "Arrow",   "Sun 7",    "Sun 70"};
    // The fixed seed makes every run test the same lists, so a failure can be repeated. Adding or
    // moving a call to Random changes all the lists after it.
    QRandomGenerator Random(1215);
    for (int Trial = 0; Trial < 25; ++Trial) {
        QList<QByteArray> Files;
        const int Count = 2 + int(Random.bounded(4));
        for (int K = 0; K < Count; ++K) {
            QList<QByteArray> Documents;
            // Makes 0 to 5 items. The payload number is unique over all trials, for example trial
            // 3, file 2, item 4 gives 324, so comparing whole items later shows which of several
            // items with one name was kept.
            for (int I = int(Random.bounded(6)); I > 0; --I)
                Documents.append(Fixture::Item(Pool[Random.bounded(Pool.size())], "Cat",
                                               QByteArray::number(Trial * 100 + K * 10 + I)));
            const int Kind = int(Random.bounded(8));
            // About one file in eight is no library and up to one in eight is cut by a byte. A
            // library without items is left whole, since the missing byte would come out of its
            // header and not out of an item.
            Files.append(Kind == 0                           ? NotALibrary
                         : Kind == 1 && !Documents.isEmpty() ? Lib(Documents).chopped(1)
                                                             : Lib(Documents));
        }
        const bool DryRun = Trial % 3 == 0;
        // All trials share one directory, so without this an output of the previous trial could
        // pass for one of this trial.
        QFile::remove(Path("out.kvl"));
        QStringList Arguments{"merge", "--keep-going", "--json", "-o", "out.kvl"};
        if (DryRun)
            Arguments.append("--dry-run");
        const TRun Result = Run(Arguments + WriteInputs(Files));
        const Fixture::TFirstWins M = Fixture::FirstWinsModel(Files);
        const QJsonObject Report = QJsonDocument::fromJson(Result.Out).object();
        const bool AnyLibrary =
            M.Statuses.contains(QByteArray("loaded")) || M.Statuses.contains(QByteArray("damaged"));
        QCOMPARE(Report["written"].toBool(), AnyLibrary && !DryRun);
        // 1 if no input could be used, 0 if all loaded whole, otherwise 3. Dry runs follow the
        // same rule.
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
        // In dry runs the report has already been compared in full above; only the file cannot be.
        // Otherwise whole items are compared, in order, not just their names.
        if (!DryRun) {
            QList<QByteArray> Written;
            for (const Fixture::TParsedItem &Item :
                 Fixture::Parse(Fixture::ReadFile(Path("out.kvl"))))
                Written.append(Item.Document);
            QCOMPARE(Written, M.Written);
        }
    }
}

// Where a row names in1.kvl or in2.kvl, these files exist, so the exit code 2 comes from the
// command line itself and not from a file that cannot be opened.
void TestCli::usageErrors_data() {
    QTest::addColumn<QStringList>("Arguments");

    QTest::newRow("no command") << QStringList();
    QTest::newRow("unknown command") << QStringList{"fuse", "-o", "out.kvl", "in1.kvl", "in2.kvl"};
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

void TestCli::usageErrors() {
    QFETCH(QStringList, Arguments);
    const QStringList Before = WriteInputs({A, B});

    const TRun Result = Run(Arguments);
    QCOMPARE(Result.ExitCode, 2);
    // The usage text after a mistake belongs on stderr, which keeps stdout empty for a script that
    // reads it. A help text that was asked for goes to stdout instead, see helpAndVersion.
    QCOMPARE(Result.Out, QByteArray());
    const QStringList Lines = Result.ErrLines();
    QVERIFY(Lines.size() >= 2);
    QVERIFY2(Lines[0].startsWith("kivmerge-cli: "), qPrintable(Lines[0]));
    QVERIFY2(Lines[1].startsWith("Usage: kivmerge-cli "), qPrintable(Lines[1]));
    // No output may appear, not even in rows such as "unknown option" that name a usable one.
    QCOMPARE(Entries(), Before);
}

void TestCli::helpAndVersion_data() {
    QTest::addColumn<QStringList>("Arguments");
    QTest::addColumn<QString>("Expected"); // how stdout starts

    // The empty command stands for the program called without one. Its expected help start would
    // end in a blank after "[options]", which trimmed() removes.
    for (const QString &Command : {QString(), QStringLiteral("merge"), QStringLiteral("list")}) {
        const QStringList Prefix = Command.isEmpty() ? QStringList() : QStringList{Command};
        const QString Name = Command.isEmpty() ? QStringLiteral("program") : Command;
        QTest::addRow("%s --help", qPrintable(Name))
            << Prefix + QStringList{"--help"}
            << QStringLiteral("Usage: kivmerge-cli [options] %1").arg(Command).trimmed();
        QTest::addRow("%s --version", qPrintable(Name))
            << Prefix + QStringList{"--version"} << QStringLiteral("kivmerge-cli 1.0.0.0\n");
    }
}

void TestCli::helpAndVersion() {
    QFETCH(QStringList, Arguments);
    QFETCH(QString, Expected);

    const TRun Result = Run(Arguments);
    QCOMPARE(Result.ExitCode, 0);
    QCOMPARE(Result.Err, QByteArray());
    QVERIFY2(QString::fromUtf8(Result.Out).startsWith(Expected), Result.Out.constData());
}

// ---------------------------------------------------------------- list

namespace {

// The payloads of 2, 0 and 1 bytes give each item a different size, the order is not alphabetical,
// and one name contains the character that separates columns in the text listing.
const QByteArray Small =
    Lib({Fixture::Item("Circle", "Shapes", "xy"), Fixture::Item("Arrow", "Arrows"),
         Fixture::Item("Tab\tName", "Shapes", "z")});

} // namespace

void TestCli::listText() {
    QVERIFY(Fixture::WriteFile(Path("small.kvl"), Small));
    const TRun Result = Run({"list", "small.kvl"});
    QCOMPARE(Result.ExitCode, 0);
    QCOMPARE(Result.Err, QByteArray());
    // Items keep the order of the file and are not sorted. The empty payload makes 192 bytes, so
    // "xy" gives 194 and "z" 193. The tab inside the name is written as a backslash and a t, which
    // keeps four columns per line. Categories follow in order of first appearance, with their item
    // counts.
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
    QCOMPARE(Root.keys(), QStringList({"categories", "items"}));

    const QJsonArray Items = Root["items"].toArray();
    QCOMPARE(Items.size(), 3);
    const QJsonObject Third = Items[2].toObject();
    // Decoding the JSON must give back the real tab, not the two characters that the text listing
    // shows.
    QCOMPARE(Third["name"].toString(), QStringLiteral("Tab\tName"));
    QCOMPARE(Third["category"].toString(), QStringLiteral("Shapes"));
    QCOMPARE(Third["size"].toInteger(), 193);
    QCOMPARE(Items[0].toObject()["name"].toString(), QStringLiteral("Circle"));
    QCOMPARE(Items[1].toObject()["category"].toString(), QStringLiteral("Arrows"));

    const QJsonArray Categories = Root["categories"].toArray();
    QCOMPARE(Categories.size(), 2);
    QCOMPARE(Categories[0].toObject()["name"].toString(), QStringLiteral("Shapes"));
    // Each category lists its items by name in file order, so "Circle" and "Tab\tName" stay
    // together although "Arrow" lies between them in the file.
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

    // A damaged library is listed as far as it can be read and ends with 3, without any option to
    // ask for it, unlike merge.
    QTest::newRow("damaged") << Damaged << false << 3
                             << QStringLiteral("damaged: 1 of 2 items read (")
                             << QByteArray("1\tMoon\tSky\t192\n\nSky\t1\n");
    QTest::newRow("damaged, json")
        << Damaged << true << 3 << QStringLiteral("damaged: 1 of 2 items read (")
        << QByteArray("{\"categories\":[{\"items\":[\"Moon\"],\"name\":"
                      "\"Sky\"}],\"items\":[{\"category\":\"Sky\","
                      "\"name\":\"Moon\",\"size\":192}]}");
    QTest::newRow("not a library")
        << NotALibrary << false << 1 << QStringLiteral("not a library") << QByteArray();
    // QByteArray("") is empty but not null, so a file of zero bytes is created. Only the null
    // array in the "missing" row leaves the file out, and the two must be reported differently.
    QTest::newRow("empty") << QByteArray("") << false << 1 << QStringLiteral("not a library")
                           << QByteArray();
    QTest::newRow("shorter than a header")
        << QByteArray("\x06KiVLib") << true << 1 << QStringLiteral("not a library") << QByteArray();
    QTest::newRow("missing") << QByteArray() << false << 1 << QStringLiteral("cannot be read: ")
                             << QByteArray();
}

void TestCli::listFailures() {
    QFETCH(QByteArray, Library);
    QFETCH(bool, Json);
    QFETCH(int, ExpectedExit);
    QFETCH(QString, Report);
    QFETCH(QByteArray, Listing);

    if (!Library.isNull())
        QVERIFY(Fixture::WriteFile(Path("lib.kvl"), Library));
    const TRun Result =
        Run(Json ? QStringList{"list", "--json", "lib.kvl"} : QStringList{"list", "lib.kvl"});
    QCOMPARE(Result.ExitCode, ExpectedExit);
    const QStringList Lines = Result.ErrLines();
    QCOMPARE(Lines.size(), 1);
    QVERIFY2(Lines[0].startsWith("kivmerge-cli: lib.kvl: " + Report), qPrintable(Lines[0]));
    // Parsed documents are compared so that spacing and key order do not matter. An expected empty
    // output is compared as bytes, because text that is not JSON also parses to a null document
    // and would wrongly count as equal.
    if (Json && !Listing.isEmpty())
        QCOMPARE(QJsonDocument::fromJson(Result.Out), QJsonDocument::fromJson(Listing));
    else
        QCOMPARE(Result.Out, Listing);
}

// Both rows read the same three bytes, C0, C1 and C2, so only the --codepage option can account
// for the different letters.
void TestCli::codePage_data() {
    QTest::addColumn<QString>("CodePage");
    QTest::addColumn<QString>("Name");
    QTest::addColumn<QString>("Category");

    QTest::newRow("windows-1251") << "windows-1251" << QStringLiteral(u"АБ")
                                  << QStringLiteral(u"В");
    QTest::newRow("windows-1252") << "windows-1252" << QStringLiteral(u"ÀÁ")
                                  << QStringLiteral(u"Â");
}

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

// ---------------------------------------------------------------- progress

void TestCli::progressOnTerminal_data() {
    QTest::addColumn<bool>("Quiet");
    QTest::newRow("shown") << false;
    QTest::newRow("--quiet") << true;
}

// Runs the program through its own QProcess, since Run() collects stderr through a pipe and here
// it has to be a terminal.
void TestCli::progressOnTerminal() {
#ifndef Q_OS_UNIX
    QSKIP("needs a pseudo-terminal");
#else
    QFETCH(bool, Quiet);

    // stderr goes to a pseudo-terminal; the test keeps its far end open so
    // that what was written stays readable after the program ends.
    const int Master = posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(Master >= 0);
    // The guards close the descriptors on every way out, including the early returns inside
    // QVERIFY and QCOMPARE.
    auto CloseMaster = qScopeGuard([Master] { close(Master); });
    QVERIFY(grantpt(Master) == 0 && unlockpt(Master) == 0);
    // The far end can be opened only after grantpt and unlockpt have succeeded.
    const int Terminal = open(ptsname(Master), O_RDWR | O_NOCTTY);
    QVERIFY(Terminal >= 0);
    auto CloseTerminal = qScopeGuard([Terminal] { close(Terminal); });
    // Without this, read() in Drain would wait for more data once the buffer is empty. The test
    // holds Terminal open itself, so no end of file would release it.
    QVERIFY(fcntl(Master, F_SETFL, O_NONBLOCK) == 0);

    QStringList Arguments{"merge", "-o", "out.kvl"};
    if (Quiet)
        Arguments.append("--quiet");
    QProcess Process;
    Process.setWorkingDirectory(Dir->path());
    // Runs in the child between fork and exec, after QProcess has set up its own channels, so the
    // terminal replaces the stderr pipe. Only calls allowed after a fork, such as dup2, may be
    // used here, and it has to be set before start().
    Process.setChildProcessModifier([Terminal] { dup2(Terminal, STDERR_FILENO); });
    Process.start(QStringLiteral(KIVMERGE_CLI), Arguments + WriteInputs({A, B, C}));

    // Drain as we go so that a full terminal buffer can never stall the program.
    QByteArray Shown;
    auto Drain = [&] {
        char Buffer[4096];
        // Stops at the first read that gives no data, which in non-blocking mode includes the
        // error for an empty buffer.
        for (ssize_t Got; (Got = read(Master, Buffer, sizeof Buffer)) > 0;)
            Shown.append(Buffer, Got);
    };
    while (!Process.waitForFinished(50))
        Drain();
    // Picks up what was written between the last pass of the loop and the end of the program.
    Drain();
    QCOMPARE(Process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(Process.exitCode(), 0);
    QCOMPARE(Fixture::ReadFile(Path("out.kvl")), EngineMerge({A, B, C}));

    if (Quiet) {
        QCOMPARE(Shown, QByteArray());
        return;
    }
    QVERIFY2(Shown.contains("\rMerging in2.kvl") && Shown.contains("\rMerging in3.kvl"),
             Shown.constData());
    QVERIFY2(Shown.contains("\rWriting out.kvl") && Shown.contains("%"), Shown.constData());
    // Every update redraws the same line after a carriage return; a newline would leave a trail of
    // old progress lines.
    QVERIFY2(!Shown.contains('\n'), Shown.constData());
    // Ends cleanly: the last line drawn is blanked and the cursor is back at its start.
    QVERIFY2(Shown.endsWith('\r'), Shown.constData());
    // The search starts before the final carriage return to find the one in front of it. For
    // "\rab\r  \r", 7 bytes long, it starts at 5 and finds 3, and the two bytes from 4 on are the
    // blanks. Two carriage returns in a row would give an empty Erased and fail.
    const qsizetype Blank = Shown.lastIndexOf('\r', Shown.size() - 2);
    QVERIFY(Blank >= 0);
    const QByteArray Erased = Shown.mid(Blank + 1, Shown.size() - Blank - 2);
    QVERIFY(!Erased.isEmpty());
    QCOMPARE(Erased, QByteArray(Erased.size(), ' '));
#endif
}

// Needs no display, since it sets up a QCoreApplication only. The .moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
