// SPDX-License-Identifier: MIT
// The summary dialog after a merge: it closes on Escape and Enter wherever
// the focus is, filters its copies left out, shows names as they are, and
// saves the same JSON report kivmerge-cli merge --json prints.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "EnginePair.h"
#include "EngineTexts.h"
#include "LibraryFixtures.h"
#include "MergeRun.h"
#include "SummaryDialog.h"

class TSummaryDialogTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> Dir;

    QString MakeLibrary(const QString &aFile, const QList<QByteArray> &aNames,
                        const QByteArray &aTag) {
        QList<QByteArray> Items;
        for (const QByteArray &Name : aNames)
            Items.append(Fixture::Item(Name, "Shapes", aTag));
        const QString Path = Dir->filePath(aFile);
        if (!Fixture::WriteFile(Path, Fixture::Library(Items)))
            qFatal("cannot write a fixture");
        return Path;
    }

    // Three libraries that share names, merged and written to out.kvl.
    TMergeSummary MergedSummary(QStringList *aInputs = nullptr) {
        const QStringList Inputs{
            MakeLibrary(QStringLiteral("a.kvl"), {"shared", "a1", "<b>bold</b>", "%1 %2"}, "A"),
            MakeLibrary(QStringLiteral("b.kvl"), {"shared", "b1", "<b>bold</b>"}, "B"),
            MakeLibrary(QStringLiteral("c.kvl"), {"shared", "c1", "%1 %2"}, "C")};
        if (aInputs)
            *aInputs = Inputs;
        TEnginePair Engines;
        TMergeRun Run(Engines.Target(), Engines.Source());
        const TMergeReport Report = Run.Run(Inputs, Dir->filePath(QStringLiteral("out.kvl")));
        if (Report.Outcome != TRunOutcome::Written)
            qFatal("the fixture's merge failed");
        return Summarize(Report, {});
    }

