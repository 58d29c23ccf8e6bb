// SPDX-License-Identifier: MIT
// The summary of a merge, made from reports built by hand: on Qt Core alone,
// as the summary unit is.
#include <QCoreApplication>
#include <QDir>
#include <QScopeGuard>
#include <QTest>
#include <QTranslator>

#include <new>

#include "LibraryFixtures.h"
#include "LoaderSaver.h"
#include "MergeSummary.h"

// Checks the words a merge shows its user: the summary with its details, the text for a run's end,
// the preview and progress lines, and how a library's load went. Reports are filled in by small
// helpers, and most damaged loads come from feeding crafted bytes to the engine. A slot ending in
// _data supplies rows, and the slot of the same name runs once per row, calls the function under
// test and compares its strings. The default locale and the installed translators are shared by
// the whole process, so slots that change them restore them through scope guards.
Q_DECLARE_METATYPE(TLoadResult)

namespace {

// How the engine's load of aBytes ended.
TLoadResult LoadOf(const QByteArray &aBytes) {
    // The engine lives just for this call; the result is returned by value and so outlives it.
    TVectorEngine Engine;
    Engine.LoadLibraryFromBytes(aBytes);
    return Engine.LastLoadResult();
}

// A record with the size field aSize and aBody after it.
QByteArray Record(qint64 aSize, const QByteArray &aBody) {
    // The size is written as eight bytes, lowest first: 300 becomes 44, 1 and six zeros. The cast
    // to unsigned keeps the shift well defined for negative sizes, so -5 becomes 251 followed by
    // seven bytes of 255. Nothing ties aSize to the length of aBody, which is how the tests make
    // records that lie about their size.
    QByteArray Size(8, '\0');
    for (int I = 0; I < 8; ++I)
        Size[I] = char(quint64(aSize) >> (8 * I));
    return Size + aBody;
}

// Builds the report of one input as if all it declared had been read. Merged follows from the
// kind: a loaded or damaged library took part in the merge, while one of another kind, such as
// NotALibrary, did not. The texts count libraries by this, so two inputs of which one is not a
// library give "from 1 library".
TInputReport Input(const QString &aPath, qint64 aRead, qint64 aAdded,
                   TLoadResult::TKind aKind = TLoadResult::Loaded) {
    TInputReport Report;
    Report.Path = aPath;
    Report.Load.Kind = aKind;
    Report.Load.ItemsRead = aRead;
    Report.Load.ItemsDeclared = aRead;
    Report.Merged = aKind == TLoadResult::Loaded || aKind == TLoadResult::Damaged;
    Report.ItemsAdded = aAdded;
    return Report;
}

// The folder of WrittenReport's output: /out, which Windows takes as a folder
// of the current drive.
QString OutputFolder() {
    return QDir::current().absoluteFilePath(QStringLiteral("/out"));
}

// The starting point of most tests: a successful run with no inputs, items, duplicates or error
// filled in. Tests overwrite what they need. The output path appears in the expected texts just as
// it stands here, while the folder is compared as an absolute path.
TMergeReport WrittenReport() {
    TMergeReport Report;
    Report.Output = QStringLiteral("/out/merged.kvl");
    Report.Outcome = TRunOutcome::Written;
    return Report;
}

// Splitting lets a test ask for a whole line, since contains() on the list matches complete
// entries and not parts of them. A line break that slipped through unescaped from a name would
// break its line in two and fail the comparison.
QStringList DetailLines(const TMergeSummary &aSummary) {
    return aSummary.Details().split(QLatin1Char('\n'));
}

// A catalogue that marks every text it is asked for, and notes which.
class TMarkingTranslator : public QTranslator {
public:
    // The base class counts as empty until a catalogue file is loaded, and none is loaded here;
    // the override makes Qt take this one as having content.
    bool isEmpty() const override { return false; }
    QString translate(const char *aContext, const char *aSource, const char * = nullptr,
                      int = -1) const override {
        // An entry reads "context|source", with the source still holding its unfilled markers. The
        // test cuts it at the first bar to get the source back.
        Asked.append(QString::fromLatin1(aContext) + u'|' + QString::fromLatin1(aSource));
        // The brackets go round the text before its markers are filled. A text filled into another
        // one therefore shows as a nested pair, which proves that both were looked up.
        return QStringLiteral("<") + QString::fromLatin1(aSource) + QStringLiteral(">");
    }
    // Mutable because translate() is const in the base class and still has to record the request.
    mutable QStringList Asked;
};

} // namespace

