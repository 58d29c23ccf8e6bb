// SPDX-License-Identifier: MIT
// kivmerge-cli compare run as a script would run it, on libraries written by
// the test: its text, its JSON and its exit code, as cmp and diff give them.
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

#include "LibraryFixtures.h"
#include "SchemaCheck.h"

namespace {

using Fixture::Item;

// The result starts with a 24-byte header even for an empty list, so Lib({}) is never a null
// array: WriteLibraries writes it as a library of no items, while QByteArray() stands for a file
// that is missing.
QByteArray Lib(const QList<QByteArray> &aDocuments) {
    return Fixture::Library(aDocuments);
}

// One case: A.kvl and B.kvl (null: missing), compared in a locale.
struct TCompareCase {
    const char *Name;
    QByteArray A;
    QByteArray B;
    // 0 when the libraries hold the same items, 1 when something differs, 2 when an input cannot
    // be read.
    int ExitCode;
    QByteArray Text;   // stdout without options
    QStringList Err;   // stderr, whatever the options
    QStringList Items; // of --json: "state name", then " [differences]" where there are any
    QString Error;     // of --json: the error's kind, empty for null
    // Kept last and given a default, so that a case's braces can stop at Error. A case that
    // depends on another collation adds its locale as a ninth value.
    QString Locale = QStringLiteral("en_US.UTF-8");
};

// The second record declares 192 + 4 = 196 bytes of item, and cutting three from the end leaves
// 193. The first item is still whole, hence "1 of 2 items read" in the case that uses this.
const QByteArray Damaged = Lib({Item("Moon", "Sky"), Item("Sun", "Sky", "rays")}).chopped(3);

// The one table behind both compare and jsonAgainstSchema, so a case added here is checked for its
// output and for its JSON's shape. Items lists A's items in A's file order, paired or not, and
// then what is left of B in B's order: with A = Shape 2 and B = Tab, Shape 2, Arrow the list is
// Shape 2, Tab, Arrow. The text groups names differently: those only in A, those only in B, then
// those that differ.
QList<TCompareCase> CompareCases() {
    // An item is 192 bytes plus its third argument, so these are 195 and 194 bytes long, the sizes
    // that the messages of the size cases quote.
    const QByteArray Two = Lib({Item("Shape 10", "Basic", "A10"), Item("Shape 2", "Basic", "A2")});
    // Both copies are 193 bytes long and share a category, so when the wrong ones are paired
    // nothing but "other bytes" can be reported.
    const QByteArray Twice = Lib({Item("Star", "Sky", "1"), Item("Star", "Sky", "2")});
    // A soft hyphen (0xAD in windows-1252) has no weight in the collation of
    // en_US: "St\xADar" is the name "Star" there, and another name in C.
    const QByteArray SoftHyphen = Lib({Item("St\xAD"
                                            "ar",
                                            "Sky")});
    // Same category and same length as SoftHyphen, so where the locale pairs the two, the name is
    // the one difference left to report.
    const QByteArray Star = Lib({Item("Star", "Sky")});
    // "Other bytes" is the fallback when name, category and size agree. In "another category and
    // size", Shape 2 goes from "A2" to "B2", yet its line names the category alone, because the
    // size stays 194.
    return {
        {"the same items in another order",
         Two,
         Lib({Item("Shape 2", "Basic", "A2"), Item("Shape 10", "Basic", "A10")}),
         0,
         "0 items only in A.kvl, 0 items only in B.kvl, 2 items in both: 2 identical, 0 differ\n",
         {},
         {"identical Shape 10", "identical Shape 2"},
         {}},
        {"two empty libraries",
         Lib({}),
         Lib({}),
         0,
         "0 items only in A.kvl, 0 items only in B.kvl, 0 items in both: 0 identical, 0 differ\n",
         {},
         {},
         {}},
        {"only in A",
         Lib({Item("Shape 2", "Basic", "A2"), Item("Arrow", "Arrows")}),
         Lib({Item("Shape 2", "Basic", "A2")}),
         1,
         "1 item only in A.kvl, 0 items only in B.kvl, 1 item in both: 1 identical, 0 differ\n"
         "Names only in A.kvl:\n"
         "  Arrow\n",
         {},
         {"identical Shape 2", "only-in-a Arrow"},
         {}},
        {"only in B, a name escaped",
         Lib({Item("Shape 2", "Basic", "A2")}),
         Lib({Item("Tab\tName", "Basic"), Item("Shape 2", "Basic", "A2"), Item("Arrow", "Arrows")}),
         1,
         "0 items only in A.kvl, 2 items only in B.kvl, 1 item in both: 1 identical, 0 differ\n"
         "Names only in B.kvl:\n"
         "  Tab\\tName\n"
         "  Arrow\n",
         {},
         {"identical Shape 2", "only-in-b Tab\tName", "only-in-b Arrow"},
         {}},
        {"the same name, other bytes",
         Lib({Item("Moon", "Sky", "1")}),
         Lib({Item("Moon", "Sky", "2")}),
         1,
         "0 items only in A.kvl, 0 items only in B.kvl, 1 item in both: 0 identical, 1 differs\n"
         "Names whose items differ:\n"
         "  Moon: other bytes\n",
         {},
         {"differs Moon"},
         {}},
        {"another category",
         Two,
         Lib({Item("Shape 10", "Basic", "A10"), Item("Shape 2", "Other", "A2")}),
         1,
         "0 items only in A.kvl, 0 items only in B.kvl, 2 items in both: 1 identical, 1 differs\n"
         "Names whose items differ:\n"
         "  Shape 2: category Basic -> Other\n",
         {},
         {"identical Shape 10", "differs Shape 2 [category]"},
         {}},
        {"another size",
         Two,
         Lib({Item("Shape 10", "Basic", "A10"), Item("Shape 2", "Basic", "A2+")}),
         1,
         "0 items only in A.kvl, 0 items only in B.kvl, 2 items in both: 1 identical, 1 differs\n"
         "Names whose items differ:\n"
         "  Shape 2: size 194 -> 195\n",
         {},
         {"identical Shape 10", "differs Shape 2 [size]"},
         {}},
        {"another category and size",
         Two,
         Lib({Item("Shape 10", "Other", "A"), Item("Shape 2", "Other", "B2")}),
         1,
         "0 items only in A.kvl, 0 items only in B.kvl, 2 items in both: 0 identical, 2 differ\n"
         "Names whose items differ:\n"
         "  Shape 10: category Basic -> Other, size 195 -> 193\n"
         "  Shape 2: category Basic -> Other\n",
         {},
         {"differs Shape 10 [category, size]", "differs Shape 2 [category]"},
         {}},
        {"names equal by the locale's comparison",
         Star,
         SoftHyphen,
         1,
         "0 items only in A.kvl, 0 items only in B.kvl, 1 item in both: 0 identical, 1 differs\n"
         "Names whose items differ:\n"
         "  Star: name Star -> St\xC2\xAD"
         "ar\n",
         {},
         {"differs Star [name]"},
         {}},
        {"names that only the C locale tells apart",
         Star,
         SoftHyphen,
         1,
         "1 item only in A.kvl, 1 item only in B.kvl, 0 items in both: 0 identical, 0 differ\n"
         "Names only in A.kvl:\n"
         "  Star\n"
         "Names only in B.kvl:\n"
         "  St\xC2\xAD"
         "ar\n",
         {},
         {"only-in-a Star", "only-in-b St\u00ADar"},
         {},
         QStringLiteral("C")},
        {"names in another letter case",
         Star,
         Lib({Item("STAR", "Sky")}),
         1,
         "1 item only in A.kvl, 1 item only in B.kvl, 0 items in both: 0 identical, 0 differ\n"
         "Names only in A.kvl:\n"
         "  Star\n"
         "Names only in B.kvl:\n"
         "  STAR\n",
         {},
         {"only-in-a Star", "only-in-b STAR"},
         {}},
        {"a name twice in both",
         Twice,
         Twice,
         0,
         "0 items only in A.kvl, 0 items only in B.kvl, 2 items in both: 2 identical, 0 differ\n",
         {},
         {"identical Star", "identical Star"},
         {}},
        // The copies pair in file order: a merge keeps B's first one, which differs.
        {"a name twice, its copies in the other order",
         Twice,
         Lib({Item("Star", "Sky", "2"), Item("Star", "Sky", "1")}),
         1,
         "0 items only in A.kvl, 0 items only in B.kvl, 2 items in both: 0 identical, 2 differ\n"
         "Names whose items differ:\n"
         "  Star: other bytes\n"
         "  Star: other bytes\n",
         {},
         {"differs Star", "differs Star"},
         {}},
        {"a name twice in A, once in B",
         Twice,
         Lib({Item("Star", "Sky", "1")}),
         1,
         "1 item only in A.kvl, 0 items only in B.kvl, 1 item in both: 1 identical, 0 differ\n"
         "Names only in A.kvl:\n"
         "  Star\n",
         {},
         {"identical Star", "only-in-a Star"},
         {}},
        {"a name once in A, twice in B",
         Lib({Item("Star", "Sky", "2")}),
         Twice,
         1,
         "0 items only in A.kvl, 1 item only in B.kvl, 1 item in both: 0 identical, 1 differs\n"
         "Names only in B.kvl:\n"
         "  Star\n"
         "Names whose items differ:\n"
         "  Star: other bytes\n",
         {},
         {"differs Star", "only-in-b Star"},
         {}},
        {"B damaged",
         Two,
         Damaged,
         2,
         "",
         {"kivmerge-cli: B.kvl: damaged: 1 of 2 items read (item 2 runs past the end of the "
          "file)"},
         {},
         "input"},
        {"A not a library",
         "This is a note, not a library.",
         Two,
         2,
         "",
         {"kivmerge-cli: A.kvl: not a library"},
         {},
         "input"},
        {"B missing",
         Two,
         QByteArray(),
         2,
         "",
         {"kivmerge-cli: B.kvl: cannot be read: No such file or directory"},
         {},
         "input"},
        {"neither read",
         QByteArray(),
         "KiVLib",
         2,
         "",
         {"kivmerge-cli: A.kvl: cannot be read: No such file or directory",
          "kivmerge-cli: B.kvl: not a library"},
         {},
         "input"},
    };
}

// "state name [differences]" for each entry of a document's items.
QStringList ItemsOf(const QJsonObject &aDocument) {
    // The order of the document is kept, so comparing the result with a case's Items checks the
    // sequence as well as the content. An absent key reads as an empty string or array and shows
    // up as a mismatch.
    QStringList Result;
    for (const QJsonValue &Value : aDocument.value("items").toArray()) {
        const QJsonObject Entry = Value.toObject();
        QString Line = Entry.value("state").toString() + u' ' + Entry.value("name").toString();
        QStringList Differences;
        for (const QJsonValue &Difference : Entry.value("differences").toArray())
            Differences.append(Difference.toString());
        // An item can be in the state "differs" with no differences listed, as when nothing but
        // its bytes changed; it then gets no brackets, as in "differs Moon".
        if (!Differences.isEmpty())
            Line += QStringLiteral(" [") + Differences.join(QStringLiteral(", ")) + u']';
        Result.append(Line);
    }
    return Result;
}

} // namespace

