// SPDX-License-Identifier: MIT
// The summary of a merge, made from reports built by hand: on Qt Core alone,
// as the summary unit is.
#include <QScopeGuard>
#include <QTest>

#include "MergeSummary.h"

namespace {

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

TMergeReport WrittenReport() {
    TMergeReport Report;
    Report.Output = QStringLiteral("/out/merged.kvl");
    Report.Outcome = TRunOutcome::Written;
    return Report;
}

QStringList DetailLines(const TMergeSummary &aSummary) {
    return aSummary.Details.split(QLatin1Char('\n'));
}

} // namespace

class TMergeSummaryTest : public QObject {
    Q_OBJECT

private slots:
    void counts_data() {
        QTest::addColumn<qint64>("items");
        QTest::addColumn<int>("libraries");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::newRow("one of each") << qint64(1) << 1 << "en_US"
                                     << "1 item from 1 library written to ";
        QTest::newRow("none") << qint64(0) << 0 << "en_US"
                              << "0 items from 0 libraries written to ";
        // Counts are written as the user's locale writes numbers.
        QTest::newRow("many") << qint64(3000000000) << 2 << "en_US"
                              << "3,000,000,000 items from 2 libraries written to ";
        QTest::newRow("many, German digits") << qint64(3000000000) << 2 << "de_DE"
                                             << "3.000.000.000 items from 2 libraries written to ";
        QTest::newRow("many, C") << qint64(3000000000) << 2 << "C"
                                 << "3000000000 items from 2 libraries written to ";
    }

    void counts() {
        QFETCH(qint64, items);
        QFETCH(int, libraries);
        QFETCH(QString, locale);
        QFETCH(QString, text);
        const QLocale Before;
        QLocale::setDefault(QLocale(locale));
        auto Restore = qScopeGuard([Before] { QLocale::setDefault(Before); });
        TMergeReport Report = WrittenReport();
        Report.Items = items;
        for (int K = 0; K < libraries; ++K)
            Report.Inputs.append(Input(QStringLiteral("/in/%1.kvl").arg(K), 1, 1));
        const TMergeSummary Summary = Summarize(Report, {});
        QCOMPARE(Summary.Icon, TSummaryIcon::Information);
        QCOMPARE(Summary.Text, text + Report.Output);
        QCOMPARE(Summary.Folder, QStringLiteral("/out"));
        QVERIFY(
            DetailLines(Summary).contains(QStringLiteral("No name was left out as a duplicate.")));
    }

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
        QCOMPARE(DetailLines(Summary).mid(0, 3),
                 QStringList({QStringLiteral("Libraries, in merge order:"),
                              QStringLiteral("1. /in/a.kvl: 2 items read, 2 added"),
                              QStringLiteral("2. /in/b.kvl: not a library; left out")}));
    }

    // A report of a run that wrote nothing has no folder to open.
    void nothingWrittenHasNoFolder() {
        TMergeReport Report = WrittenReport();
        Report.Outcome = TRunOutcome::NothingToWrite;
        QVERIFY(Summarize(Report, {}).Folder.isEmpty());
    }

    void duplicates_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qsizetype>("kept");
        QTest::addColumn<QList<qsizetype>>("dropped");
        QTest::addColumn<QString>("line");
        // A report that does not say how a copy compares counts it as differing.
        QTest::newRow("one dropped")
            << "shape" << qsizetype(0) << QList<qsizetype>{1}
            << "\"shape\": kept from 1. a.kvl, left out of 2. b.kvl (differs)";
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
        Report.Duplicates = {TDuplicateReport{name, kept, dropped},
                             TDuplicateReport{QStringLiteral("last"), 0, {1}}};
        const QStringList Lines = DetailLines(Summarize(Report, {}));
        const qsizetype Header = Lines.indexOf(
            QStringLiteral("Left out as duplicates (%1 items), with the library that gave the "
                           "item written:")
                .arg(Report.ItemsLeftOut()));
        QVERIFY2(Header > 0, qPrintable(Lines.join(QLatin1Char('\n'))));
        QCOMPARE(Lines.value(Header + 1), line);
        QCOMPARE(Lines.value(Header + 2),
                 QStringLiteral("\"last\": kept from 1. a.kvl, left out of 2. b.kvl (differs)"));
        QCOMPARE(Lines.size(), Header + 3);
    }

    // What became of the copies left out, counted in the outcome and told
    // per copy in the details.
    void copyStates_data() {
        QTest::addColumn<QList<TCopyState>>("states");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("detail");
        using S = TCopyState;
        QTest::newRow("none") << QList<TCopyState>{} << QString() << QString();
        QTest::newRow("one identical")
            << QList<TCopyState>{S::Identical} << "1 copy left out: 1 identical, 0 different"
            << "2. b.kvl (identical)";
        QTest::newRow("mixed") << QList<TCopyState>{S::Identical, S::Differs, S::Identical}
                               << "3 copies left out: 2 identical, 1 different"
                               << "2. b.kvl (identical), 3. c.kvl (differs), 3. c.kvl (identical)";
        QTest::newRow("renamed only")
            << QList<TCopyState>{S::Renamed} << "1 different copy kept under a new name"
            << "2. b.kvl (renamed)";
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
        Report.Duplicates = {TDuplicateReport{
            QStringLiteral("x"), 0, {1, 2, 2}, {S::Renamed, S::Identical, S::Renamed}}};
        Report.Renamed = {TRenamedCopy{1, QStringLiteral("x"), QStringLiteral("x (2)")},
                          TRenamedCopy{2, QStringLiteral("x"), QStringLiteral("x\n%1 (3)")}};
        const TMergeSummary Summary = Summarize(Report, {});
        QVERIFY2(DetailLines(Summary).contains(QStringLiteral(
                     "Left out as duplicates or kept under new names (3 items), with "
                     "the library that gave the item written under the name:")),
                 qPrintable(Summary.Details));
        QVERIFY2(DetailLines(Summary).contains(
                     QStringLiteral("\"x\": kept from 1. a.kvl, left out of 2. b.kvl (kept as "
                                    "\"x (2)\"), 3. c.kvl (identical), 3. c.kvl (kept as "
                                    "\"x\\n%1 (3)\")")),
                 qPrintable(Summary.Details));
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
        const QList<qsizetype> Inputs{1, 2, 2};
        if (!states.isEmpty())
            Report.Duplicates = {
                TDuplicateReport{QStringLiteral("x"), 0, Inputs.mid(0, states.size()), states}};
        const TMergeSummary Summary = Summarize(Report, {});
        const QString Headline =
            QStringLiteral("1 item from 3 libraries written to ") + Report.Output;
        QCOMPARE(Summary.Headline, Headline);
        QCOMPARE(Summary.Text, line.isEmpty() ? Headline : Headline + u'\n' + line);
        if (!detail.isEmpty())
            QVERIFY2(DetailLines(Summary).contains(
                         QStringLiteral("\"x\": kept from 1. a.kvl, left out of ") + detail),
                     qPrintable(Summary.Details));
    }
};

QTEST_GUILESS_MAIN(TMergeSummaryTest)
#include "tst_mergesummary.moc"