// Qt Test finds the private slots through the meta-object and runs them. Each slot builds its own
// report, so none relies on another having run before it.
class TMergeSummaryTest : public QObject {
    Q_OBJECT

private slots:
    void counts_data() {
        // Values streamed into a row must have exactly the type of their column, hence the
        // qint64(...) round plain numbers in the rows. String literals are the exception: Qt Test
        // turns them into QString.
        QTest::addColumn<qint64>("items");
        QTest::addColumn<int>("libraries");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        // The text column holds the sentence up to the path; counts() appends the output path
        // itself.
        QTest::newRow("one of each") << qint64(1) << 1 << "en_US"
                                     << "1 item from 1 library written to ";
        // Zero takes the plural form, for items and for libraries alike.
        QTest::newRow("none") << qint64(0) << 0 << "en_US"
                              << "0 items from 0 libraries written to ";
        // Counts are written as the user's locale writes numbers.
        QTest::newRow("many") << qint64(3000000000) << 2 << "en_US"
                              << "3,000,000,000 items from 2 libraries written to ";
        // Three thousand million is more than a 32-bit int holds (2,147,483,647), so a count
        // narrowed on its way into the text would show here as a wrong number.
        QTest::newRow("many, German digits") << qint64(3000000000) << 2 << "de_DE"
                                             << "3.000.000.000 items from 2 libraries written to ";
        // The C locale writes numbers without group separators.
        QTest::newRow("many, C") << qint64(3000000000) << 2 << "C"
                                 << "3000000000 items from 2 libraries written to ";
    }

    void counts() {
        QFETCH(qint64, items);
        QFETCH(int, libraries);
        QFETCH(QString, locale);
        QFETCH(QString, text);
        // A default-constructed QLocale is a copy of the default in force, so it has to be taken
        // before the default is changed.
        const QLocale Before;
        QLocale::setDefault(QLocale(locale));
        // A failing QCOMPARE returns from the slot at once. The guard still runs then, and without
        // it the row's locale would leak into the tests that follow.
        auto Restore = qScopeGuard([Before] { QLocale::setDefault(Before); });
        TMergeReport Report = WrittenReport();
        Report.Items = items;
        // The inputs add one item each, whatever the row's item count is. The expected text thus
        // also shows that the number of items comes from Report.Items and not from a sum over the
        // inputs.
        for (int K = 0; K < libraries; ++K)
            Report.Inputs.append(Input(QStringLiteral("/in/%1.kvl").arg(K), 1, 1));
        const TMergeSummary Summary = Summarize(Report, {});
        QCOMPARE(Summary.Icon, TSummaryIcon::Information);
        // The whole text is compared: with no problems and no copies left out, the headline stands
        // alone, with no second line.
        QCOMPARE(Summary.Text, text + Report.Output);
        QCOMPARE(Summary.Folder, OutputFolder());
        QVERIFY(
            DetailLines(Summary).contains(QStringLiteral("No name was left out as a duplicate.")));
    }

    // A single problem line is enough to turn the icon into a warning and to put the problems
    // ahead of the headline. The headline counts one library because b.kvl was not merged, yet the
    // details still list both inputs so that the numbering keeps to the merge order.
    void problemsMakeAWarning() {
        TMergeReport Report = WrittenReport();
        Report.Items = 2;
        Report.Inputs = {Input(QStringLiteral("/in/a.kvl"), 2, 2),
                         Input(QStringLiteral("/in/b.kvl"), 0, 0, TLoadResult::NotALibrary)};
        const QString Problem = QStringLiteral("/in/b.kvl: not a library");
        const TMergeSummary Summary = Summarize(Report, {Problem});
        QCOMPARE(Summary.Icon, TSummaryIcon::Warning);
        QCOMPARE(Summary.Text,
                 QStringLiteral("The merged library was written to /out/merged.kvl, but these "
                                "libraries were left out or only partly read:\n\n") +
                     Problem + QStringLiteral("\n\n2 items from 1 library written to ") +
                     Report.Output);
        // Just the opening lines are compared here; what the details say after the list of
        // libraries is left to the other tests.
        QCOMPARE(DetailLines(Summary).mid(0, 3),
                 QStringList({QStringLiteral("Libraries, in merge order:"),
                              QStringLiteral("1. /in/a.kvl: 2 items read, 2 added"),
                              QStringLiteral("2. /in/b.kvl: not a library; left out")}));
    }

    // A report of a run that wrote nothing has no folder to open.
    void nothingWrittenHasNoFolder() {
        // The output path stays set, so the empty folder must follow from the outcome and not from
        // a missing path.
        TMergeReport Report = WrittenReport();
        Report.Outcome = TRunOutcome::NothingToWrite;
        QVERIFY(Summarize(Report, {}).Folder.isEmpty());
    }