// Runs the command line program as a separate process and checks what a caller sees of it: exit
// code, standard output, standard error, and the input files afterwards. A test writes A.kvl and
// B.kvl into a fresh temporary directory with WriteLibraries, then calls Run, which starts the
// program there and returns a TRun to compare with the expected values. The comparison cases come
// from one table, used once for exact results and once for the JSON schema; usage errors and
// redirected output have tables of their own.
class TestCompare : public QObject {
    Q_OBJECT

private slots:
    void init();
    // Qt Test finds the table of a test by name: compare_data supplies the rows that compare is
    // run on. Renaming one without the other breaks the link.
    void compare_data();
    void compare();
    void usageErrors_data();
    void usageErrors();
    void standardOutput_data();
    void standardOutput();
    void jsonAgainstSchema();

private:
    struct TRun {
        // Stays -1 when the program does not start or crashes, a value no test expects, so such a
        // run cannot pass for a result.
        int ExitCode = -1;
        QByteArray Out;
        QStringList Err;
    };
    // aInChild, if given, is called in the child process just before the program replaces it;
    // standardOutput uses it to swap the output file. The C locale is the default, so that a test
    // which does not ask for a locale does not depend on the one of the machine.
    TRun Run(const QStringList &aArguments, const QString &aLocale = QStringLiteral("C"),
             const std::function<void()> &aInChild = {});
    void WriteLibraries(const QByteArray &aA, const QByteArray &aB);
    // Takes names relative to the directory. QTemporaryDir gives back an empty string for an
    // absolute path, so standardOutput resolves its file in another way.
    QString Path(const QString &aName) const { return Dir->filePath(aName); }

