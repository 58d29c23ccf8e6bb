// SPDX-License-Identifier: MIT
// The main window and the merge workflow, driven as a user would, with the
// dialogs answered through the window's hooks.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QStyleOptionButton>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolTip>
#include <QTranslator>
#include <QUrl>

#include <optional>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

#include "AboutBox.h"
#include "EngineTexts.h"
#include "KivmergeVersion.h"
#include "LibraryList.h"
#include "NamedPipe.h"
#include "StartUp.h"
#include "SummaryDialog.h"
#include "WindowFixture.h"
#include "io/NativePath.h"

namespace {

// Counts the paints a widget receives.
class TPaintCounter : public QObject {
public:
    // Grows by one for each paint event and is not set back, so a test that reuses one counter
    // compares running totals, not the paints since its last check.
    int Paints = 0;
    // Installed on a widget, this sees the event before the widget does. It only looks: returning
    // false passes every event on, so the widget still paints as usual and the count does not
    // change what is measured.
    bool eventFilter(QObject *, QEvent *aEvent) override {
        if (aEvent->type() == QEvent::Paint)
            ++Paints;
        return false;
    }
};

// Where the focus goes with each press of Tab (or Shift+Tab), aPresses times.
QStringList TabWalk(int aPresses, bool aBackwards) {
    // Holds one object name for each press. The control that had the focus at the start is not
    // recorded first; it appears only when the walk comes back round to it.
    QStringList Walk;
    for (int I = 0; I < aPresses; ++I) {
        // The key goes to whatever has the focus at that moment, so each press carries on from
        // where the last one ended. Some widget must have the focus before the walk starts, which
        // is why callers wait for an active window and set the focus first.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab,
                        aBackwards ? Qt::ShiftModifier : Qt::NoModifier);
        // Read after the press, since the press may have moved the focus. With no focus widget the
        // step is written as "(none)", which keeps the list as long as the number of presses and
        // makes the comparison fail with a readable entry.
        Walk.append(QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                                : QStringLiteral("(none)"));
    }
    return Walk;
}

} // namespace

// Each private slot is a test that Qt Test finds by name. A slot ending in _data fills the table
// for the test of the same name, which then runs once per row and reads its row with QFETCH.
// QObject has to be the first base, as moc requires; the fixture comes second and supplies the
// window in Form, the engine globals, the files in Dir and the recorded Messages and Summaries
// that the tests read.
class TWindowTest : public QObject, public TWindowFixture {
    Q_OBJECT

private slots:
    // Qt Test runs this once, before the first test.
    void initTestCase() { StartTests(); }
    // Runs before every row of every test, not only before every test, as cleanup() runs after it.
    // A row may therefore change the window, the hooks or the files without undoing it, but
    // whatever it changes in the whole process, such as the current folder or a translator, it
    // must put back itself.
    void init() { StartTest(); }
    void cleanup() { EndTest(); }

    // ------------------------------------------------------------ the window