    // How a run's end is told: the progress label and the status line at
    // once, and what a box tells afterwards.
    void outcomeText_data() {
        QTest::addColumn<int>("outcome");   // TRunOutcome
        QTest::addColumn<QString>("fault"); // the path of an out-of-memory fault; "-": none
        QTest::addColumn<bool>("cleared");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("tell"); // TOutcomeText::TTell
        QTest::addColumn<QString>("message");
        const QString Nothing = QStringLiteral("Nothing was written");
        // A cancelled run has nothing to tell in a box, so its message is empty and the status
        // line alone carries the news.
        QTest::newRow("cancelled")
            << int(TRunOutcome::Cancelled) << "-" << true << Nothing
            << "The merge was cancelled; nothing was written." << int(TOutcomeText::Nothing) << "";
        // The same problem list that outcomeText() passes for each row shows up here, after a
        // blank line. The message names the output path, which the status line leaves out.
        QTest::newRow("nothing to write")
            << int(TRunOutcome::NothingToWrite) << "-" << false << Nothing
            << "Nothing was written: none of the libraries could be loaded."
            << int(TOutcomeText::Warning)
            << "Nothing was written to /out/merged.kvl: none of the libraries could be "
               "loaded.\n\n/in/b.kvl: not a library";
        // The fault names its file as a person reads it: a line break in the name is escaped.
        QTest::newRow("failed") << int(TRunOutcome::Failed) << "/in/<b>a\nb.kvl" << true << Nothing
                                << "Nothing was written: /in/<b>a\\nb.kvl: out of memory"
                                << int(TOutcomeText::Failure) << "/in/<b>a\\nb.kvl: out of memory";
        // An empty fault column makes outcomeText() build a fault with a reason but no path. The
        // text then names the output file in its place.
        QTest::newRow("failed unforeseen")
            << int(TRunOutcome::Failed) << "" << true << Nothing
            << "Nothing was written: /out/merged.kvl: cannot be saved: boom"
            << int(TOutcomeText::Failure) << "/out/merged.kvl: cannot be saved: boom";
        // The status line says where the library went, whatever else the summary tells.
        QTest::newRow("written") << int(TRunOutcome::Written) << "-" << false << ""
                                 << "2 items from 1 library written to /out/merged.kvl"
                                 << int(TOutcomeText::Summary) << "";
    }

    void outcomeText() {
        QFETCH(int, outcome);
        QFETCH(QString, fault);
        QFETCH(bool, cleared);
        QFETCH(QString, label);
        QFETCH(QString, status);
        QFETCH(int, tell);
        QFETCH(QString, message);
        TMergeReport Report = WrittenReport();
        Report.Outcome = TRunOutcome(outcome);
        Report.Items = 2;
        Report.Inputs = {Input(QStringLiteral("/in/a.kvl"), 2, 2),
                         Input(QStringLiteral("/in/b.kvl"), 0, 0, TLoadResult::NotALibrary)};
        // The fault column has three meanings: empty gives an unexpected fault without a path, "-"
        // leaves the report without an error, and anything else is the path of a fault for lack of
        // memory.
        if (fault.isEmpty())
            Report.Error = TEngineFault{.Kind = TErrorKind::Unexpected, .Reason = "boom"};
        else if (fault != QLatin1String("-"))
            Report.Error = TEngineFault{.Kind = TErrorKind::OutOfMemory, .Path = fault};
        const QStringList Problems{QStringLiteral("/in/b.kvl: not a library")};
        const TOutcomeText Text = PresentOutcome(Report, Problems);
        QCOMPARE(Text.ClearProgress, cleared);
        QCOMPARE(Text.Label, label);
        QCOMPARE(Text.Status, status);
        QCOMPARE(int(Text.Tell), tell);
        QCOMPARE(Text.Message, message);
        // Written is compared for the summary outcome alone. Its text is longer than the status
        // line: the problem passed in makes it a warning that lists b.kvl, while the status keeps
        // to the headline.
        if (Text.Tell == TOutcomeText::Summary)
            QCOMPARE(Text.Written.Text, Summarize(Report, Problems).Text);
    }

    // Memory that runs out while the summary is made costs the summary, never
    // the news that the library was written.
    void outcomeWithoutMemoryForTheSummary() {
        TMergeReport Report = WrittenReport();
        Report.Items = 1;
        // The third argument replaces the function that makes the summary. This one throws as an
        // allocation would, and PresentOutcome has to catch that and fall back to a fixed
        // sentence. The lambda spells out its return type because a body that just throws would be
        // deduced as returning void.
        const TOutcomeText Text = PresentOutcome(
            Report, {}, [](const TMergeReport &, const QStringList &) -> TMergeSummary {
                throw std::bad_alloc();
            });
        QCOMPARE(Text.Tell, TOutcomeText::Summary);
        const QString Told = QStringLiteral("The merged library was written to /out/merged.kvl; "
                                            "there was not enough memory to list what the merge "
                                            "did.");
        QCOMPARE(Text.Written.Text, Told);
        QCOMPARE(Text.Written.Icon, TSummaryIcon::Information);
        QCOMPARE(Text.Written.Folder, OutputFolder());
        // With no summary there is no headline to show, so the status line takes the same sentence
        // as the box.
        QCOMPARE(Text.Status, Told);
    }

