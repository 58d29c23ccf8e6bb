// SPDX-License-Identifier: MIT
// The summary dialog after a merge: it closes on Escape and Enter wherever
// the focus is, filters its copies left out, shows names as they are, and
// saves the same JSON report kivmerge-cli merge --json prints.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <memory>

#include "EnginePair.h"
#include "EngineTexts.h"
#include "LibraryFixtures.h"
#include "LibraryListModel.h"
#include "MergeRun.h"
#include "SummaryDialog.h"
#include "io/NativePath.h"

namespace {

// A control as a test names it: its object name, or a button's text.
QString NameOf(const QWidget *aWidget) {
    // The focus can be nowhere, as when the window is not active; the walk then records "(none)",
    // which matches no control, and the comparison fails with a list that can be read.
    if (!aWidget)
        return QStringLiteral("(none)");
    // A button goes by its text only while it has no object name. The expected order and the walk
    // both come through here, so they agree whichever of the two a button has.
    if (const auto *Button = qobject_cast<const QAbstractButton *>(aWidget);
        Button && aWidget->objectName().isEmpty())
        return Button->text();
    return aWidget->objectName();
}

// Where the focus goes with each press of Tab (or Shift+Tab), aPresses times.
QStringList TabWalk(int aPresses, bool aBackwards) {
    QStringList Walk;
    for (int I = 0; I < aPresses; ++I) {
        // The key goes to whatever has the focus now, so each press starts where the last one
        // ended. The starting control is not recorded first: as many presses as there are controls
        // end with the start's own name.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab,
                        aBackwards ? Qt::ShiftModifier : Qt::NoModifier);
        Walk.append(NameOf(QApplication::focusWidget()));
    }
    return Walk;
}

// A tooltip as a person reads it: what Qt renders of it.
QString ReadTip(const QString &aTip) {
    // Parsing the tip as HTML turns entities back into characters and drops tags: "a&lt;b&gt;"
    // reads "a<b>", while a name put in unescaped would lose its "<b>" here and no longer match.
    QTextDocument Shown;
    Shown.setHtml(aTip);
    return Shown.toPlainText();
}

} // namespace

// The dialog's questions and answers to the outside (AskReportFile, ShowFolder, ShowError) are
// members a test replaces before it clicks. Left as they are, a click could open a modal dialog
// and hold the test up until someone closes it. The summaries come either from a real merge in Dir
// or are filled in by hand where only the display matters.
class TSummaryDialogTest : public QObject {
    Q_OBJECT

private:
    // Made anew by init() and deleted by cleanup() for each data row, so no row finds the files of
    // the row before. Deleting it removes the folder and all that is in it.
    std::unique_ptr<QTemporaryDir> Dir;

    QString MakeLibrary(const QString &aFile, const QList<QByteArray> &aNames,
                        const QByteArray &aTag) {
        // The tag goes into every item of the library: the same name made with two different tags
        // gives copies that differ, with the same tag copies that are identical.
        QList<QByteArray> Items;
        for (const QByteArray &Name : aNames)
            Items.append(Fixture::Item(Name, "Shapes", aTag));
        const QString Path = Dir->filePath(aFile);
        // QVERIFY returns without a value, so it cannot stand in a function that returns one;
        // qFatal ends the test program instead of letting it go on with a library that is not
        // there.
        if (!Fixture::WriteFile(Path, Fixture::Library(Items)))
            qFatal("cannot write a fixture");
        return Path;
    }

