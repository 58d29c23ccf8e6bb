// SPDX-License-Identifier: MIT
// What the window shows of a merge while it runs and before it writes: one
// story of its progress, and the preview of its result.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <memory>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "EngineErrors.h"
#include "EngineTexts.h"
#include "LibraryFixtures.h"
#include "MainUnit.h"

namespace {

// The patterns EngineErrorText asked for, in order.
QStringList Asked;
// Hands each pattern back unchanged, so EngineErrorText can go on building its message while the
// pattern is noted. It is passed as a plain function pointer and can capture nothing, which is why
// the list it fills stands outside the class.
QString Record(const char *aSourceText) {
    Asked.append(QString::fromLatin1(aSourceText));
    return QString::fromLatin1(aSourceText);
}

} // namespace

// Drives a real main window through its public controls and hooks. Each test row gets a new folder
// and a new window from init, and the helpers below turn clicks into results that can be compared:
// MergeTo for a written library, RunPreview and ShownRows for the rows on screen. Slots ending in
// _data supply the rows of the test that shares their name.
class TPreviewTest : public QObject {
    Q_OBJECT

private:
    // Holds the libraries and the output of one test row; its destructor deletes them from the
    // disk.
    std::unique_ptr<QTemporaryDir> Dir;
    // Built after Dir and destroyed before it, both by cleanup and by the reverse order in which
    // members are destroyed.
    std::unique_ptr<TMainform> Form;
    // Watches every change of the preview's rows for what its views rely on.
    std::unique_ptr<QAbstractItemModelTester> Tester;
    // Texts the window passed to its ShowMessage hook, in order. A test that expects no message
    // checks that this is empty.
    QStringList Messages;
    // One entry for each call of the ShowSummary hook. The tests read its size as the number of
    // merges that came to their end.
    QList<TMergeSummary> Summaries;
    // What the window gets when it asks where to save. init does not reset it; MergeTo sets it
    // before each merge.
    QString SaveAnswer;

    // Writes a library whose items differ in name alone: all get the same category and the same
    // tag as their content. A failed write ends the program through qFatal, because QVERIFY leaves
    // by a plain return and cannot be used in a function that gives back a path.
    QString MakeLibrary(const QString &aFile, const QStringList &aNames, const QByteArray &aTag,
                        const QByteArray &aCategory = "Shapes") {
        QList<QByteArray> Items;
        for (const QString &Name : aNames)
            Items.append(Fixture::Item(Name.toLatin1(), aCategory, aTag));
        const QString Path = Dir->filePath(aFile);
        if (!Fixture::WriteFile(Path, Fixture::Library(Items)))
            qFatal("cannot write a fixture");
        return Path;
    }

    // The answer has to be in place before the click, since the click is what makes the window ask
    // for it. Callers look at Summaries and at the output file right after this returns, so they
    // rely on the merge being over by then.
    void MergeTo(const QString &aOutput) {
        SaveAnswer = aOutput;
        Form->Button2->click();
    }

    // The leading number of a text, as the window writes a percentage.
    static int LeadingNumber(const QString &aText) {
        // Counts the digits at the start, so "42% done" gives 42 and "Finished" gives -1. The -1
        // keeps a text without a figure apart from a true 0.
        qsizetype End = 0;
        while (End < aText.size() && aText.at(End).isDigit())
            ++End;
        return End == 0 ? -1 : aText.left(End).toInt();
    }

    // Runs the preview and waits until every row that matches shows.
    void RunPreview() {
        // The click starts work that goes on after it returns, so reading the rows without the
        // wait could catch a model that is still being filled.
        Form->Preview->PreviewButton->click();
        WaitForRows();
    }

    // Keeps the event loop running while it polls the model, which lets queued results arrive, and
    // stops as soon as the model is no longer busy. The limit of 20 seconds matters just when
    // something hangs.
    void WaitForRows() { QTRY_VERIFY_WITH_TIMEOUT(!Form->Preview->Model()->IsBusy(), 20000); }

    // A row of the preview as text: kind, name, category, size, library, copy.
    QStringList ShownRows() const {
        // Reads the model and not the view, so it works while the preview is hidden in a narrow
        // window. A left-out copy reads like "out|shared|Lines|193 bytes|2. b.kvl|differs"; a kept
        // item without a state ends in a bare bar. Tests pick cells by position: 1 is the name, 4
        // the library, 5 the state.
        const TPreviewModel *Model = Form->Preview->Model();
        QStringList Rows;
        for (int Row = 0; Row < Model->rowCount(); ++Row) {
            QStringList Cells{Model->index(Row, 0).data(TPreviewModel::LeftOutRole).toBool()
                                  ? QStringLiteral("out")
                                  : QStringLiteral("in")};
            for (int Column = 0; Column <= TPreviewModel::StateColumn; ++Column)
                Cells.append(Model->index(Row, Column).data().toString());
            Rows.append(Cells.join(QLatin1Char('|')));
        }
        return Rows;
    }