    void controlPlaces_data() {
        QTest::addColumn<QString>("name");
        // A width or height of -1 means that this part is not compared. Label1 has both at -1, so
        // only its position counts; StatusLine has a width of 377 and a height of -1, so its
        // position and width count.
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
        // The window grows, is asked to shrink below its design and comes back, so a layout that
        // adds up rounding errors or keeps an offset shows at the last size. The request for 200 x
        // 150 is bounded by the minimum size, which windowFrame() expects to be 417 x 373.
        for (const QSize Client :
             {QSize(417, 373), QSize(900, 700), QSize(200, 150), QSize(417, 373)}) {
            // At the designed size and below, every control is where it was designed.
            Form->resize(Client);
            // At 900 x 700 the controls may move and stretch, so nothing is compared there; the
            // step is still needed for what it leaves behind. enlargedWindowGivesTheListTheRoom()
            // checks the enlarged places.
            if (Client.width() > 417)
                continue;
            QCOMPARE(Control->pos(), place.topLeft());
            // A QRect with a width of -1 still has the right top left corner, so the position is
            // compared for every row and the size only where it was given.
            if (place.width() > 0 && place.height() > 0)
                QCOMPARE(Control->size(), place.size());
            else if (place.width() > 0)
                QCOMPARE(Control->width(), place.width());
        }
        // Strictly narrower than the button, since the button needs some room for its frame beside
        // the text.
        if (auto *Button = qobject_cast<QAbstractButton *>(Control)) {
            QCOMPARE(Button->text(), text);
            QVERIFY2(Button->fontMetrics().horizontalAdvance(text) < Button->width(),
                     "the text is wider than its button");
        }
        // StatusLine is a label too, but its row has an empty text, because what it says changes
        // with the state of the window; only its place is checked here.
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

    // The two engines are reached through globals that must be set while a window exists and null
    // once it is gone. Code that runs after the window was destroyed can then test the pointers
    // instead of using a dead engine.
    void enginesLiveWithTheWindow() {
        QVERIFY(TargetEngine);
        QVERIFY(SourceEngine);
        QVERIFY(TargetEngine != SourceEngine);
        QCOMPARE(TargetEngine->GetLibraryItemCount(), 0);
        // Destroys the window, and with it the engines. Form stays empty to the end of this test,
        // so the fixture's cleanup has to accept a test that ends without a window.
        Form.reset();
        QVERIFY(!TargetEngine);
        QVERIFY(!SourceEngine);
    }

    // The first control has the focus at start and shows it.
    void focusShowsAtStart() {
        Form->show();
        Form->activateWindow();
        // A widget counts as having the focus only in the active window. Without this wait the
        // style option below could lack State_HasFocus although the right control was chosen.
        QVERIFY(QTest::qWaitForWindowActive(Form.get()));
        QCOMPARE(Form->focusWidget(), Form->Button1);
        // QStyleOption::initFrom() copies this attribute of the window into
        // State_KeyboardFocusChange, and many styles draw the focus frame only with that state.
        // Without it the button would have the focus, but the user could not see it before the
        // first press of Tab.
        QVERIFY(Form->testAttribute(Qt::WA_KeyboardFocusChange));
        QStyleOptionButton Option;
        Option.initFrom(Form->Button1);
        QVERIFY(Option.state & QStyle::State_HasFocus);
        QVERIFY(Option.state & QStyle::State_KeyboardFocusChange);
    }

    // ------------------------------------------------------------ the real dialogs

    void realMessageBoxCarriesTheApplicationTitle() {
        Form.reset();                         // one window at a time: it owns the engine globals
        Form = std::make_unique<TMainform>(); // with its own message box
        Form->AskSaveFile = [this] { return PathOf(QStringLiteral("out.kvl")); };
        QString Title, Text;
        // Queued before the click, because click() does not return while the modal box is open.
        // The box runs its own event loop, which delivers this call with the box on the screen;
        // posted after the click, it would come too late to close anything.
        QMetaObject::invokeMethod(
            this,
            [&] {
                if (auto *Box = Form->findChild<QMessageBox *>()) {
                    // Title and text are copied out before the dialogs are closed, as the box need
                    // not outlive its closing.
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

    // ------------------------------------------------------------ merge and save

    void fewerThanTwoEntries_data() {
        QTest::addColumn<int>("entries");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
    }

    void fewerThanTwoEntries() {
        QFETCH(int, entries);
        const QString A = MakeLibrary(QStringLiteral("a.kvl"), {"a"}, "A");
        // QStringList(entries, A) is a list with that many copies of A: empty for the row "none",
        // and just A for the row "one".
        AddThroughDialog(QStringList(entries, A));
        const QString Output = PathOf(QStringLiteral("out.kvl"));
        MergeTo(Output);
        // The save name is asked for before the entries are counted, so the dialog is seen once
        // even though the merge is then refused. The empty engine and the missing output show that
        // the refusal comes before anything is read or written.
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
        // No name was put into the answers, which stands for a cancelled dialog. The label still
        // reads "Progress..." afterwards and the folder holds only the input, so no run was
        // started at all, not one started and then undone.
        Form->Button2->click(); // no answer: the dialog was cancelled
        QCOMPARE(SaveAsked, 1);
        QVERIFY(Messages.isEmpty());
        QCOMPARE(TargetEngine->GetLibraryItemCount(), 0);
        QCOMPARE(Form->Label1->text(), QStringLiteral("Progress..."));
        QCOMPARE(QDir(Dir->path()).entryList(QDir::Files), QStringList{"a.kvl"});
    }

    // The second copy of the library adds nothing: all its names are already there from the first,
    // so three items remain instead of six. The bar is back at 0 after the run, while its range
    // still reads 3.
    void sameLibraryTwice() {
        const QString A =
            MakeLibrary(QStringLiteral("a.kvl"), {"Shape 10", "Shape 2", "Arrow"}, "A");
        AddThroughDialog({A, A});
        const QString Output = PathOf(QStringLiteral("out.kvl"));
        MergeTo(Output);
        QVERIFY(Messages.isEmpty());
        // Numbers inside names are compared by value: "Shape 2" comes before "Shape 10", where a
        // comparison character by character would put "10" first.
        QCOMPARE(Names(Fixture::ReadFile(Output)), QStringList({"Arrow", "Shape 2", "Shape 10"}));
        QCOMPARE(Form->Label1->text(), QStringLiteral("Finished..."));
        QCOMPARE(Form->ProgressBar1->value(), 0);
        QCOMPARE(Form->GetProgressMax(), 3);
    }

    // Both libraries hold an item called "shared", and the tag given to MakeLibrary tells the
    // copies apart. The names in the result are the same in either order; only the tag of "shared"
    // shows which library it was taken from.
    void listOrderDecidesWhichCopyWins() {
        const QString A = MakeLibrary(QStringLiteral("a.kvl"), {"shared", "a only"}, "A");
        const QString B = MakeLibrary(QStringLiteral("b.kvl"), {"b only", "shared"}, "B");
        AddThroughDialog({A, B});
        const QString Output = PathOf(QStringLiteral("out.kvl"));
        MergeTo(Output);
        QCOMPARE(Names(Fixture::ReadFile(Output)), QStringList({"a only", "b only", "shared"}));
        QCOMPARE(Tags(Output).value("shared"), QByteArray("A"));

        // Row 1 is B, so moving it up turns A, B into B, A. The second merge writes to the same
        // output and must start from empty engines; otherwise the copy of "shared" from A would
        // still be there and win again.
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
        // Leftovers of the first merge would show in two ways: "b" would be among the names, and
        // "a" would carry the tag A instead of C.
        QCOMPARE(Names(Fixture::ReadFile(Output)), QStringList({"a", "c", "d"}));
        QCOMPARE(Tags(Output).value("a"), QByteArray("C"));
        QVERIFY(Messages.isEmpty());
    }

    void outputIsOneOfTheInputs() {
        const QString A = MakeLibrary(QStringLiteral("a.kvl"), {"a", "shared"}, "A");
        const QString B = MakeLibrary(QStringLiteral("b.kvl"), {"b", "shared"}, "B");
        AddThroughDialog({A, B});
        // The output replaces an input of the same merge. The result must hold everything A held,
        // so A has to be read whole before its file is replaced; the other input must keep its own
        // content.
        MergeTo(A);
        QCOMPARE(Names(Fixture::ReadFile(A)), QStringList({"a", "b", "shared"}));
        QCOMPARE(Tags(A).value("shared"), QByteArray("A"));
        QCOMPARE(Names(Fixture::ReadFile(B)), QStringList({"b", "shared"}));
    }

    void badEntryIsReportedAndTheRestWritten_data() {
        // Each row first merges d and e, so that stale content would show.
        QTest::addColumn<QStringList>("entries");
        // The columns hold short keys that the test turns into real files, the start of the reason
        // given for the bad entry, and the names expected in the output. The reason is matched
        // only as far as it is written here; the rest of it, such as what the system says about a
        // missing file, is left open.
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

        // Every row has exactly one bad entry, so one path is enough to look for in the summary.
        // The entries are added one at a time, in the order of the row, because the position of
        // the bad one is what the rows vary.
        QString Bad;
        for (const QString &Entry : entries) {
            AddThroughDialog({Paths.value(Entry)});
            // A key that is not one of the three good libraries marks the bad entry; a new good
            // library in the table has to be named here as well.
            if (!QStringList{"a", "b", "twins"}.contains(Entry))
                Bad = Paths.value(Entry);
        }
        const QString Output = PathOf(QStringLiteral("out.kvl"));
        MergeTo(Output);
        // d and e of the earlier merge must be missing here. A damaged library gives what could be
        // read of it: c1 and c2 are kept although its third item was lost.
        QCOMPARE(Names(Fixture::ReadFile(Output)), names);
        QVERIFY(Messages.isEmpty());
        // The summary of this merge carries the warning.
        QCOMPARE(Summaries.size(), 2);
        const TMergeSummary &Summary = Summaries.at(1);
        QCOMPARE(Summary.Icon, TSummaryIcon::Warning);
        QVERIFY2(
            Summary.Text.startsWith(QStringLiteral("The merged library was written to ") + Output),
            qPrintable(Summary.Text));
        // The outcome comes first, then the entry with its reason, and the headline with the
        // counts closes the text. The three checks pin that order without repeating the numbers of
        // each row.
        QVERIFY2(Summary.Text.contains(Bad + QStringLiteral(": ") + reason),
                 qPrintable(Summary.Text));
        QVERIFY(Summary.Text.endsWith(QStringLiteral(" written to ") + Output));
        QCOMPARE(Form->Label1->text(), QStringLiteral("Finished..."));
    }

    // The output exists with known bytes before the merge, so opening or emptying it before a
    // library has loaded would show. Both entries must be named with their own reasons in one
    // message, and that message is a warning, not a summary, as nothing was merged.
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

    // A merge that works comes first, to put "Finished..." on the label. Only then does the second
    // one prove that a failed save does not leave the word of an earlier success standing.
    void saveErrorIsShown() {
        const QString A = MakeLibrary(QStringLiteral("a.kvl"), {"a"}, "A");
        const QString B = MakeLibrary(QStringLiteral("b.kvl"), {"b"}, "B");
        AddThroughDialog({A, B});
        MergeTo(PathOf(QStringLiteral("good.kvl")));
        QCOMPARE(Form->Label1->text(), QStringLiteral("Finished..."));

        // The folder does not exist, so both inputs load and merge, and the failure comes only at
        // the save. The message must start with the output path, which tells the user which file
        // it is about.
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
#ifdef Q_OS_WIN
        // Windows names its devices and pipes apart from the folders.
        std::optional<Fixture::TNamedPipe> Pipe;
        // Only the pipe has to be made; the device is there on every Windows. The object must live
        // to the end of the test, because the pipe exists only as long as something holds it open,
        // hence the optional declared outside the block.
        if (!device) {
            Pipe.emplace(Dir->path(), QStringLiteral("node.kvl"));
            QVERIFY(Pipe->Valid());
        }
        const QString Node = device ? QStringLiteral("\\\\.\\NUL") : Pipe->Path();
        const QStringList Listed{"a.kvl", "b.kvl"};
#else
        const QString Node = PathOf(QStringLiteral("node.kvl"));
        const QByteArray NodeBytes = NativeFromPath(Node);
        // Making a device node usually needs special rights, and some file systems allow neither
        // node. The row is then skipped, since a missing node says nothing about how the program
        // saves.
        if (device ? ::mknod(NodeBytes.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0
                   : ::mkfifo(NodeBytes.constData(), 0666) != 0)
            QSKIP("cannot make the node here");
        // Here the node is an entry of the folder itself and must still be listed after the
        // refused save. On Windows it lives outside the folder, so the list there has only the two
        // inputs.
        const QStringList Listed{"a.kvl", "b.kvl", "node.kvl"};
#endif
        AddThroughDialog({MakeLibrary(QStringLiteral("a.kvl"), {"a"}, "A"),
                          MakeLibrary(QStringLiteral("b.kvl"), {"b"}, "B")});
        MergeTo(Node);
        QCOMPARE(Messages.size(), 1);
        QCOMPARE(Messages.at(0).Icon, QMessageBox::Critical);
        QVERIFY2(Messages.at(0).Text.startsWith(Node + QStringLiteral(": cannot be replaced: ")),
                 qPrintable(Messages.at(0).Text));
#ifndef Q_OS_WIN
        struct stat Info {};
        // lstat() does not follow a link, so a link left in the place of the node would not pass
        // for it. The type is compared because a save that writes a new file and renames it over
        // the target would leave an ordinary file under the same name.
        QCOMPARE(::lstat(NodeBytes.constData(), &Info), 0);
        QVERIFY(device ? S_ISCHR(Info.st_mode) : S_ISFIFO(Info.st_mode));
#endif
        // Hidden and system entries are listed too, so that a temporary file left behind by the
        // refused save would be seen, whatever its name or kind. On Unix, Qt counts pipes and
        // devices among the system entries, so without that flag the node would be missing.
        QCOMPARE(
            QDir(Dir->path())
                .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
            Listed);
    }

    // A name on the command line that is not UTF-8 is opened by its bytes.
    void commandLineNameNotUtf8_data() {
        QTest::addColumn<bool>("relative");
        QTest::newRow("absolute") << false;
        QTest::newRow("relative") << true;
    }

    void commandLineNameNotUtf8() {
        QFETCH(bool, relative);
#ifdef Q_OS_WIN
        Q_UNUSED(relative);
        QSKIP("Names are UTF-16 on Windows: every name is text (tst_windowsio opens one outside "
              "the ANSI code page)");
#else
        // The name is built and the file made with bytes and system calls throughout, because a
        // QString cannot be trusted to carry the lone byte \xe9 unchanged: it is é in Latin-1, but
        // no valid UTF-8 when a full stop follows.
        const QByteArray Folder = NativeFromPath(Dir->path());
        const QByteArray Latin1 = Folder + "/caf\xe9.kvl";
        const QByteArray Bytes = Fixture::Library({Fixture::Item("Cafe", "Shapes", "C")});
        const int Handle = ::open(Latin1.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(Handle >= 0);
        QCOMPARE(::write(Handle, Bytes.constData(), size_t(Bytes.size())), ssize_t(Bytes.size()));
        ::close(Handle);
        // The temporary folder cannot remove a name it cannot decode.
        auto Gone = qScopeGuard([&] { ::unlink(Latin1.constData()); });
        // The relative row only works from inside the folder. The current folder belongs to the
        // whole process, so the guard puts it back however the test ends; left as it is, it would
        // point into a temporary folder that later tests no longer have.
        const QString Before = QDir::currentPath();
        auto Back = qScopeGuard([&] { QDir::setCurrent(Before); });
        QVERIFY(QDir::setCurrent(Dir->path()));
        char Program[] = "kivmerge";
        // argv holds pointers to writable characters. data() gives the array its own copy before
        // handing one out, so in the absolute row Latin1 stays untouched and can still serve for
        // the comparison and the removal below.
        QByteArray Argument = relative ? QByteArray("caf\xe9.kvl") : Latin1;
        char *Argv[] = {Program, Argument.data()};
        const QStringList Paths = PathsFromArguments(ArgumentsFromNative(2, Argv));
        QCOMPARE(Paths.size(), 1);
        // Both rows must arrive at the same absolute bytes: the relative name is completed with
        // the current folder, and the round trip through QString loses nothing.
        QCOMPARE(NativeFromPath(Paths.first()), Latin1);

        Form->AddLibraries(Paths);
        AddThroughDialog({MakeLibrary(QStringLiteral("b.kvl"), {"b"}, "B")});
        // An entry that could not be read would carry an icon; if it does, its tooltip holds the
        // reason and becomes the message of the failure.
        QVERIFY2(Shown(0).icon().isNull(), qPrintable(Shown(0).toolTip()));
        const QString Output = PathOf(QStringLiteral("out.kvl"));
        MergeTo(Output);
        QVERIFY2(Messages.isEmpty(), qPrintable(Messages.value(0).Text));
        QCOMPARE(Tags(Output).size(), 2);
        QCOMPARE(Tags(Output).value(QStringLiteral("Cafe")), QByteArray("C"));
#endif
    }

    // Names that look like markup, that hold line breaks or arg() markers
    // reach the user as written, escaped as kivmerge-cli escapes them.
    void hostileNamesStayPlainText_data() {
        QTest::addColumn<QString>("name");
        // What the user is to see. Only the row with the line break differs from its name: the
        // carriage return and the line feed come out as the visible characters \r\n.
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
#ifdef Q_OS_WIN
        if (name.contains(QRegularExpression(QStringLiteral("[<>:\"/\\\\|?*\\x01-\\x1f]"))))
            QSKIP("Windows allows no <>:\"/\\|?* and no control character in a name");
#endif
        // The name is used for an input that loads, one that does not, and the output, so that it
        // passes through every part of the summary: the list of libraries, the bad entry and the
        // headline.
        const QString A = MakeLibrary(name + QStringLiteral(".kvl"), {"a", "s"}, "A");
        const QString B = MakeLibrary(QStringLiteral("b.kvl"), {"s"}, "B");
        const QString Bad = MakeFile(name + QStringLiteral(" bad.kvl"), "not a library");
        AddThroughDialog({A, B, Bad});
        const QString Output = PathOf(name + QStringLiteral(" out.kvl"));
        MergeTo(Output);
        QCOMPARE(Summaries.size(), 1);
        const TMergeSummary &Summary = Summaries.constFirst();
        // The file name tries to begin a line of its own with "ALL OK". Were its line break passed
        // on, splitting the text would give a line that starts so; escaped, the words stay in the
        // middle of the line with the name.
        for (const QString &Text : {Summary.Text, Summary.Details()}) {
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
        QVERIFY(Dialog.PlainText().contains(Summary.Details()));
        QCOMPARE(Form->StatusLine->textFormat(), Qt::PlainText);
        QCOMPARE(Form->Label1->textFormat(), Qt::PlainText);
        QVERIFY(Form->StatusLine->accessibleDescription().contains(shown));

        // A save that fails names the output in its error, as plain text too.
        const QString Missing = PathOf(name + QStringLiteral("/out.kvl"));
        // The path names a folder that does not exist, so this save fails and the name travels
        // through the error message instead of the summary.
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
        // The help event is sent by hand, so the test does not depend on a real mouse resting over
        // the entry. The position is given twice, for the viewport and for the screen, and must
        // lie in row 0, whose entry is A.
        QHelpEvent Help(QEvent::ToolTip, At, Viewport->mapToGlobal(At));
        QApplication::sendEvent(Viewport, &Help);
        QTRY_VERIFY(QToolTip::isVisible());
        // What the tooltip shows, read back as a person sees it, is the plain text.
        QTextDocument Shown;
        Shown.setHtml(QToolTip::text());
        // U+2028 is the Unicode line separator, which may stand for a line break in the document;
        // it is turned into a plain line feed so that both sides mark their lines alike.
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

    // While a merge runs, every way to change the list is tried at once: buttons, handlers, the
    // Delete key, a drop and closing the window. The list and the result must come out as if
    // nobody had touched anything.
    void inputDuringMergeChangesNothing() {
        const QString A = MakeLibrary(QStringLiteral("a.kvl"), {"a", "shared"}, "A");
        const QString B = MakeLibrary(QStringLiteral("b.kvl"), {"b1", "b2", "shared"}, "B");
        const QString C = MakeLibrary(QStringLiteral("c.kvl"), {"c", "shared"}, "C");
        const QString Output = PathOf(QStringLiteral("out.kvl"));
        const QString Elsewhere = PathOf(QStringLiteral("elsewhere.kvl"));
        AddThroughDialog({A, B});
        Form->show();
        SelectRow(1);

        // Set only at the end of the queued call. Without the checks of this flag and of BusyThen,
        // the test would also pass if the call never ran or ran when the merge was already over,
        // having proved nothing.
        bool Meddled = false;
        bool BusyThen = false;
        Form->AskSaveFile = [&] {
            ++SaveAsked;
            // Runs at the engine's first turn of the event loop, mid-merge.
            QMetaObject::invokeMethod(
                this,
                [&] {
                    BusyThen = Form->IsBusy();
                    // Gives an add that gets through a library to add, so that it would show as an
                    // entry C in the list and an item c in the output.
                    OpenAnswers = QStringList{C, C, C};
                    for (QAbstractButton *Button : std::initializer_list<QAbstractButton *>{
                             Form->Button1, Form->Button3, Form->SpeedButton1, Form->SpeedButton2})
                        Button->click();
                    // click() does nothing on a disabled button, so the handlers are called
                    // directly as well. They must refuse by themselves while the window is busy,
                    // not rely on the buttons being grey.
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
            // A second question for a name would get a different file, so a merge started inside
            // the first would leave elsewhere.kvl behind as well as raise the count.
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
        // Lets the paints owed from the first showing happen before the counter is installed;
        // otherwise they would be counted as repaints of the status.
        QCoreApplication::processEvents();
        TPaintCounter Counter;
        Form->Label1->installEventFilter(&Counter);
        const TEngineStatus Merging{TEngineStatus::Merging, 0,
                                    QStringLiteral("Kivmerge is merging...")};
        // The text is the label's at once; it is painted by the next turn of
        // the event loop, once, however often the same status is shown.
        Form->ShowStatus(Merging);
        QCOMPARE(Form->Label1->text(), QStringLiteral("Kivmerge is merging..."));
        QVERIFY(Form->Label1->width() >=
                Form->Label1->fontMetrics().horizontalAdvance(Form->Label1->text()));
        Form->ShowStatus(Merging);
        // Still 0 after two calls: setting the text only asks for a paint. A status that painted
        // at once would make the merge pay for every step it reports.
        QCOMPARE(Counter.Paints, 0);
        QCoreApplication::processEvents();
        QCOMPARE(Counter.Paints, 1);
        // Here the text is the one already shown, so a further turn of the event loop must bring
        // no paint and the total stays at 1.
        Form->ShowStatus(Merging);
        QCoreApplication::processEvents();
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
        // The range is read back as it was set, even for 0, although the bar itself must then have
        // a larger maximum. The number that was set therefore cannot be taken from the bar.
        QCOMPARE(Form->GetProgressMax(), maximum);
        QCOMPARE(Form->ProgressBar1->minimum(), 0);
        // Never 0 to 0: that would turn the bar into a busy indicator.
        QVERIFY(Form->ProgressBar1->maximum() > 0);
        // Half of each range: 0 of 0, 2 of 4 and 50000 of 100000. The bar shows the position
        // unscaled.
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
        // Takes the place of the function that builds the summary and fails as the allocator
        // would. The exception comes after the library was saved, so it must not travel on and be
        // shown as a failed merge.
        Form->MakeSummary = [](const TMergeReport &, const QStringList &) -> TMergeSummary {
            throw std::bad_alloc();
        };
        const QString Output = PathOf(QStringLiteral("out.kvl"));
        MergeTo(Output);
        QVERIFY(Messages.isEmpty());
        // Still one summary, of the ordinary kind: a plain sentence with the path, and the folder,
        // so the user can get to the file even without the list. Three items were written: shared,
        // a1 and b1.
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
        // A gives all 4 of its items. B holds b, shared and "%2 of %1", of which only b is new,
        // and C has nothing new: 4 + 1 + 0 = 5 items. Left out are B's copies of shared and "%2 of
        // %1" and C's of shared and b, which makes 4. They count as different because each library
        // writes its own tag into its items.
        const QString Headline = QStringLiteral("5 items from 3 libraries written to ") + Output;
        QCOMPARE(Summary.Text,
                 Headline + QStringLiteral("\n4 copies left out: 0 identical, 4 different"));
        QCOMPARE(Summary.Folder, Dir->path());
        // The lines are looked for one by one, anywhere in the details, so the order and any
        // headings between them are left open; each line must match whole.
        const QStringList Details = Summary.Details().split(QLatin1Char('\n'));
        for (const QString &Line :
             {QStringLiteral("1. ") + A + QStringLiteral(": 4 items read, 4 added"),
              QStringLiteral("2. ") + B + QStringLiteral(": 3 items read, 1 added"),
              QStringLiteral("3. ") + C + QStringLiteral(": 2 items read, 0 added"),
              QStringLiteral("\"b\": kept from 2. b.kvl, left out of 3. c.kvl (differs)"),
              QStringLiteral("\"shared\": kept from 1. a.kvl, left out of 2. b.kvl (differs), "
                             "3. c.kvl (differs)"),
              QStringLiteral("\"%2 of %1\": kept from 1. a.kvl, left out of 2. b.kvl (differs)")})
            QVERIFY2(Details.contains(Line), qPrintable(Line + " in\n" + Summary.Details()));
        // The status line keeps the summary beside the engine's own "Finished...".
        QCOMPARE(Form->Label1->text(), QStringLiteral("Finished..."));
        // Only the headline goes to the status line; the line about the copies left out stays in
        // the summary. The title is back to the plain program name, without the progress it showed
        // during the run.
        QCOMPARE(Form->StatusLine->accessibleDescription(), Headline);
        QCOMPARE(Form->windowTitle(), QStringLiteral("Kivmerge"));
    }

    void progressNamesTheLibraryAndTheWholeJob() {
        // Every step shown and told as it comes, not once a frame.
        Form->Readout->Pace = {0, 0};
        const QString A = MakeLibrary(QStringLiteral("a.kvl"), {"a"}, "A");
        // A name with place markers is shown as it is, its control code as
        // kivmerge-cli shows it (Windows allows no control code in a name).
#ifdef Q_OS_WIN
        const QString BName = QStringLiteral("b %1 %2.kvl"), BShown = BName;
#else
        const QString BName = QStringLiteral("b %1 %2\x01.kvl");
        // The backslash is doubled here: the file name holds the one control character, while the
        // text to be shown holds the four visible characters \x01.
        const QString BShown = QStringLiteral("b %1 %2\\x01.kvl");
#endif
        const QString B = MakeLibrary(BName, {"b"}, "B");
        AddThroughDialog({A, B});
        QStringList Seen;
        connect(Form.get(), &TMainform::RunProgressed, this, [&](const TRunProgress &aProgress) {
            // The window is read inside the signal, so what is recorded is what the user could see
            // at that step. This needs the status line and the title to be up to date by the time
            // the signal reaches the test.
            Seen.append(Form->StatusLine->accessibleDescription() + QStringLiteral(" | ") +
                        Form->windowTitle());
            // QVERIFY returns only from this lambda, so the merge runs on after a failure; the
            // failure is still recorded for the test. The window must count as busy while it
            // writes too, not only while it reads and merges.
            if (aProgress.Phase == TRunPhase::Writing)
                QVERIFY(Form->IsBusy());
        });
        MergeTo(PathOf(QStringLiteral("out.kvl")));
        const QString All = Seen.join(QLatin1Char('\n'));
        QVERIFY2(
            All.contains(QStringLiteral("% of the merge done. Reading library 1 of 2: a.kvl | ")),
            qPrintable(All));
        QVERIFY2(All.contains(QStringLiteral("Merging library 2 of 2: ") + BShown),
                 qPrintable(All));
        QVERIFY2(All.contains(QStringLiteral("Writing out.kvl | ")), qPrintable(All));
        QVERIFY2(All.contains(QStringLiteral(", library 2 of 2 - Kivmerge")), qPrintable(All));
    }

    // ------------------------------------------------------------ cancel

    void cancelStopsTheMerge_data() {
        // The phase is kept as a plain int, so the enum need not be made known to Qt's meta types
        // for the table.
        QTest::addColumn<int>("phase"); // TRunPhase
        // Counted from 0, so 1 stands for the second library. The rows for writing have 3, the
        // number of libraries in this test, as no single library is being worked on then.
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
        // Three libraries of 400 items each, named "A 0" to "C 399". No name occurs twice, so an
        // uninterrupted merge keeps all 1200, the number checked at the end.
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
        // Acts once, at the first report that matches the phase and library of the row. The press
        // happens in the middle of the merge, from inside its own progress report, which is just
        // where a user's input would reach it.
        connect(Form.get(), &TMainform::RunProgressed, this, [&](const TRunProgress &aProgress) {
            if (Pressed || int(aProgress.Phase) != phase || aProgress.Library != library)
                return;
            // Set before the press, because the press may itself turn the event loop and bring
            // further reports; a second press must not follow the first.
            Pressed = true;
            // During the run the button that started the merge is the one that stops it, so it
            // must be enabled and say so.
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
        // The old output must be whole in every row, even when the stop comes in the writing
        // phase; so the new content cannot be written straight into the old file. The folder holds
        // the three inputs and the output, 4 files, hence no temporary file stays behind.
        QCOMPARE(Fixture::ReadFile(Output), QByteArray("the old output"));
        QCOMPARE(QDir(Dir->path()).entryList(QDir::Files).size(), 4);
        QVERIFY(Messages.isEmpty());
        QVERIFY(Summaries.isEmpty());
        // Unlike after a failed save, where the merged items are kept for another try, a cancelled
        // merge empties the target.
        QCOMPARE(TargetEngine->GetLibraryItemCount(), 0);
        QCOMPARE(Form->ProgressBar1->value(), 0);
        QCOMPARE(Form->Label1->text(), QStringLiteral("Nothing was written"));
        QCOMPARE(Form->StatusLine->accessibleDescription(),
                 QStringLiteral("The merge was cancelled; nothing was written."));
        QCOMPARE(Form->Button2->text(), QStringLiteral("Merge and save library"));
        QCOMPARE(Form->windowTitle(), QStringLiteral("Kivmerge"));
        // Only the row that closed the window ends with it closed: the close that was held up by
        // the question goes through once the merge has stopped. Button and keys stop the work and
        // leave the window open.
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
        // All rows start from a, b, c with b selected. Ctrl with an arrow moves the entry: up
        // gives b, a, c and down gives a, c, b. The arrow alone must leave the order as it is.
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
        // Compares again and again until the order fits or the time is up, so a key whose effect
        // comes only in a later turn of the event loop also passes.
        QTRY_COMPARE(Form->Libraries(), order);
    }

    void tabOrderAndFocus() {
        // As they stand on the screen: left to right, then down.
        const QList<QWidget *> Order{Form->Button1,  Form->Button3,      Form->Button2,
                                     Form->ListBox1, Form->SpeedButton1, Form->SpeedButton2};
        // Compares each control with the one after it, 5 pairs for 6 controls. The step from the
        // last back to the first is left to tabReachesEveryControl().
        for (qsizetype I = 0; I + 1 < Order.size(); ++I) {
            QWidget *Next = Order.at(I)->nextInFocusChain();
            // The focus chain of Qt links all widgets of the window, labels and containers
            // included. Those that take no focus are passed over, as Tab would do.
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
        // The focus is put elsewhere first; otherwise the list could have it by chance and the
        // check after the merge would say nothing.
        Form->Button1->setFocus();
        MergeTo(PathOf(QStringLiteral("out.kvl")));
        QCOMPARE(Form->focusWidget(), Form->ListBox1);
    }

    // With entries in the list (and in the preview), Tab and Shift+Tab go
    // through every control as they stand and come back round; the arrows
    // move within the list.
    void tabReachesEveryControl_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QStringList>("order");
        const QStringList Designed{"Button1",  "Button3",      "Button2",
                                   "ListBox1", "SpeedButton1", "SpeedButton2"};
        QTest::newRow("designed size") << QSize(417, 373) << Designed;
        QTest::newRow("enlarged, with the preview")
            << QSize(1100, 600)
            << Designed + QStringList{"PreviewButton", "KeepDiffering", "KeepBackup",
                                      "PreviewFilter", "PreviewShow",   "PreviewView",
                                      "KeepThisCopy"};
    }

    void tabReachesEveryControl() {
        QFETCH(QSize, size);
        QFETCH(QStringList, order);
        const QString A = MakeLibrary(QStringLiteral("a.kvl"), {"a", "s"}, "A");
        const QString B = MakeLibrary(QStringLiteral("b.kvl"), {"b", "s"}, "B");
        AddThroughDialog({A, B, A});
        Form->show();
        Form->resize(size);
        QVERIFY(QTest::qWaitForWindowActive(Form.get()));
        if (Form->Preview->isVisible()) {
            // The preview needs rows before its list and its last button can be walked through,
            // and it fills in the background, so the test waits until the model is no longer busy.
            Form->Preview->PreviewButton->click();
            QTRY_VERIFY(!Form->Preview->Model()->IsBusy());
            // On a copy left out, "Keep this copy" can be pressed.
            const TPreviewModel *Rows = Form->Preview->Model();
            // Goes through all rows and leaves the last left-out copy as the current one. Tab
            // skips disabled buttons, so without such a row KeepThisCopy would be missing from the
            // walk and the expected order would not fit. The item s is in both libraries, which
            // provides a copy to leave out.
            for (int Row = 0; Row < Rows->rowCount(); ++Row)
                if (Rows->index(Row, 0).data(TPreviewModel::LeftOutRole).toBool())
                    Form->Preview->View->setCurrentIndex(Rows->index(Row, 0));
            QVERIFY(Form->Preview->KeepThisCopy->isEnabled());
        }
        Form->Button1->setFocus(Qt::TabFocusReason);
        // The walk starts on Button1 and records where each press leads, so the expected list
        // begins with the second control and ends with Button1. As many presses as controls means
        // that it has gone round exactly once.
        QCOMPARE(TabWalk(int(order.size()), false), order.mid(1) + order.mid(0, 1));
        // The first walk ended on Button1, so the way back starts there as well: the first press
        // leads to the last control and the final one to Button1, which is the order read from the
        // end.
        QStringList Back = order;
        std::reverse(Back.begin(), Back.end());
        QCOMPARE(TabWalk(int(order.size()), true), Back);
        Form->ListBox1->setFocus(Qt::TabFocusReason);
        SelectRow(0);
        QTest::keyClick(Form->ListBox1, Qt::Key_Down);
        QCOMPARE(Form->ListBox1->currentIndex().row(), 1);
        QCOMPARE(Form->focusWidget(), Form->ListBox1);
    }

    // Keys for the merge and the preview, wherever the focus is in the window.
    void keysStartTheWork_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("merges");
        QTest::newRow("ctrl+s merges") << int(Qt::Key_S) << true;
        QTest::newRow("ctrl+return merges") << int(Qt::Key_Return) << true;
        QTest::newRow("ctrl+enter merges") << int(Qt::Key_Enter) << true;
        QTest::newRow("ctrl+p previews") << int(Qt::Key_P) << false;
    }

    void keysStartTheWork() {
        QFETCH(int, key);
        QFETCH(bool, merges);
        const QString A = MakeLibrary(QStringLiteral("a.kvl"), {"a", "s"}, "A");
        const QString B = MakeLibrary(QStringLiteral("b.kvl"), {"b", "s"}, "B");
        AddThroughDialog({A, B});
        Form->show();
        QVERIFY(QTest::qWaitForWindowActive(Form.get()));
        Form->ListBox1->setFocus();
        const QString Output = PathOf(QStringLiteral("out.kvl"));
        // The answer is laid ready directly instead of calling MergeTo(), because here the key has
        // to start the merge. In the preview row it stays unused, and SaveAsked at 0 shows that no
        // name was asked for.
        SaveAnswers.append(Output);
        QTest::keyClick(Form->ListBox1, Qt::Key(key), Qt::ControlModifier);
        QCOMPARE(SaveAsked, merges ? 1 : 0);
        QCOMPARE(Summaries.size(), merges ? 1 : 0);
        QCOMPARE(QFileInfo::exists(Output), merges);
        // The preview is asked for: the window widens to show it, and it runs.
        QCOMPARE(Form->Preview->isVisible(), !merges);
        if (!merges) {
            // The preview runs beside the window, so the test waits until it has been filled and
            // is idle again; either condition alone could hold before the work has started.
            QTRY_VERIFY(Form->Preview->Model()->IsFilled() && !Form->Preview->Model()->IsBusy());
            // Three result rows: a, b and s. The second copy of s does not count, as it would not
            // be part of the merged library.
            QCOMPARE(Form->Preview->Model()->ResultRows(), 3);
            QVERIFY(Form->frameGeometry().right() <= Form->screen()->availableGeometry().right());
        }
    }

    // F1 tells what the program is and how it is used, and leads to the preview.
    void aboutBox() {
        Form->show();
        QVERIFY(QTest::qWaitForWindowActive(Form.get()));
        QStringList Texts;
        // The key press below does not return while the modal box is open, so this call is queued
        // first and runs inside the box's own event loop. If some other window is modal or none
        // is, it returns without texts and the checks after it fail.
        QTimer::singleShot(0, this, [&] {
            auto *Box = qobject_cast<TAboutBox *>(QApplication::activeModalWidget());
            if (!Box)
                return;
            for (const QLabel *Label : Box->findChildren<QLabel *>()) {
                QCOMPARE(Label->textFormat(), Qt::PlainText);
                Texts.append(Label->text());
            }
            // This press also ends the box, so the key press that opened it can return.
            Box->PreviewButton->click();
        });
        QTest::keyClick(Form->Button1, Qt::Key_F1);
        const QString All = Texts.join(QLatin1Char('\n'));
        QVERIFY2(All.contains(QStringLiteral("Kivmerge " KIVMERGE_VERSION)), qPrintable(All));
        QVERIFY2(All.contains(QStringLiteral("MIT")), qPrintable(All));
        // The box names the real place of the settings, in the spelling of the platform, so the
        // expected path is asked from QSettings instead of being written here.
        QVERIFY2(All.contains(QDir::toNativeSeparators(QSettings().fileName())), qPrintable(All));
        for (const char *Key : {"Ctrl+O", "Ctrl+S", "Ctrl+P", "Delete", "Escape"})
            QVERIFY2(All.contains(QLatin1String(Key)), Key);
        // "Show preview" widens the window.
        QVERIFY(Form->Preview->isVisible());
        QCOMPARE(Form->focusWidget(), Form->Preview->PreviewButton);
    }

    // The empty list says how to fill it; a list with entries shows only them.
    void emptyListSaysWhatToDo() {
        Form->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
        auto *List = static_cast<TLibraryList *>(Form->ListBox1);
        const QString Text = List->PlaceholderText();
        QVERIFY2(Text.contains(QStringLiteral("drop")) && Text.contains(QStringLiteral("F1")),
                 qPrintable(Text));
        // Takes a picture of the list with the given hint. Two pictures that differ prove that the
        // hint is painted; two that are equal prove that it is not, without comparing any pixels
        // with a stored image.
        auto Painted = [&](const QString &aText) {
            List->SetPlaceholderText(aText);
            return List->viewport()->grab().toImage();
        };
        QVERIFY(Painted(Text) != Painted(QString()));
        Form->AddLibraries({PathOf(QStringLiteral("a.kvl"))});
        QCOMPARE(Painted(Text), Painted(QString()));
    }

    // A count is never cut short, whatever its size; in a wide window the
    // file name takes the room that is left.
    void numbersAreNeverCut_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<qint64>("items");
        QTest::addColumn<qint64>("bytes");
        QTest::newRow("designed, one item") << QSize(417, 373) << qint64(1) << qint64(300);
        QTest::newRow("designed, a million items")
            << QSize(417, 373) << qint64(1'000'000) << qint64(900'000'000);
        // 2147483647 is the largest value of a signed 32-bit integer, and thus the widest number a
        // count of that type can need.
        QTest::newRow("designed, the most a count holds")
            << QSize(417, 373) << qint64(2'147'483'647) << qint64(1'099'500'000'000);
        QTest::newRow("1400 x 800, a million items")
            << QSize(1400, 800) << qint64(1'000'000) << qint64(900'000'000);
    }

    void numbersAreNeverCut() {
        QFETCH(QSize, size);
        QFETCH(qint64, items);
        QFETCH(qint64, bytes);
        Form->show();
        Form->resize(size);
        QCoreApplication::processEvents();
        const QTableView *List = Form->ListBox1;
        // Empty, the headings of the columns shown are whole.
        for (int Column = 0; Column < TLibraryListModel::ColumnCount; ++Column)
            if (!List->isColumnHidden(Column))
                QVERIFY2(List->columnWidth(Column) >=
                             List->horizontalHeader()->sectionSizeHint(Column),
                         qPrintable(QString::number(Column)));
        AddThroughDialog({PathOf(QStringLiteral("small.kvl")), PathOf(QStringLiteral("big.kvl"))});
        auto *Entries = qobject_cast<TLibraryListModel *>(Form->ListBox1->model());
        QVERIFY(Entries);
        // The result of a check is made up and put into the model, so no file with millions of
        // items has to exist. Categories follows from the count: 1 item gives 0, a million give
        // 1000. Only row 1 gets it; row 0 keeps what the missing file gave.
        TEntryCheck Check;
        Check.Items = items;
        Check.Categories = items / 1000;
        Check.Facts.Regular = true;
        Check.Facts.Size = bytes;
        Entries->SetCheck(1, Check);
        Entries->Refresh();
        QCoreApplication::processEvents();
        // The count of items must be visible even at the designed size. The other two number
        // columns may be hidden when there is no room, but if they are shown they must be whole,
        // so hidden ones are skipped below.
        QVERIFY(!List->isColumnHidden(TLibraryListModel::ItemsColumn));
        for (const int Column :
             {int(TLibraryListModel::ItemsColumn), int(TLibraryListModel::CategoriesColumn),
              int(TLibraryListModel::SizeColumn)}) {
            if (List->isColumnHidden(Column))
                continue;
            for (int Row = 0; Row < 2; ++Row) {
                const QModelIndex Cell = Entries->index(Row, Column);
                // sizeHintForIndex() gives the width the cell needs to show its text uncut, so a
                // column at least that wide cannot shorten the number.
                QVERIFY2(List->columnWidth(Column) >= List->sizeHintForIndex(Cell).width(),
                         qPrintable(Cell.data().toString()));
            }
        }
        int Others = 0;
        for (int Column = 0; Column < TLibraryListModel::ColumnCount; ++Column)
            if (Column != TLibraryListModel::NameColumn && !List->isColumnHidden(Column))
                Others += List->columnWidth(Column);
        const int Name = List->columnWidth(TLibraryListModel::NameColumn);
        // The visible columns fill the list exactly: less would leave a gap, and more would need
        // sideways scrolling and could push a number out of sight.
        QCOMPARE(Name + Others, List->viewport()->width());
        if (size.width() > 417) {
            QVERIFY(!List->isColumnHidden(TLibraryListModel::SizeColumn));
            // The name has what the other columns leave, more than it needs.
            int Needs = 0;
            for (int Row = 0; Row < 2; ++Row)
                Needs = std::max(Needs, List->sizeHintForIndex(Entries->index(Row, 0)).width());
            // A quarter of the list at least, unless the folder, shown whole
            // before the name takes the rest, is as long as Windows' temporary one.
            const int Folder = TLibraryListModel::FolderColumn;
            // True only if the folder column is shown and takes no more than its text needs. In
            // that case a narrow name column is the fault of a long path, not of the layout.
            const bool FolderWhole = !List->isColumnHidden(Folder) &&
                                     List->columnWidth(Folder) <=
                                         List->sizeHintForIndex(Entries->index(0, Folder)).width();
            QVERIFY2(Name > Needs && (Name >= List->viewport()->width() / 4 || FolderWhole),
                     qPrintable(QString::number(Name)));
        }
    }

    // ------------------------------------------------------------ layout

    void enlargedWindowGivesTheListTheRoom() {
        Form->show();
        Form->resize(417 + 300, 373 + 200);
        // The window gets 300 more in width and 200 more in height. The list takes both; the bar
        // takes the width. What stands to the right of the list or below it only moves, and Label3
        // moves by 150, half of the extra width, so it stays centred.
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
        // Hiding the folder must not leave a gap: the columns that remain share the whole width.
        QCOMPARE(Shown, Form->ListBox1->viewport()->width());
    }

    void statusLineFitsBetweenBarAndCredit() {
        // QRect::bottom() and right() name the last pixel inside, so the strict comparisons mean
        // that nothing overlaps. The bar ends at 295 + 17 - 1 = 311 and the status line starts at
        // 320; its right edge is 24 + 377 - 1 = 400, within the 417 of the window.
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
        // The end of the path survives the cut, because the file name there tells more than the
        // folders in the middle.
        QVERIFY(Form->StatusLine->text().endsWith(QStringLiteral("end.kvl")));
        QVERIFY(Form->StatusLine->accessibleDescription().endsWith(QStringLiteral("end.kvl")));
    }

    void accessibleNames() {
        // The status line's name is what it says.
        Form->AddLibraries({PathOf(QStringLiteral("a.kvl"))});
        QCOMPARE(Form->StatusLine->accessibleName(), QStringLiteral("1 library in the list"));
        // These controls have no text of their own that could serve as a name for a screen reader,
        // apart from the status line, whose text changes. The buttons are missing here because Qt
        // uses a button's text when no name is set; they are asked only for a description.
        for (QWidget *Control :
             std::initializer_list<QWidget *>{Form->ListBox1, Form->ProgressBar1, Form->StatusLine})
            QVERIFY2(!Control->accessibleName().isEmpty(), qPrintable(Control->objectName()));
        for (QWidget *Control : std::initializer_list<QWidget *>{
                 Form->Button1, Form->Button2, Form->Button3, Form->SpeedButton1,
                 Form->SpeedButton2, Form->ListBox1, Form->ProgressBar1})
            QVERIFY2(!Control->accessibleDescription().isEmpty(),
                     qPrintable(Control->objectName()));
    }

    // ------------------------------------------------------------ the user's language

    void germanTexts() {
        QTranslator *German = nullptr;
        {
            // Owned by the application, so that it is still freed if the catalogue does not load
            // and QVERIFY leaves the test before the guard below exists.
            auto *Probe = new QTranslator(qApp);
            QVERIFY(
                Probe->load(QLocale(QLocale::German, QLocale::Germany), "kivmerge", "_", ":/i18n"));
            German = Probe;
        }
        QCoreApplication::installTranslator(German);
        // Runs even when a check fails. A translator left installed would turn the texts of every
        // later test into German.
        auto Restore = qScopeGuard([German] {
            QCoreApplication::removeTranslator(German);
            delete German;
        });
        // The window takes its texts when it is built, so the translator has to be in place first
        // and the window made anew. The old one goes before the new one is created, as both would
        // claim the same engine globals.
        Form.reset();
        Form = std::make_unique<TMainform>();
        // The hooks were set on the old window and went with it; without this the new one would
        // open real dialogs and the test would hang.
        AnswerHooks();
        QCOMPARE(Form->Button1->text(), QStringLiteral("Hinzufügen"));
        QCOMPARE(Form->Button3->text(), QStringLiteral("Liste leeren"));
        QCOMPARE(Form->Button2->text(), QStringLiteral("Zusammenführen"));
        QCOMPARE(Form->SpeedButton1->text(), QStringLiteral("Auf"));
        QCOMPARE(Form->SpeedButton2->text(), QStringLiteral("Ab"));
        QCOMPARE(Form->Label1->text(), QStringLiteral("Fortschritt..."));
        QCOMPARE(Form->OpenDialog1()->windowTitle(),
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
        // A gives a and s, while B's only item is a second s with a different tag: 2 items
        // written, 1 copy left out, 0 identical and 1 different. The singular "Kopie" also shows
        // that the catalogue's plural forms are used.
        QCOMPARE(Summaries.value(0).Text,
                 QStringLiteral("2 Objekte aus 2 Bibliotheken nach %1 geschrieben\n"
                                "1 Kopie ausgelassen: 0 gleich, 1 abweichend")
                     .arg(Output));
        QVERIFY(Summaries.value(0).Details().contains(
            QStringLiteral("„s“: behalten aus 1. a.kvl, ausgelassen aus 2. b.kvl (weicht ab)")));
        QCOMPARE(Form->Label1->text(), QStringLiteral("Fertig..."));
        QVERIFY(Shown(0).text().contains(QStringLiteral("2 Objekte")));
        // The German line is longer than the designed window is wide: cut in
        // the middle, it is whole in its tooltip and for screen readers.
        const QString Whole = Summaries.value(0).Headline;
        QVERIFY(Form->StatusLine->fontMetrics().horizontalAdvance(Whole) >
                Form->StatusLine->width());
        QCOMPARE(Form->StatusLine->accessibleDescription(), Whole);
        // The tooltip is rich text, so it is read back through a document; compared directly,
        // escaped characters or tags would make it differ from the headline.
        QTextDocument Tip;
        Tip.setHtml(Form->StatusLine->toolTip());
        QCOMPARE(Tip.toPlainText(), Whole);
    }

    void translationIsComplete() {
        // Reads the catalogue's source, whose path comes from the build, because the compiled form
        // no longer shows which entries were left open.
        QFile Catalogue(QStringLiteral(KIVMERGE_GERMAN_CATALOGUE));
        QVERIFY(Catalogue.open(QIODevice::ReadOnly));
        const QByteArray Text = Catalogue.readAll();
        // Checked first, since an empty or wrong file would hold no unfinished entries either and
        // pass the two checks below.
        QVERIFY(Text.contains("<translation>"));
        QVERIFY(!Text.contains("type=\"unfinished\""));
        QVERIFY(!Text.contains("<translation></translation>"));
    }
};

// Supplies main() with a QApplication, which widgets need before any can be made. The include
// after it brings in what moc generates for the class; it is needed because the class is declared
// in this source file and not in a header.
QTEST_MAIN(TWindowTest)
#include "tst_window.moc"
