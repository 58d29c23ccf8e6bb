// SPDX-License-Identifier: MIT
// The list's editing through the window, as a user edits it: adding,
// moving, removing and clearing entries by buttons, keys and drags, every
// edit taken back and done again, and entries that follow their files.
#include <QDir>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "EngineTexts.h"
#include "WindowFixture.h"

// Works the main window's list through button clicks, key presses, a context menu and drag events
// sent by hand, and then compares the paths and the selected rows with what is expected. The
// window, the answers to its dialogs and the helpers come from the fixture, which is started and
// ended around each test. An edit changes the list and is recorded in the window's edit history,
// which the undo tests walk back and forward. The later tests change files on disk or run merges
// and look at what the entries then say. Where only the order matters, single letters serve as
// paths.
class TListEditorTest : public QObject, public TWindowFixture {
    Q_OBJECT

private slots:
    // Qt Test calls this once for the class, and calls init and cleanup around each test function
    // and each of its data rows, so no row sees the list another one left.
    void initTestCase() { StartTests(); }
    void init() { StartTest(); }
    void cleanup() { EndTest(); }

    void addLibrary() {
        const QString A = MakeLibrary(QStringLiteral("a.kvl"), {"a"}, "A");
        const QString B = MakeLibrary(QStringLiteral("b.kvl"), {"b"}, "B");
        // Each string answers one opening of the dialog. The empty one adds nothing, and "|"
        // separates several files chosen at once, so the last answer adds B and then A. Five
        // answers thus give five entries, repeated files included.
        AddThroughDialog({A, QString(), B, A, B + '|' + A});
        QCOMPARE(Form->Libraries(), QStringList({A, B, A, B, A}));
    }

    void moveEntry_data() {
        // -1 stands for no selection. The rows expecting Same cover an entry already at its end of
        // the list and a button pressed with nothing selected.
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
        // Clearing the selection leaves row 1 current. A button that went by the current row would
        // move b, and the order would no longer be a, b, c.
        if (selected < 0)
            Form->ListBox1->clearSelection();
        (up ? Form->SpeedButton1 : Form->SpeedButton2)->click();
        QCOMPARE(Form->Libraries(), order);
    }

    // The second click works on c only if the selection went along with it from row 2 to row 1.
    // Had it stayed on row 2, the second click would have moved b up and restored a, b, c.
    void movedEntryCanMoveOn() {
        Form->AddLibraries({"a", "b", "c"});
        SelectRow(2);
        Form->SpeedButton1->click();
        Form->SpeedButton1->click();
        QCOMPARE(Form->Libraries(), QStringList({"c", "a", "b"}));
    }