    // A pointer, because init replaces the directory; dropping the old object removes the old
    // directory with its files.
    std::unique_ptr<QTemporaryDir> Dir;
};

// Qt Test calls this before each test function and again before each row of its data. A row
// therefore starts with no files, which the cases with a missing library rely on.
void TestCompare::init() {
    Dir = std::make_unique<QTemporaryDir>();
    QVERIFY(Dir->isValid());
}

// Waits for the program to end and collects both streams. The exit code is meaningful after a
// normal exit; otherwise the untouched defaults of TRun are returned.
TestCompare::TRun TestCompare::Run(const QStringList &aArguments, const QString &aLocale,
                                   const std::function<void()> &aInChild) {
    QProcess Process;
    // Must be set before start(), since QProcess calls the modifier between fork and exec. By then
    // it has attached its own pipes, so a dup2 in the modifier wins over them and Out stays empty.
    if (aInChild)
        Process.setChildProcessModifier(aInChild);
    // The program can then be given bare names such as "A.kvl", and the expected messages and JSON
    // paths hold those names and not a random temporary path.
    Process.setWorkingDirectory(Dir->path());
    // A copy of the test's own environment with one variable changed, because
    // setProcessEnvironment replaces the whole environment of the child. LC_ALL takes precedence
    // over LANG and the other LC_ variables.
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    // Names compare, and are read, in the locale's ways.
    Environment.insert("LC_ALL", aLocale);
    Process.setProcessEnvironment(Environment);
    Process.start(QStringLiteral(KIVMERGE_CLI), aArguments);
    TRun Result;
    // -1 waits without a time limit; the default would give up after 30 seconds.
    if (!Process.waitForFinished(-1) || Process.exitStatus() != QProcess::NormalExit)
        return Result;
    Result.ExitCode = Process.exitCode();
    Result.Out = Process.readAllStandardOutput();
    // Skipping empty parts drops the piece after the last newline, so no messages give an empty
    // list and one message gives a list of one.
    Result.Err = QString::fromUtf8(Process.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
    return Result;
}

void TestCompare::WriteLibraries(const QByteArray &aA, const QByteArray &aB) {
    // Tests for null and not for empty: a case leaves a file out by giving QByteArray(). The file
    // is then not created, and nothing here removes one from an earlier call.
    if (!aA.isNull())
        QVERIFY(Fixture::WriteFile(Path("A.kvl"), aA));
    if (!aB.isNull())
        QVERIFY(Fixture::WriteFile(Path("B.kvl"), aB));
}

// The columns and the values streamed below must agree in order and type, and compare fetches them
// by these names.
void TestCompare::compare_data() {
    QTest::addColumn<QByteArray>("A");
    QTest::addColumn<QByteArray>("B");
    QTest::addColumn<QString>("Locale");
    QTest::addColumn<int>("ExitCode");
    QTest::addColumn<QByteArray>("Text");
    QTest::addColumn<QStringList>("Err");
    QTest::addColumn<QStringList>("Items");
    QTest::addColumn<QString>("Error");
    for (const TCompareCase &Case : CompareCases())
        QTest::newRow(Case.Name) << Case.A << Case.B << Case.Locale << Case.ExitCode << Case.Text
                                 << Case.Err << Case.Items << Case.Error;
}

// The same exit code and messages with the text, with --json and with -q;
// the text and the document tell the same.
void TestCompare::compare() {
    // Four runs on the same two files: plain, -q, --quiet and --json. The files are written once,
    // so the later runs would also show it if an earlier one had changed them.
    QFETCH(QByteArray, A);
    QFETCH(QByteArray, B);
    QFETCH(QString, Locale);
    QFETCH(int, ExitCode);
    QFETCH(QByteArray, Text);
    QFETCH(QStringList, Err);
    QFETCH(QStringList, Items);
    QFETCH(QString, Error);
    WriteLibraries(A, B);

    const TRun Printed = Run({"compare", "A.kvl", "B.kvl"}, Locale);
    QCOMPARE(Printed.ExitCode, ExitCode);
    QCOMPARE(Printed.Out, Text);
    QCOMPARE(Printed.Err, Err);

    // Both spellings must silence standard output and nothing else: messages still reach standard
    // error, and the exit code still tells the result.
    for (const char *Quiet : {"-q", "--quiet"}) {
        const TRun Silent = Run({"compare", Quiet, "A.kvl", "B.kvl"}, Locale);
        QCOMPARE(Silent.ExitCode, ExitCode);
        QCOMPARE(Silent.Out, QByteArray());
        QCOMPARE(Silent.Err, Err);
    }

    const TRun Json = Run({"compare", "--json", "A.kvl", "B.kvl"}, Locale);
    QCOMPARE(Json.ExitCode, ExitCode);
    QCOMPARE(Json.Err, Err);
    QJsonParseError Parsed;
    // If parsing fails the object is empty; the check that follows then stops the test and shows
    // the raw output.
    const QJsonObject Document = QJsonDocument::fromJson(Json.Out, &Parsed).object();
    QVERIFY2(Parsed.error == QJsonParseError::NoError, Json.Out.constData());
    QCOMPARE(Document.value("version").toInt(), 1);
    QCOMPARE(Document.value("a").toObject().value("path").toString(), QStringLiteral("A.kvl"));
    QCOMPARE(Document.value("b").toObject().value("path").toString(), QStringLiteral("B.kvl"));
    // "same" has three values, matching the exit codes: true for 0, false for 1 and null for 2,
    // when no comparison was made.
    const QJsonValue Same = Document.value("same");
    QCOMPARE(Same.isNull(), ExitCode == 2);
    if (!Same.isNull())
        QCOMPARE(Same.toBool(), ExitCode == 0);
    QCOMPARE(ItemsOf(Document), Items);
    // Counts the expected items in a state by their first word. The space after the state ends the
    // match there, so for "Shape 10" identical and "Shape 2 [size]" differing, "identical" and
    // "differs" each give 1. The document's totals are thus checked against the same list as its
    // items.
    auto InState = [&Items](const char *aState) {
        return qint64(std::count_if(Items.cbegin(), Items.cend(), [aState](const QString &aItem) {
            return aItem.startsWith(QLatin1String(aState) + u' ');
        }));
    };
    QCOMPARE(Document.value("only_in_a").toInteger(), InState("only-in-a"));
    QCOMPARE(Document.value("only_in_b").toInteger(), InState("only-in-b"));
    QCOMPARE(Document.value("identical").toInteger(), InState("identical"));
    QCOMPARE(Document.value("different").toInteger(), InState("differs"));
    // isNull() is false for an absent key, so the last check on it also requires "error" to be
    // written as an explicit null when nothing went wrong.
    const QJsonValue Failure = Document.value("error");
    QCOMPARE(Failure.toObject().value("kind").toString(), Error);
    QCOMPARE(Failure.isNull(), Error.isEmpty());
    // The document has room for one error. When neither file is read, standard error has a line
    // for A and one for B, and the document carries the message of the first, without the
    // program's name.
    if (!Error.isEmpty())
        QCOMPARE("kivmerge-cli: " + Failure.toObject().value("message").toString(), Err.first());
}

void TestCompare::usageErrors_data() {
    QTest::addColumn<QStringList>("Arguments");
    // The start of the first line on standard error, after the program's name; the rest of that
    // line is not compared.
    QTest::addColumn<QString>("Message");
    QTest::newRow("no library") << QStringList{"compare"} << "no library given";
    QTest::newRow("one library") << QStringList{"compare", "A.kvl"}
                                 << "compare takes two libraries, 1 given";
    QTest::newRow("three libraries") << QStringList{"compare", "A.kvl", "B.kvl", "A.kvl"}
                                     << "compare takes two libraries, 3 given";
    QTest::newRow("standard input twice")
        << QStringList{"compare", "-", "-"}
        << "'-' (standard input) is given more than once; it can be read once";
    QTest::newRow("--json and -q")
        << QStringList{"compare", "--json", "-q", "A.kvl", "B.kvl"}
        << "--json prints the comparison and --quiet prints nothing: give one of them";
    QTest::newRow("an option of merge")
        << QStringList{"compare", "-o", "C.kvl", "A.kvl", "B.kvl"} << "unknown option '-o'";
    QTest::newRow("a value for a flag") << QStringList{"compare", "--quiet=yes", "A.kvl", "B.kvl"}
                                        << "option '--quiet' takes no value";
    // The message goes on with the list of code pages, which is left out here so that the test
    // does not depend on it.
    QTest::newRow("no code page")
        << QStringList{"compare", "--codepage", "utf-8", "A.kvl", "B.kvl"}
        << "'utf-8' is not a code page a library can be written in; one of: ";
}

// Trouble as cmp and diff have it: exit code 2, nothing on stdout.
void TestCompare::usageErrors() {
    QFETCH(QStringList, Arguments);
    QFETCH(QString, Message);
    // Two readable libraries that differ: a run that got past the arguments would end with 1, so
    // the expected 2 must come from the arguments.
    WriteLibraries(Lib({Item("Star", "Sky")}), Lib({}));
    const TRun Result = Run(Arguments);
    QCOMPARE(Result.ExitCode, 2);
    QCOMPARE(Result.Out, QByteArray());
    // value() gives an empty string where the list is too short, so a silent program fails the
    // check instead of stopping the test on an index out of range.
    QVERIFY2(Result.Err.value(0).startsWith("kivmerge-cli: " + Message),
             qPrintable(Result.Err.value(0)));
    // The usage line comes second, straight after the message, and is that of compare, not of the
    // whole program.
    QCOMPARE(Result.Err.value(1), QStringLiteral("Usage: kivmerge-cli [options] compare A B"));
}

// What is printed cannot go into a library being compared, nor be lost
// unsaid: both are trouble, never taken for "different".
void TestCompare::standardOutput_data() {
    QTest::addColumn<QStringList>("Options");
    QTest::addColumn<QString>("Stdout"); // the file standard output is opened on
    QTest::addColumn<int>("Flags");
    QTest::addColumn<int>("ExitCode");
    QTest::addColumn<QString>("Err"); // the message, empty: none
#ifdef Q_OS_UNIX
    // As the shell's >> opens a file: without O_TRUNC the library is intact when the program
    // starts, so a refusal has something to protect.
    const int Append = O_WRONLY | O_APPEND;
    const QString Refused = QStringLiteral(
        ": input file is standard output; it would be written while it is read, so nothing "
        "was done");
    QTest::newRow(">> A") << QStringList() << "A.kvl" << Append << 2 << "A.kvl" + Refused;
    // 1<> opens for reading and writing at the start of the file, where output would overwrite the
    // header rather than be added at the end.
    QTest::newRow("--json, 1<> B")
        << QStringList{"--json"} << "B.kvl" << int(O_RDWR) << 2 << "B.kvl" + Refused;
    // With -q nothing would be written, so the same redirection is no obstacle, and the exit code
    // is the ordinary 1 for libraries that differ.
    QTest::newRow("-q, >> A: nothing is printed")
        << QStringList{"-q"} << "A.kvl" << Append << 1 << QString();
    // Writing to /dev/full fails with "no space left on device". Without the failure this
    // comparison would end with 1, so the 2 shows that lost output outranks the result.
    QTest::newRow("a full disk") << QStringList() << "/dev/full" << int(O_WRONLY) << 2
                                 << "standard output: No space left on device";
    QTest::newRow("--json, a full disk") << QStringList{"--json"} << "/dev/full" << int(O_WRONLY)
                                         << 2 << "standard output: No space left on device";
#endif
}

void TestCompare::standardOutput() {
#ifndef Q_OS_UNIX
    QSKIP("standard output is opened on a file by POSIX calls");
#else
    QFETCH(QStringList, Options);
    QFETCH(QString, Stdout);
    QFETCH(int, Flags);
    QFETCH(int, ExitCode);
    QFETCH(QString, Err);
    // One name in each library and none in common, so a comparison that runs to its end gives 1.
    const QByteArray A = Lib({Item("Star", "Sky")});
    const QByteArray B = Lib({Item("Moon", "Sky")});
    WriteLibraries(A, B);
    // absoluteFilePath places "A.kvl" in the temporary directory and leaves "/dev/full" as it is.
    // The name is encoded here, before the fork, leaving the child little more to do than system
    // calls.
    const QByteArray File = QFile::encodeName(QDir(Dir->path()).absoluteFilePath(Stdout));
    const TRun Result = Run(QStringList{"compare"} + Options + QStringList{"A.kvl", "B.kvl"},
                            QStringLiteral("C"), [File, Flags] {
                                const int Handle = ::open(File.constData(), Flags);
                                // A failure in the child ends it with 99, which no row expects.
                                // _exit leaves at once, without the exit handlers and buffered
                                // output copied from the test process.
                                if (Handle < 0 || ::dup2(Handle, STDOUT_FILENO) < 0)
                                    ::_exit(99);
                            });
    QCOMPARE(Result.ExitCode, ExitCode);
    QCOMPARE(Result.Err, Err.isEmpty() ? QStringList() : QStringList{"kivmerge-cli: " + Err});
    // Whether the run was refused or went through, both libraries must still have the bytes they
    // were written with.
    QCOMPARE(Fixture::ReadFile(Path("A.kvl")), A);
    QCOMPARE(Fixture::ReadFile(Path("B.kvl")), B);
#endif
}

// Every case's document, and one of names that need escapes, meet the
// published schema; without its version none does.
void TestCompare::jsonAgainstSchema() {
    if (!Fixture::CanCheckSchemas())
        QSKIP("python3 with the jsonschema module is not here");

    QStringList Documents;
    // Saves a run's output under the next free number, report0.json, report1.json and so on. The
    // number is the length of the list, so a name is not used twice.
    auto Keep = [&](const TRun &aRun) {
        const QString Name = Path(QStringLiteral("report%1.json").arg(Documents.size()));
        QVERIFY(Fixture::WriteFile(Name, aRun.Out));
        Documents.append(Name);
    };
    for (const TCompareCase &Case : CompareCases()) {
        // The cases share one directory here, as init runs once for the whole test. Without the
        // removal, a case with a missing library would find the file of the case before it.
        QFile::remove(Path("A.kvl"));
        QFile::remove(Path("B.kvl"));
        WriteLibraries(Case.A, Case.B);
        Keep(Run({"compare", "--json", "A.kvl", "B.kvl"}, Case.Locale));
    }
    // Control characters, a quote and a backslash must be escaped in JSON, and %1 would be
    // replaced if the text went through QString::arg as a pattern. The second item is in both
    // libraries with one byte more in B, 193 against 192, so the document has an entry only in A
    // and one that differs.
    WriteLibraries(Lib({Item("Tab\tLine\nEsc\x1b[2J", "Sale 10%1 \x7f\x01"),
                        Item("Quote\" back\\slash", "C\x81")}),
                   Lib({Item("Quote\" back\\slash", "C\x81", "!")}));
    // The path is part of the document too, so it gets a letter outside ASCII and a %1 of its own.
    QVERIFY(QFile::rename(Path("A.kvl"), Path("caf\u00e9 %1.kvl")));
    Keep(Run({"compare", "--json", "--codepage", "windows-1252", "caf\u00e9 %1.kvl", "B.kvl"}));

    // The documents are checked together in one call. An empty string means that no problem was
    // found; otherwise the text is shown as the reason of the failure.
    const QString Problems = Fixture::SchemaProblems(
        QStringLiteral(KIVMERGE_SHARE_DIR "/schema/kivmerge-compare-report.schema.json"),
        Documents);
    QVERIFY2(Problems.isEmpty(), qPrintable(Problems));
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestCompare)
#include "tst_compare.moc"
