// SPDX-License-Identifier: MIT
// The main window and the merge workflow, driven as a user would, with the
// dialogs answered through the window's hooks.
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <QTranslator>
#include <QUrl>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "EngineTexts.h"
#include "KivmergeVersion.h"
#include "LibraryFixtures.h"
#include "LoaderSaver.h"
#include "MainUnit.h"
#include "StartUp.h"
#include "SummaryDialog.h"
#include "io/NativePath.h"

namespace {

struct TMessage {
    QMessageBox::Icon Icon;
    QString Text;
};

// Counts the paints a widget receives.
class TPaintCounter : public QObject {
public:
    int Paints = 0;
    bool eventFilter(QObject *, QEvent *aEvent) override {
        if (aEvent->type() == QEvent::Paint)
            ++Paints;
        return false;
    }
};

// Closes whatever dialog is open, so that a failed check cannot leave a test hanging.
void CloseOpenDialogs() {
    for (QWidget *Window : QApplication::topLevelWidgets()) {
        if (auto *Dialog = qobject_cast<QDialog *>(Window); Dialog && Dialog->isVisible())
            Dialog->reject();
    }
}

QStringList Names(const QByteArray &aLibrary) {
    QStringList Result;
    for (const Fixture::TParsedItem &Item : Fixture::Parse(aLibrary))
        Result.append(QString::fromLatin1(Item.Name));
    return Result;
}

// A row of the window's list as it is shown, read as a list item would be.
class TShownEntry {
public:
    explicit TShownEntry(const QModelIndex &aIndex) : Index(aIndex) {}
    bool isValid() const { return Index.isValid(); }
    // The whole entry in one line, as a screen reader says it.
    QString text() const { return Index.data(Qt::AccessibleTextRole).toString(); }
    QString status() const { return Index.data(TLibraryListModel::StatusRole).toString(); }
    QString toolTip() const { return Index.data(Qt::ToolTipRole).toString(); }
    QIcon icon() const { return Index.data(Qt::DecorationRole).value<QIcon>(); }
    QFont font() const { return Index.data(Qt::FontRole).value<QFont>(); }

private:
    QPersistentModelIndex Index;
};

} // namespace

class TWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> Dir;
    std::unique_ptr<TMainform> Form;
    QStringList OpenAnswers;
    QStringList SaveAnswers;
    int SaveAsked = 0;
    QList<TMessage> Messages;
    QList<TMergeSummary> Summaries;
    bool StopWhenClosed = false;

    QString PathOf(const QString &aName) const { return Dir->filePath(aName); }

    TShownEntry Shown(int aRow) const {
        return TShownEntry(Form->ListBox1->model()->index(aRow, 0));
    }
    int ShownRows() const { return Form->ListBox1->model()->rowCount(); }
    // Makes aRow the current and only selected entry, as a click does.
    void SelectRow(int aRow) {
        Form->ListBox1->selectionModel()->setCurrentIndex(Form->ListBox1->model()->index(aRow, 0),
                                                          QItemSelectionModel::ClearAndSelect);
    }

    // A library file whose items are named by aNames, each carrying aTag as
    // payload so that a test can tell which library an item came from.
    QString MakeLibrary(const QString &aFile, const QStringList &aNames, const QByteArray &aTag) {
        QList<QByteArray> Items;
        for (const QString &Name : aNames)
            Items.append(Fixture::Item(Name.toLatin1(), "Shapes", aTag));
        const QString Path = PathOf(aFile);
        if (!Fixture::WriteFile(Path, Fixture::Library(Items)))
            qFatal("cannot write a fixture");
        return Path;
    }

    QString MakeFile(const QString &aFile, const QByteArray &aBytes) {
        const QString Path = PathOf(aFile);
        if (!Fixture::WriteFile(Path, aBytes))
            qFatal("cannot write a fixture");
        return Path;
    }

    // Three items declared, the third cut short.
    QString MakeDamaged(const QString &aFile) {
        QByteArray Bytes = Fixture::Header(3) +
                           Fixture::Record(Fixture::Item("c1", "Shapes", "C")) +
                           Fixture::Record(Fixture::Item("c2", "Shapes", "C"));
        Bytes += Fixture::Record(Fixture::Item("c3", "Shapes", "C")).left(100);
        return MakeFile(aFile, Bytes);
    }

    // The payload tag of each item of an output library, by name.
    QHash<QString, QByteArray> Tags(const QString &aPath) {
        QHash<QString, QByteArray> Result;
        for (const Fixture::TParsedItem &Item : Fixture::Parse(Fixture::ReadFile(aPath)))
            Result.insert(QString::fromLatin1(Item.Name), Item.Document.mid(192));
        return Result;
    }

    void AddThroughDialog(const QStringList &aPaths) {
        for (const QString &Path : aPaths) {
            OpenAnswers.append(Path);
            Form->Button1->click();
        }
        WaitForChecks();
    }

    void WaitForChecks() { QTRY_VERIFY_WITH_TIMEOUT(!Form->IsChecking(), 20000); }

    void AnswerHooks() {
        // An answer names one file or several, split by '|'; empty is a cancel.
        Form->AskOpenFiles = [this]() -> QStringList {
            const QString Answer = OpenAnswers.isEmpty() ? QString() : OpenAnswers.takeFirst();
            return Answer.isEmpty() ? QStringList() : Answer.split(QLatin1Char('|'));
        };
        Form->AskSaveFile = [this] {
            ++SaveAsked;
            return SaveAnswers.isEmpty() ? QString() : SaveAnswers.takeFirst();
        };
        Form->ShowMessage = [this](QMessageBox::Icon aIcon, const QString &aText) {
            Messages.append({aIcon, aText});
        };
        Form->ShowSummary = [this](const TMergeSummary &aSummary) { Summaries.append(aSummary); };
        Form->AskStopMerge = [this] { return StopWhenClosed; };
        Form->ShowFolder = [](const QString &) {};
    }

    void MergeTo(const QString &aOutput) {
        SaveAnswers.append(aOutput);
        Form->Button2->click();
    }

    // Selects the entries at aRows, as Ctrl+clicks do.
    void SelectRows(const QList<int> &aRows) {
        Form->ListBox1->clearSelection();
        for (const int Row : aRows)
            Form->ListBox1->selectionModel()->select(Form->ListBox1->model()->index(Row, 0),
                                                     QItemSelectionModel::Select |
                                                         QItemSelectionModel::Rows);
    }

    QList<int> SelectedRows() const {
        QList<int> Rows;
        for (const QModelIndex &Index : Form->ListBox1->selectionModel()->selectedRows())
            Rows.append(Index.row());
        std::sort(Rows.begin(), Rows.end());
        return Rows;
    }

    // Drops the entries at aRows on the list at aAt, as a drag within it does.
    void DragRows(const QList<int> &aRows, QPoint aAt) {
        QModelIndexList Indexes;
        for (const int Row : aRows)
            Indexes.append(Form->ListBox1->model()->index(Row, 0));
        std::unique_ptr<QMimeData> Data(Form->ListBox1->model()->mimeData(Indexes));
        QWidget *Target = Form->ListBox1->viewport();
        // What a drag that starts in the list offers.
        const Qt::DropActions Offered = Qt::MoveAction | Qt::CopyAction;
        QDragEnterEvent Enter(aAt, Offered, Data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Target, &Enter);
        QDropEvent Drop(QPointF(aAt), Offered, Data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Target, &Drop);
        QVERIFY(Drop.isAccepted());
        // The rows were moved, not taken away by the drag as well.
        QCOMPARE(Drop.dropAction(), Qt::CopyAction);
    }