    // Libraries that share names, with items of other sizes and categories:
    // "shared" of b.kvl differs from a.kvl's in one byte, c.kvl's is the
    // same; "b" of c.kvl is of another size than b.kvl's.
    QStringList ThreeLibraries() {
        // Merged in the order a, b, c, the 4 + 3 + 3 items make 10 preview rows: 6 names kept and
        // 4 copies left out. "a 10" stands before "a 2" here so that the order of the result shows
        // numbers compared as numbers. The name with tags and %1 shows whether text is taken as
        // markup or as a placeholder.
        QList<QByteArray> A{
            Fixture::Item("shared", "Arrows", "A"), Fixture::Item("a 10", "Shapes", "AA"),
            Fixture::Item("a 2", "Shapes", "A"), Fixture::Item("<b>x</b> %1", "Odd", "A")};
        // An item's document is 192 bytes followed by its tag, so "b" is 196 bytes here and 194 in
        // c.kvl, while each one-letter tag gives 193. Tests cut off the first 192 bytes to see
        // whose copy was written.
        QList<QByteArray> B{Fixture::Item("b", "Lines", "BBBB"),
                            Fixture::Item("shared", "Lines", "B"),
                            Fixture::Item("<b>x</b> %1", "Odd", "B")};
        QList<QByteArray> C{Fixture::Item("shared", "Arrows", "A"),
                            Fixture::Item("b", "Lines", "CC"),
                            Fixture::Item("c", "Curves", QByteArray(3000, 'C'))};
        QStringList Paths;
        // The first pair is spelled out because the element type of the list is deduced from it;
        // the other two are then built to match.
        for (const auto &[File, Items] : {std::pair{"a.kvl", A}, {"b.kvl", B}, {"c.kvl", C}}) {
            Paths.append(Dir->filePath(QLatin1String(File)));
            if (!Fixture::WriteFile(Paths.constLast(), Fixture::Library(Items)))
                qFatal("cannot write a fixture");
        }
        // The order counts: the position in the list becomes the number in "1. a.kvl", and the
        // first library that has a name keeps it unless a copy is chosen.
        return Paths;
    }

private slots:
    // Qt Test calls this once, before the first init, so it takes effect before any window or
    // QSettings of these tests exists.
    void initTestCase() {
        // The window's settings go to a settings file of the tests' own.
        QStandardPaths::setTestModeEnabled(true);
#ifdef Q_OS_WIN
        // The registry keeps no settings of a program without an organization.
        QCoreApplication::setOrganizationName(QStringLiteral("Kivmerge tests"));
#endif
    }