    // Three libraries that share names, merged and written to out.kvl.
    TMergeSummary MergedSummary(QStringList *aInputs = nullptr) {
        // The first library to hold a name keeps it, so a.kvl loses nothing. Of the ten items six
        // are written (shared, a1, <b>bold</b>, %1 %2, b1, c1) and four copies are left out. Tests
        // that count on rows in the table of copies rely on these four.
        const QStringList Inputs{
            MakeLibrary(QStringLiteral("a.kvl"), {"shared", "a1", "<b>bold</b>", "%1 %2"}, "A"),
            MakeLibrary(QStringLiteral("b.kvl"), {"shared", "b1", "<b>bold</b>"}, "B"),
            MakeLibrary(QStringLiteral("c.kvl"), {"shared", "c1", "%1 %2"}, "C")};
        // Handed out in the merge's own order, so that a caller can have another program merge the
        // very same files.
        if (aInputs)
            *aInputs = Inputs;
        // Declared before the run that is given both engines, so that they are destroyed after it.
        TEnginePair Engines;
        TMergeRun Run(Engines.Target(), Engines.Source());
        const TMergeReport Report = Run.Run(Inputs, Dir->filePath(QStringLiteral("out.kvl")));
        if (Report.Outcome != TRunOutcome::Written)
            qFatal("the fixture's merge failed");
        // The second argument takes the texts of the problems met; every library here loads, so
        // there are none.
        return Summarize(Report, {});
    }

private slots:
    void init() {
        // Qt Test calls this before every data row and, if a check in it fails, skips the row. The
        // tests can therefore use Dir without asking whether it is there.
        Dir = std::make_unique<QTemporaryDir>();
        QVERIFY(Dir->isValid());
    }

    void cleanup() { Dir.reset(); }