    // Covers the one-line result of a preview. Items tell apart two rows with the same outcome:
    // NothingToWrite with 0 items means that nothing could be loaded, while with 3 items it is a
    // preview that worked.
    void previewStatus_data() {
        QTest::addColumn<int>("outcome"); // TRunOutcome
        QTest::addColumn<qsizetype>("items");
        QTest::addColumn<QString>("status");
        QTest::newRow("cancelled")
            << int(TRunOutcome::Cancelled) << qsizetype(3) << "The preview was cancelled.";
        QTest::newRow("failed") << int(TRunOutcome::Failed) << qsizetype(3)
                                << "No preview: /out/merged.kvl: cannot be saved: boom";
        QTest::newRow("nothing loaded") << int(TRunOutcome::NothingToWrite) << qsizetype(0)
                                        << "No preview: none of the libraries could be loaded.";
        QTest::newRow("merged") << int(TRunOutcome::NothingToWrite) << qsizetype(3)
                                << "Preview: 3 items from 1 library; nothing was written.";
        // Written with one item checks the singular, and that a preview says nothing was written
        // even for this outcome.
        QTest::newRow("one item") << int(TRunOutcome::Written) << qsizetype(1)
                                  << "Preview: 1 item from 1 library; nothing was written.";
    }

    void previewStatus() {
        QFETCH(int, outcome);
        QFETCH(qsizetype, items);
        QFETCH(QString, status);
        TMergeReport Report = WrittenReport();
        Report.Outcome = TRunOutcome(outcome);
        Report.Items = items;
        Report.Inputs = {Input(QStringLiteral("/in/a.kvl"), 3, 3),
                         Input(QStringLiteral("/in/b.kvl"), 0, 0, TLoadResult::NotALibrary)};
        // The error is set for the failed rows alone. It has no path, so the expected text names
        // the output file, as in the outcome texts.
        if (Report.Outcome == TRunOutcome::Failed)
            Report.Error = TEngineFault{.Kind = TErrorKind::Unexpected, .Reason = "boom"};
        QCOMPARE(PreviewStatus(Report), status);
    }

    // How far the whole job is, in the status line and the title: one
    // figure for both, the library by its file name as a person reads it.
    void progressText_data() {
        QTest::addColumn<int>("phase"); // TRunPhase
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("title");
        // 50 of 200 is 25 %. The library index passed in is 1 and counts from zero, so the text
        // says library 2.
        QTest::newRow("reading") << int(TRunPhase::Reading) << qint64(50) << qint64(200) << "en_US"
                                 << "25 % of the merge done. Reading library 2 of 1,500: a\\x01.kvl"
                                 << "25 %, library 2 of 1,500 - Kivmerge";
        // One third shows as 33, without decimals. The library count follows the locale's digits,
        // here 1.500.
        QTest::newRow("merging, German digits")
            << int(TRunPhase::Merging) << qint64(1) << qint64(3) << "de_DE"
            << "33 % of the merge done. Merging library 2 of 1.500: a\\x01.kvl"
            << "33 %, library 2 of 1.500 - Kivmerge";
        // While writing, neither text gives a library's position any more; the status names a file
        // and the title just says writing.
        QTest::newRow("writing") << int(TRunPhase::Writing) << qint64(200) << qint64(200) << "C"
                                 << "100 % of the merge done. Writing a\\x01.kvl"
                                 << "100 %, writing - Kivmerge";
        // A total of 0 must not be divided by; it reads as 0 %.
        QTest::newRow("nothing to do") << int(TRunPhase::Reading) << qint64(0) << qint64(0) << "C"
                                       << "0 % of the merge done. Reading library 2 of 1500: "
                                          "a\\x01.kvl"
                                       << "0 %, library 2 of 1500 - Kivmerge";
        // 300 of 200 would be 150 %, so this row holds the figure to its cap of 100.
        QTest::newRow("past the end")
            << int(TRunPhase::Writing) << qint64(300) << qint64(200) << "C"
            << "100 % of the merge done. Writing a\\x01.kvl"
            << "100 %, writing - Kivmerge";
    }

    void progressText() {
        QFETCH(int, phase);
        QFETCH(qint64, done);
        QFETCH(qint64, total);
        QFETCH(QString, locale);
        QFETCH(QString, status);
        QFETCH(QString, title);
        // The folder is dropped from the path and the control character after the a is shown as
        // the four characters \x01. The locale is passed in as an argument, so the default locale
        // needs no saving here.
        const TRunProgress Progress{
            TRunPhase(phase), 1, 1500, QStringLiteral("/in/a\x01.kvl"), done, total};
        const TProgressText Text = ProgressText(Progress, QLocale(locale));
        QCOMPARE(Text.Status, status);
        QCOMPARE(Text.Title, title);
    }