    // Runs before every test and again before every data row, so no row sees files, choices or
    // rows of another.
    void init() {
        Dir = std::make_unique<QTemporaryDir>();
        QVERIFY(Dir->isValid());
        // One test object serves all the tests, so what the hooks collected would otherwise carry
        // over and upset the counts.
        Messages.clear();
        Summaries.clear();
        // The settings outlive a window. This has to go before the window is built, because a new
        // window takes the state of its backup box from them.
        QSettings().remove(QStringLiteral("Save/KeepBackup"));
        Form = std::make_unique<TMainform>();
        // These hooks stand in for dialogs that would wait for a user. This one reads SaveAnswer
        // when it is called, so MergeTo can change the answer for each merge.
        Form->AskSaveFile = [this] { return SaveAnswer; };
        Form->ShowMessage = [this](QMessageBox::Icon, const QString &aText) {
            Messages.append(aText);
        };
        Form->ShowSummary = [this](const TMergeSummary &aSummary) { Summaries.append(aSummary); };
        Form->ShowFolder = [](const QString &) { return true; };
        // In QtTest mode a broken model rule is reported as a failure of the running test instead
        // of stopping the program.
        Tester = std::make_unique<QAbstractItemModelTester>(
            Form->Preview->Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    // Runs after a failed test too. The tester goes first because it watches a model that belongs
    // to the window, and the folder goes last because the window works with files in it.
    void cleanup() {
        Tester.reset();
        Form.reset();
        Dir.reset();
    }

    // ------------------------------------------------------------ one progress story

    // Once a new merge starts, nothing of the last one stays in sight, and
    // the title and the status line tell the same figure all the way.
    void progressTellsOneStory() {
        // Every step shown and told as it comes, not once a frame.
        Form->Readout->Pace = {0, 0};
        // Three libraries of 300 items with names from "A 0" to "C 299": 900 items and no shared
        // name, which gives the merge many steps to report.
        QStringList Inputs;
        for (const char *Tag : {"A", "B", "C"}) {
            QStringList Names;
            for (int I = 0; I < 300; ++I)
                Names.append(QStringLiteral("%1 %2").arg(QLatin1String(Tag)).arg(I));
            Inputs.append(MakeLibrary(QLatin1String(Tag) + QStringLiteral(".kvl"), Names, Tag));
        }
        Form->AddLibraries(Inputs);
        const QString Output = Dir->filePath(QStringLiteral("out.kvl"));
        // The first merge leaves a finished label and an outcome in the status line. Those are the
        // leftovers the second merge must clear, and its output file is the one the second merge
        // replaces.
        MergeTo(Output);
        QCOMPARE(Summaries.size(), 1);
        QCOMPARE(Form->Label1->text(), QStringLiteral("Finished..."));
        // Both merges have the same input and output, so they end with the same words. Finding
        // this text during the second run would mean that it was left over from the first.
        const QString LastStatus = Form->StatusLine->accessibleDescription();

        QStringList Seen;
        bool First = true;
        // Connected after the first merge, so it sees the second alone. A failed check in here
        // leaves just the lambda: the failure is recorded and the merge runs on.
        connect(Form.get(), &TMainform::RunProgressed, this, [&](const TRunProgress &) {
            const QString Status = Form->StatusLine->accessibleDescription();
            const QString Title = Form->windowTitle();
            // At the very first report the label and the bar must already be reset; checking them
            // later would miss a moment in which old values stay in sight.
            if (First) {
                First = false;
                QCOMPARE(Form->Label1->text(), QStringLiteral("Progress..."));
                QCOMPARE(Form->ProgressBar1->value(), 0);
            }
            // Checked at each report, the one at 100 included, so the outcome may not appear
            // before the run has ended.
            QVERIFY(Status != LastStatus);
            QCOMPARE(LeadingNumber(Title), LeadingNumber(Status));
            QVERIFY2(LeadingNumber(Status) >= 0, qPrintable(Status));
            Seen.append(Status);
        });
        MergeTo(Output);
        // Proves that at least one report came. Without it the checks in the lambda might not have
        // run at all, and constLast below would have nothing to read.
        QVERIFY(!First);
        QCOMPARE(Summaries.size(), 2);
        QCOMPARE(LeadingNumber(Seen.constLast()), 100);
        // The whole job's figure only grows.
        for (qsizetype I = 1; I < Seen.size(); ++I)
            QVERIFY2(LeadingNumber(Seen.at(I)) >= LeadingNumber(Seen.at(I - 1)),
                     qPrintable(Seen.mid(I - 1, 2).join(QLatin1String(" / "))));
        QCOMPARE(Form->Label1->text(), QStringLiteral("Finished..."));
    }
    // ------------------------------------------------------------ the preview

    void previewOnlyInAWideWindow() {
        // A child of a hidden window is never visible, so without showing the window the first
        // checks would pass for the wrong reason.
        Form->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
        QVERIFY(!Form->Preview->isVisible());
        // Kept to show at the end that widening and narrowing the window brings the list back to
        // exactly the same place.
        const QRect List = Form->ListBox1->geometry();
        // 717 pixels is still too narrow and 1000 is enough, so the width at which the preview
        // appears lies between them. The exact figure is left open here.
        Form->resize(417 + 300, 373);
        QVERIFY(!Form->Preview->isVisible());
        Form->resize(1000, 600);
        QVERIFY(Form->Preview->isVisible());
        // Right of the designed controls, never over them.
        QVERIFY(Form->Preview->geometry().left() >= Form->SpeedButton1->geometry().right());
        QVERIFY(Form->ListBox1->geometry().width() >= List.width());
        // Back at the size the controls were designed for, no shift from the wide layout may
        // remain.
        Form->resize(417, 373);
        QVERIFY(!Form->Preview->isVisible());
        QCOMPARE(Form->ListBox1->geometry(), List);
    }

    // The preview is the written result, row for row, and writes nothing itself.
    void previewEqualsTheWrittenResult() {
        const QStringList Inputs = ThreeLibraries();
        Form->AddLibraries(Inputs);
        const QString Output = Dir->filePath(QStringLiteral("out.kvl"));
        // The preview runs before a save path has been given. The checks after it show that it
        // created no output, asked nothing through a message and reported no merge.
        RunPreview();
        QVERIFY(!QFileInfo::exists(Output));
        QVERIFY(Messages.isEmpty());
        QVERIFY(Summaries.isEmpty());
        QCOMPARE(Form->Label1->text(), QStringLiteral("Nothing was written"));
        // Has to be read before the merge, which empties the preview.
        const QStringList Preview = ShownRows();

        MergeTo(Output);
        QCOMPARE(Summaries.size(), 1);
        // Maps the content of an item to the label of the library it came from. "A" occurs in
        // c.kvl too, but with no choice made the copy in a.kvl comes first and is the one written.
        const QHash<QByteArray, QString> Library{{"A", "1. a.kvl"},
                                                 {"AA", "1. a.kvl"},
                                                 {"B", "2. b.kvl"},
                                                 {"BBBB", "2. b.kvl"},
                                                 {"C", "3. c.kvl"},
                                                 {"CC", "3. c.kvl"},
                                                 {QByteArray(3000, 'C'), "3. c.kvl"}};
        // Builds from the written file the same text that ShownRows builds from the model, for
        // example "in|c|Curves|", the size of 3192 bytes, then "|3. c.kvl|". The empty last cell
        // is the state of an item that was neither chosen nor renamed. Sizes go through QLocale
        // because their wording depends on the locale.
        QStringList Written;
        for (const Fixture::TParsedItem &Item : Fixture::Parse(Fixture::ReadFile(Output)))
            Written.append(QStringList{QStringLiteral("in"), QString::fromLatin1(Item.Name),
                                       QString::fromLatin1(Item.Category),
                                       QLocale().formattedDataSize(Item.Document.size()),
                                       Library.value(Item.Document.mid(192)), QString()}
                               .join(QLatin1Char('|')));
        // Left-out rows stand between the kept ones and have no counterpart in the file, so they
        // are taken out before the lists are compared. The comparison covers order as well as
        // content.
        QStringList Kept;
        for (const QString &Row : Preview) {
            if (Row.startsWith(QStringLiteral("in|")))
                Kept.append(Row);
        }
        QCOMPARE(Kept, Written);
        // Each left-out copy follows the item that kept its name, with its own
        // library, category and size, and whether it is the same as the kept one.
        QCOMPARE(Preview.filter(QStringLiteral("out|")).size(), 4);
        // The four left-out rows are one "<b>x</b> %1", one "b" and two "shared". Every "shared"
        // has a one-byte tag, so size alone cannot tell these copies apart; 192 + 1 gives 193.
        const QString Size193 = QLocale().formattedDataSize(193);
        const qsizetype Shared = Preview.indexOf(QStringLiteral("in|shared|Arrows|") + Size193 +
                                                 QStringLiteral("|1. a.kvl|"));
        QVERIFY(Shared >= 0);
        // Copies of one name follow in list order, b.kvl before c.kvl. The first has another tag
        // and category and differs; the second matches the kept item in both and is identical.
        QCOMPARE(Preview.at(Shared + 1), QStringLiteral("out|shared|Lines|") + Size193 +
                                             QStringLiteral("|2. b.kvl|differs"));
        QCOMPARE(Preview.at(Shared + 2), QStringLiteral("out|shared|Arrows|") + Size193 +
                                             QStringLiteral("|3. c.kvl|identical"));
        // 192 + 4 bytes for "BBBB" here, and 192 + 2 for "CC" in the copy below it.
        const qsizetype B =
            Preview.indexOf(QStringLiteral("in|b|Lines|") + QLocale().formattedDataSize(196) +
                            QStringLiteral("|2. b.kvl|"));
        QVERIFY(B >= 0);
        QCOMPARE(Preview.at(B + 1), QStringLiteral("out|b|Lines|") +
                                        QLocale().formattedDataSize(194) +
                                        QStringLiteral("|3. c.kvl|differs"));
        // The preview went when the merge started: the engines changed under it.
        QVERIFY(!Form->Preview->Model()->IsFilled());
    }

    // With differing copies kept and a copy chosen to keep its name, the
    // preview is still the written result row for row; the chosen row is marked.
    void previewEqualsTheWrittenResultWithChoices_data() {
        // Each row sets the check box, the copy to choose (an empty text for none) and the new
        // names the result must then contain.
        QTest::addColumn<bool>("keepDiffering");
        QTest::addColumn<QString>("choose"); // a left-out row, as ShownRows gives it
        QTest::addColumn<QStringList>("renamed");
        const QString Size193 = QLocale().formattedDataSize(193);
        const QString SharedOfB =
            QStringLiteral("out|shared|Lines|") + Size193 + QStringLiteral("|2. b.kvl|differs");
        // c.kvl's "shared" gets no new name: it is identical to the one kept, and just differing
        // copies are written a second time.
        QTest::newRow("keep differing")
            << true << QString() << QStringList{"<b>x</b> %1 (2)", "b (2)", "shared (2)"};
        // With the box off, the copies that lose to the chosen one are left out, so no new name is
        // expected.
        QTest::newRow("a chosen copy") << false << SharedOfB << QStringList{};
        // Choosing a copy equal to the winner leaves the content as it was; what has to change is
        // the library and the state shown in the row.
        QTest::newRow("a chosen identical copy") << false
                                                 << QStringLiteral("out|shared|Arrows|") + Size193 +
                                                        QStringLiteral("|3. c.kvl|identical")
                                                 << QStringList{};
        // a.kvl's and c.kvl's "shared" both differ from b.kvl's, which keeps the name.
        QTest::newRow("both") << true
                              << QStringLiteral("out|shared|Lines|") + Size193 +
                                     QStringLiteral("|2. b.kvl|renamed")
                              << QStringList{"<b>x</b> %1 (2)", "b (2)", "shared (2)",
                                             "shared (3)"};
    }

    void previewEqualsTheWrittenResultWithChoices() {
        QFETCH(bool, keepDiffering);
        QFETCH(QString, choose);
        QFETCH(QStringList, renamed);
        Form->AddLibraries(ThreeLibraries());
        // Set before the first preview, so the rows that "choose" is looked up in already have
        // their states from this setting. That is why the same copy reads "differs" in one data
        // row and "renamed" in another.
        Form->Preview->KeepDiffering->setChecked(keepDiffering);
        RunPreview();
        QString ChosenName;
        QString ChosenLibrary;
        if (!choose.isEmpty()) {
            // The whole row must match, state included. If it is not found, the failure prints all
            // the rows to compare with.
            const int Row = int(ShownRows().indexOf(choose));
            QVERIFY2(Row >= 0, qPrintable(ShownRows().join(QLatin1Char('\n'))));
            ChosenName = choose.section(QLatin1Char('|'), 1, 1);
            ChosenLibrary = choose.section(QLatin1Char('|'), 4, 4);
            // Takes a row number of the preview as it stands and starts a new run, so the number
            // is stale afterwards and the rows are read again below.
            Form->Preview->KeepCopyAt(Row);
            WaitForRows();
            QCOMPARE(Form->Preview->ChoiceCount(), 1);
        }
        const QStringList Preview = ShownRows();
        const QString Output = Dir->filePath(QStringLiteral("out.kvl"));
        MergeTo(Output);
        QCOMPARE(Summaries.size(), 1);

        // Each payload tells the libraries that hold it.
        const QHash<QByteArray, QStringList> Libraries{{"A", {"1. a.kvl", "3. c.kvl"}},
                                                       {"AA", {"1. a.kvl"}},
                                                       {"B", {"2. b.kvl"}},
                                                       {"BBBB", {"2. b.kvl"}},
                                                       {"CC", {"3. c.kvl"}},
                                                       {QByteArray(3000, 'C'), {"3. c.kvl"}}};
        QStringList Kept;
        for (const QString &Row : Preview) {
            if (Row.startsWith(QStringLiteral("in|")))
                Kept.append(Row);
        }
        const QList<Fixture::TParsedItem> Written = Fixture::Parse(Fixture::ReadFile(Output));
        // Guards the loop below, which reads both lists with one index.
        QCOMPARE(Kept.size(), Written.size());
        QStringList WrittenNames;
        for (qsizetype I = 0; I < Written.size(); ++I) {
            const Fixture::TParsedItem &Item = Written.at(I);
            // Gives six cells, as split keeps the empty one after the last bar; without that,
            // reading cell 5 of an unmarked row would go past the end.
            const QStringList Cells = Kept.at(I).split(QLatin1Char('|'));
            const QString Name = QString::fromLatin1(Item.Name);
            WrittenNames.append(Name);
            QCOMPARE(Cells.at(1), Name);
            QCOMPARE(Cells.at(2), QString::fromLatin1(Item.Category));
            QCOMPARE(Cells.at(3), QLocale().formattedDataSize(Item.Document.size()));
            QVERIFY2(Libraries.value(Item.Document.mid(192)).contains(Cells.at(4)),
                     qPrintable(Kept.at(I)));
            // The chosen copy is the one written, and its row says it was chosen.
            const bool Chosen = !ChosenName.isEmpty() && Name == ChosenName;
            // The check by content accepts a.kvl or c.kvl for "A". For the chosen item the library
            // has to be exactly the one picked.
            if (Chosen)
                QCOMPARE(Cells.at(4), ChosenLibrary);
            // Chosen is tested first. The two do not overlap in the data: the chosen item keeps
            // its plain name, and each renamed one ends in a number such as " (2)".
            const QString State = Chosen                   ? QStringLiteral("chosen")
                                  : renamed.contains(Name) ? QStringLiteral("renamed")
                                                           : QString();
            QCOMPARE(Cells.at(5), State);
        }
        for (const QString &Name : renamed)
            QVERIFY2(WrittenNames.contains(Name), qPrintable(Name));
        // A renamed copy shows twice: as a left-out row under its old name and as a kept row under
        // its new one. The data row "both" has 4 new names and so 8 such rows.
        QCOMPARE(Preview.filter(QStringLiteral("|renamed")).size(), 2 * renamed.size());
    }

    // "Keep this copy" makes the merge write that copy; forgetting the choice
    // gives the name back to the first library that has it.
    void keepThisCopyChangesTheWinner() {
        // Goes through the whole life of a choice: made by keyboard, kept across a change of the
        // check box and across a merge, then forgotten, with the written file checked both before
        // and after the forgetting.
        Form->AddLibraries(ThreeLibraries());
        Form->show();
        // Keyboard focus needs an active window, and the preview has to be in sight to take it,
        // hence the wider size next.
        QVERIFY(QTest::qWaitForWindowActive(Form.get()));
        Form->resize(1200, 600);
        RunPreview();
        const QString Size193 = QLocale().formattedDataSize(193);
        const int Row = int(ShownRows().indexOf(QStringLiteral("out|shared|Lines|") + Size193 +
                                                QStringLiteral("|2. b.kvl|differs")));
        QVERIFY(Row >= 0);
        // By keyboard: the row, then Tab to the button and Space.
        QTableView *View = Form->Preview->View;
        // The button acts on the current row of the table, so the row is set before the button's
        // state and text are checked.
        View->setFocus();
        View->setCurrentIndex(View->model()->index(Row, 0));
        QVERIFY(Form->Preview->KeepThisCopy->isEnabled());
        QCOMPARE(Form->Preview->KeepThisCopy->text(), QStringLiteral("Keep this copy"));
        // Sends Tab to whatever has the focus, at most five times. If the button cannot be
        // reached, the loop ends and the comparison after it fails instead of running forever.
        for (int Tabs = 0; Tabs < 5 && QApplication::focusWidget() != Form->Preview->KeepThisCopy;
             ++Tabs)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), Form->Preview->KeepThisCopy);
        QTest::keyClick(Form->Preview->KeepThisCopy, Qt::Key_Space);
        WaitForRows();
        QCOMPARE(Form->Preview->ChoiceCount(), 1);
        QVERIFY2(Form->Preview->Counts->text().contains(QStringLiteral("1 copy chosen")),
                 qPrintable(Form->Preview->Counts->text()));
        // The chosen copy is selected where it now stands, marked, and can be forgotten.
        const QModelIndex Current = View->currentIndex();
        // The row number from before is not reused: the chosen copy moved up to the kept place, so
        // the selection must have followed the item and not the position.
        QVERIFY(Current.isValid());
        QCOMPARE(ShownRows().value(Current.row()),
                 QStringLiteral("in|shared|Lines|") + Size193 + QStringLiteral("|2. b.kvl|chosen"));
        QVERIFY(Current.data(TPreviewModel::ChosenRole).toBool());
        QCOMPARE(Form->Preview->KeepThisCopy->text(), QStringLiteral("Forget this choice"));
        // Space was pressed on the button, yet the focus is expected back on the table once the
        // new rows are in.
        QCOMPARE(QApplication::focusWidget(), View);
        // The check box runs the preview again and keeps the focus.
        Form->Preview->KeepDiffering->setFocus();
        // With differing copies kept, the item of a.kvl that lost its name to the choice comes
        // back as "shared (2)".
        QTest::keyClick(Form->Preview->KeepDiffering, Qt::Key_Space);
        WaitForRows();
        QVERIFY(ShownRows().contains(QStringLiteral("in|shared (2)|Arrows|") + Size193 +
                                     QStringLiteral("|1. a.kvl|renamed")));
        QCOMPARE(QApplication::focusWidget(), Form->Preview->KeepDiffering);
        // Switches the box off again, so that the merges below leave losing copies out.
        QTest::keyClick(Form->Preview->KeepDiffering, Qt::Key_Space);
        WaitForRows();

        // Merges and gives back the content of the item named "shared", without the 192 bytes
        // before it. A file with no such item gives an empty array, which equals neither "B" nor
        // "A".
        auto WrittenShared = [&] {
            const QString Output = Dir->filePath(QStringLiteral("out.kvl"));
            MergeTo(Output);
            for (const Fixture::TParsedItem &Item : Fixture::Parse(Fixture::ReadFile(Output)))
                if (Item.Name == "shared")
                    return Item.Document.mid(192);
            return QByteArray();
        };
        QCOMPARE(WrittenShared(), QByteArray("B"));
        // The choice outlives the merge, which cleared the preview.
        RunPreview();
        // Looked up anew, because the merge cleared the rows the earlier numbers belonged to.
        // Finding the row marked as chosen shows that the choice was kept apart from them.
        const int Chosen = int(ShownRows().indexOf(QStringLiteral("in|shared|Lines|") + Size193 +
                                                   QStringLiteral("|2. b.kvl|chosen")));
        QVERIFY(Chosen >= 0);
        Form->Preview->ForgetChoiceAt(Chosen);
        WaitForRows();
        QCOMPARE(Form->Preview->ChoiceCount(), 0);
        // The list compares whole texts, so the bar at the end demands an empty state: the item of
        // a.kvl is back with no mark.
        QVERIFY(ShownRows().contains(QStringLiteral("in|shared|Arrows|") + Size193 +
                                     QStringLiteral("|1. a.kvl|")));
        QCOMPARE(WrittenShared(), QByteArray("A"));
    }