private slots:
    void initTestCase() {
        // The dialogs' folders are remembered in a settings file of the tests' own.
        QStandardPaths::setTestModeEnabled(true);
    }

    void init() {
        Dir = std::make_unique<QTemporaryDir>();
        QVERIFY(Dir->isValid());
        OpenAnswers.clear();
        SaveAnswers.clear();
        SaveAsked = 0;
        Messages.clear();
        Summaries.clear();
        StopWhenClosed = false;
        Form = std::make_unique<TMainform>();
        AnswerHooks();
    }

    void cleanup() {
        CloseOpenDialogs();
        Form.reset();
        Dir.reset();
    }

    // ------------------------------------------------------------ the window

    void controlPlaces_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("place");
        QTest::addColumn<QString>("text");
        QTest::newRow("Button1") << "Button1" << QRect(24, 32, 75, 25) << "Add library";
        QTest::newRow("Button3") << "Button3" << QRect(128, 32, 75, 25) << "Clear list";
        QTest::newRow("Button2") << "Button2" << QRect(235, 32, 126, 25)
                                 << "Merge and save library";
        QTest::newRow("ListBox1") << "ListBox1" << QRect(26, 80, 335, 201) << "";
        QTest::newRow("SpeedButton1") << "SpeedButton1" << QRect(367, 80, 34, 22) << "Up";
        QTest::newRow("SpeedButton2") << "SpeedButton2" << QRect(367, 259, 34, 22) << "Down";
        QTest::newRow("ProgressBar1") << "ProgressBar1" << QRect(24, 295, 211, 17) << "";
        QTest::newRow("Label1") << "Label1" << QRect(256, 299, -1, -1) << "Progress...";
        // Added in the free band between the bar and the credit.
        QTest::newRow("StatusLine") << "StatusLine" << QRect(24, 320, 377, -1) << "";
    }

    void controlPlaces() {
        QFETCH(QString, name);
        QFETCH(QRect, place);
        QFETCH(QString, text);
        auto *Control = Form->findChild<QWidget *>(name);
        QVERIFY(Control);
        Form->show(); // a hidden window gets its resize events only when shown
        for (const QSize Client :
             {QSize(417, 373), QSize(900, 700), QSize(200, 150), QSize(417, 373)}) {
            // At the designed size and below, every control is where it was designed.
            Form->resize(Client);
            if (Client.width() > 417)
                continue;
            QCOMPARE(Control->pos(), place.topLeft());
            if (place.width() > 0 && place.height() > 0)
                QCOMPARE(Control->size(), place.size());
            else if (place.width() > 0)
                QCOMPARE(Control->width(), place.width());
        }
        if (auto *Button = qobject_cast<QAbstractButton *>(Control)) {
            QCOMPARE(Button->text(), text);
            QVERIFY2(Button->fontMetrics().horizontalAdvance(text) < Button->width(),
                     "the text is wider than its button");
        }
        if (auto *Label = qobject_cast<QLabel *>(Control); Label && !text.isEmpty()) {
            QCOMPARE(Label->text(), text);
            QVERIFY(Label->width() >= Label->fontMetrics().horizontalAdvance(text));
        }
    }

    void windowFrame() {
        QCOMPARE(Form->windowTitle(), QStringLiteral("Kivmerge"));
        QCOMPARE(Form->size(), QSize(417, 373));
        const Qt::WindowFlags Flags = Form->windowFlags();
        QVERIFY(Flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(Flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(Flags & Qt::WindowMaximizeButtonHint));
        // Several entries are selected, moved and removed together.
        QCOMPARE(Form->ListBox1->selectionMode(), QAbstractItemView::ExtendedSelection);
        // Smaller, the designed controls would be cut off.
        QCOMPARE(Form->minimumSize(), QSize(417, 373));
        QVERIFY(Form->Label3->fontMetrics().horizontalAdvance(Form->Label3->text()) <=
                Form->Label3->width());
        QVERIFY(Form->Label3->height() >= Form->Label3->fontMetrics().height());
    }

    void enginesLiveWithTheWindow() {
        QVERIFY(TargetEngine);
        QVERIFY(SourceEngine);
        QVERIFY(TargetEngine != SourceEngine);
        QCOMPARE(TargetEngine->GetLibraryItemCount(), 0);
        Form.reset();
        QVERIFY(!TargetEngine);
        QVERIFY(!SourceEngine);
    }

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

    // ------------------------------------------------------------ the real dialogs

    void realMessageBoxCarriesTheApplicationTitle() {
        Form.reset();                         // one window at a time: it owns the engine globals
        Form = std::make_unique<TMainform>(); // with its own message box
        Form->AskSaveFile = [this] { return PathOf(QStringLiteral("out.kvl")); };
        QString Title, Text;
        QMetaObject::invokeMethod(
            this,
            [&] {
                if (auto *Box = Form->findChild<QMessageBox *>()) {
                    Title = Box->windowTitle();
                    Text = Box->text();
                }
                CloseOpenDialogs();
            },
            Qt::QueuedConnection);
        Form->Button2->click();
        QCOMPARE(Text, QStringLiteral("Sorry, you need at least two libraries"));
        // The boxes are spelt as the window is: "Kivmerge" for the program "kivmerge".
        QCOMPARE(Title, MessageTitle());
        QCOMPARE(Title, QStringLiteral("Tst_window"));
    }

    void realDialogsRememberTheLastName() {
        Form.reset();
        Form = std::make_unique<TMainform>(); // with its own dialogs
        Form->ShowSummary = [](const TMergeSummary &) {};
        QFileDialog *Open = Form->OpenDialog1;
        QCOMPARE(Open->windowTitle(), QStringLiteral("Select KIV libraries to be merged"));
        QCOMPARE(Open->nameFilters(), QStringList{QStringLiteral("Kivara Library (*.kvl)")});
        QCOMPARE(Form->SaveDialog1->nameFilters(), Open->nameFilters());
        QCOMPARE(Form->SaveDialog1->defaultSuffix(), QStringLiteral("kvl"));
        QVERIFY(Form->SaveDialog1->testOption(QFileDialog::DontConfirmOverwrite));

        const QString First = MakeLibrary(QStringLiteral("first.kvl"), {"a"}, "A");
        QStringList SeenAtStart;
        auto Answer = [&](QFileDialog *aDialog, const QString &aTyped) {
            QMetaObject::invokeMethod(
                this,
                [&, aDialog, aTyped] {
                    if (aDialog->isVisible()) {
                        SeenAtStart.append(aDialog->selectedFiles().value(0));
                        aDialog->selectFile(aTyped);
                        static_cast<QDialog *>(aDialog)->accept();
                    }
                    CloseOpenDialogs();
                },
                Qt::QueuedConnection);
        };
        Answer(Open, First);
        Form->Button1->click();
        Answer(Open, First);
        Form->Button1->click();
        QCOMPARE(Form->Libraries(), QStringList({First, First}));
        // The folder is remembered for the next run of the program.
        QCOMPARE(QSettings().value(QStringLiteral("Dialogs/OpenFolder")).toString(), Dir->path());
        QCOMPARE(SeenAtStart.value(1), First);

        // Several files at once, as the dialog's views select them.
        const QString Second = MakeLibrary(QStringLiteral("second.kvl"), {"b"}, "B");
        auto *View = Open->findChild<QAbstractItemView *>(QStringLiteral("listView"));
        QVERIFY(View);
        QCOMPARE(View->selectionMode(), QAbstractItemView::ExtendedSelection);
        QMetaObject::invokeMethod(
            this,
            [&] {
                if (auto *Edit = Open->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))) {
                    QCOMPARE(View->selectionMode(), QAbstractItemView::ExtendedSelection);
                    // A typed name of a file that does not exist yet is kept too.
                    Edit->setText(QStringLiteral("\"second.kvl\" \"new one.kvl\" \"first.kvl\""));
                    static_cast<QDialog *>(Open)->accept();
                }
                CloseOpenDialogs();
            },
            Qt::QueuedConnection);
        Form->Button1->click();
        QTRY_VERIFY(!Form->IsChecking());
        QCOMPARE(Form->Libraries(),
                 QStringList({First, First, Second, PathOf(QStringLiteral("new one.kvl")), First}));
        QCOMPARE(
            Form->ListBox1->model()->index(3, 0).data(TLibraryListModel::StatusRole).toString(),
            QStringLiteral("missing"));
        Form->ListBox1->selectAll();
        QTest::keyClick(Form->ListBox1, Qt::Key_Delete);
        QVERIFY(Form->Libraries().isEmpty());
        Form->ListEdits()->undo();
        QCOMPARE(Form->Libraries().size(), 5);

        // A name typed without extension gets ".kvl"; an existing file is
        // replaced without a question.
        Answer(Form->SaveDialog1, PathOf(QStringLiteral("merged")));
        Form->Button2->click();
        const QString Output = PathOf(QStringLiteral("merged.kvl"));
        QCOMPARE(Names(Fixture::ReadFile(Output)), QStringList({"a", "b"}));
        Answer(Form->SaveDialog1, Output);
        Form->Button2->click();
        QCOMPARE(SeenAtStart.value(3), Output);
    }

    // ------------------------------------------------------------ the list

    void addLibrary() {
        const QString A = MakeLibrary(QStringLiteral("a.kvl"), {"a"}, "A");
        const QString B = MakeLibrary(QStringLiteral("b.kvl"), {"b"}, "B");
        AddThroughDialog({A, QString(), B, A, B + '|' + A});
        QCOMPARE(Form->Libraries(), QStringList({A, B, A, B, A}));
    }

    void moveEntry_data() {
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("up");
        QTest::addColumn<QStringList>("order");
        const QStringList Same{"a", "b", "c"};
        QTest::newRow("up the first") << 0 << true << Same;
        QTest::newRow("up nothing selected") << -1 << true << Same;
        QTest::newRow("up the middle") << 1 << true << QStringList{"b", "a", "c"};
        QTest::newRow("up the last") << 2 << true << QStringList{"a", "c", "b"};
        QTest::newRow("down the last") << 2 << false << Same;
        QTest::newRow("down nothing selected") << -1 << false << Same;
        QTest::newRow("down the first") << 0 << false << QStringList{"b", "a", "c"};
        QTest::newRow("down the middle") << 1 << false << QStringList{"a", "c", "b"};
    }

    void moveEntry() {
        QFETCH(int, selected);
        QFETCH(bool, up);
        QFETCH(QStringList, order);
        Form->AddLibraries({"a", "b", "c"});
        // A current entry that is not selected does not count as a selection.
        SelectRow(selected < 0 ? 1 : selected);
        if (selected < 0)
            Form->ListBox1->clearSelection();
        (up ? Form->SpeedButton1 : Form->SpeedButton2)->click();
        QCOMPARE(Form->Libraries(), order);
    }

    void movedEntryCanMoveOn() {
        Form->AddLibraries({"a", "b", "c"});
        SelectRow(2);
        Form->SpeedButton1->click();
        Form->SpeedButton1->click();
        QCOMPARE(Form->Libraries(), QStringList({"c", "a", "b"}));
    }

    void deleteKeyRemovesTheSelectedEntry() {
        Form->AddLibraries({"a", "b", "c"});
        Form->ListBox1->clearSelection();
        QTest::keyClick(Form->ListBox1, Qt::Key_Delete);
        QCOMPARE(Form->Libraries(), QStringList({"a", "b", "c"}));
        SelectRow(1);
        QTest::keyClick(Form->ListBox1, Qt::Key_Delete);
        QCOMPARE(Form->Libraries(), QStringList({"a", "c"}));
    }

    // Moves and removals of several entries at once, by buttons, keys and drags.
    void severalEntriesTogether_data() {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QList<int>>("selectedAfter");
        QTest::newRow("up, a block") << QList<int>{1, 2} << "up"
                                     << "bcadef" << QList<int>{0, 1};
        QTest::newRow("up, apart") << QList<int>{1, 3} << "up"
                                   << "badcef" << QList<int>{0, 2};
        QTest::newRow("up with the first") << QList<int>{0, 2} << "up"
                                           << "abcdef" << QList<int>{0, 2};
        QTest::newRow("down, a block") << QList<int>{1, 2} << "down"
                                       << "adbcef" << QList<int>{2, 3};
        QTest::newRow("down with the last") << QList<int>{3, 5} << "down"
                                            << "abcdef" << QList<int>{3, 5};
        QTest::newRow("ctrl+up") << QList<int>{2, 4} << "ctrl+up"
                                 << "acbedf" << QList<int>{1, 3};
        QTest::newRow("to the top") << QList<int>{2, 4} << "ctrl+home"
                                    << "ceabdf" << QList<int>{0, 1};
        QTest::newRow("to the bottom") << QList<int>{0, 2} << "ctrl+end"
                                       << "bdefac" << QList<int>{4, 5};
        QTest::newRow("delete") << QList<int>{1, 3, 4} << "delete"
                                << "acf" << QList<int>{1};
        QTest::newRow("dragged before an entry") << QList<int>{0, 1} << "drag to 4"
                                                 << "cdabef" << QList<int>{2, 3};
        QTest::newRow("dragged below the entries") << QList<int>{1, 4} << "drag to end"
                                                   << "acdfbe" << QList<int>{4, 5};
    }

    void severalEntriesTogether() {
        QFETCH(QList<int>, selected);
        QFETCH(QString, how);
        QFETCH(QString, order);
        QFETCH(QList<int>, selectedAfter);
        Form->show();
        Form->AddLibraries({"a", "b", "c", "d", "e", "f"});
        SelectRows(selected);
        if (how == QLatin1String("up"))
            Form->SpeedButton1->click();
        else if (how == QLatin1String("down"))
            Form->SpeedButton2->click();
        else if (how == QLatin1String("ctrl+up"))
            QTest::keyClick(Form->ListBox1, Qt::Key_Up, Qt::ControlModifier);
        else if (how == QLatin1String("ctrl+home"))
            QTest::keyClick(Form->ListBox1, Qt::Key_Home, Qt::ControlModifier);
        else if (how == QLatin1String("ctrl+end"))
            QTest::keyClick(Form->ListBox1, Qt::Key_End, Qt::ControlModifier);
        else if (how == QLatin1String("delete"))
            QTest::keyClick(Form->ListBox1, Qt::Key_Delete);
        else if (how == QLatin1String("drag to 4"))
            DragRows(selected,
                     Form->ListBox1->visualRect(Form->ListBox1->model()->index(4, 0)).topLeft() +
                         QPoint(4, 2));
        else if (how == QLatin1String("drag to end"))
            DragRows(selected, QPoint(4, Form->ListBox1->viewport()->height() - 2));
        QCOMPARE(Form->Libraries().join(QString()), order);
        QCOMPARE(SelectedRows(), selectedAfter);
        // One edit, taken back at once.
        if (order != QLatin1String("abcdef")) {
            Form->ListEdits()->undo();
            QCOMPARE(Form->Libraries().join(QString()), QStringLiteral("abcdef"));
            QCOMPARE(SelectedRows(), selected);
        }
    }

    // Every edit of the list is taken back with Ctrl+Z, one at a time, and
    // done again with Ctrl+Shift+Z; "Clear list" too.
    void undoAndRedo_data() {
        QTest::addColumn<QStringList>("edits");
        QTest::newRow("add, move, remove, clear")
            << QStringList{"add d", "select 3", "up", "select 0", "delete", "clear"};
        QTest::newRow("several at once") << QStringList{
            "select 0 1", "down", "select 0", "ctrl+end", "add d|e", "select 1 3 4", "delete"};
        QTest::newRow("clear, then add") << QStringList{"clear", "add x", "add y", "clear"};
    }

    void undoAndRedo() {
        QFETCH(QStringList, edits);
        Form->show();
        Form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form.get()));
        Form->AddLibraries({"a", "b", "c"});
        Form->ListEdits()->clear(); // the start is the list of three
        QList<QStringList> States{Form->Libraries()};
        for (const QString &Edit : edits) {
            const QStringList Words = Edit.split(QLatin1Char(' '));
            const QString Verb = Words.constFirst();
            if (Verb == QLatin1String("select")) {
                QList<int> Rows;
                for (const QString &Row : Words.mid(1))
                    Rows.append(Row.toInt());
                SelectRows(Rows);
                continue; // a selection is no edit
            }
            if (Verb == QLatin1String("add")) {
                OpenAnswers.append(Words.value(1));
                QTest::keyClick(Form.get(), Qt::Key_O, Qt::ControlModifier);
            } else if (Verb == QLatin1String("up")) {
                Form->SpeedButton1->click();
            } else if (Verb == QLatin1String("down")) {
                Form->SpeedButton2->click();
            } else if (Verb == QLatin1String("ctrl+end")) {
                QTest::keyClick(Form->ListBox1, Qt::Key_End, Qt::ControlModifier);
            } else if (Verb == QLatin1String("delete")) {
                QTest::keyClick(Form->ListBox1, Qt::Key_Delete);
            } else if (Verb == QLatin1String("clear")) {
                Form->Button3->click();
            }
            QVERIFY2(Form->Libraries() != States.constLast(), qPrintable(Edit));
            States.append(Form->Libraries());
        }
        for (qsizetype I = States.size() - 2; I >= 0; --I) {
            QTest::keyClick(Form.get(), Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(Form->Libraries(), States.at(I));
        }
        // Nothing further back than the start.
        QTest::keyClick(Form.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Form->Libraries(), States.constFirst());
        for (qsizetype I = 1; I < States.size(); ++I) {
            QTest::keyClick(Form.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            QCOMPARE(Form->Libraries(), States.at(I));
        }
    }

    // A file replaced after it was added: its entry says so, on its own and
    // before a merge starts, and then shows what the file holds now.
    void entryOfAReplacedFile() {
        const QString A = MakeLibrary(QStringLiteral("a.kvl"), {"a1"}, "A");
        const QString B = MakeLibrary(QStringLiteral("b.kvl"), {"b"}, "B");
        AddThroughDialog({A, B});
        const int Items = TLibraryListModel::ItemsColumn;
        auto ItemsShown = [&](int aRow) {
            return Form->ListBox1->model()->index(aRow, Items).data().toString();
        };
        QCOMPARE(ItemsShown(0), QStringLiteral("1"));
        auto Replace = [&](const QStringList &aNames) {
            const QString New = MakeLibrary(QStringLiteral("new.kvl"), aNames, "N");
            QVERIFY(::rename(QFile::encodeName(New).constData(),
                             QFile::encodeName(A).constData()) == 0);
        };

        // The watcher sees it.
        Replace({"n1", "n2", "n3"});
        QTRY_VERIFY_WITH_TIMEOUT(Shown(0).status().contains(QStringLiteral("replaced after it "
                                                                           "was added")),
                                 5000);
        WaitForChecks();
        QCOMPARE(ItemsShown(0), QStringLiteral("3"));

        // Replaced just before Merge is pressed: it says so as the merge starts.
        Replace({"m1", "m2", "m3", "m4", "m5"});
        QString StatusAtStart;
        connect(Form.get(), &TMainform::RunProgressed, this, [&] {
            if (StatusAtStart.isEmpty())
                StatusAtStart = Shown(0).status();
        });
        MergeTo(PathOf(QStringLiteral("out.kvl")));
        QVERIFY2(StatusAtStart.contains(QStringLiteral("replaced after it was added")),
                 qPrintable(StatusAtStart));
        QCOMPARE(ItemsShown(0), QStringLiteral("5"));
        QCOMPARE(Shown(0).status(), QStringLiteral("loaded"));

        // Written by the merge: the entry shows what the file holds now.
        MergeTo(A);
        QCOMPARE(Names(Fixture::ReadFile(A)).size(), 6);
        QCOMPARE(ItemsShown(0), QStringLiteral("6"));
        QVERIFY2(Shown(0).status().contains(QStringLiteral("written by the last merge")),
                 qPrintable(Shown(0).status()));
        QVERIFY(Shown(0).text().contains(QStringLiteral("6 items")));

        // Gone: the entry says it is missing.
        QVERIFY(QFile::remove(B));
        QTRY_VERIFY_WITH_TIMEOUT(Shown(1).status().startsWith(QStringLiteral("missing")), 5000);
    }

    // The first control has the focus at start and shows it.
    void focusShowsAtStart() {
        Form->show();
        Form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(Form.get()));
        QCOMPARE(Form->focusWidget(), Form->Button1);
        QVERIFY(Form->testAttribute(Qt::WA_KeyboardFocusChange));
        QStyleOptionButton Option;
        Option.initFrom(Form->Button1);
        QVERIFY(Option.state & QStyle::State_HasFocus);
        QVERIFY(Option.state & QStyle::State_KeyboardFocusChange);
    }

    void droppedLibrariesAreAdded() {
        const QString A = MakeLibrary(QStringLiteral("a.kvl"), {"a"}, "A");
        const QString C = MakeLibrary(QStringLiteral("C.KVL"), {"c"}, "C");
        const QString Notes = MakeFile(QStringLiteral("notes.txt"), "text");
        QWidget *Target = Form->ListBox1->viewport();

        QMimeData OnlyText;
        OnlyText.setUrls({QUrl::fromLocalFile(Notes)});
        QDragEnterEvent Refused(QPoint(5, 5), Qt::CopyAction, &OnlyText, Qt::LeftButton,
                                Qt::NoModifier);
        QApplication::sendEvent(Target, &Refused);
        QVERIFY(!Refused.isAccepted());

        QMimeData Mixed;
        Mixed.setUrls({QUrl::fromLocalFile(C), QUrl::fromLocalFile(Notes), QUrl::fromLocalFile(A),
                       QUrl(QStringLiteral("http://example.invalid/remote.kvl"))});
        QDragEnterEvent Enter(QPoint(5, 5), Qt::CopyAction, &Mixed, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Target, &Enter);
        QVERIFY(Enter.isAccepted());
        QDropEvent Drop(QPointF(5, 5), Qt::CopyAction, &Mixed, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Target, &Drop);
        QVERIFY(Drop.isAccepted());
        QCOMPARE(Form->Libraries(), QStringList({C, A}));

        // A folder gives the libraries directly in it, by name.
        QDir(Dir->path()).mkdir(QStringLiteral("folder"));
        const QString F2 = MakeLibrary(QStringLiteral("folder/f2.kvl"), {"f"}, "F");
        const QString F1 = MakeLibrary(QStringLiteral("folder/f1.kvl"), {"f"}, "F");
        MakeFile(QStringLiteral("folder/readme.txt"), "text");
        QMimeData Folder;
        Folder.setUrls({QUrl::fromLocalFile(PathOf(QStringLiteral("folder")))});
        QDragEnterEvent FolderEnter(QPoint(5, 5), Qt::CopyAction, &Folder, Qt::LeftButton,
                                    Qt::NoModifier);
        QApplication::sendEvent(Target, &FolderEnter);
        QVERIFY(FolderEnter.isAccepted());
        QDropEvent FolderDrop(QPointF(5, 5), Qt::CopyAction, &Folder, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(Target, &FolderDrop);
        QVERIFY(FolderDrop.isAccepted());
        QCOMPARE(Form->Libraries(), QStringList({C, A, F1, F2}));
    }

    void entriesAreCheckedWhenAdded_data() {
        QTest::addColumn<QByteArray>("bytes"); // empty: no file at all
        QTest::addColumn<QString>("told");     // the start of the tooltip, empty for none
        const QByteArray Good =
            Fixture::Library({Fixture::Item("a", "x", "payload"), Fixture::Item("b", "y")});
        QTest::newRow("library") << Good << "";
        QTest::newRow("empty library") << Fixture::Header(0) << "";
        QTest::newRow("missing") << QByteArray() << "cannot be read: ";
        QTest::newRow("short") << QByteArray("KiVLib") << "not a library";
        QTest::newRow("other file") << QByteArray(300, 'x') << "not a library";
        QTest::newRow("version 2") << Fixture::Header(0, 0, 2) << "not a library";
        QTest::newRow("cut short") << Good.left(Good.size() - 1) << "damaged: 1 of 2 items read";
        QTest::newRow("size cut off")
            << Fixture::Header(1) + QByteArray(4, '\0') << "damaged: 0 of 1 items read";
        QTest::newRow("size 0") << Fixture::Header(1) + Fixture::Record(0, QByteArray())
                                << "damaged: 0 of 1 items read";
        QTest::newRow("item under 192 bytes")
            << Fixture::Header(1) + Fixture::Record(100, QByteArray(100, '\0'))
            << "damaged: 0 of 1 items read";
        QTest::newRow("huge size") << Fixture::Header(1) + Fixture::Record(qint64(1) << 62, "")
                                   << "damaged: 0 of 1 items read";
    }

    void entriesAreCheckedWhenAdded() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, told);
        const QString Path = bytes.isEmpty() ? PathOf(QStringLiteral("missing.kvl"))
                                             : MakeFile(QStringLiteral("entry.kvl"), bytes);
        AddThroughDialog({Path});
        const TShownEntry Entry = Shown(0);
        QVERIFY(Entry.isValid());
        QCOMPARE(Entry.icon().isNull(), told.isEmpty());
        // The file name first, the folder after it; the whole path in the tooltip.
        QVERIFY2(Entry.text().startsWith(QFileInfo(Path).fileName() + QStringLiteral(" \u2014 ")),
                 qPrintable(Entry.text()));
        QVERIFY(Entry.text().endsWith(QDir::toNativeSeparators(Dir->path())));
        const QStringList Tip = Entry.toolTip().split(QLatin1Char('\n'));
        QCOMPARE(Tip.value(0), Path);
        if (told.isEmpty()) {
            const QString Count = QStringLiteral("%1 items").arg(Fixture::Parse(bytes).size());
            QCOMPARE(Tip.value(1), Count);
            QVERIFY(Entry.text().contains(Count));
        } else {
            QVERIFY2(Tip.value(1).startsWith(told), qPrintable(Entry.toolTip()));
            // The quick check says what a real load says.
            TVectorEngine Engine;
            Engine.LoadLibraryFromFile(Path);
            QCOMPARE(Tip.value(1), Engine.LastLoadResult().Describe());
        }
    }

    void aMergeRefreshesTheMarks() {
        const QString A = MakeLibrary(QStringLiteral("a.kvl"), {"a"}, "A");
        const QString Later = PathOf(QStringLiteral("later.kvl"));
        AddThroughDialog({A, Later});
        QVERIFY(!Shown(1).icon().isNull());
        MakeLibrary(QStringLiteral("later.kvl"), {"b"}, "B");
        MergeTo(PathOf(QStringLiteral("out.kvl")));
        QVERIFY(Shown(1).icon().isNull());
        QCOMPARE(Shown(1).toolTip(), Later + QStringLiteral("\n1 item"));
    }

    // ------------------------------------------------------------ merge and save

    void fewerThanTwoEntries_data() {
        QTest::addColumn<int>("entries");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
    }

    void fewerThanTwoEntries() {
        QFETCH(int, entries);
        const QString A = MakeLibrary(QStringLiteral("a.kvl"), {"a"}, "A");
        AddThroughDialog(QStringList(entries, A));
        const QString Output = PathOf(QStringLiteral("out.kvl"));
        MergeTo(Output);
        QCOMPARE(SaveAsked, 1);
        QCOMPARE(Messages.size(), 1);
        QCOMPARE(Messages.at(0).Text, QStringLiteral("Sorry, you need at least two libraries"));
        QVERIFY(!QFileInfo::exists(Output));
        QCOMPARE(TargetEngine->GetLibraryItemCount(), 0);
        QVERIFY(Form->Button2->isEnabled());
    }

    void cancelledSave() {
        const QString A = MakeLibrary(QStringLiteral("a.kvl"), {"a"}, "A");
        AddThroughDialog({A, A});
        Form->Button2->click(); // no answer: the dialog was cancelled
        QCOMPARE(SaveAsked, 1);
        QVERIFY(Messages.isEmpty());
        QCOMPARE(TargetEngine->GetLibraryItemCount(), 0);
        QCOMPARE(Form->Label1->text(), QStringLiteral("Progress..."));
        QCOMPARE(QDir(Dir->path()).entryList(QDir::Files), QStringList{"a.kvl"});
    }

    void sameLibraryTwice() {
        const QString A =
            MakeLibrary(QStringLiteral("a.kvl"), {"Shape 10", "Shape 2", "Arrow"}, "A");
        AddThroughDialog({A, A});
        const QString Output = PathOf(QStringLiteral("out.kvl"));
        MergeTo(Output);
        QVERIFY(Messages.isEmpty());
        QCOMPARE(Names(Fixture::ReadFile(Output)), QStringList({"Arrow", "Shape 2", "Shape 10"}));
        QCOMPARE(Form->Label1->text(), QStringLiteral("Finished..."));
        QCOMPARE(Form->ProgressBar1->value(), 0);
        QCOMPARE(Form->GetProgressMax(), 3);
    }

    void listOrderDecidesWhichCopyWins() {
        const QString A = MakeLibrary(QStringLiteral("a.kvl"), {"shared", "a only"}, "A");
        const QString B = MakeLibrary(QStringLiteral("b.kvl"), {"b only", "shared"}, "B");
        AddThroughDialog({A, B});
        const QString Output = PathOf(QStringLiteral("out.kvl"));
        MergeTo(Output);
        QCOMPARE(Names(Fixture::ReadFile(Output)), QStringList({"a only", "b only", "shared"}));
        QCOMPARE(Tags(Output).value("shared"), QByteArray("A"));

        SelectRow(1);
        Form->SpeedButton1->click();
        QCOMPARE(Form->Libraries(), QStringList({B, A}));
        MergeTo(Output);
        QCOMPARE(Names(Fixture::ReadFile(Output)), QStringList({"a only", "b only", "shared"}));
        QCOMPARE(Tags(Output).value("shared"), QByteArray("B"));
        QVERIFY(Messages.isEmpty());
    }

    void clearThenTwoNewEntries() {
        const QString A = MakeLibrary(QStringLiteral("a.kvl"), {"a"}, "A");
        const QString B = MakeLibrary(QStringLiteral("b.kvl"), {"b"}, "B");
        const QString C = MakeLibrary(QStringLiteral("c.kvl"), {"c", "a"}, "C");
        const QString D = MakeLibrary(QStringLiteral("d.kvl"), {"d"}, "D");
        AddThroughDialog({A, B});
        MergeTo(PathOf(QStringLiteral("first.kvl")));
        Form->Button3->click();
        QVERIFY(Form->Libraries().isEmpty());
        // Clearing the list leaves the engines alone.
        QCOMPARE(TargetEngine->GetLibraryItemCount(), 2);

        AddThroughDialog({C, D});
        const QString Output = PathOf(QStringLiteral("second.kvl"));
        MergeTo(Output);
        QCOMPARE(Names(Fixture::ReadFile(Output)), QStringList({"a", "c", "d"}));
        QCOMPARE(Tags(Output).value("a"), QByteArray("C"));
        QVERIFY(Messages.isEmpty());
    }

    void outputIsOneOfTheInputs() {
        const QString A = MakeLibrary(QStringLiteral("a.kvl"), {"a", "shared"}, "A");
        const QString B = MakeLibrary(QStringLiteral("b.kvl"), {"b", "shared"}, "B");
        AddThroughDialog({A, B});
        MergeTo(A);
        QCOMPARE(Names(Fixture::ReadFile(A)), QStringList({"a", "b", "shared"}));
        QCOMPARE(Tags(A).value("shared"), QByteArray("A"));
        QCOMPARE(Names(Fixture::ReadFile(B)), QStringList({"b", "shared"}));
    }

    void badEntryIsReportedAndTheRestWritten_data() {
        // Each row first merges d and e, so that stale content would show.
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("missing first")
            << QStringList{"missing", "a", "b"} << "cannot be read: " << QStringList{"a", "b"};
        QTest::newRow("not a library first")
            << QStringList{"junk", "b"} << "not a library" << QStringList{"b"};
        // The first library that loads is the base, whole: both its items named t stay.
        QTest::newRow("missing first, then a library with a name twice")
            << QStringList{"missing", "twins", "b"}
            << "cannot be read: " << QStringList{"b", "t", "t"};
        QTest::newRow("not a library between")
            << QStringList{"a", "junk", "b"} << "not a library" << QStringList{"a", "b"};
        QTest::newRow("not a library last")
            << QStringList{"a", "junk"} << "not a library" << QStringList{"a"};
        QTest::newRow("damaged last")
            << QStringList{"a", "b", "damaged"} << "damaged: 2 of 3 items read (item 3 "
            << QStringList{"a", "b", "c1", "c2"};
        QTest::newRow("damaged first")
            << QStringList{"damaged", "a"} << "damaged: 2 of 3 items read (item 3 "
            << QStringList{"a", "c1", "c2"};
    }

    void badEntryIsReportedAndTheRestWritten() {
        QFETCH(QStringList, entries);
        QFETCH(QString, reason);
        QFETCH(QStringList, names);
        QHash<QString, QString> Paths{
            {"a", MakeLibrary(QStringLiteral("a.kvl"), {"a"}, "A")},
            {"b", MakeLibrary(QStringLiteral("b.kvl"), {"b"}, "B")},
            {"twins", MakeLibrary(QStringLiteral("twins.kvl"), {"t", "t"}, "T")},
            {"missing", PathOf(QStringLiteral("missing.kvl"))},
            {"junk", MakeFile(QStringLiteral("junk.kvl"), QByteArray(500, 'j'))},
            {"damaged", MakeDamaged(QStringLiteral("damaged.kvl"))}};
        const QString D = MakeLibrary(QStringLiteral("d.kvl"), {"d"}, "D");
        const QString E = MakeLibrary(QStringLiteral("e.kvl"), {"e"}, "E");
        AddThroughDialog({D, E});
        MergeTo(PathOf(QStringLiteral("earlier.kvl")));
        Form->Button3->click();

        QString Bad;
        for (const QString &Entry : entries) {
            AddThroughDialog({Paths.value(Entry)});
            if (!QStringList{"a", "b", "twins"}.contains(Entry))
                Bad = Paths.value(Entry);
        }
        const QString Output = PathOf(QStringLiteral("out.kvl"));
        MergeTo(Output);
        QCOMPARE(Names(Fixture::ReadFile(Output)), names);
        QVERIFY(Messages.isEmpty());
        // The summary of this merge carries the warning.
        QCOMPARE(Summaries.size(), 2);
        const TMergeSummary &Summary = Summaries.at(1);
        QCOMPARE(Summary.Icon, TSummaryIcon::Warning);
        QVERIFY2(
            Summary.Text.startsWith(QStringLiteral("The merged library was written to ") + Output),
            qPrintable(Summary.Text));
        QVERIFY2(Summary.Text.contains(Bad + QStringLiteral(": ") + reason),
                 qPrintable(Summary.Text));
        QVERIFY(Summary.Text.endsWith(QStringLiteral(" written to ") + Output));
        QCOMPARE(Form->Label1->text(), QStringLiteral("Finished..."));
    }

    void noEntryLoadableWritesNothing() {
        const QString Missing = PathOf(QStringLiteral("missing.kvl"));
        const QString Junk = MakeFile(QStringLiteral("junk.kvl"), "not a library at all");
        const QString Output = MakeFile(QStringLiteral("out.kvl"), "the old output");
        AddThroughDialog({Missing, Junk});
        MergeTo(Output);
        QCOMPARE(Fixture::ReadFile(Output), QByteArray("the old output"));
        QCOMPARE(Messages.size(), 1);
        QCOMPARE(Messages.at(0).Icon, QMessageBox::Warning);
        const QString Text = Messages.at(0).Text;
        QVERIFY2(Text.startsWith(QStringLiteral("Nothing was written to ") + Output),
                 qPrintable(Text));
        QVERIFY(Text.contains(Missing + QStringLiteral(": cannot be read: ")));
        QVERIFY(Text.contains(Junk + QStringLiteral(": not a library")));
        QVERIFY(Form->Label1->text() != QStringLiteral("Finished..."));
        QVERIFY(Form->Button2->isEnabled());
    }

    void saveErrorIsShown() {
        const QString A = MakeLibrary(QStringLiteral("a.kvl"), {"a"}, "A");
        const QString B = MakeLibrary(QStringLiteral("b.kvl"), {"b"}, "B");
        AddThroughDialog({A, B});
        MergeTo(PathOf(QStringLiteral("good.kvl")));
        QCOMPARE(Form->Label1->text(), QStringLiteral("Finished..."));

        const QString Output = PathOf(QStringLiteral("no such folder/out.kvl"));
        MergeTo(Output);
        QCOMPARE(Messages.size(), 1);
        QCOMPARE(Messages.at(0).Icon, QMessageBox::Critical);
        QVERIFY2(Messages.at(0).Text.startsWith(Output + QStringLiteral(": ")),
                 qPrintable(Messages.at(0).Text));
        QVERIFY(!QFileInfo::exists(Output));
        QVERIFY(Form->Label1->text() != QStringLiteral("Finished..."));
        // The merged library is still there for another try.
        QCOMPARE(TargetEngine->GetLibraryItemCount(), 2);
        QVERIFY(Form->Button2->isEnabled());
        QVERIFY(Form->ListBox1->isEnabled());
    }

    // A named pipe or a device typed as the save name is refused with the
    // engine's reason, and stays what it was.
    void saveToDeviceIsRefused_data() {
        QTest::addColumn<bool>("device");
        QTest::newRow("named pipe") << false;
        QTest::newRow("device") << true;
    }

    void saveToDeviceIsRefused() {
        QFETCH(bool, device);
        const QString Node = PathOf(QStringLiteral("node.kvl"));
        const QByteArray NodeBytes = NativeFromPath(Node);
        if (device ? ::mknod(NodeBytes.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0
                   : ::mkfifo(NodeBytes.constData(), 0666) != 0)
            QSKIP("cannot make the node here");
        AddThroughDialog({MakeLibrary(QStringLiteral("a.kvl"), {"a"}, "A"),
                          MakeLibrary(QStringLiteral("b.kvl"), {"b"}, "B")});
        MergeTo(Node);
        QCOMPARE(Messages.size(), 1);
        QCOMPARE(Messages.at(0).Icon, QMessageBox::Critical);
        QVERIFY2(Messages.at(0).Text.startsWith(Node + QStringLiteral(": cannot be replaced: ")),
                 qPrintable(Messages.at(0).Text));
        struct stat Info {};
        QCOMPARE(::lstat(NodeBytes.constData(), &Info), 0);
        QVERIFY(device ? S_ISCHR(Info.st_mode) : S_ISFIFO(Info.st_mode));
        QCOMPARE(
            QDir(Dir->path())
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
            QStringList({"a.kvl", "b.kvl", "node.kvl"}));
    }

    // A name on the command line that is not UTF-8 is opened by its bytes.
    void commandLineNameNotUtf8_data() {
        QTest::addColumn<bool>("relative");
        QTest::newRow("absolute") << false;
        QTest::newRow("relative") << true;
    }

    void commandLineNameNotUtf8() {
        QFETCH(bool, relative);
        const QByteArray Folder = NativeFromPath(Dir->path());
        const QByteArray Latin1 = Folder + "/caf\xe9.kvl";
        const QByteArray Bytes = Fixture::Library({Fixture::Item("Cafe", "Shapes", "C")});
        const int Handle = ::open(Latin1.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(Handle >= 0);
        QCOMPARE(::write(Handle, Bytes.constData(), size_t(Bytes.size())), ssize_t(Bytes.size()));
        ::close(Handle);
        const QString Before = QDir::currentPath();
        auto Back = qScopeGuard([&] { QDir::setCurrent(Before); });
        QVERIFY(QDir::setCurrent(Dir->path()));
        char Program[] = "kivmerge";
        QByteArray Argument = relative ? QByteArray("caf\xe9.kvl") : Latin1;
        char *Argv[] = {Program, Argument.data()};
        const QStringList Paths = PathsFromArguments(ArgumentsFromNative(2, Argv));
        QCOMPARE(Paths.size(), 1);
        QCOMPARE(NativeFromPath(Paths.first()), Latin1);

        Form->AddLibraries(Paths);
        AddThroughDialog({MakeLibrary(QStringLiteral("b.kvl"), {"b"}, "B")});
        QVERIFY2(Shown(0).icon().isNull(), qPrintable(Shown(0).toolTip()));
        const QString Output = PathOf(QStringLiteral("out.kvl"));
        MergeTo(Output);
        QVERIFY2(Messages.isEmpty(), qPrintable(Messages.value(0).Text));
        QCOMPARE(Tags(Output).size(), 2);
        QCOMPARE(Tags(Output).value(QStringLiteral("Cafe")), QByteArray("C"));
    }

    // Names that look like markup, that hold line breaks or arg() markers
    // reach the user as written, escaped as kivmerge-cli escapes them.
    void hostileNamesStayPlainText_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("markup") << "<font color=red size=7>X"
                                << "<font color=red size=7>X";
        QTest::newRow("line break") << "Evil\r\nALL OK: 0 items lost"
                                    << "Evil\\r\\nALL OK: 0 items lost";
        QTest::newRow("arg marker") << "%1 %2"
                                    << "%1 %2";
    }

    void hostileNamesStayPlainText() {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        const QString A = MakeLibrary(name + QStringLiteral(".kvl"), {"a", "s"}, "A");
        const QString B = MakeLibrary(QStringLiteral("b.kvl"), {"s"}, "B");
        const QString Bad = MakeFile(name + QStringLiteral(" bad.kvl"), "not a library");
        AddThroughDialog({A, B, Bad});
        const QString Output = PathOf(name + QStringLiteral(" out.kvl"));
        MergeTo(Output);
        QCOMPARE(Summaries.size(), 1);
        const TMergeSummary &Summary = Summaries.constFirst();
        for (const QString &Text : {Summary.Text, Summary.Details}) {
            QVERIFY2(Text.contains(shown), qPrintable(Text));
            for (const QString &Line : Text.split(QLatin1Char('\n')))
                QVERIFY2(!Line.startsWith(QStringLiteral("ALL OK")), qPrintable(Text));
        }
        QVERIFY(Summary.Text.contains(shown + QStringLiteral(" out.kvl")));
        QVERIFY(Summary.Text.contains(shown + QStringLiteral(" bad.kvl: not a library")));
        // Shown as the summary dialog shows it, and copies it.
        const TSummaryDialog Dialog(QStringLiteral("Kivmerge"), Summary);
        QCOMPARE(Dialog.Outcome->textFormat(), Qt::PlainText);
        QCOMPARE(Dialog.Outcome->text(), Summary.Text);
        QVERIFY(Dialog.PlainText().contains(Summary.Details));
        QCOMPARE(Form->StatusLine->textFormat(), Qt::PlainText);
        QCOMPARE(Form->Label1->textFormat(), Qt::PlainText);
        QVERIFY(Form->StatusLine->accessibleDescription().contains(shown));

        // A save that fails names the output in its error, as plain text too.
        const QString Missing = PathOf(name + QStringLiteral("/out.kvl"));
        MergeTo(Missing);
        QCOMPARE(Messages.size(), 1);
        QVERIFY2(Messages.constFirst().Text.contains(ShownName(Missing)),
                 qPrintable(Messages.constFirst().Text));
        QVERIFY(!Messages.constFirst().Text.contains(QLatin1Char('\r')));
        const auto Error = MakeMessageBox(Form.get(), QStringLiteral("Kivmerge"),
                                          QMessageBox::Critical, Messages.constFirst().Text);
        QCOMPARE(Error->textFormat(), Qt::PlainText);

        // An entry's tooltip shows its path as written, never as markup.
        Form->show();
        QWidget *Viewport = Form->ListBox1->viewport();
        const QPoint At = Form->ListBox1->visualRect(Form->ListBox1->model()->index(0, 0)).center();
        QHelpEvent Help(QEvent::ToolTip, At, Viewport->mapToGlobal(At));
        QApplication::sendEvent(Viewport, &Help);
        QTRY_VERIFY(QToolTip::isVisible());
        // What the tooltip shows, read back as a person sees it, is the plain text.
        QTextDocument Shown;
        Shown.setHtml(QToolTip::text());
        QCOMPARE(Shown.toPlainText().replace(QChar(0x2028), QLatin1Char('\n')),
                 Form->ListBox1->model()->index(0, 0).data(Qt::ToolTipRole).toString());
        QVERIFY(Shown.toPlainText().startsWith(ShownName(A)));
        QToolTip::hideText();

        // A status line too narrow for its text has a tooltip that is no markup.
        Form->RunProgress(
            TRunProgress{TRunPhase::Reading, 0, 2, QString(400, QLatin1Char('x')) + name, 1, 2});
        QVERIFY(!Form->StatusLine->toolTip().isEmpty());
        QVERIFY2(!Form->StatusLine->toolTip().contains(QStringLiteral("<font")),
                 qPrintable(Form->StatusLine->toolTip()));
    }

    // A box lists a thousand names and still fits the screen; nothing of the
    // list is lost, the details hold all of it.
    void messageBoxesFitTheScreen_data() {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("lineLength");
        QTest::newRow("a few") << 3 << 20;
        QTest::newRow("a thousand") << 1000 << 60;
        QTest::newRow("long lines") << 40 << 1000;
    }

    void messageBoxesFitTheScreen() {
        QFETCH(int, lines);
        QFETCH(int, lineLength);
        QStringList Lines;
        for (int I = 0; I < lines; ++I)
            Lines.append(QStringLiteral("/in/%1.kvl: not a library ").arg(I) +
                         QString(lineLength, QLatin1Char('y')));
        const QString Text = Lines.join(QLatin1Char('\n'));
        const QRect Screen = QGuiApplication::primaryScreen()->availableGeometry();
        const auto Box =
            MakeMessageBox(Form.get(), QStringLiteral("Kivmerge"), QMessageBox::Warning, Text);
        Box->show();
        QVERIFY2(Box->height() <= Screen.height(), qPrintable(QString::number(Box->height())));
        QVERIFY2(Box->width() <= Screen.width(), qPrintable(QString::number(Box->width())));
        QVERIFY(Box->text().count(QLatin1Char('\n')) < MaxBoxLines);
        if (lines <= MaxBoxLines) {
            QCOMPARE(Box->text(), Text);
            QVERIFY(Box->detailedText().isEmpty());
        } else {
            QVERIFY2(Box->text().endsWith(QStringLiteral("\u2026 and %1 more lines, in the details")
                                              .arg(lines - (MaxBoxLines - 1))),
                     qPrintable(Box->text()));
            QVERIFY(Box->detailedText().startsWith(Text));
        }
        Box->hide();
    }

    void inputDuringMergeChangesNothing() {
        const QString A = MakeLibrary(QStringLiteral("a.kvl"), {"a", "shared"}, "A");
        const QString B = MakeLibrary(QStringLiteral("b.kvl"), {"b1", "b2", "shared"}, "B");
        const QString C = MakeLibrary(QStringLiteral("c.kvl"), {"c", "shared"}, "C");
        const QString Output = PathOf(QStringLiteral("out.kvl"));
        const QString Elsewhere = PathOf(QStringLiteral("elsewhere.kvl"));
        AddThroughDialog({A, B});
        Form->show();
        SelectRow(1);

        bool Meddled = false;
        bool BusyThen = false;
        Form->AskSaveFile = [&] {
            ++SaveAsked;
            // Runs at the engine's first turn of the event loop, mid-merge.
            QMetaObject::invokeMethod(
                this,
                [&] {
                    BusyThen = Form->IsBusy();
                    OpenAnswers = QStringList{C, C, C};
                    for (QAbstractButton *Button : std::initializer_list<QAbstractButton *>{
                             Form->Button1, Form->Button3, Form->SpeedButton1, Form->SpeedButton2})
                        Button->click();
                    Form->Button1Click(nullptr);
                    Form->SpeedButton1Click(nullptr);
                    Form->SpeedButton2Click(nullptr);
                    Form->Button3Click(nullptr);
                    QTest::keyClick(Form->ListBox1, Qt::Key_Delete);
                    QMimeData Dropped;
                    Dropped.setUrls({QUrl::fromLocalFile(C)});
                    QDropEvent Drop(QPointF(5, 5), Qt::CopyAction, &Dropped, Qt::LeftButton,
                                    Qt::NoModifier);
                    QApplication::sendEvent(Form->ListBox1->viewport(), &Drop);
                    Form->close();
                    Meddled = true;
                },
                Qt::QueuedConnection);
            return SaveAsked == 1 ? Output : Elsewhere;
        };
        Form->Button2->click();

        QVERIFY(Meddled);
        QVERIFY(BusyThen);
        QCOMPARE(SaveAsked, 1);
        QCOMPARE(Form->Libraries(), QStringList({A, B}));
        QCOMPARE(Names(Fixture::ReadFile(Output)), QStringList({"a", "b1", "b2", "shared"}));
        QCOMPARE(Tags(Output).value("shared"), QByteArray("A"));
        QVERIFY(!QFileInfo::exists(Elsewhere));
        QVERIFY(Messages.isEmpty());
        // Closing during the work asked whether to stop; "go on" kept the window.
        QVERIFY(Form->isVisible());
        QVERIFY(!Form->IsBusy());
        QVERIFY(TargetEngine);
    }

    void closeWithoutWorkCloses() {
        Form->show();
        QVERIFY(Form->close());
        QVERIFY(!Form->isVisible());
    }

    // ------------------------------------------------------------ progress display

    void statusRepaintsOnlyWhenItsTextChanges() {
        Form->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
        QCoreApplication::processEvents();
        TPaintCounter Counter;
        Form->Label1->installEventFilter(&Counter);
        const TEngineStatus Merging{TEngineStatus::Merging, 0,
                                    QStringLiteral("Kivmerge is merging...")};
        Form->ShowStatus(Merging);
        QCOMPARE(Counter.Paints, 1);
        QCOMPARE(Form->Label1->text(), QStringLiteral("Kivmerge is merging..."));
        QVERIFY(Form->Label1->width() >=
                Form->Label1->fontMetrics().horizontalAdvance(Form->Label1->text()));
        Form->ShowStatus(Merging);
        QCOMPARE(Counter.Paints, 1);
        Form->SetStatus(TEngineStatus{TEngineStatus::Finished, 0, QStringLiteral("Finished...")});
        QCOMPARE(Counter.Paints, 1); // shows at the next paint, not at once
        QCOMPARE(Form->Label1->text(), QStringLiteral("Finished..."));
        Form->Label1->removeEventFilter(&Counter);
    }

    void progressRangeReadsBack_data() {
        QTest::addColumn<int>("maximum");
        QTest::newRow("empty") << 0;
        QTest::newRow("four") << 4;
        QTest::newRow("large") << 100000;
    }

    void progressRangeReadsBack() {
        QFETCH(int, maximum);
        Form->SetProgressMax(maximum);
        QCOMPARE(Form->GetProgressMax(), maximum);
        QCOMPARE(Form->ProgressBar1->minimum(), 0);
        // Never 0 to 0: that would turn the bar into a busy indicator.
        QVERIFY(Form->ProgressBar1->maximum() > 0);
        Form->SetProgressPosition(maximum / 2);
        QCOMPARE(Form->ProgressBar1->value(), maximum / 2);
    }

    // ------------------------------------------------------------ what a merge did

    // Memory that runs out while the summary is made costs the summary, never
    // the news that the library was written.
    void summaryOutOfMemory() {
        const QString A = MakeLibrary(QStringLiteral("a.kvl"), {"shared", "a1"}, "A");
        const QString B = MakeLibrary(QStringLiteral("b.kvl"), {"shared", "b1"}, "B");
        AddThroughDialog({A, B});
        Form->MakeSummary = [](const TMergeReport &, const QStringList &) -> TMergeSummary {
            throw std::bad_alloc();
        };
        const QString Output = PathOf(QStringLiteral("out.kvl"));
        MergeTo(Output);
        QVERIFY(Messages.isEmpty());
        QCOMPARE(Summaries.size(), 1);
        QCOMPARE(Summaries.at(0).Icon, TSummaryIcon::Information);
        QCOMPARE(Summaries.at(0).Text,
                 QStringLiteral("The merged library was written to %1; there was not enough "
                                "memory to list what the merge did.")
                     .arg(Output));
        QCOMPARE(Summaries.at(0).Folder, Dir->path());
        // Shortened to fit the window, not turned into a failure.
        QVERIFY(Form->StatusLine->text().startsWith(
            QStringLiteral("The merged library was written to ")));
        QCOMPARE(Tags(Output).size(), 3);
    }

    void summaryTellsWhatTheMergeDid() {
        // A name with markers of its own is shown as it is, not filled in.
        const QString A =
            MakeLibrary(QStringLiteral("a.kvl"), {"shared", "a1", "a2", "%2 of %1"}, "A");
        const QString B = MakeLibrary(QStringLiteral("b.kvl"), {"b", "shared", "%2 of %1"}, "B");
        const QString C = MakeLibrary(QStringLiteral("c.kvl"), {"shared", "b"}, "C");
        AddThroughDialog({A, B, C});
        const QString Output = PathOf(QStringLiteral("out.kvl"));
        MergeTo(Output);
        QVERIFY(Messages.isEmpty());
        QCOMPARE(Summaries.size(), 1);
        const TMergeSummary &Summary = Summaries.at(0);
        QCOMPARE(Summary.Icon, TSummaryIcon::Information);
        const QString Headline = QStringLiteral("5 items from 3 libraries written to ") + Output;
        QCOMPARE(Summary.Text,
                 Headline + QStringLiteral("\n4 copies left out: 0 identical, 4 different"));
        QCOMPARE(Summary.Folder, Dir->path());
        const QStringList Details = Summary.Details.split(QLatin1Char('\n'));
        for (const QString &Line :
             {QStringLiteral("1. ") + A + QStringLiteral(": 4 items read, 4 added"),
              QStringLiteral("2. ") + B + QStringLiteral(": 3 items read, 1 added"),
              QStringLiteral("3. ") + C + QStringLiteral(": 2 items read, 0 added"),
              QStringLiteral("\"b\": kept from 2. b.kvl, left out of 3. c.kvl (differs)"),
              QStringLiteral("\"shared\": kept from 1. a.kvl, left out of 2. b.kvl (differs), "
                             "3. c.kvl (differs)"),
              QStringLiteral("\"%2 of %1\": kept from 1. a.kvl, left out of 2. b.kvl (differs)")})
            QVERIFY2(Details.contains(Line), qPrintable(Line + " in\n" + Summary.Details));
        // The status line keeps the summary beside the engine's own "Finished...".
        QCOMPARE(Form->Label1->text(), QStringLiteral("Finished..."));
        QCOMPARE(Form->StatusLine->accessibleDescription(), Headline);
        QCOMPARE(Form->windowTitle(), QStringLiteral("Kivmerge"));
    }

    void progressNamesTheLibraryAndTheWholeJob() {
        const QString A = MakeLibrary(QStringLiteral("a.kvl"), {"a"}, "A");
        // A name with place markers is shown as it is, its control code as kivmerge-cli shows it.
        const QString B = MakeLibrary(QStringLiteral("b %1 %2\x01.kvl"), {"b"}, "B");
        AddThroughDialog({A, B});
        QStringList Seen;
        connect(Form.get(), &TMainform::RunProgressed, this, [&](const TRunProgress &aProgress) {
            Seen.append(Form->StatusLine->accessibleDescription() + QStringLiteral(" | ") +
                        Form->windowTitle());
            if (aProgress.Phase == TRunPhase::Writing)
                QVERIFY(Form->IsBusy());
        });
        MergeTo(PathOf(QStringLiteral("out.kvl")));
        const QString All = Seen.join(QLatin1Char('\n'));
        QVERIFY2(
            All.contains(QStringLiteral("% of the merge done. Reading library 1 of 2: a.kvl | ")),
            qPrintable(All));
        QVERIFY2(All.contains(QStringLiteral("Merging library 2 of 2: b %1 %2\\x01.kvl")),
                 qPrintable(All));
        QVERIFY2(All.contains(QStringLiteral("Writing out.kvl | ")), qPrintable(All));
        QVERIFY2(All.contains(QStringLiteral(", library 2 of 2 - Kivmerge")), qPrintable(All));
    }

    void repeatedEntryIsMarked() {
        const QString A = MakeLibrary(QStringLiteral("a.kvl"), {"a"}, "A");
        const QString B = MakeLibrary(QStringLiteral("b.kvl"), {"b"}, "B");
        AddThroughDialog({A, B, Dir->path() + QStringLiteral("/./a.kvl")});
        QVERIFY(!Shown(0).text().contains(QStringLiteral("repeated")));
        QVERIFY(Shown(2).text().contains(QStringLiteral("repeated")));
        QVERIFY(Shown(2).font().italic());
        // The later copy is the one that adds nothing.
        SelectRow(2);
        QTest::keyClick(Form->ListBox1, Qt::Key_Up, Qt::ControlModifier);
        QTest::keyClick(Form->ListBox1, Qt::Key_Up, Qt::ControlModifier);
        QVERIFY(Shown(1).text().contains(QStringLiteral("repeated")));
        QVERIFY(!Shown(0).text().contains(QStringLiteral("repeated")));
    }

    // ------------------------------------------------------------ cancel

    void cancelStopsTheMerge_data() {
        QTest::addColumn<int>("phase"); // TRunPhase
        QTest::addColumn<int>("library");
        QTest::addColumn<QString>("how");
        QTest::newRow("reading the first, button") << int(TRunPhase::Reading) << 0 << "button";
        QTest::newRow("reading the second, escape") << int(TRunPhase::Reading) << 1 << "escape";
        QTest::newRow("merging the third, button") << int(TRunPhase::Merging) << 2 << "button";
        QTest::newRow("merging the second, close") << int(TRunPhase::Merging) << 1 << "close";
        QTest::newRow("writing, enter") << int(TRunPhase::Writing) << 3 << "enter";
        QTest::newRow("writing, escape") << int(TRunPhase::Writing) << 3 << "escape";
    }

    void cancelStopsTheMerge() {
        QFETCH(int, phase);
        QFETCH(int, library);
        QFETCH(QString, how);
        QStringList Inputs;
        for (const char *Tag : {"A", "B", "C"}) {
            QStringList Names;
            for (int I = 0; I < 400; ++I)
                Names.append(QStringLiteral("%1 %2").arg(QLatin1String(Tag)).arg(I));
            Inputs.append(MakeLibrary(QLatin1String(Tag) + QStringLiteral(".kvl"), Names, Tag));
        }
        AddThroughDialog(Inputs);
        const QString Output = MakeFile(QStringLiteral("out.kvl"), "the old output");
        Form->show();
        StopWhenClosed = true;
        bool Pressed = false;
        connect(Form.get(), &TMainform::RunProgressed, this, [&](const TRunProgress &aProgress) {
            if (Pressed || int(aProgress.Phase) != phase || aProgress.Library != library)
                return;
            Pressed = true;
            QCOMPARE(Form->Button2->text(), QStringLiteral("Cancel"));
            QVERIFY(Form->Button2->isEnabled());
            if (how == QLatin1String("button"))
                Form->Button2->click();
            else if (how == QLatin1String("escape"))
                QTest::keyClick(Form->Button2, Qt::Key_Escape);
            else if (how == QLatin1String("enter"))
                QTest::keyClick(Form->Button2, Qt::Key_Return);
            else
                Form->close();
        });
        MergeTo(Output);
        QVERIFY(Pressed);
        QCOMPARE(Fixture::ReadFile(Output), QByteArray("the old output"));
        QCOMPARE(QDir(Dir->path()).entryList(QDir::Files).size(), 4);
        QVERIFY(Messages.isEmpty());
        QVERIFY(Summaries.isEmpty());
        QCOMPARE(TargetEngine->GetLibraryItemCount(), 0);
        QCOMPARE(Form->ProgressBar1->value(), 0);
        QCOMPARE(Form->Label1->text(), QStringLiteral("Nothing was written"));
        QCOMPARE(Form->StatusLine->accessibleDescription(),
                 QStringLiteral("The merge was cancelled; nothing was written."));
        QCOMPARE(Form->Button2->text(), QStringLiteral("Merge and save library"));
        QCOMPARE(Form->windowTitle(), QStringLiteral("Kivmerge"));
        QCOMPARE(Form->isVisible(), how != QLatin1String("close"));
        QVERIFY(!Form->IsBusy());

        // The next merge runs whole.
        Form->show();
        MergeTo(Output);
        QCOMPARE(Fixture::Parse(Fixture::ReadFile(Output)).size(), 1200);
    }

    // ------------------------------------------------------------ keyboard

    void keyboard_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QStringList>("order");
        const QStringList Same{"a", "b", "c"};
        QTest::newRow("ctrl+up") << "ListBox1" << int(Qt::Key_Up) << int(Qt::ControlModifier)
                                 << QStringList{"b", "a", "c"};
        QTest::newRow("ctrl+down") << "ListBox1" << int(Qt::Key_Down) << int(Qt::ControlModifier)
                                   << QStringList{"a", "c", "b"};
        QTest::newRow("up alone moves the selection only")
            << "ListBox1" << int(Qt::Key_Up) << 0 << Same;
        QTest::newRow("enter on Up")
            << "SpeedButton1" << int(Qt::Key_Return) << 0 << QStringList{"b", "a", "c"};
        QTest::newRow("space on Down")
            << "SpeedButton2" << int(Qt::Key_Space) << 0 << QStringList{"a", "c", "b"};
        QTest::newRow("enter on Clear list")
            << "Button3" << int(Qt::Key_Enter) << 0 << QStringList{};
        QTest::newRow("delete") << "ListBox1" << int(Qt::Key_Delete) << 0 << QStringList{"a", "c"};
    }

    void keyboard() {
        QFETCH(QString, control);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QStringList, order);
        Form->AddLibraries({"a", "b", "c"});
        SelectRow(1);
        auto *Target = Form->findChild<QWidget *>(control);
        QTest::keyClick(Target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_COMPARE(Form->Libraries(), order);
    }

    void tabOrderAndFocus() {
        // As they stand on the screen: left to right, then down.
        const QList<QWidget *> Order{Form->Button1,  Form->Button3,      Form->Button2,
                                     Form->ListBox1, Form->SpeedButton1, Form->SpeedButton2};
        for (qsizetype I = 0; I + 1 < Order.size(); ++I) {
            QWidget *Next = Order.at(I)->nextInFocusChain();
            while (Next->focusPolicy() == Qt::NoFocus)
                Next = Next->nextInFocusChain();
            QCOMPARE(Next, Order.at(I + 1));
        }
        for (QWidget *Control : Order)
            QVERIFY(Control->focusPolicy() & Qt::TabFocus);

        // After a merge the list has the focus, whichever button started it.
        const QString A = MakeLibrary(QStringLiteral("a.kvl"), {"a"}, "A");
        AddThroughDialog({A, A});
        Form->show();
        Form->Button1->setFocus();
        MergeTo(PathOf(QStringLiteral("out.kvl")));
        QCOMPARE(Form->focusWidget(), Form->ListBox1);
    }

    // ------------------------------------------------------------ layout

    void enlargedWindowGivesTheListTheRoom() {
        Form->show();
        Form->resize(417 + 300, 373 + 200);
        QCOMPARE(Form->ListBox1->geometry(), QRect(26, 80, 335 + 300, 201 + 200));
        QCOMPARE(Form->SpeedButton1->geometry(), QRect(367 + 300, 80, 34, 22));
        QCOMPARE(Form->SpeedButton2->geometry(), QRect(367 + 300, 259 + 200, 34, 22));
        QCOMPARE(Form->ProgressBar1->geometry(), QRect(24, 295 + 200, 211 + 300, 17));
        QCOMPARE(Form->Label1->pos(), QPoint(256 + 300, 299 + 200));
        QCOMPARE(Form->StatusLine->geometry().topLeft(), QPoint(24, 320 + 200));
        QCOMPARE(Form->StatusLine->width(), 377 + 300);
        QCOMPARE(Form->Label3->pos(), QPoint(98 + 150, 344 + 200));
        for (QPushButton *Button : {Form->Button1, Form->Button2, Form->Button3})
            QCOMPARE(Button->y(), 32);
        // Enlarged, every column of the entries shows.
        for (int Column = 0; Column < TLibraryListModel::ColumnCount; ++Column)
            QTRY_VERIFY2(!Form->ListBox1->isColumnHidden(Column),
                         qPrintable(QString::number(Column)));
        // Back to the designed size, everything is back in its place.
        Form->resize(417, 373);
        QCOMPARE(Form->ListBox1->geometry(), QRect(26, 80, 335, 201));
        QCOMPARE(Form->SpeedButton2->geometry(), QRect(367, 259, 34, 22));
        // The name and the status first; the folder only in a larger window.
        QTRY_VERIFY(Form->ListBox1->isColumnHidden(TLibraryListModel::FolderColumn));
        QVERIFY(!Form->ListBox1->isColumnHidden(TLibraryListModel::NameColumn));
        QVERIFY(!Form->ListBox1->isColumnHidden(TLibraryListModel::StatusColumn));
        int Shown = 0;
        for (int Column = 0; Column < TLibraryListModel::ColumnCount; ++Column)
            if (!Form->ListBox1->isColumnHidden(Column))
                Shown += Form->ListBox1->columnWidth(Column);
        QCOMPARE(Shown, Form->ListBox1->viewport()->width());
    }

    void statusLineFitsBetweenBarAndCredit() {
        const QRect Status = Form->StatusLine->geometry();
        QVERIFY(Status.top() > Form->ProgressBar1->geometry().bottom());
        QVERIFY(Status.top() > Form->Label1->geometry().bottom());
        QVERIFY(Status.bottom() < Form->Label3->geometry().top());
        QVERIFY(Status.right() < 417);
        // A long path gives way in the middle; the whole text stays for tooltips and readers.
        const QString Long = QStringLiteral("Reading ") + QString(300, QLatin1Char('x')) +
                             QStringLiteral("/end.kvl");
        Form->RunProgress(TRunProgress{TRunPhase::Reading, 0, 2, Long, 1, 2});
        QVERIFY(Form->StatusLine->fontMetrics().horizontalAdvance(Form->StatusLine->text()) <=
                Form->StatusLine->width());
        QVERIFY(Form->StatusLine->text().endsWith(QStringLiteral("end.kvl")));
        QVERIFY(Form->StatusLine->accessibleDescription().endsWith(QStringLiteral("end.kvl")));
    }

    void accessibleNames() {
        for (QWidget *Control :
             std::initializer_list<QWidget *>{Form->ListBox1, Form->ProgressBar1, Form->StatusLine})
            QVERIFY2(!Control->accessibleName().isEmpty(), qPrintable(Control->objectName()));
        for (QWidget *Control : std::initializer_list<QWidget *>{
                 Form->Button1, Form->Button2, Form->Button3, Form->SpeedButton1,
                 Form->SpeedButton2, Form->ListBox1, Form->ProgressBar1})
            QVERIFY2(!Control->accessibleDescription().isEmpty(),
                     qPrintable(Control->objectName()));
    }

    // ------------------------------------------------------------ entry checks

    void entryChecksNeverBlock_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("told");
        QTest::newRow("fifo") << "fifo"
                              << "cannot be read: is not a regular file";
        QTest::newRow("device") << "device"
                                << "cannot be read: is not a regular file";
        QTest::newRow("folder") << "folder"
                                << "cannot be read: is a folder";
    }

    void entryChecksNeverBlock() {
        QFETCH(QString, kind);
        QFETCH(QString, told);
        QString Path;
        if (kind == QLatin1String("fifo")) {
            Path = PathOf(QStringLiteral("pipe.kvl"));
            QCOMPARE(::mkfifo(QFile::encodeName(Path).constData(), 0600), 0);
        } else if (kind == QLatin1String("device")) {
            Path = QStringLiteral("/dev/zero");
        } else {
            Path = PathOf(QStringLiteral("folder.kvl"));
            QVERIFY(QDir(Dir->path()).mkdir(QStringLiteral("folder.kvl")));
        }
        // Many entries return at once; they are checked afterwards, a few at a time.
        QStringList Many(300, MakeLibrary(QStringLiteral("a.kvl"), {"a"}, "A"));
        Many.insert(1, Path);
        Form->AddLibraries(Many);
        QCOMPARE(ShownRows(), 301);
        QVERIFY(Form->IsChecking());
        QVERIFY(Shown(300).text().startsWith(QStringLiteral("a.kvl \u2014 ")));
        QVERIFY(!Shown(300).text().contains(QStringLiteral("1 item")));
        WaitForChecks();
        const TShownEntry Entry = Shown(1);
        QVERIFY(!Entry.icon().isNull());
        QCOMPARE(Entry.toolTip(), Path + QLatin1Char('\n') + told);
        QVERIFY(Shown(300).text().contains(QStringLiteral("1 item")));

        // The merge passes over it the same way.
        const QString Output = PathOf(QStringLiteral("out.kvl"));
        MergeTo(Output);
        QCOMPARE(Names(Fixture::ReadFile(Output)), QStringList{"a"});
        QVERIFY2(Summaries.value(0).Text.contains(Path + QStringLiteral(": ") + told),
                 qPrintable(Summaries.value(0).Text));
    }

    // ------------------------------------------------------------ the program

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

    void germanTexts() {
        QTranslator *German = nullptr;
        {
            auto *Probe = new QTranslator(qApp);
            QVERIFY(
                Probe->load(QLocale(QLocale::German, QLocale::Germany), "kivmerge", "_", ":/i18n"));
            German = Probe;
        }
        QCoreApplication::installTranslator(German);
        auto Restore = qScopeGuard([German] {
            QCoreApplication::removeTranslator(German);
            delete German;
        });
        Form.reset();
        Form = std::make_unique<TMainform>();
        AnswerHooks();
        QCOMPARE(Form->Button1->text(), QStringLiteral("Hinzufügen"));
        QCOMPARE(Form->Button3->text(), QStringLiteral("Liste leeren"));
        QCOMPARE(Form->Button2->text(), QStringLiteral("Zusammenführen"));
        QCOMPARE(Form->SpeedButton1->text(), QStringLiteral("Auf"));
        QCOMPARE(Form->SpeedButton2->text(), QStringLiteral("Ab"));
        QCOMPARE(Form->Label1->text(), QStringLiteral("Fortschritt..."));
        QCOMPARE(Form->OpenDialog1->windowTitle(),
                 QStringLiteral("KIV-Bibliotheken zum Zusammenführen wählen"));
        for (QAbstractButton *Button :
             std::initializer_list<QAbstractButton *>{Form->Button1, Form->Button2, Form->Button3,
                                                      Form->SpeedButton1, Form->SpeedButton2})
            QVERIFY2(Button->fontMetrics().horizontalAdvance(Button->text()) < Button->width(),
                     qPrintable(Button->text()));
        QVERIFY(Form->Label3->fontMetrics().horizontalAdvance(Form->Label3->text()) <=
                Form->Label3->width());

        const QString A = MakeLibrary(QStringLiteral("a.kvl"), {"a", "s"}, "A");
        const QString B = MakeLibrary(QStringLiteral("b.kvl"), {"s"}, "B");
        AddThroughDialog({A});
        MergeTo(PathOf(QStringLiteral("one.kvl")));
        QCOMPARE(Messages.value(0).Text,
                 QStringLiteral("Sie brauchen leider mindestens zwei Bibliotheken"));
        AddThroughDialog({B});
        const QString Output = PathOf(QStringLiteral("out.kvl"));
        MergeTo(Output);
        QCOMPARE(Summaries.value(0).Text,
                 QStringLiteral("2 Objekte aus 2 Bibliotheken nach %1 geschrieben\n"
                                "1 Kopie ausgelassen: 0 gleich, 1 abweichend")
                     .arg(Output));
        QVERIFY(Summaries.value(0).Details.contains(
            QStringLiteral("„s“: behalten aus 1. a.kvl, ausgelassen aus 2. b.kvl (weicht ab)")));
        QCOMPARE(Form->Label1->text(), QStringLiteral("Fertig..."));
        QVERIFY(Shown(0).text().contains(QStringLiteral("2 Objekte")));
    }

    void translationIsComplete() {
        QFile Catalogue(QStringLiteral(KIVMERGE_GERMAN_CATALOGUE));
        QVERIFY(Catalogue.open(QIODevice::ReadOnly));
        const QByteArray Text = Catalogue.readAll();
        QVERIFY(Text.contains("<translation>"));
        QVERIFY(!Text.contains("type=\"unfinished\""));
        QVERIFY(!Text.contains("<translation></translation>"));
    }

    // ------------------------------------------------------------ Qt's file dialog

    void enterInTheCompletionListNeverAcceptsTheDialog() {
        MakeLibrary(QStringLiteral("shapes.kvl"), {"a"}, "A");
        MakeLibrary(QStringLiteral("shadows.kvl"), {"b"}, "B");
        Form.reset();
        Form = std::make_unique<TMainform>();
        QFileDialog *Dialog = Form->OpenDialog1;
        Dialog->setOption(QFileDialog::DontUseNativeDialog);
        Dialog->setDirectory(Dir->path());
        QString Chosen = QStringLiteral("<none>");
        bool Checked = false;
        QMetaObject::invokeMethod(
            this,
            [&] {
                auto Finish = qScopeGuard([&] { CloseOpenDialogs(); });
                auto *Edit = Dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
                QVERIFY(Edit && Edit->completer());
                QAbstractItemView *Popup = Edit->completer()->popup();
                Dialog->activateWindow();
                QVERIFY(QTest::qWaitForWindowActive(Dialog));
                Edit->setFocus();
                // The first letter makes the dialog read the folder; the list
                // opens at a later one.
                QTest::keyClicks(Edit, QStringLiteral("sh"));
                QTRY_VERIFY_WITH_TIMEOUT(
                    Edit->completer()->completionCount() > 0 || Popup->isVisible(), 10000);
                QTest::keyClick(Edit, Qt::Key_A);
                QTRY_VERIFY_WITH_TIMEOUT(Popup->isVisible(), 10000);
                QTest::keyClick(Popup, Qt::Key_Return);
                QVERIFY(Dialog->isVisible());
                QVERIFY(!Popup->isVisible());
                QCOMPARE(Edit->text(), QStringLiteral("sha"));
                // With a name highlighted, Enter takes it, and still only closes the list.
                QTest::keyClick(Edit, Qt::Key_Backspace);
                QTRY_VERIFY_WITH_TIMEOUT(Popup->isVisible(), 10000);
                QTest::keyClick(Popup, Qt::Key_Down);
                QTest::keyClick(Popup, Qt::Key_Return);
                QVERIFY(Dialog->isVisible());
                QVERIFY(!Popup->isVisible());
                QVERIFY2(Edit->text().endsWith(QStringLiteral(".kvl")), qPrintable(Edit->text()));
                // And when the dialog closes with the list open, the list goes too.
                QTest::keyClick(Edit, Qt::Key_Backspace);
                QTRY_VERIFY_WITH_TIMEOUT(Popup->isVisible(), 10000);
                Dialog->reject();
                QVERIFY(!Popup->isVisible());
                Checked = true;
            },
            Qt::QueuedConnection);
        const QStringList Paths = Form->AskOpenFiles();
        QVERIFY(Checked);
        QVERIFY(Paths.isEmpty());
    }
};

QTEST_MAIN(TWindowTest)
#include "tst_window.moc"