    void closesOnEscapeAndEnter_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<int>("key");
        // Five places for the focus times three keys: fifteen rows. Return and Enter are separate
        // keys to Qt, the second being the one on the number pad.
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
        // Stands in for the file dialog, and leaves a mark in Saved if the key pressed the save
        // button instead of closing.
        Dialog.AskReportFile = [&] {
            Saved = QStringLiteral("asked");
            return QString();
        };
        Dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Dialog));
        // The row "close" has no branch below and keeps this target; so would a row whose name is
        // misspelt.
        QWidget *Target = Dialog.CloseButton;
        if (focus == QLatin1String("filter"))
            Target = Dialog.Filter;
        else if (focus == QLatin1String("table"))
            Target = Dialog.LeftOut;
        else if (focus == QLatin1String("libraries"))
            Target = Dialog.Libraries;
        else if (focus == QLatin1String("copy"))
            Target = Dialog.CopyButton;
        // A table with a current cell may take Return or Enter as activating that cell, so the row
        // is made current to test the harder case.
        if (Target == Dialog.LeftOut)
            Dialog.LeftOut->setCurrentIndex(Dialog.LeftOut->model()->index(0, 0));
        connect(Dialog.CopyButton, &QPushButton::clicked, this, [&] { Copied = true; });
        Target->setFocus();
        // The key is delivered before keyClick returns, so the dialog's state can be checked at
        // once, without waiting.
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
        // The filter is typed letter by letter, so the model changes its rows several times under
        // the tester's eye: three times for "zzz". The row "all" types nothing and sees the table
        // as it opens. The rows are read straight after, so the filter has to act at once.
        QTest::keyClicks(Dialog.Filter, filter);
        QAbstractItemModel *Model = Dialog.LeftOut->model();
        QStringList Shown;
        for (int Row = 0; Row < Model->rowCount(); ++Row)
            Shown.append(Model->index(Row, TLeftOutModel::NameColumn).data().toString());
        // Both sides are sorted, so this test holds the dialog to no order of rows. Repeats still
        // count: "shared" must be there twice, once for b.kvl and once for c.kvl.
        Shown.sort();
        names.sort();
        QCOMPARE(Shown, names);
        // Each row says which library kept the name and which one lost its copy.
        if (filter == QLatin1String("<b>")) {
            // The number is the library's place in the merge counted from 1, so input 0 shows as
            // "1. a.kvl". Only this filter is checked because it leaves a single row, whose place
            // is certain.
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
        // Each expected row is the name, the library that lost its copy and the state, joined by
        // "|". Unlike the names in filterByName these are compared in order: by name, then by
        // library.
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
        // Without keepDiffering no copy gets a new name, so this state matches nothing and the
        // table must be empty.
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
        // Against a.kvl, b.kvl changes only "shape", with a tag of the same length, and c.kvl only
        // "same", with a longer one. That gives two identical and two differing copies, one of
        // each for either name.
        const QByteArray Shape = Fixture::Item("shape", "Shapes", "A");
        QStringList Inputs;
        // The first element spells out its pair and so gives the list its type; the other two can
        // then be plain braces.
        for (const auto &[File, Items] :
             {std::pair{"a.kvl", QList<QByteArray>{Same, Shape}},
              {"b.kvl", {Same, Fixture::Item("shape", "Shapes", "B")}},
              {"c.kvl", {Fixture::Item("same", "Shapes", "Cc"), Shape}}}) {
            Inputs.append(Dir->filePath(QLatin1String(File)));
            QVERIFY(Fixture::WriteFile(Inputs.constLast(), Fixture::Library(Items)));
        }
        TEnginePair Engines;
        TMergeRun Run(Engines.Target(), Engines.Source());
        // Set before Run, as it decides what becomes of a differing copy: left out, or written
        // under a new name such as "same (2)".
        Run.SetKeepDiffering(keepDiffering);
        const TMergeReport Report = Run.Run(Inputs, Dir->filePath(QStringLiteral("out.kvl")));
        QCOMPARE(Report.Outcome, TRunOutcome::Written);
        const TMergeSummary Summary = Summarize(Report, {});
        // The same four copies are counted either way. With keepDiffering off, 2 identical and 2
        // different are left out; with it on, only the 2 identical ones are, and the other 2 are
        // told as kept.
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
        // Chosen by the state an entry carries, not by its position, so the entries can be
        // reordered freely. A state the box does not offer gives -1, which leaves no entry
        // current.
        Dialog.ShowStates->setCurrentIndex(Dialog.ShowStates->findData(state));
        QAbstractItemModel *Model = Dialog.LeftOut->model();
        QStringList Shown;
        for (int Row = 0; Row < Model->rowCount(); ++Row)
            Shown.append(
                QStringList{Model->index(Row, TLeftOutModel::NameColumn).data().toString(),
                            Model->index(Row, TLeftOutModel::LeftOutColumn).data().toString(),
                            Model->index(Row, TLeftOutModel::StateColumn).data().toString()}
                    .join(QLatin1Char('|')));
        // Not sorted first: the order of the rows is part of what is tested.
        QCOMPARE(Shown, rows);
    }

    void namesArePlainText() {
        // Markup, an arg() marker and a control code in one name. The dot after \x01 ends the
        // escape; a letter from a to f there would be read as one more hex digit.
        const QString Hostile = QStringLiteral("<b>x<b> %1\x01.kvl");
        TMergeSummary Summary;
        Summary.Text = QStringLiteral("1 item from 1 library written to ") + Hostile;
        // Filled in by hand, so no file of this name has to exist.
        Summary.Report.Inputs.append(TInputReport{QStringLiteral("/in/") + Hostile, {}, true, 1});
        TSummaryDialog Dialog(QStringLiteral("Kivmerge"), Summary);
        QCOMPARE(Dialog.Outcome->textFormat(), Qt::PlainText);
        QCOMPARE(Dialog.Outcome->text(), Summary.Text);
        // A QLabel's default format, AutoText, renders whatever looks like HTML, so each label has
        // to be set to plain text, those added later too.
        for (QLabel *Label : Dialog.findChildren<QLabel *>())
            QVERIFY2(Label->textFormat() == Qt::PlainText, qPrintable(Label->text()));
        // Escaped as the list escapes it: the control code as kivmerge-cli writes it.
        QCOMPARE(Dialog.Libraries->item(0, 1)->text(), ShownName(Hostile));
    }

    // The saved report is byte for byte what kivmerge-cli prints for the same merge.
    void saveReportWritesTheCliJson() {
        QStringList Inputs;
        // The dialog's argument is evaluated first, so Inputs is filled by the time the command
        // line below uses it.
        TSummaryDialog Dialog(QStringLiteral("Kivmerge"), MergedSummary(&Inputs));
        const QString Report = Dir->filePath(QStringLiteral("report.json"));
        Dialog.AskReportFile = [&] { return Report; };
        QStringList Errors;
        Dialog.ShowError = [&](const QString &aText) { Errors.append(aText); };
        Dialog.SaveButton->click();
        QVERIFY(Errors.isEmpty());

        QProcess Cli;
        // The same libraries in the same order and the same output path, because the two reports
        // are compared to the byte and a different path or order could show in them. The dialog
        // has saved its report by now, so writing out.kvl again does not disturb it.
        Cli.start(QStringLiteral(KIVMERGE_CLI),
                  QStringList{"merge", "--keep-going", "--json", "-o",
                              Dir->filePath(QStringLiteral("out.kvl"))} +
                      Inputs);
        QVERIFY(Cli.waitForFinished(-1));
        QCOMPARE(Cli.exitCode(), 0);
        const QByteArray Printed = Cli.readAllStandardOutput();
        // Makes sure a full report was printed, so that two empty outputs cannot pass as equal.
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
        // Only the start is compared, since what follows depends on the folder's path.
        QVERIFY2(Errors.at(0).startsWith(QStringLiteral("The report cannot be saved to ")),
                 qPrintable(Errors.at(0)));
    }

    void openFolderOnlyWhenWritten() {
        TSummaryDialog Written(QStringLiteral("Kivmerge"), MergedSummary());
        QString Opened;
        // Takes the place of opening the folder on the desktop. True tells the dialog that the
        // folder was shown; folderThatCannotBeShownIsTold answers false.
        Written.ShowFolder = [&](const QString &aFolder) {
            Opened = aFolder;
            return true;
        };
        // isVisible() would be false for every control here, as the dialog is never shown;
        // isHidden() tells whether the button itself was hidden.
        QVERIFY(!Written.FolderButton->isHidden());
        Written.FolderButton->click();
        QCOMPARE(Opened, Dir->path());
        TSummaryDialog Unwritten(QStringLiteral("Kivmerge"), TMergeSummary());
        QVERIFY(Unwritten.FolderButton->isHidden());
    }

    // ------------------------------------------------------------ keyboard and screen

    // Tab and Shift+Tab go through every control in the order they stand, the
    // tables included, and come back round; the arrows move within a table.
    void tabReachesEveryControl_data() {
        QTest::addColumn<bool>("written");
        QTest::newRow("written, with Open folder") << true;
        QTest::newRow("without a folder") << false;
    }

    void tabReachesEveryControl() {
        QFETCH(bool, written);
        TMergeSummary Summary = MergedSummary();
        // Only the folder is taken away: the tables keep their rows, and the two cases differ in
        // nothing but the Open folder button.
        if (!written)
            Summary.Folder.clear();
        TSummaryDialog Dialog(QStringLiteral("Kivmerge"), Summary);
        Dialog.show();
        // Being exposed is not enough here: QApplication::focusWidget() is null unless a window of
        // the program is active, and TabWalk sends its keys there.
        QVERIFY(QTest::qWaitForWindowActive(&Dialog));
        QVERIFY(Dialog.LeftOut->model()->rowCount() > 1);
        QList<QPushButton *> Buttons;
        for (QPushButton *Button :
             {Dialog.CopyButton, Dialog.SaveButton, Dialog.FolderButton, Dialog.CloseButton})
            if (Button->isVisible())
                Buttons.append(Button);
        // The buttons as they stand, left to right.
        std::sort(Buttons.begin(), Buttons.end(), [](QWidget *aLeft, QWidget *aRight) {
            // Measured on the screen, not assumed, since the order of a dialog's buttons can
            // depend on the platform's style.
            return aLeft->mapToGlobal(QPoint()).x() < aRight->mapToGlobal(QPoint()).x();
        });
        QStringList Order{"Libraries", "Filter", "ShowStates", "LeftOut"};
        for (const QPushButton *Button : Buttons)
            Order.append(NameOf(Button));
        QCOMPARE(Buttons.size(), written ? 4 : 3);

        Dialog.Libraries->setFocus(Qt::TabFocusReason);
        // With all four buttons the order has eight controls. Eight presses from Libraries give
        // Filter first and Libraries last, which is the order with its first entry moved to the
        // end.
        QCOMPARE(TabWalk(int(Order.size()), false), Order.mid(1) + Order.mid(0, 1));
        QStringList Back = Order;
        std::reverse(Back.begin(), Back.end());
        // The walk forward ended on Libraries, so this one starts there. Its first press goes
        // round to the last button and its eighth comes back to Libraries: the plain reverse, with
        // nothing to move.
        QCOMPARE(TabWalk(int(Order.size()), true), Back);
        // Within the table of copies, Down moves to the next row.
        Dialog.LeftOut->setFocus(Qt::TabFocusReason);
        Dialog.LeftOut->setCurrentIndex(Dialog.LeftOut->model()->index(0, 0));
        QTest::keyClick(Dialog.LeftOut, Qt::Key_Down);
        QCOMPARE(Dialog.LeftOut->currentIndex().row(), 1);
        QCOMPARE(QApplication::focusWidget(), Dialog.LeftOut);
    }

    // Hundreds of libraries left out: the dialog, its outcome's first line,
    // its headings, tables and buttons are all on the screen (the test is
    // registered with a screen of 800 x 600).
    void summaryFitsTheScreen_data() {
        QTest::addColumn<int>("missing");
        QTest::newRow("40 missing") << 40;
        QTest::newRow("300 missing") << 300;
    }

    void summaryFitsTheScreen() {
        QFETCH(int, missing);
        QStringList Inputs{MakeLibrary(QStringLiteral("a.kvl"), {"a", "s"}, "A"),
                           MakeLibrary(QStringLiteral("b.kvl"), {"b", "s"}, "B")};
        // These paths are never written, so each fails to load and adds a problem to the outcome,
        // while a.kvl and b.kvl still make a merge that is written.
        for (int I = 0; I < missing; ++I)
            Inputs.append(Dir->filePath(QStringLiteral("missing %1.kvl").arg(I)));
        TEnginePair Engines;
        TMergeRun Run(Engines.Target(), Engines.Source());
        const TMergeReport Report = Run.Run(Inputs, Dir->filePath(QStringLiteral("out.kvl")));
        QCOMPARE(Report.Outcome, TRunOutcome::Written);
        QStringList Problems;
        for (const TInputReport &Input : Report.Inputs)
            if (Input.Load.Kind != TLoadResult::Loaded)
                Problems.append(ShownName(Input.Path) + QStringLiteral(": ") +
                                DescribeLoad(Input.Load));
        // Exactly the missing ones failed, so both real libraries were loaded.
        QCOMPARE(Problems.size(), missing);

        TSummaryDialog Dialog(QStringLiteral("Kivmerge"), Summarize(Report, Problems));
        Dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&Dialog));
        const QRect Screen = Dialog.screen()->availableGeometry();
        // On a larger screen the dialog could fit without bounding anything, and the checks below
        // would prove nothing.
        QVERIFY2(Screen.height() <= 800, "the screen is larger than the test means");
        // Unbounded, the outcome alone would be taller than the screen.
        QVERIFY(Dialog.Outcome->heightForWidth(Dialog.Outcome->width()) > Screen.height());
        // frameGeometry() includes the window's frame, so a title bar off the screen fails too.
        QVERIFY2(Screen.contains(Dialog.frameGeometry()),
                 qPrintable(QStringLiteral("%1x%2").arg(Dialog.width()).arg(Dialog.height())));
        auto OnScreen = [&](QWidget *aWidget) {
            // A widget counts as visible even when it is clipped or pushed past the dialog's edge,
            // so its place is checked twice: against the screen, and against the dialog, since a
            // spot beyond the dialog can still be on the screen.
            const QRect Place(aWidget->mapToGlobal(QPoint()), aWidget->size());
            return aWidget->isVisible() && Screen.contains(Place) &&
                   Dialog.rect().contains(
                       QRect(aWidget->mapTo(&Dialog, QPoint()), aWidget->size()));
        };
        // The type is written out because the controls' pointer types differ. OutcomeArea stands
        // for the outcome here: the label inside it is taller than the screen and is reached by
        // scrolling.
        for (QWidget *Control : std::initializer_list<QWidget *>{
                 Dialog.OutcomeArea, Dialog.Libraries, Dialog.Filter, Dialog.LeftOut,
                 Dialog.CopyButton, Dialog.SaveButton, Dialog.FolderButton, Dialog.CloseButton})
            QVERIFY2(OnScreen(Control), qPrintable(Control->objectName()));
        // The outcome shows from its first line, which says what was written.
        QCOMPARE(Dialog.OutcomeArea->verticalScrollBar()->value(), 0);
        // Room for at least three lines of the outcome, so that the scroll area is not squeezed to
        // a strip.
        QVERIFY(Dialog.OutcomeArea->viewport()->height() >=
                3 * Dialog.Outcome->fontMetrics().lineSpacing());
        QVERIFY(
            Dialog.Outcome->text().startsWith(QStringLiteral("The merged library was written")));
        // Every heading shows whole.
        for (QLabel *Label : Dialog.findChildren<QLabel *>()) {
            if (Label == Dialog.Outcome || Label->text().isEmpty())
                continue;
            // A label given less height than its size hint would be on the screen but with its
            // text cut off.
            QVERIFY2(OnScreen(Label) && Label->height() >= Label->sizeHint().height(),
                     qPrintable(Label->text()));
        }
        // The counts of every library are in sight, whatever its status says.
        for (const int Column : {3, 4})
            QVERIFY(Dialog.Libraries->columnViewportPosition(Column) +
                        Dialog.Libraries->columnWidth(Column) <=
                    Dialog.Libraries->viewport()->width());
        // Each table shows rows, not only its header.
        for (QTableView *Table : {static_cast<QTableView *>(Dialog.Libraries), Dialog.LeftOut})
            QVERIFY2(Table->viewport()->height() >=
                         2 * Table->verticalHeader()->defaultSectionSize(),
                     qPrintable(Table->objectName()));
    }

    // What the tables show of a name, and their tooltips as a person reads
    // them, are what the list shows: escaped, never markup.
    void tablesEscapeNamesAsTheList_data() {
        // Names are bytes here, as the file system has them: a lone \xE9 is not valid UTF-8 and
        // could not be written as a QString.
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("not UTF-8") << QByteArray("caf\xE9.kvl");
        QTest::newRow("line break") << QByteArray("two\nlines.kvl");
        QTest::newRow("tab") << QByteArray("a\tb.kvl");
        QTest::newRow("right-to-left override") << QByteArray("\xE2\x80\xAEgepj.kvl");
        QTest::newRow("markup and markers") << QByteArray("%1%2<b>bold.kvl");
    }

    void tablesEscapeNamesAsTheList() {
        QFETCH(QByteArray, name);
        // Joined as bytes and only then turned into a path, by the program's own conversion;
        // Dir->filePath() takes a QString, which would lose the bytes that are not UTF-8.
        const QString Path = PathFromNative(QFile::encodeName(Dir->path()) + '/' + name);
        const QString Other = Dir->filePath(QStringLiteral("other.kvl"));
        TMergeSummary Summary;
        Summary.Text = QStringLiteral("written");
        Summary.Report.Inputs = {TInputReport{Path, {}, true, 1}, TInputReport{Other, {}, true, 0}};
        // The copy of "x" was kept from input 0, the library with the odd name, and left out of
        // input 1. The odd name therefore shows in the Kept column as well as in the table of
        // libraries.
        Summary.Report.Duplicates = {TDuplicateReport{QStringLiteral("x"), 0, {1}}};
        Summary.InputStatus = {QStringLiteral("loaded"), QStringLiteral("loaded")};
        const TSummaryDialog Dialog(QStringLiteral("Kivmerge"), Summary);

        TLibraryListModel List;
        List.Append({Path});
        const QString Shown = List.index(0, TLibraryListModel::NameColumn).data().toString();
        QCOMPARE(Shown, ShownName(FileNameOf(Path)));
        // Line breaks and tabs are control characters and the right-to-left override is a format
        // character, so none of them may come through as itself.
        for (const QChar Char : Shown)
            QVERIFY2(!Char.isNonCharacter() && Char.category() != QChar::Other_Control &&
                         Char.category() != QChar::Other_Format,
                     qPrintable(Shown));

        const QTableWidgetItem *Cell = Dialog.Libraries->item(0, 1);
        QCOMPARE(Cell->text(), Shown);
        // Only the first line of the list's tooltip is compared with the tables' tips, which are
        // rendered first.
        const QString ListTip =
            List.index(0, 0).data(Qt::ToolTipRole).toString().section(QLatin1Char('\n'), 0, 0);
        QCOMPARE(ReadTip(Cell->toolTip()), ListTip);
        const QModelIndex Kept = Dialog.LeftOut->model()->index(0, TLeftOutModel::KeptColumn);
        QCOMPARE(Kept.data().toString(), QStringLiteral("1. ") + Shown);
        QCOMPARE(ReadTip(Kept.data(Qt::ToolTipRole).toString()), ListTip);
    }

    // ------------------------------------------------------------ report and folder

    void reportIsSuggestedBesideTheOutput() {
        TSummaryDialog Dialog(QStringLiteral("Kivmerge"), MergedSummary());
        const QString Suggested =
            QDir::toNativeSeparators(Dir->filePath(QStringLiteral("out.json")));
        QCOMPARE(Dialog.SuggestedReport(), Suggested);
        // The real dialog starts there and adds the extension.
        QString Asked;
        QString Suffix;
        // Set before the click, because the click does not return while the file dialog is open:
        // the timer fires within that dialog's own event loop. Without a file dialog to find,
        // Asked stays empty and the comparison below fails. The values are read before reject()
        // closes it.
        QTimer::singleShot(0, this, [&] {
            auto *Save = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!Save)
                return;
            Asked = QDir::toNativeSeparators(Save->selectedFiles().value(0));
            Suffix = Save->defaultSuffix();
            Save->reject();
        });
        Dialog.SaveButton->click();
        QCOMPARE(Asked, Suggested);
        QCOMPARE(Suffix, QStringLiteral("json"));
        // A name given without an extension gets it.
        Dialog.AskReportFile = [&] { return Dir->filePath(QStringLiteral("report")); };
        Dialog.SaveButton->click();
        QVERIFY(QFileInfo::exists(Dir->filePath(QStringLiteral("report.json"))));
        QVERIFY(!QFileInfo::exists(Dir->filePath(QStringLiteral("report"))));
        // The suggested file does not exist either, so the dialog that was rejected above wrote
        // nothing.
        QVERIFY(!QFileInfo::exists(Suggested));
    }

    void folderThatCannotBeShownIsTold() {
        TSummaryDialog Dialog(QStringLiteral("Kivmerge"), MergedSummary());
        Dialog.ShowFolder = [](const QString &) { return false; };
        QStringList Errors;
        Dialog.ShowError = [&](const QString &aText) { Errors.append(aText); };
        Dialog.FolderButton->click();
        QCOMPARE(Errors.size(), 1);
        // The folder is named in the platform's form and escaped, as names are elsewhere in the
        // window.
        QVERIFY2(Errors.at(0).contains(ShownName(QDir::toNativeSeparators(Dir->path()))),
                 qPrintable(Errors.at(0)));
    }
};

// Makes a QApplication, which widgets need, and runs every private slot. The class is declared in
// a .cpp file, so moc's output has to be included after it.
QTEST_MAIN(TSummaryDialogTest)
#include "tst_summarydialog.moc"