    // A choice whose library left the list, or whose name its library no
    // longer has, is dropped: it would change nothing, and it is not shown.
    void choicesThatNoLongerApplyAreDropped_data() {
        // Names the way in which the choice is made void; the test branches on it.
        QTest::addColumn<QString>("change");
        QTest::newRow("library removed") << "remove";
        QTest::newRow("name gone from its library") << "rewrite";
        QTest::newRow("all forgotten") << "forget";
    }

    void choicesThatNoLongerApplyAreDropped() {
        QFETCH(QString, change);
        const QStringList Inputs = ThreeLibraries();
        Form->AddLibraries(Inputs);
        RunPreview();
        // Chooses c.kvl's "b", the 194-byte copy, because c.kvl is the library that the changes
        // below remove or rewrite.
        const int Row = int(ShownRows().indexOf(QStringLiteral("out|b|Lines|") +
                                                QLocale().formattedDataSize(194) +
                                                QStringLiteral("|3. c.kvl|differs")));
        QVERIFY(Row >= 0);
        Form->Preview->KeepCopyAt(Row);
        WaitForRows();
        QCOMPARE(Form->Preview->ChoiceCount(), 1);
        QVERIFY(ShownRows().contains(QStringLiteral("in|b|Lines|") +
                                     QLocale().formattedDataSize(194) +
                                     QStringLiteral("|3. c.kvl|chosen")));
        if (change == QLatin1String("remove")) {
            // Row 2 is the third library, c.kvl. It is removed with the Delete key, as a user
            // would do it.
            Form->ListBox1->selectRow(2);
            QTest::keyClick(Form->ListBox1, Qt::Key_Delete);
            QCOMPARE(Form->Libraries().size(), 2);
        } else if (change == QLatin1String("rewrite")) {
            // The library stays in the list at the same path but now holds just "c", so the choice
            // still points to a listed library while its name is gone.
            QVERIFY(Fixture::WriteFile(Inputs.at(2),
                                       Fixture::Library({Fixture::Item("c", "Curves", "C")})));
        } else {
            Form->Preview->ForgetChoices();
        }
        // A fresh run has to cope with the void choice. The checks after it cover both the count
        // and the rows, as a choice could be dropped from one and linger in the other.
        RunPreview();
        QCOMPARE(Form->Preview->ChoiceCount(), 0);
        QVERIFY(ShownRows().filter(QStringLiteral("|chosen")).isEmpty());
    }