    // The first key press comes with nothing selected and must leave the list alone. Only the
    // second, with row 1 selected, removes an entry.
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
        // "selectedAfter" holds the rows where the moved entries stand afterwards, because the
        // selection goes with them. After a removal it holds the row that is selected in their
        // place.
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QList<int>>("selectedAfter");
        QTest::newRow("up, a block") << QList<int>{1, 2} << "up"
                                     << "bcadef" << QList<int>{0, 1};
        // Entries that are apart each go up one place and keep their distance: b passes a, d
        // passes c, and the selection goes from rows 1 and 3 to 0 and 2.
        QTest::newRow("up, apart") << QList<int>{1, 3} << "up"
                                   << "badcef" << QList<int>{0, 2};
        // One selected entry that cannot go further holds back the whole selection. If c moved
        // alone, the result would be acbdef.
        QTest::newRow("up with the first") << QList<int>{0, 2} << "up"
                                           << "abcdef" << QList<int>{0, 2};
        QTest::newRow("down, a block") << QList<int>{1, 2} << "down"
                                       << "adbcef" << QList<int>{2, 3};
        QTest::newRow("down with the last") << QList<int>{3, 5} << "down"
                                            << "abcdef" << QList<int>{3, 5};
        QTest::newRow("ctrl+up") << QList<int>{2, 4} << "ctrl+up"
                                 << "acbedf" << QList<int>{1, 3};
        // The selected entries gather at the top in their list order, so c and e come to stand in
        // rows 0 and 1 although d was between them.
        QTest::newRow("to the top") << QList<int>{2, 4} << "ctrl+home"
                                    << "ceabdf" << QList<int>{0, 1};
        QTest::newRow("to the bottom") << QList<int>{0, 2} << "ctrl+end"
                                       << "bdefac" << QList<int>{4, 5};
        // What is left is a, c, f. Row 1, where the first removed entry stood, is selected next
        // and now holds c, so a further Delete has something to work on.
        QTest::newRow("delete") << QList<int>{1, 3, 4} << "delete"
                                << "acf" << QList<int>{1};
        // The drop point lies just inside the top edge of row 4, which means before e. Both
        // dragged entries come from above it, so they end up in rows 2 and 3.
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
        // The drag cases take their drop points from the row rectangles and the height of the
        // viewport, so the window is shown first.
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
            // A single undo has to bring back the order and the selection, however many entries
            // were involved. Cases that leave the order as it was are skipped, since they made no
            // edit that could be taken back.
            Form->ListEdits()->undo();
            QCOMPARE(Form->Libraries().join(QString()), QStringLiteral("abcdef"));
            QCOMPARE(SelectedRows(), selected);
        }
    }

    // Every edit of the list is taken back with Ctrl+Z, one at a time, and
    // done again with Ctrl+Shift+Z; "Clear list" too.
    void undoAndRedo_data() {
        // Each edit is a verb, followed after a space by what it works on. "select" takes row
        // numbers separated by spaces, and "add" takes names separated by "|", which are added
        // together as one edit.
        QTest::addColumn<QStringList>("edits");
        // The list goes from abc to abcd, then d moves up for abdc, a is deleted for bdc, and
        // clearing leaves nothing: four edits and five states.
        QTest::newRow("add, move, remove, clear")
            << QStringList{"add d", "select 3", "up", "select 0", "delete", "clear"};
        // The list goes from abc to cab, back to abc when c is sent to the end, then to abcde and,
        // with rows 1, 3 and 4 deleted, to ac.
        QTest::newRow("several at once") << QStringList{
            "select 0 1", "down", "select 0", "ctrl+end", "add d|e", "select 1 3 4", "delete"};
        QTest::newRow("clear, then add") << QStringList{"clear", "add x", "add y", "clear"};
    }

    void undoAndRedo() {
        QFETCH(QStringList, edits);
        Form->show();
        Form->activateWindow();
        // The edits and undo steps are sent as keyboard shortcuts, which Qt delivers only in an
        // active window.
        QVERIFY(QTest::qWaitForWindowActive(Form.get()));
        Form->AddLibraries({"a", "b", "c"});
        Form->ListEdits()->clear(); // the start is the list of three
        // The first state is the start and each edit adds one, so the last state is always the one
        // on show.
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
                // The answer has to be waiting before the key press, because the dialog opens and
                // asks for it while the key is being handled.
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
            // Each edit must really change the list. One that changed nothing would add a state
            // with no step in the history behind it, and the undo loop below would fall out of
            // step.
            QVERIFY2(Form->Libraries() != States.constLast(), qPrintable(Edit));
            States.append(Form->Libraries());
        }
        // The last state is already on show, so the first undo must lead to the one before it. The
        // index is signed, which lets the loop end when it drops below 0.
        for (qsizetype I = States.size() - 2; I >= 0; --I) {
            QTest::keyClick(Form.get(), Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(Form->Libraries(), States.at(I));
        }
        // Nothing further back than the start.
        QTest::keyClick(Form.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Form->Libraries(), States.constFirst());
        for (qsizetype I = 1; I < States.size(); ++I) {
            // Redo walks the same states forward again, beginning with state 1, as the undo loop
            // has ended at state 0.
            QTest::keyClick(Form.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
            QCOMPARE(Form->Libraries(), States.at(I));
        }
    }

    // Covers three drops: one with nothing usable, one of mixed content and one of a folder. The
    // name C.KVL also shows that the case of the ending makes no difference.
    void droppedLibrariesAreAdded() {
        const QString A = MakeLibrary(QStringLiteral("a.kvl"), {"a"}, "A");
        const QString C = MakeLibrary(QStringLiteral("C.KVL"), {"c"}, "C");
        const QString Notes = MakeFile(QStringLiteral("notes.txt"), "text");
        // Item views take drag and drop events on their viewport, so the events are sent there and
        // not to the list widget.
        QWidget *Target = Form->ListBox1->viewport();

        QMimeData OnlyText;
        OnlyText.setUrls({QUrl::fromLocalFile(Notes)});
        // With no library among the files the drag is turned down as soon as it enters, before any
        // drop.
        QDragEnterEvent Refused(QPoint(5, 5), Qt::CopyAction, &OnlyText, Qt::LeftButton,
                                Qt::NoModifier);
        QApplication::sendEvent(Target, &Refused);
        QVERIFY(!Refused.isAccepted());

        QMimeData Mixed;
        // One usable file is enough for the drag to be accepted. The text file and the address
        // that is not a local file are left out, and the others keep the order they were dropped
        // in, C before A.
        Mixed.setUrls({QUrl::fromLocalFile(C), QUrl::fromLocalFile(Notes), QUrl::fromLocalFile(A),
                       QUrl(QStringLiteral("http://example.invalid/remote.kvl"))});
        QDragEnterEvent Enter(QPoint(5, 5), Qt::CopyAction, &Mixed, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Target, &Enter);
        QVERIFY(Enter.isAccepted());
        QDropEvent Drop(QPointF(5, 5), Qt::CopyAction, &Mixed, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Target, &Drop);
        QVERIFY(Drop.isAccepted());
        // What is dropped is listed by its native name.
        const auto Native = [](const QString &aPath) { return QDir::toNativeSeparators(aPath); };
        QCOMPARE(Form->Libraries(), QStringList({Native(C), Native(A)}));

        // A folder gives the libraries directly in it, by name.
        QDir(Dir->path()).mkdir(QStringLiteral("folder"));
        // f2 is created before f1 so that the expected order, f1 and then f2, can only come from
        // sorting by name and not from the order of creation.
        const QString F2 = MakeLibrary(QStringLiteral("folder/f2.kvl"), {"f"}, "F");
        const QString F1 = MakeLibrary(QStringLiteral("folder/f1.kvl"), {"f"}, "F");
        MakeFile(QStringLiteral("folder/readme.txt"), "text");
        QMimeData Folder;
        Folder.setUrls({QUrl::fromLocalFile(PathOf(QStringLiteral("folder")))});
        // Below the last entry: at the end.
        const QPoint Below(5, Target->height() - 5);
        // Dropping on the empty space below the rows puts the new entries after C and A.
        QDragEnterEvent FolderEnter(Below, Qt::CopyAction, &Folder, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Target, &FolderEnter);
        QVERIFY(FolderEnter.isAccepted());
        QDropEvent FolderDrop(Below, Qt::CopyAction, &Folder, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Target, &FolderDrop);
        QVERIFY(FolderDrop.isAccepted());
        QCOMPARE(Form->Libraries(), QStringList({Native(C), Native(A), Native(F1), Native(F2)}));
    }

    // Dropped libraries go where the drop indicator shows them, and are
    // selected; dropped files that are no libraries are named.
    void dropsLandWhereDropped_data() {
        // "lowerHalf" picks the side of the row the pointer is on. The upper half means before
        // that entry and the lower half after it, so d dropped on the lower half of row 0 becomes
        // row 1.
        QTest::addColumn<int>("row"); // -1: below the last entry
        QTest::addColumn<bool>("lowerHalf");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("upper half of the first") << 0 << false << QStringList{"d", "a", "b", "c"};
        QTest::newRow("lower half of the first") << 0 << true << QStringList{"a", "d", "b", "c"};
        QTest::newRow("upper half of the last") << 2 << false << QStringList{"a", "b", "d", "c"};
        QTest::newRow("below the last") << -1 << false << QStringList{"a", "b", "c", "d"};
    }

    void dropsLandWhereDropped() {
        QFETCH(int, row);
        QFETCH(bool, lowerHalf);
        QFETCH(QStringList, order);
        // Maps the letters used in the expected orders to the full paths of the files.
        QHash<QString, QString> Paths;
        for (const char *Name : {"a", "b", "c", "d"})
            Paths.insert(QLatin1String(Name),
                         MakeLibrary(QLatin1String(Name) + QStringLiteral(".kvl"), {"x"}, "X"));
        Form->AddLibraries({Paths.value("a"), Paths.value("b"), Paths.value("c")});
        // A check that finished between the two pictures taken below would repaint its row, and
        // the pictures would differ even without a drop indicator.
        WaitForChecks();
        Form->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
        QWidget *Target = Form->ListBox1->viewport();
        // Five pixels above the bottom of the viewport is below the three rows. This point is used
        // only when row is -1.
        QPoint At(20, Target->height() - 5);
        if (row >= 0) {
            const QRect Row = Form->ListBox1->visualRect(Form->ListBox1->model()->index(row, 0));
            // Two pixels inside the row's edge, so that the point is clearly on this entry and
            // near the gap it is meant to hit.
            At = QPoint(20, lowerHalf ? Row.bottom() - 2 : Row.top() + 2);
        }
        const QString Notes = MakeFile(QStringLiteral("notes.txt"), "text");
        QMimeData Data;
        Data.setUrls({QUrl::fromLocalFile(Paths.value("d")), QUrl::fromLocalFile(Notes)});
        // Taken before the drag enters, as the picture to compare with once the pointer is over
        // the list.
        const QImage Before = Target->grab().toImage();
        QDragEnterEvent Enter(At, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Target, &Enter);
        QVERIFY(Enter.isAccepted());
        QDragMoveEvent Move(At, Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Target, &Move);
        QVERIFY(Move.isAccepted());
        // The indicator shows where they would go.
        QVERIFY(Target->grab().toImage() != Before);
        QDropEvent Drop(QPointF(At), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Target, &Drop);
        QVERIFY(Drop.isAccepted());
        QStringList Expected;
        // What is dropped is listed by its native name.
        for (const QString &Name : order)
            Expected.append(Name == QLatin1String("d") ? QDir::toNativeSeparators(Paths.value(Name))
                                                       : Paths.value(Name));
        QCOMPARE(Form->Libraries(), Expected);
        // Only the dropped library is selected, at the place it was given, and none of the entries
        // that were there before.
        QCOMPARE(SelectedRows(), QList<int>{int(order.indexOf(QStringLiteral("d")))});
        const QString Status = Form->StatusLine->accessibleDescription();
        QVERIFY2(Status.contains(QStringLiteral("notes.txt")), qPrintable(Status));
        // The count comes first and the note about the refused file after it: three entries and d
        // make four, while notes.txt is not counted.
        QVERIFY2(Status.startsWith(QStringLiteral("4 libraries in the list")), qPrintable(Status));
        // Once the list changes again, the note has done its work.
        QTest::keyClick(Form->ListBox1, Qt::Key_Delete);
        // The Delete above removed d, which the drop had left selected, and that change of the
        // list is what clears the note.
        QVERIFY(!Form->StatusLine->accessibleDescription().contains(QStringLiteral("notes.txt")));
    }

    // Entries added beyond the list's end come into sight, selected.
    void addedEntriesComeIntoSight() {
        // Forty entries fill rows 0 to 39, so the one added through the dialog becomes row 40. No
        // files are written for them, as only their place in the list matters.
        QStringList Many;
        for (int I = 0; I < 40; ++I)
            Many.append(PathOf(QStringLiteral("%1.kvl").arg(I)));
        Form->AddLibraries(Many);
        Form->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
        // Puts the list back at its top, so that the new entry starts out of sight and has to be
        // scrolled to.
        Form->ListBox1->scrollToTop();
        AddThroughDialog({PathOf(QStringLiteral("new.kvl"))});
        const QRect Shown = Form->ListBox1->visualRect(Form->ListBox1->model()->index(40, 0));
        // The whole row has to be inside the viewport, so an entry that is cut off at the edge
        // does not count as in sight.
        QVERIFY(Form->ListBox1->viewport()->rect().contains(Shown));
        QCOMPARE(SelectedRows(), QList<int>{40});
    }

    // "Show in folder" where no file manager can be started says so.
    void folderThatCannotBeShownIsTold() {
        const QString A = MakeLibrary(QStringLiteral("a.kvl"), {"a"}, "A");
        AddThroughDialog({A});
        Form->show();
        QVERIFY(QTest::qWaitForWindowActive(Form.get()));
        SelectRow(0);
        // Makes the attempt to start a file manager fail. The fixture still records the folder
        // that was asked for, which is compared further down.
        FileManagerStarts = false;
        bool Chosen = false;
        // The timer is set before the menu opens, because the menu runs its own event loop and
        // holds up the signal emitted below until it closes. The timer fires inside that loop and
        // picks the entry there.
        QTimer::singleShot(0, this, [&] {
            auto *Menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!Menu)
                return;
            for (QAction *Action : Menu->actions())
                if (Action->text() == QLatin1String("Show in folder")) {
                    Chosen = true;
                    Action->trigger();
                }
            // Triggering an action from code does not close its menu, so it is closed here to let
            // the waiting signal return.
            Menu->close();
        });
        const QRect Row = Form->ListBox1->visualRect(Form->ListBox1->model()->index(0, 0));
        // Emits the signal a right click would lead to, with the middle of row 0 as the place,
        // since the menu belongs to an entry.
        emit Form->ListBox1->customContextMenuRequested(Row.center());
        QVERIFY(Chosen);
        QCOMPARE(FoldersShown, QStringList{QFileInfo(A).absolutePath()});
        // Exactly one message is expected, and it has to name the folder in its native form as the
        // window shows it.
        QCOMPARE(Messages.size(), 1);
        QVERIFY2(Messages.at(0).Text.contains(ShownName(QDir::toNativeSeparators(Dir->path()))),
                 qPrintable(Messages.at(0).Text));
    }

    void repeatedEntryIsMarked() {
        const QString A = MakeLibrary(QStringLiteral("a.kvl"), {"a"}, "A");
        const QString B = MakeLibrary(QStringLiteral("b.kvl"), {"b"}, "B");
        // The third path has an extra "/./" and still counts as the same file as the first.
        AddThroughDialog({A, B, Dir->path() + QStringLiteral("/./a.kvl")});
        QVERIFY(!Shown(0).text().contains(QStringLiteral("repeated")));
        QVERIFY(Shown(2).text().contains(QStringLiteral("repeated")));
        QVERIFY(Shown(2).font().italic());
        // The later copy is the one that adds nothing.
        SelectRow(2);
        // Two steps up take the copy from row 2 to row 0. The entry added first now stands in row
        // 1, below the copy, and is the one marked.
        QTest::keyClick(Form->ListBox1, Qt::Key_Up, Qt::ControlModifier);
        QTest::keyClick(Form->ListBox1, Qt::Key_Up, Qt::ControlModifier);
        QVERIFY(Shown(1).text().contains(QStringLiteral("repeated")));
        QVERIFY(!Shown(0).text().contains(QStringLiteral("repeated")));
    }

    // ------------------------------------------------------------ watching

    // A file replaced after it was added: its entry says so, on its own and
    // before a merge starts, and then shows what the file holds now.
    void entryOfAReplacedFile() {
        // Follows one entry through four stages: its file is replaced while the window is idle,
        // replaced again right before a merge, and then written by a merge, and last the other
        // entry's file is removed.
        const QString A = MakeLibrary(QStringLiteral("a.kvl"), {"a1"}, "A");
        const QString B = MakeLibrary(QStringLiteral("b.kvl"), {"b"}, "B");
        AddThroughDialog({A, B});
        const int Items = TLibraryListModel::ItemsColumn;
        auto ItemsShown = [&](int aRow) {
            return Form->ListBox1->model()->index(aRow, Items).data().toString();
        };
        QCOMPARE(ItemsShown(0), QStringLiteral("1"));
        // Writes the new library beside A and renames it over A, so the path stays the same while
        // the file is another one. The name new.kvl is free again afterwards for the next call. A
        // failed QVERIFY in here leaves only the lambda, though the test is still recorded as
        // failed.
        auto Replace = [&](const QStringList &aNames) {
            const QString New = MakeLibrary(QStringLiteral("new.kvl"), aNames, "N");
            QVERIFY(Fixture::RenameOver(New, A));
        };

        // The watcher sees it.
        Replace({"n1", "n2", "n3"});
        // The news from the file system arrives through the event loop at some later moment, so
        // the status is polled for up to five seconds.
        QTRY_VERIFY_WITH_TIMEOUT(Shown(0).status().contains(QStringLiteral("replaced after it "
                                                                           "was added")),
                                 5000);
        // The note can appear before the file has been read again. The new count is certain only
        // once the checks are through.
        WaitForChecks();
        QCOMPARE(ItemsShown(0), QStringLiteral("3"));

        // Replaced just before Merge is pressed: it says so as the merge starts.
        Replace({"m1", "m2", "m3", "m4", "m5"});
        QString StatusAtStart;
        // Keeps the status seen at the first progress signal and ignores later ones, since the
        // merge goes on to replace it with the result of loading. The same test for an empty
        // string keeps the second merge from overwriting it.
        connect(Form.get(), &TMainform::RunProgressed, this, [&] {
            if (StatusAtStart.isEmpty())
                StatusAtStart = Shown(0).status();
        });
        MergeTo(PathOf(QStringLiteral("out.kvl")));
        QVERIFY2(StatusAtStart.contains(QStringLiteral("replaced after it was added")),
                 qPrintable(StatusAtStart));
        // The merge has read the file by now, so the entry shows its five items and a plain
        // "loaded", without the note about the replacement.
        QCOMPARE(ItemsShown(0), QStringLiteral("5"));
        QCOMPARE(Shown(0).status(), QStringLiteral("loaded"));

        // Written by the merge: the entry shows what the file holds now.
        MergeTo(A);
        // The target is also the first of the two sources: five items from A and one from B make
        // the six that A holds afterwards, and the entry has to follow.
        QCOMPARE(Names(Fixture::ReadFile(A)).size(), 6);
        QCOMPARE(ItemsShown(0), QStringLiteral("6"));
        QVERIFY2(Shown(0).status().contains(QStringLiteral("written by the last merge")),
                 qPrintable(Shown(0).status()));
        QVERIFY(Shown(0).text().contains(QStringLiteral("6 items")));

        // Gone: the entry says it is missing.
        QVERIFY(QFile::remove(B));
#ifdef Q_OS_WIN
        // Wine keeps a removed file's name while any handle holds it (Windows
        // itself removes the name at once on NTFS): there is no "missing" yet.
        return;
#endif
        // Only the beginning of the status is compared, which leaves room for a note after it. The
        // removal is noticed through the event loop, hence the wait.
        QTRY_VERIFY_WITH_TIMEOUT(Shown(1).status().startsWith(QStringLiteral("missing")), 5000);
    }

    // The second file does not exist when it is added, so its entry carries a warning. It is
    // created afterwards, and the merge that reads it has to clear the warning and put the item
    // count in the tip, with no separate wait for a check.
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
};

QTEST_MAIN(TListEditorTest)
#include "tst_listeditor.moc"