    // Kept and dropped are indexes into the report's inputs and count from zero, while the texts
    // count from one: kept 0 with dropped 1 reads "kept from 1. a.kvl, left out of 2. b.kvl".
    void duplicates_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qsizetype>("kept");
        QTest::addColumn<QList<qsizetype>>("dropped");
        QTest::addColumn<QString>("line");
        // A report that does not say how a copy compares counts it as differing.
        QTest::newRow("one dropped")
            << "shape" << qsizetype(0) << QList<qsizetype>{1}
            << "\"shape\": kept from 1. a.kvl, left out of 2. b.kvl (differs)";
        // Two copies from the same library are told one by one and not folded together.
        QTest::newRow("two dropped, one twice")
            << "shape" << qsizetype(1) << QList<qsizetype>{2, 2}
            << "\"shape\": kept from 2. b.kvl, left out of 3. c.kvl (differs), 3. c.kvl (differs)";
        // What is filled in is never filled in again.
        QTest::newRow("markers in the name")
            << "%2 of %1 %3%" << qsizetype(0) << QList<qsizetype>{2}
            << "\"%2 of %1 %3%\": kept from 1. a.kvl, left out of 3. c.kvl (differs)";
        // An input the report does not list gets its number and no name.
        QTest::newRow("input not listed") << "x" << qsizetype(5) << QList<qsizetype>{-1}
                                          << "\"x\": kept from 6. , left out of 0.  (differs)";
    }

    void duplicates() {
        QFETCH(QString, name);
        QFETCH(qsizetype, kept);
        QFETCH(QList<qsizetype>, dropped);
        QFETCH(QString, line);
        TMergeReport Report = WrittenReport();
        Report.Inputs = {Input(QStringLiteral("/in/a.kvl"), 1, 1),
                         Input(QStringLiteral("/in/b.kvl"), 1, 0),
                         Input(QStringLiteral("/in/c.kvl"), 1, 0)};
        // The second entry is the same in all rows. It shows that each duplicated name gets a line
        // of its own, in the order of the report.
        Report.Duplicates = {TDuplicateReport{name, kept, dropped},
                             TDuplicateReport{QStringLiteral("last"), 0, {1}}};
        const QStringList Lines = DetailLines(Summarize(Report, {}));
        // The count in the header is taken from the report itself, so the search works for rows
        // that drop one copy as well as for those that drop two.
        const qsizetype Header = Lines.indexOf(
            QStringLiteral("Left out as duplicates (%1 items), with the library that gave the "
                           "item written:")
                .arg(Report.ItemsLeftOut()));
        // indexOf gives -1 for a missing line, and 0 would put this header ahead of the list of
        // libraries; both fail. The details are printed to show what was there instead.
        QVERIFY2(Header > 0, qPrintable(Lines.join(QLatin1Char('\n'))));
        QCOMPARE(Lines.value(Header + 1), line);
        QCOMPARE(Lines.value(Header + 2),
                 QStringLiteral("\"last\": kept from 1. a.kvl, left out of 2. b.kvl (differs)"));
        // The duplicates end the details: the header and two lines, with nothing after them. An
        // extra line from an unescaped break would be caught here.
        QCOMPARE(Lines.size(), Header + 3);
    }

    // What became of the copies left out, counted in the outcome and told
    // per copy in the details.
    void copyStates_data() {
        QTest::addColumn<QList<TCopyState>>("states");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("detail");
        using S = TCopyState;
        // With no copies there is no second line in the text, and copyStates() skips the check of
        // the details.
        QTest::newRow("none") << QList<TCopyState>{} << QString() << QString();
        QTest::newRow("one identical")
            << QList<TCopyState>{S::Identical} << "1 copy left out: 1 identical, 0 different"
            << "2. b.kvl (identical)";
        QTest::newRow("mixed") << QList<TCopyState>{S::Identical, S::Differs, S::Identical}
                               << "3 copies left out: 2 identical, 1 different"
                               << "2. b.kvl (identical), 3. c.kvl (differs), 3. c.kvl (identical)";
        // A renamed copy was written, so it does not count as left out; with renamed copies alone
        // the "left out" part of the line disappears.
        QTest::newRow("renamed only")
            << QList<TCopyState>{S::Renamed} << "1 different copy kept under a new name"
            << "2. b.kvl (renamed)";
        // Of three copies, one differs and was dropped and two were renamed. The line therefore
        // says 1 left out and 2 kept, not 3 left out.
        QTest::newRow("all three")
            << QList<TCopyState>{S::Renamed, S::Differs, S::Renamed}
            << "1 copy left out: 0 identical, 1 different; 2 different copies kept under new names"
            << "2. b.kvl (renamed), 3. c.kvl (differs), 3. c.kvl (renamed)";
    }

    // A copy kept under a new name is told with that name, which is shown as
    // plain text like any other.
    void renamedCopiesNamed() {
        TMergeReport Report = WrittenReport();
        Report.Items = 3;
        Report.Inputs = {Input(QStringLiteral("/in/a.kvl"), 1, 1),
                         Input(QStringLiteral("/in/b.kvl"), 1, 1),
                         Input(QStringLiteral("/in/c.kvl"), 2, 1)};
        using S = TCopyState;
        // Library 3 has two copies of the name, the first identical and the second renamed. The
        // new name listed for that library must end up with the renamed copy and not with the
        // first one found.
        Report.Duplicates = {TDuplicateReport{
            QStringLiteral("x"), 0, {1, 2, 2}, {S::Renamed, S::Identical, S::Renamed}}};
        Report.Renamed = {TRenamedCopy{1, QStringLiteral("x"), QStringLiteral("x (2)")},
                          TRenamedCopy{2, QStringLiteral("x"), QStringLiteral("x\n%1 (3)")}};
        const TMergeSummary Summary = Summarize(Report, {});
        QVERIFY2(DetailLines(Summary).contains(QStringLiteral(
                     "Left out as duplicates or kept under new names (3 items), with "
                     "the library that gave the item written under the name:")),
                 qPrintable(Summary.Details()));
        // The line break in the new name is escaped and its %1 stays as it is, so neither can
        // disturb the line it is put into.
        QVERIFY2(DetailLines(Summary).contains(
                     QStringLiteral("\"x\": kept from 1. a.kvl, left out of 2. b.kvl (kept as "
                                    "\"x (2)\"), 3. c.kvl (identical), 3. c.kvl (kept as "
                                    "\"x\\n%1 (3)\")")),
                 qPrintable(Summary.Details()));
        // The header above counts all 3 copies, while this line splits them: 1 left out as
        // identical and 2 kept.
        QVERIFY(Summary.Text.endsWith(QStringLiteral("\n1 copy left out: 1 identical, 0 different; "
                                                     "2 different copies kept under new names")));
    }

    void copyStates() {
        QFETCH(QList<TCopyState>, states);
        QFETCH(QString, line);
        QFETCH(QString, detail);
        TMergeReport Report = WrittenReport();
        Report.Items = 1;
        Report.Inputs = {Input(QStringLiteral("/in/a.kvl"), 1, 1),
                         Input(QStringLiteral("/in/b.kvl"), 1, 0),
                         Input(QStringLiteral("/in/c.kvl"), 2, 0)};
        // The inputs are cut to the number of states so that the two lists pair up: the first
        // state belongs to b.kvl, the second and third to c.kvl. A row can therefore hold at most
        // three states.
        const QList<qsizetype> Inputs{1, 2, 2};
        if (!states.isEmpty())
            Report.Duplicates = {
                TDuplicateReport{QStringLiteral("x"), 0, Inputs.mid(0, states.size()), states}};
        const TMergeSummary Summary = Summarize(Report, {});
        const QString Headline =
            QStringLiteral("1 item from 3 libraries written to ") + Report.Output;
        // The headline stays free of the copy counts, which Text adds on a line of its own. It
        // counts three libraries although b and c added no items, since being merged is what
        // counts.
        QCOMPARE(Summary.Headline, Headline);
        QCOMPARE(Summary.Text, line.isEmpty() ? Headline : Headline + u'\n' + line);
        if (!detail.isEmpty())
            QVERIFY2(DetailLines(Summary).contains(
                         QStringLiteral("\"x\": kept from 1. a.kvl, left out of ") + detail),
                     qPrintable(Summary.Details()));
    }

    // How a library's load went, in the user's words: where a damaged one
    // stopped is put in words here from the engine's fields, with numbers
    // as the locale writes them; with no catalogue and the C locale the
    // words are the engine's own, as kivmerge-cli prints them.
    void loadInTheUsersWords_data() {
        QTest::addColumn<TLoadResult>("load");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text"); // empty: the engine's Describe()
        QTest::addColumn<int>("damage");   // the TDamage the load gave
        using Fixture::Item;
        const QByteArray One = Fixture::Item("One", "Cat");
        // With 1300 items the counts reach four digits, so a locale's group separators become
        // visible in the rows made from this library.
        QList<QByteArray> Many;
        for (int I = 0; I < 1300; ++I)
            Many.append(Item("Item " + QByteArray::number(I), "Cat"));
        const QByteArray Long = Fixture::Library(Many);
        // The defaults describe the plain case: the C locale, and an empty text that makes the
        // test compare against the engine's Describe(). Rows in another locale pass their text in
        // full.
        auto Row = [](const char *aTag, const TLoadResult &aLoad, TDamage aDamage,
                      const char *aLocale = "C", const QString &aText = QString()) {
            QTest::newRow(aTag) << aLoad << QString::fromLatin1(aLocale) << aText << int(aDamage);
        };
        // Without its last byte the final item is incomplete: 1299 items are read and item 1300
        // runs past the end.
        const TLoadResult PastTheEnd = LoadOf(Long.chopped(1));
        // The header declares two items, but the file ends right after the first.
        Row("ends before an item", LoadOf(Fixture::Header(2) + Record(One.size(), One)),
            TDamage::EndsBefore);
        // Something follows the first item, but fewer than the eight bytes that a size field
        // takes.
        Row("size cut off", LoadOf(Fixture::Header(2) + Record(One.size(), One) + "\1\0\0"),
            TDamage::SizeCutOff);
        Row("size 0", LoadOf(Fixture::Header(1) + Record(0, One)), TDamage::BadSize);
        Row("negative size", LoadOf(Fixture::Header(1) + Record(-5, One)), TDamage::BadSize);
        Row("runs past the end", PastTheEnd, TDamage::RunsPastEnd);
        // The record is complete as far as its size of 100 goes, so the damage found is the item
        // being too short for its own header. This needs One to have at least 100 bytes, or the
        // item would run past the end instead.
        Row("shorter than its header", LoadOf(Fixture::Header(1) + Record(100, One.left(100))),
            TDamage::ShorterThanHeader);
        // This result is filled in by hand instead of by a load. Reason has to be made from the
        // same item and size as the other fields, because Describe() is compared with the text
        // DescribeLoad() forms from them.
        TLoadResult TooLarge;
        TooLarge.Kind = TLoadResult::Damaged;
        TooLarge.ItemsDeclared = 3;
        TooLarge.ItemsRead = 1;
        TooLarge.StoppedAtItem = 2;
        TooLarge.StoppedAtSize = qint64(1) << 62;
        TooLarge.Damage = TDamage::TooLarge;
        TooLarge.Reason = TLoadResult::DamageText(TDamage::TooLarge, 2, qint64(1) << 62, {});
        Row("too large", TooLarge, TDamage::TooLarge);
        // The system's words go in as they are, markers and markup too.
        TLoadResult ReadFailed = TooLarge;
        ReadFailed.Damage = TDamage::ReadFailed;
        ReadFailed.SystemReason = QStringLiteral("%1 <b>I/O</b> %2\x1b[2J");
        // The size is passed as 0 although the copied StoppedAtSize is still 2 to the power of 62;
        // the words for a failed read name the item and the system's reason, not a size.
        ReadFailed.Reason =
            TLoadResult::DamageText(TDamage::ReadFailed, 2, 0, ReadFailed.SystemReason);
        Row("read failed", ReadFailed, TDamage::ReadFailed);
        Row("read failed, German digits", ReadFailed, TDamage::ReadFailed, "de_DE",
            QStringLiteral("damaged: 1 of 3 items read (item 2: %1 <b>I/O</b> %2\x1b[2J)"));
        Row("runs past the end, German digits", PastTheEnd, TDamage::RunsPastEnd, "de_DE",
            QStringLiteral(
                "damaged: 1.299 of 1.300 items read (item 1.300 runs past the end of the file)"));
        Row("runs past the end, US digits", PastTheEnd, TDamage::RunsPastEnd, "en_US",
            QStringLiteral(
                "damaged: 1,299 of 1,300 items read (item 1,300 runs past the end of the file)"));
        // The negative size survives the trip through the eight bytes and comes back as -12345,
        // written with the locale's grouping.
        Row("negative size, German digits", LoadOf(Fixture::Header(1) + Record(-12345, One)),
            TDamage::BadSize, "de_DE",
            QStringLiteral("damaged: 0 of 1 items read (item 1 has the size -12.345)"));
        // A reason made by hand, with no damage of its own, is shown as it is.
        TLoadResult Worded = TooLarge;
        Worded.Damage = TDamage::None;
        Worded.Reason = QStringLiteral("item 2 is odd");
        Row("worded by hand", Worded, TDamage::None, "de_DE",
            QStringLiteral("damaged: 1 of 3 items read (item 2 is odd)"));

        TLoadResult OutOfMemory;
        OutOfMemory.Kind = TLoadResult::OutOfMemory;
        Row("out of memory before the header", OutOfMemory, TDamage::None);
        // Each row has stored its own copy of the result, so the object can be changed and used
        // again for the next row.
        OutOfMemory.ItemsDeclared = 40000;
        OutOfMemory.ItemsRead = 2500;
        Row("out of memory", OutOfMemory, TDamage::None);
        Row("out of memory, German digits", OutOfMemory, TDamage::None, "de_DE",
            QStringLiteral("out of memory after 2.500 of 40.000 items read"));
        TLoadResult NotRead;
        NotRead.Kind = TLoadResult::NotRead;
        Row("not read", NotRead, TDamage::None);
        // The system failed part-way through: the same words as the command
        // line's, with the count in the user's digits.
        TLoadResult SystemFailed;
        SystemFailed.Kind = TLoadResult::Unreadable;
        SystemFailed.SystemError = true;
        SystemFailed.Reason = QStringLiteral("Input/output error");
        SystemFailed.ItemsDeclared = 3000;
        SystemFailed.ItemsRead = 1783;
        SystemFailed.StoppedAtItem = 1784;
        SystemFailed.Damage = TDamage::ReadFailed;
        Row("system failed part-way", SystemFailed, TDamage::ReadFailed);
        Row("system failed part-way, German digits", SystemFailed, TDamage::ReadFailed, "de_DE",
            QStringLiteral("cannot be read: Input/output error (after 1.783 of 3.000 items)"));
        // Items count from 1, so a stop at 0 with nothing read stands for a failure before the
        // first item.
        SystemFailed.StoppedAtItem = 0;
        SystemFailed.ItemsRead = 0;
        Row("system failed at the open", SystemFailed, TDamage::ReadFailed);
    }

    void loadInTheUsersWords() {
        QFETCH(TLoadResult, load);
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(int, damage);
        const QLocale Before;
        QLocale::setDefault(QLocale(locale));
        auto Restore = qScopeGuard([Before] { QLocale::setDefault(Before); });
        // Checked before the words, because DescribeLoad() and Describe() could agree on a load
        // whose bytes gave another damage than the one the row is meant for.
        QCOMPARE(int(load.Damage), damage);
        QCOMPARE(DescribeLoad(load), text.isEmpty() ? load.Describe() : text);
        // The word "damaged" is kept for libraries of that kind, so an unreadable one must not be
        // called so, even with a damage set.
        QVERIFY(!DescribeLoad(load).contains(QStringLiteral("damaged")) ||
                load.Kind == TLoadResult::Damaged);
    }

    // Where a damaged library stopped is looked up in the catalogue, one text
    // for each kind of damage, and filled in after it is translated.
    void damageIsTranslated() {
        TMarkingTranslator Catalogue;
        QCoreApplication::installTranslator(&Catalogue);
        // Declared after the catalogue, so it runs first when the slot ends and the translator is
        // removed before it is destroyed.
        auto Remove = qScopeGuard([&] { QCoreApplication::removeTranslator(&Catalogue); });
        QStringList Texts;
        // The loop goes through the damage kinds by number, from EndsBefore to ReadFailed, so a
        // kind added between them is tested as well.
        for (int Kind = int(TDamage::EndsBefore); Kind <= int(TDamage::ReadFailed); ++Kind) {
            TLoadResult Load;
            Load.Kind = TLoadResult::Damaged;
            Load.ItemsDeclared = 9;
            Load.ItemsRead = 6;
            Load.StoppedAtItem = 7;
            Load.StoppedAtSize = -3;
            Load.Damage = TDamage(Kind);
            // A marker as the system's reason shows whether filled-in text is filled in a second
            // time; it has to come through as %1.
            Load.SystemReason = QStringLiteral("%1");
            // The notes are cleared on each pass, so the two requests counted below belong to this
            // kind of damage alone.
            Catalogue.Asked.clear();
            const QString Text = DescribeLoad(Load);
            // Two lookups per load: the sentence round the reason first, then the reason itself,
            // each under its own context.
            QCOMPARE(Catalogue.Asked.size(), 2);
            QCOMPARE(Catalogue.Asked[0],
                     QStringLiteral("TMainform|damaged: %1 of %2 items read (%3)"));
            QVERIFY2(Catalogue.Asked[1].startsWith(QStringLiteral("TLoadResult|")),
                     qPrintable(Catalogue.Asked[1]));
            const QString Source = Catalogue.Asked[1].section(u'|', 1);
            QVERIFY2(Source.contains(QStringLiteral("%1")), qPrintable(Source));
            // The engine's English from the same fields, through the marks.
            QCOMPARE(Text, QStringLiteral("<damaged: 6 of 9 items read (<") +
                               TLoadResult::DamageText(Load.Damage, 7, -3, Load.SystemReason) +
                               QStringLiteral(">)>"));
            Texts.append(Source);
        }
        Texts.removeDuplicates();
        // The loop makes one pass per kind, so the numbers match if the kinds count from 1 and no
        // two share a source text.
        QCOMPARE(Texts.size(), int(TDamage::ReadFailed));
    }
};

// Creates a QCoreApplication without a GUI, which installing a translator needs.
QTEST_GUILESS_MAIN(TMergeSummaryTest)
#include "tst_mergesummary.moc"