    // "show" serves as the index of the combo box, so its entries must stand in the order of these
    // constants of the model.
    void filters_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("show");
        QTest::addColumn<QStringList>("names");
        const int All = TPreviewModel::AllRows;
        const int LeftOut = TPreviewModel::LeftOutOnly;
        const int Differing = TPreviewModel::DifferingOnly;
        // The full order of the result: each left-out copy right after the item that kept its
        // name, and "a 2" before "a 10".
        QTest::newRow("all") << QString() << All
                             << QStringList{"<b>x</b> %1", "<b>x</b> %1", "a 2", "a 10",
                                            "b",           "b",           "c",   "shared",
                                            "shared",      "shared"};
        // "a 2" and "a 10" match through their category, Shapes; the filter looks at names and
        // categories alike.
        QTest::newRow("name, any case")
            << "SHA" << All << QStringList{"a 2", "a 10", "shared", "shared", "shared"};
        QTest::newRow("category") << "curv" << All << QStringList{"c"};
        QTest::newRow("markup is text")
            << "<b>" << All << QStringList{"<b>x</b> %1", "<b>x</b> %1"};
        QTest::newRow("only left out")
            << QString() << LeftOut << QStringList{"<b>x</b> %1", "b", "shared", "shared"};
        // b.kvl's "shared" is left out too but is not listed here, so the name of the library is
        // not searched.
        QTest::newRow("left out, by name") << "b" << LeftOut << QStringList{"<b>x</b> %1", "b"};
        // c.kvl's "shared" is the same as the one kept: it is not one that differs.
        QTest::newRow("only differing")
            << QString() << Differing << QStringList{"<b>x</b> %1", "b", "shared"};
        QTest::newRow("differing, by name") << "SHA" << Differing << QStringList{"shared"};
        QTest::newRow("differing, by category") << "odd" << Differing << QStringList{"<b>x</b> %1"};
        QTest::newRow("nothing") << "zzz" << All << QStringList{};
    }

    void filters() {
        QFETCH(QString, text);
        QFETCH(int, show);
        QFETCH(QStringList, names);
        Form->AddLibraries(ThreeLibraries());
        RunPreview();
        // Typed key by key, so the filter passes through each shorter text first, such as "S" and
        // "SH". An empty text types nothing.
        QTest::keyClicks(Form->Preview->Filter, text);
        Form->Preview->ShowRows->setCurrentIndex(show);
        // Filtering can leave the model busy as well, so the rows are read after it has settled.
        WaitForRows();
        QStringList Shown;
        for (const QString &Row : ShownRows())
            Shown.append(Row.section(QLatin1Char('|'), 1, 1));
        QCOMPARE(Shown, names);
        // Clearing the filter brings every row back.
        Form->Preview->Filter->clear();
        Form->Preview->ShowRows->setCurrentIndex(TPreviewModel::AllRows);
        WaitForRows();
        // The 4 + 3 + 3 items of the three libraries.
        QCOMPARE(Form->Preview->Model()->rowCount(), 10);
    }

    void previewOfAChangedListSaysSo() {
        const QStringList Inputs = ThreeLibraries();
        // Previews the first two libraries and then adds the third without a new run, which leaves
        // rows on screen that no longer fit the list.
        Form->AddLibraries(Inputs.mid(0, 2));
        RunPreview();
        QVERIFY(!Form->Preview->Counts->text().contains(QStringLiteral("changed")));
        Form->AddLibraries(Inputs.mid(2));
        QVERIFY(Form->Preview->Counts->text().contains(QStringLiteral("changed")));
    }

    // What a run ended with stays in the status line while the entries are
    // looked at again afterwards, and gives way to their count once the list changes.
    void statusLineKeepsTheOutcome_data() {
        QTest::addColumn<bool>("preview");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("after");
        // 6 is the number of different names in the three libraries; the 4 left-out copies are not
        // counted.
        const QString Preview =
            QStringLiteral("Preview: 6 items from 3 libraries; nothing was written.");
        // Ends before the path, because this function runs before init has made the folder for a
        // row. The test adds the path itself.
        const QString Merged = QStringLiteral("6 items from 3 libraries written to ");
        for (const char *Change : {"add", "remove", "undo"}) {
            // From three libraries, adding one gives 4 and removing one gives 2. Undoing the one
            // step that added all three empties the list, and the status line with it.
            const QString After = QLatin1String(Change) == QLatin1String("add")
                                      ? QStringLiteral("4 libraries in the list")
                                  : QLatin1String(Change) == QLatin1String("remove")
                                      ? QStringLiteral("2 libraries in the list")
                                      : QString();
            QTest::addRow("preview, %s", Change) << true << Change << Preview << After;
            QTest::addRow("merge, %s", Change) << false << Change << Merged << After;
        }
    }

    void statusLineKeepsTheOutcome() {
        QFETCH(bool, preview);
        QFETCH(QString, change);
        QFETCH(QString, kept);
        QFETCH(QString, after);
        const QStringList Inputs = ThreeLibraries();
        Form->AddLibraries(Inputs);
        // Lets the check started by the adding finish first, so that a check seen later belongs to
        // the time after the run.
        QTRY_VERIFY(!Form->IsChecking());
        const QString Output = Dir->filePath(QStringLiteral("out.kvl"));
        if (preview)
            RunPreview();
        else
            MergeTo(Output);
        if (!preview)
            kept += Output;
        QCOMPARE(Form->StatusLine->accessibleDescription(), kept);
        // The look at every entry after the run leaves it be.
        QTRY_VERIFY(!Form->IsRevalidationDue());
        // Waited for after the pending look has begun, in that order: asking first whether a check
        // is running could succeed before it had started.
        QTRY_VERIFY(!Form->IsChecking());
        QCOMPARE(Form->StatusLine->accessibleDescription(), kept);
        if (change == QLatin1String("add")) {
            // Adds a.kvl a second time; the list takes it as a fourth entry.
            Form->AddLibraries({Inputs.at(0)});
        } else if (change == QLatin1String("remove")) {
            Form->ListBox1->selectRow(0);
            QTest::keyClick(Form->ListBox1, Qt::Key_Delete);
        } else {
            Form->ListEdits()->undo(); // the adding of the three
        }
        QTRY_VERIFY(!Form->IsChecking());
        QCOMPARE(Form->StatusLine->accessibleDescription(), after);
    }

    // Off at first, as the design replaces a library without asking; on, the
    // library a merge replaces is kept as NAME~, and the next window starts
    // with it on.
    void backupOfTheReplacedLibrary() {
        QVERIFY(!Form->Preview->KeepBackup->isChecked());
        const QStringList Inputs = ThreeLibraries();
        Form->AddLibraries(Inputs);
        const QString Output = Dir->filePath(QStringLiteral("out.kvl"));
        // a.kvl serves as the old library at the output path: readable by the program and
        // different from the merged result.
        const QByteArray Old = Fixture::ReadFile(Inputs.first());
        QVERIFY(Fixture::WriteFile(Output, Old));
        MergeTo(Output);
        QCOMPARE(Summaries.size(), 1);
        const QByteArray Merged = Fixture::ReadFile(Output);
        // Shows that the file was really replaced, which gives the missing backup its meaning.
        QVERIFY(Merged != Old);
        QVERIFY(!QFileInfo::exists(Output + u'~'));

        // Puts the old content back so that the second merge replaces the same file as the first,
        // this time with the box on.
        QVERIFY(Fixture::WriteFile(Output, Old));
        Form->Preview->KeepBackup->setChecked(true);
        MergeTo(Output);
        QCOMPARE(Summaries.size(), 2);
        // The same inputs give the same bytes; keeping a backup must not alter the result.
        QCOMPARE(Fixture::ReadFile(Output), Merged);
        QCOMPARE(Fixture::ReadFile(Output + u'~'), Old);
        // The three inputs, the output and its backup. Hidden files are counted, so a temporary
        // file left behind by saving would make it six.
        QCOMPARE(QDir(Dir->path()).entryList(QDir::Files | QDir::Hidden).size(), 5);

        // A second window beside the first reads the setting while Form still lives, so the box
        // must store its state when it changes and not when its window closes.
        const TMainform Next;
        QVERIFY(Next.Preview->KeepBackup->isChecked());
        Form->Preview->KeepBackup->setChecked(false);
        QVERIFY(!TMainform().Preview->KeepBackup->isChecked());
    }

    // A running preview says what it does; a merge keeps the designed words.
    void labelSaysWhatTheRunDoes_data() {
        // "during" is a label that must appear in at least one progress report of the run.
        QTest::addColumn<bool>("preview");
        QTest::addColumn<QString>("during");
        QTest::newRow("preview") << true << "Previewing...";
        QTest::newRow("merge") << false << "Kivmerge is merging...";
    }

    void labelSaysWhatTheRunDoes() {
        QFETCH(bool, preview);
        QFETCH(QString, during);
        Form->AddLibraries(ThreeLibraries());
        Form->show();
        QStringList Labels;
        // Collects the label at every report. The list is searched for the words and not compared
        // as a whole, since a merge starts with "Progress..." before it shows them.
        connect(Form.get(), &TMainform::RunProgressed, this,
                [&] { Labels.append(Form->Label1->text()); });
        if (preview)
            RunPreview();
        else
            MergeTo(Dir->filePath(QStringLiteral("out.kvl")));
        QVERIFY2(Labels.contains(during), qPrintable(Labels.join(QLatin1Char('|'))));
        // The other way round is checked too: a preview must not claim to merge at any step.
        if (preview)
            QVERIFY2(!Labels.contains(QStringLiteral("Kivmerge is merging...")),
                     qPrintable(Labels.join(QLatin1Char('|'))));
        // The label sizes itself to its text, inside the designed window.
        QVERIFY(Form->Label1->geometry().right() < 417);
    }

    // Copies left out recede; a copy kept under a new name is written and does not.
    void copiesKeptUnderNewNamesAreNotGreyed() {
        Form->AddLibraries(ThreeLibraries());
        Form->Preview->KeepDiffering->setChecked(true);
        RunPreview();
        const TPreviewModel *Model = Form->Preview->Model();
        // Gathers the states of the left-out rows, so the check at the end can tell that the loop
        // met both kinds.
        QSet<int> Seen;
        for (int Row = 0; Row < Model->rowCount(); ++Row) {
            const QModelIndex Name = Model->index(Row, TPreviewModel::NameColumn);
            if (!Name.data(TPreviewModel::LeftOutRole).toBool())
                continue;
            const int State = Name.data(TPreviewModel::StateRole).toInt();
            Seen.insert(State);
            // A colour of its own is what makes a row recede. The identical copy must have one; a
            // renamed copy must leave the role empty and so keep the view's normal colour.
            QCOMPARE(Name.data(Qt::ForegroundRole).isValid(), State == int(TCopyState::Identical));
        }
        // Three copies are renamed and c.kvl's "shared" is identical. A left-out row in another
        // state would make this set larger and fail here.
        QCOMPARE(Seen, (QSet<int>{int(TCopyState::Identical), int(TCopyState::Renamed)}));
    }

    // The click is made directly instead of through RunPreview, as no rows are to be waited for.
    void previewNeedsTwoLibraries() {
        Form->AddLibraries(ThreeLibraries().mid(0, 1));
        Form->Preview->PreviewButton->click();
        QCOMPARE(Messages, QStringList{QStringLiteral("Sorry, you need at least two libraries")});
        QVERIFY(!Form->Preview->Model()->IsFilled());
    }
    // ------------------------------------------------------------ the user's language

    // Every pattern the engine's message maker asks for is in the window's
    // catalogue, and the German one says it in German.
    void engineTextsAreTranslated() {
        // The list belongs to the whole file and not to a window, so init does not empty it.
        Asked.clear();
        // Steps through the kinds by number from Failure to SystemError. A kind placed outside
        // these two in the enumeration would not be asked for.
        for (int Kind = int(TErrorKind::Failure); Kind <= int(TErrorKind::SystemError); ++Kind)
            EngineErrorText(TEngineFault{.Kind = TErrorKind(Kind)}, &Record);
        // A save error is worded from both its step and its problem, so each of the four steps is
        // paired with every problem from None to NotRegular.
        for (const TSaveStep Step :
             {TSaveStep::Created, TSaveStep::Replaced, TSaveStep::Written, TSaveStep::Saved}) {
            for (int Problem = int(TSaveProblem::None); Problem <= int(TSaveProblem::NotRegular);
                 ++Problem)
                EngineErrorText(TEngineFault{.Kind = TErrorKind::Save,
                                             .Step = Step,
                                             .Problem = TSaveProblem(Problem)},
                                &Record);
        }
        QStringList Listed;
        for (qsizetype I = 0; I < EngineTextCount; ++I)
            Listed.append(QString::fromLatin1(EngineTexts[I]));
        // Different faults can ask for the same pattern; one check for each is enough.
        Asked.removeDuplicates();
        // Keeps the loop below from passing on a list that is empty or nearly so.
        QVERIFY(Asked.size() > 20);
        QTranslator German;
        // Loaded from the program's resources but not installed, so it answers the lookups below
        // while the windows of the other tests stay in their source language.
        QVERIFY(German.load(QLocale(QLocale::German, QLocale::Germany), "kivmerge", "_", ":/i18n"));
        for (const QString &Pattern : Asked) {
            QVERIFY2(Listed.contains(Pattern), qPrintable(Pattern));
            // The context has to be the one the catalogue files these texts under. A pattern that
            // is not found gives an empty text, and one that was copied without translation equals
            // its source; both fail.
            const QString Said = German.translate("TEngineError", Pattern.toLatin1().constData());
            QVERIFY2(!Said.isEmpty() && Said != Pattern, qPrintable(Pattern));
        }
    }
};

// Supplies main with a QApplication and runs the private slots in order. The moc file is included
// after it because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TPreviewTest)
#include "tst_preview.moc"