private slots:
    void init() {
        Dir = std::make_unique<QTemporaryDir>();
        QVERIFY(Dir->isValid());
    }

    void cleanup() { Dir.reset(); }

    void closesOnEscapeAndEnter_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        for (const char *Focus : {"close", "filter", "table", "libraries", "copy"}) {
            QTest::addRow("%s, escape", Focus) << QString::fromLatin1(Focus) << int(Qt::Key_Escape);
            QTest::addRow("%s, return", Focus) << QString::fromLatin1(Focus) << int(Qt::Key_Return);
            QTest::addRow("%s, enter", Focus) << QString::fromLatin1(Focus) << int(Qt::Key_Enter);
        }
    }

    void closesOnEscapeAndEnter() {
        QFETCH(QString, focus);
        QFETCH(int, key);
        TSummaryDialog Dialog(QStringLiteral("Kivmerge"), MergedSummary());
        bool Copied = false;
        QString Saved;
        Dialog.AskReportFile = [&] {
            Saved = QStringLiteral("asked");
            return QString();
        };
        Dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Dialog));
        QWidget *Target = Dialog.CloseButton;
        if (focus == QLatin1String("filter"))
            Target = Dialog.Filter;
        else if (focus == QLatin1String("table"))
            Target = Dialog.LeftOut;
        else if (focus == QLatin1String("libraries"))
            Target = Dialog.Libraries;
        else if (focus == QLatin1String("copy"))
            Target = Dialog.CopyButton;
        if (Target == Dialog.LeftOut)
            Dialog.LeftOut->setCurrentIndex(Dialog.LeftOut->model()->index(0, 0));
        connect(Dialog.CopyButton, &QPushButton::clicked, this, [&] { Copied = true; });
        Target->setFocus();
        QTest::keyClick(Target, Qt::Key(key));
        QVERIFY2(!Dialog.isVisible(), qPrintable(focus));
        // Enter closes; it never presses a button that has the focus by chance.
        QVERIFY(!Copied);
        QVERIFY(Saved.isEmpty());
    }

    void filterByName_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("names");
        // shared is left out of b and c; <b>bold</b> of b; %1 %2 of c.
        QTest::newRow("all") << QString()
                             << QStringList{"<b>bold</b>", "%1 %2", "shared", "shared"};
        QTest::newRow("any case") << "SHA" << QStringList{"shared", "shared"};
        QTest::newRow("markup as text") << "<b>" << QStringList{"<b>bold</b>"};
        QTest::newRow("markers as text") << "%1" << QStringList{"%1 %2"};
        QTest::newRow("nothing") << "zzz" << QStringList{};
    }

    void filterByName() {
        QFETCH(QString, filter);
        QFETCH(QStringList, names);
        TSummaryDialog Dialog(QStringLiteral("Kivmerge"), MergedSummary());
        // Every change of the rows stays what the table relies on.
        const QAbstractItemModelTester Tester(
            Dialog.LeftOut->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QTest::keyClicks(Dialog.Filter, filter);
        QAbstractItemModel *Model = Dialog.LeftOut->model();
        QStringList Shown;
        for (int Row = 0; Row < Model->rowCount(); ++Row)
            Shown.append(Model->index(Row, TLeftOutModel::NameColumn).data().toString());
        Shown.sort();
        names.sort();
        QCOMPARE(Shown, names);
        // Each row says which library kept the name and which one lost its copy.
        if (filter == QLatin1String("<b>")) {
            QCOMPARE(Model->index(0, TLeftOutModel::KeptColumn).data().toString(),
                     QStringLiteral("1. a.kvl"));
            QCOMPARE(Model->index(0, TLeftOutModel::LeftOutColumn).data().toString(),
                     QStringLiteral("2. b.kvl"));
        }
    }

    // The copies left out narrowed to one state, and with the name's filter.
    void filterByState_data() {
        QTest::addColumn<bool>("keepDiffering");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("state");
        QTest::addColumn<QStringList>("rows");
        const int All = TLeftOutModel::AllStates;
        const int Identical = int(TCopyState::Identical);
        const int Differs = int(TCopyState::Differs);
        QTest::newRow("all") << false << QString() << All
                             << QStringList{"same|2. b.kvl|identical", "same|3. c.kvl|differs",
                                            "shape|2. b.kvl|differs", "shape|3. c.kvl|identical"};
        QTest::newRow("identical")
            << false << QString() << Identical
            << QStringList{"same|2. b.kvl|identical", "shape|3. c.kvl|identical"};
        QTest::newRow("differs") << false << QString() << Differs
                                 << QStringList{"same|3. c.kvl|differs", "shape|2. b.kvl|differs"};
        QTest::newRow("differs, by name")
            << false << "SHA" << Differs << QStringList{"shape|2. b.kvl|differs"};
        QTest::newRow("renamed") << false << QString() << int(TCopyState::Renamed) << QStringList{};
        // Kept under new names, the differing copies say which.
        QTest::newRow("differing kept, renamed")
            << true << QString() << int(TCopyState::Renamed)
            << QStringList{"same|3. c.kvl|kept as \"same (2)\"",
                           "shape|2. b.kvl|kept as \"shape (2)\""};
        QTest::newRow("differing kept, identical")
            << true << QString() << Identical
            << QStringList{"same|2. b.kvl|identical", "shape|3. c.kvl|identical"};
    }

    void filterByState() {
        QFETCH(bool, keepDiffering);
        QFETCH(QString, filter);
        QFETCH(int, state);
        QFETCH(QStringList, rows);
        // "same" of b.kvl and "shape" of c.kvl are byte for byte a.kvl's.
        const QByteArray Same = Fixture::Item("same", "Shapes", "A");
        const QByteArray Shape = Fixture::Item("shape", "Shapes", "A");
        QStringList Inputs;
        for (const auto &[File, Items] :
             {std::pair{"a.kvl", QList<QByteArray>{Same, Shape}},
              {"b.kvl", {Same, Fixture::Item("shape", "Shapes", "B")}},
              {"c.kvl", {Fixture::Item("same", "Shapes", "Cc"), Shape}}}) {
            Inputs.append(Dir->filePath(QLatin1String(File)));
            QVERIFY(Fixture::WriteFile(Inputs.constLast(), Fixture::Library(Items)));
        }
        TEnginePair Engines;
        TMergeRun Run(Engines.Target(), Engines.Source());
        Run.SetKeepDiffering(keepDiffering);
        const TMergeReport Report = Run.Run(Inputs, Dir->filePath(QStringLiteral("out.kvl")));
        QCOMPARE(Report.Outcome, TRunOutcome::Written);
        const TMergeSummary Summary = Summarize(Report, {});
        const QString Copies =
            keepDiffering ? QStringLiteral("\n2 copies left out: 2 identical, 0 different; 2 "
                                           "different copies kept under new names")
                          : QStringLiteral("\n4 copies left out: 2 identical, 2 different");
        QVERIFY2(Summary.Text.endsWith(Copies), qPrintable(Summary.Text));
        TSummaryDialog Dialog(QStringLiteral("Kivmerge"), Summary);
        const QAbstractItemModelTester Tester(
            Dialog.LeftOut->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The heading counts every row of the table, renamed copies too.
        QStringList Labels;
        for (const QLabel *Label : Dialog.findChildren<QLabel *>())
            Labels.append(Label->text());
        const QString Heading =
            keepDiffering
                ? QStringLiteral("Copies left out or kept under a new name (4), with the "
                                 "library that kept the name:")
                : QStringLiteral("Copies left out (4), with the library that kept the name:");
        QVERIFY2(Labels.contains(Heading), qPrintable(Labels.join(QLatin1Char('\n'))));
        QTest::keyClicks(Dialog.Filter, filter);
        Dialog.ShowStates->setCurrentIndex(Dialog.ShowStates->findData(state));
        QAbstractItemModel *Model = Dialog.LeftOut->model();
        QStringList Shown;
        for (int Row = 0; Row < Model->rowCount(); ++Row)
            Shown.append(
                QStringList{Model->index(Row, TLeftOutModel::NameColumn).data().toString(),
                            Model->index(Row, TLeftOutModel::LeftOutColumn).data().toString(),
                            Model->index(Row, TLeftOutModel::StateColumn).data().toString()}
                    .join(QLatin1Char('|')));
        QCOMPARE(Shown, rows);
    }

    void namesArePlainText() {
        const QString Hostile = QStringLiteral("<b>x<b> %1\x01.kvl");
        TMergeSummary Summary;
        Summary.Text = QStringLiteral("1 item from 1 library written to ") + Hostile;
        Summary.Report.Inputs.append(TInputReport{QStringLiteral("/in/") + Hostile, {}, true, 1});
        TSummaryDialog Dialog(QStringLiteral("Kivmerge"), Summary);
        QCOMPARE(Dialog.Outcome->textFormat(), Qt::PlainText);
        QCOMPARE(Dialog.Outcome->text(), Summary.Text);
        for (QLabel *Label : Dialog.findChildren<QLabel *>())
            QVERIFY2(Label->textFormat() == Qt::PlainText, qPrintable(Label->text()));
        // Escaped as the list escapes it: the control code as kivmerge-cli writes it.
        QCOMPARE(Dialog.Libraries->item(0, 1)->text(), ShownName(Hostile));
    }

    // The saved report is byte for byte what kivmerge-cli prints for the same merge.
    void saveReportWritesTheCliJson() {
        QStringList Inputs;
        TSummaryDialog Dialog(QStringLiteral("Kivmerge"), MergedSummary(&Inputs));
        const QString Report = Dir->filePath(QStringLiteral("report.json"));
        Dialog.AskReportFile = [&] { return Report; };
        QStringList Errors;
        Dialog.ShowError = [&](const QString &aText) { Errors.append(aText); };
        Dialog.SaveButton->click();
        QVERIFY(Errors.isEmpty());

        QProcess Cli;
        Cli.start(QStringLiteral(KIVMERGE_CLI),
                  QStringList{"merge", "--keep-going", "--json", "-o",
                              Dir->filePath(QStringLiteral("out.kvl"))} +
                      Inputs);
        QVERIFY(Cli.waitForFinished(-1));
        QCOMPARE(Cli.exitCode(), 0);
        const QByteArray Printed = Cli.readAllStandardOutput();
        QVERIFY(Printed.contains("\"duplicates\""));
        QCOMPARE(Fixture::ReadFile(Report), Printed);
    }

    void reportThatCannotBeSavedIsTold() {
        TSummaryDialog Dialog(QStringLiteral("Kivmerge"), MergedSummary());
        // A folder cannot take the report; nothing is written there.
        Dialog.AskReportFile = [&] { return Dir->path(); };
        QStringList Errors;
        Dialog.ShowError = [&](const QString &aText) { Errors.append(aText); };
        Dialog.SaveButton->click();
        QCOMPARE(Errors.size(), 1);
        QVERIFY2(Errors.at(0).startsWith(QStringLiteral("The report cannot be saved to ")),
                 qPrintable(Errors.at(0)));
    }

    void openFolderOnlyWhenWritten() {
        TSummaryDialog Written(QStringLiteral("Kivmerge"), MergedSummary());
        QString Opened;
        Written.ShowFolder = [&](const QString &aFolder) {
            Opened = aFolder;
            return true;
        };
        QVERIFY(!Written.FolderButton->isHidden());
        Written.FolderButton->click();
        QCOMPARE(Opened, Dir->path());
        TSummaryDialog Unwritten(QStringLiteral("Kivmerge"), TMergeSummary());
        QVERIFY(Unwritten.FolderButton->isHidden());
    }
};

QTEST_MAIN(TSummaryDialogTest)
#include "tst_summarydialog.moc"
