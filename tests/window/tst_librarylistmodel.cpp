// SPDX-License-Identifier: MIT
// The list's entries as a model: every change keeps the model consistent for
// its views (QAbstractItemModelTester watches each one), and the texts follow
// the checks, the marks and the order.
#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "EntryChecker.h"
#include "LibraryFixtures.h"
#include "LibraryListModel.h"

// Puts the list model through appending, checking, marking, moving, removing and clearing, and
// reads the outcome back through indexes and roles, the way a view would. An appended entry stays
// pending until the checker is stepped, so a test can look at the model before, between and after
// checks. Each test works on its own model, checker and temporary folder, which init builds and
// cleanup takes down, with a model tester attached before the first change. Tests about order
// append bare letters as paths and run no check, while tests about findings write real library
// files into the folder.
class TLibraryListModelTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> Dir;
    std::unique_ptr<TLibraryListModel> Model;
    // The check of the entries, as the window's list editor drives it.
    std::unique_ptr<TEntryChecker> Checker;
    std::unique_ptr<QAbstractItemModelTester> Tester;

    // The whole entry in one line, as a screen reader says it.
    QString Text(int aRow) const {
        return Model->index(aRow, 0).data(Qt::AccessibleTextRole).toString();
    }
    QString Cell(int aRow, int aColumn) const {
        return Model->index(aRow, aColumn).data().toString();
    }
    QString Status(int aRow) const {
        return Model->index(aRow, 0).data(TLibraryListModel::StatusRole).toString();
    }
    QString Tip(int aRow) const { return Model->index(aRow, 0).data(Qt::ToolTipRole).toString(); }
    // A role without a value converts to a default QFont, which is not italic, so an entry with no
    // font of its own reads as false.
    bool Italic(int aRow) const {
        return Model->index(aRow, 0).data(Qt::FontRole).value<QFont>().italic();
    }
    // A role without a value converts to a null icon and reads as false. A true answer depends on
    // init having given the model an icon that is not null.
    bool Warned(int aRow) const {
        return !Model->index(aRow, 0).data(Qt::DecorationRole).value<QIcon>().isNull();
    }

    // Items are named n0, n1 and so on, and share the one category "Shapes": aItems = 2 writes n0
    // and n1. The path returned uses Qt's forward slashes, which matters where a test compares it
    // with a native folder name.
    QString MakeLibrary(const QString &aFile, int aItems) {
        QList<QByteArray> Items;
        for (int I = 0; I < aItems; ++I)
            Items.append(Fixture::Item("n" + QByteArray::number(I), "Shapes"));
        const QString Path = Dir->filePath(aFile);
        // QVERIFY cannot stand here, because it returns without a value and this function has to
        // return a QString. qFatal ends the whole run instead.
        if (!Fixture::WriteFile(Path, Fixture::Library(Items)))
            qFatal("cannot write a fixture");
        return Path;
    }

    // CheckNext returns true for an entry it has checked and false once nothing is pending, so the
    // empty loop runs until the list is done.
    void CheckAll() {
        while (Checker->CheckNext()) {
        }
    }

private slots:
    void init() {
        Dir = std::make_unique<QTemporaryDir>();
        QVERIFY(Dir->isValid());
        Model = std::make_unique<TLibraryListModel>();
        // The picture itself does not matter, it only has to be a filled pixmap so that the icon
        // is not null and Warned can see it.
        QPixmap Sign(12, 12);
        Sign.fill(Qt::yellow);
        Model->SetWarningIcon(QIcon(Sign));
        Checker = std::make_unique<TEntryChecker>(*Model);
        // The tester listens to the model's signals, so it has to exist before a test changes the
        // model. In QtTest mode a broken rule counts as a failure of the running test.
        Tester = std::make_unique<QAbstractItemModelTester>(
            Model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    // Takes things down in the reverse order of init, so that the tester and the checker are gone
    // before the model they were built on, and the folder goes last.
    void cleanup() {
        Tester.reset();
        Checker.reset();
        Model.reset();
        Dir.reset();
    }

    // Steps the checker by hand to show that one call settles one entry, from the top: after the
    // first call row 0 has its count while row 1 still reads as it did when it was added.
    void pendingUntilChecked() {
        const QString A = MakeLibrary(QStringLiteral("a.kvl"), 2);
        const QString B = MakeLibrary(QStringLiteral("b.kvl"), 1);
        Model->Append({A, B});
        QCOMPARE(Model->rowCount(), 2);
        QVERIFY(Model->HasPending());
        // The line of text names the folder in native form, while the tool tip gives the path
        // exactly as it was appended, so the two need different expected strings.
        const QString Folder = QDir::toNativeSeparators(Dir->path());
        QCOMPARE(Text(0), QStringLiteral("a.kvl \u2014 ") + Folder);
        QCOMPARE(Tip(0), A);
        QVERIFY(Checker->CheckNext());
        QCOMPARE(Text(0), QStringLiteral("a.kvl \u2014 2 items \u2014 ") + Folder);
        QCOMPARE(Text(1), QStringLiteral("b.kvl \u2014 ") + Folder);
        QVERIFY(Checker->CheckNext());
        QCOMPARE(Tip(1), B + QStringLiteral("\n1 item"));
        QVERIFY(!Model->HasPending());
        QVERIFY(!Checker->CheckNext());
        QVERIFY(!Warned(0));
        QCOMPARE(Model->Paths(), QStringList({A, B}));
        QCOMPARE(Model->index(1, 0).data(TLibraryListModel::PathRole).toString(), B);
    }

    // A result handed over with Mark replaces what the check found, in both directions: the
    // missing file loses its warning and the good one gains it, although neither file changes on
    // disk.
    void markFollowsTheLastLoad() {
        const QString A = MakeLibrary(QStringLiteral("a.kvl"), 1);
        const QString Missing = Dir->filePath(QStringLiteral("missing.kvl"));
        Model->Append({A, Missing});
        CheckAll();
        QVERIFY(Warned(1));
        QVERIFY(Tip(1).startsWith(Missing + QStringLiteral("\ncannot be read: ")));
        QVERIFY(!Text(1).contains(QStringLiteral("item")));

        // Only the count is set, so the kind keeps its default, which the model treats as a good
        // load: no warning, and "3 items" in the tip.
        TLoadResult Loaded;
        Loaded.ItemsRead = 3;
        Model->Mark(1, Loaded);
        Model->Refresh();
        QVERIFY(!Warned(1));
        QCOMPARE(Tip(1), Missing + QStringLiteral("\n3 items"));

        TLoadResult Damaged;
        Damaged.Kind = TLoadResult::Damaged;
        Damaged.ItemsRead = 1;
        Damaged.ItemsDeclared = 2;
        Damaged.Reason = QStringLiteral("item 2 runs past the end of the file");
        Model->Mark(0, Damaged);
        Model->Refresh();
        QVERIFY(Warned(0));
        QCOMPARE(Tip(0), A + QLatin1Char('\n') + Damaged.Describe());
    }

    void moves_data() {
        // "to" is the row the entry has after the move, not a gap between rows: moving 0 to 3
        // turns abcd into bcda, with a in row 3.
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("order");
        QTest::newRow("down one") << 0 << 1 << "bacd";
        QTest::newRow("up one") << 2 << 1 << "acbd";
        QTest::newRow("first to last") << 0 << 3 << "bcda";
        QTest::newRow("last to first") << 3 << 0 << "dabc";
        QTest::newRow("in place") << 2 << 2 << "abcd";
    }

    // Each path is a single letter, so the joined paths spell the order. The row texts are
    // compared as well, because they have to travel with their paths.
    void moves() {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, order);
        Model->Append({"a", "b", "c", "d"});
        Model->Move(from, to);
        QString Now;
        for (const QString &Path : Model->Paths())
            Now += Path;
        QCOMPARE(Now, order);
        for (int Row = 0; Row < 4; ++Row)
            QVERIFY(Text(Row).startsWith(order.at(Row) + QStringLiteral(" \u2014 ")));
    }

    // Several entries move together, in their order, to stand before one.
    void moveRows_data() {
        // "before" is a gap counted in the list as it stands before the move, so 6 means the end
        // of six entries. Rows 0 and 5 moved before 3 give bcafde: a leaves from above the gap, so
        // the pair lands in rows 2 and 3, not 3 and 4.
        QTest::addColumn<QList<int>>("rows");
        QTest::addColumn<int>("before");
        QTest::addColumn<QString>("order");
        QTest::addColumn<QList<int>>("movedTo");
        QTest::newRow("two to the top") << QList<int>{2, 4} << 0 << "ceabdf" << QList<int>{0, 1};
        QTest::newRow("two to the bottom") << QList<int>{0, 3} << 6 << "bcefad" << QList<int>{4, 5};
        // The order of the row numbers given does not count, the order in the list does: {4, 1}
        // puts b before e.
        QTest::newRow("given out of order")
            << QList<int>{4, 1} << 0 << "beacdf" << QList<int>{0, 1};
        QTest::newRow("between others") << QList<int>{0, 5} << 3 << "bcafde" << QList<int>{2, 3};
        QTest::newRow("where they are") << QList<int>{1, 2} << 1 << "abcdef" << QList<int>{1, 2};
        // The gap may lie at a row that moves itself. With rows 1 and 3 before 3, c stays ahead of
        // the pair, which ends up in rows 2 and 3.
        QTest::newRow("before one of them")
            << QList<int>{1, 3} << 3 << "acbdef" << QList<int>{2, 3};
        // Rows -1 and 9 are passed over and only f, in row 5, moves, so the result lists one new
        // row.
        QTest::newRow("rows that are not there")
            << QList<int>{-1, 9, 5} << 0 << "fabcde" << QList<int>{0};
    }

    void moveRows() {
        QFETCH(QList<int>, rows);
        QFETCH(int, before);
        QFETCH(QString, order);
        QFETCH(QList<int>, movedTo);
        Model->Append({"a", "b", "c", "d", "e", "f"});
        // Holds on to row 0 where that row moves, otherwise to row 5. A persistent index stays
        // with its entry only if the model reports the move properly: for rows 0 and 3 moved to
        // the end, a stale index would read b instead of a.
        QPersistentModelIndex First = Model->index(rows.contains(0) ? 0 : 5, 0);
        const QString FirstPath = First.data(TLibraryListModel::PathRole).toString();
        QCOMPARE(Model->MoveRows(rows, before), movedTo);
        QCOMPARE(Model->Paths().join(QString()), order);
        // Whatever a view holds on to moves with its entry.
        QCOMPARE(First.data(TLibraryListModel::PathRole).toString(), FirstPath);
    }

    // The status column says in words what the check found.
    void statusInWords_data() {
        QTest::addColumn<QByteArray>("bytes"); // empty: no file at all
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("items");
        QTest::addColumn<QString>("categories");
        // Three items in two categories, as x occurs twice, hence the cells "3" and "2" for the
        // intact file.
        const QByteArray Good = Fixture::Library(
            {Fixture::Item("a", "x"), Fixture::Item("b", "y"), Fixture::Item("c", "x")});
        QTest::newRow("loaded") << Good << "loaded"
                                << "3"
                                << "2";
        QTest::newRow("missing") << QByteArray() << "missing"
                                 << ""
                                 << "";
        QTest::newRow("not a library") << QByteArray(300, 'x') << "not a library"
                                       << ""
                                       << "";
        // Cutting off the last byte spoils only the third item. The two that remain are in x and
        // y, so both cells read 2. The expected status is just the beginning, since the reason
        // goes on after it.
        QTest::newRow("damaged, with where")
            << Good.left(Good.size() - 1) << "damaged: 2 of 3 items read (item 3"
            << "2"
            << "2";
    }

    void statusInWords() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, status);
        QFETCH(QString, items);
        QFETCH(QString, categories);
        const QString Path = Dir->filePath(QStringLiteral("entry.kvl"));
        if (!bytes.isEmpty())
            QVERIFY(Fixture::WriteFile(Path, bytes));
        Model->Append({Path});
        QCOMPARE(Status(0), QStringLiteral("not checked yet"));
        CheckAll();
        QVERIFY2(Status(0).startsWith(status), qPrintable(Status(0)));
        QCOMPARE(Cell(0, TLibraryListModel::StatusColumn), Status(0));
        QCOMPARE(Model->index(0, TLibraryListModel::ItemsColumn)
                     .data(Qt::AccessibleDescriptionRole)
                     .toString(),
                 Status(0));
        QCOMPARE(Cell(0, TLibraryListModel::NameColumn), QStringLiteral("entry.kvl"));
        QCOMPARE(Cell(0, TLibraryListModel::ItemsColumn), items);
        QCOMPARE(Cell(0, TLibraryListModel::CategoriesColumn), categories);
        // The size is shown whenever there is a file, even one that is damaged or no library at
        // all. Only the missing file leaves the cell empty.
        QCOMPARE(Cell(0, TLibraryListModel::SizeColumn).isEmpty(), bytes.isEmpty());
        QCOMPARE(Cell(0, TLibraryListModel::FolderColumn), QDir::toNativeSeparators(Dir->path()));
        // The same path once more: the second entry keeps its own finding and has the note about
        // the repetition added at the end, whichever state the file is in.
        Model->Append({Path});
        CheckAll();
        QVERIFY2(Status(1).endsWith(QStringLiteral("; listed above already")),
                 qPrintable(Status(1)));
    }

    // A file that changes after its check is looked at again and says so.
    void changedFilesSaySo_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("items");
        QTest::newRow("replaced") << "replace"
                                  << "replaced after it was added"
                                  << "3";
        QTest::newRow("rewritten") << "rewrite"
                                   << "changed after it was added"
                                   << "3";
        QTest::newRow("removed") << "remove"
                                 << "removed after it was added"
                                 << "";
        QTest::newRow("untouched") << ""
                                   << ""
                                   << "1";
    }

    // Revalidate returns how many entries no longer match their file and makes those pending
    // again. The next check takes the new state as the one to compare with, so a second Revalidate
    // finds 0, while the note stays in the status.
    void changedFilesSaySo() {
        QFETCH(QString, how);
        QFETCH(QString, note);
        QFETCH(QString, items);
        const QString A = MakeLibrary(QStringLiteral("a.kvl"), 1);
        Model->Append({A});
        CheckAll();
        QCOMPARE(Cell(0, TLibraryListModel::ItemsColumn), QStringLiteral("1"));
        if (how == QLatin1String("replace")) {
            const QString B = MakeLibrary(QStringLiteral("b.kvl"), 3);
            // Puts a different file under the old name, whereas the rewrite below keeps the file
            // and changes its content. The model words the two cases differently.
            QVERIFY(Fixture::RenameOver(B, A));
        } else if (how == QLatin1String("rewrite")) {
            // File is closed, and its data flushed, when it goes out of scope at the end of this
            // branch, so Revalidate sees the finished content.
            QFile File(A);
            QVERIFY(File.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QList<QByteArray> Three;
            for (int I = 0; I < 3; ++I)
                Three.append(Fixture::Item("n" + QByteArray::number(I), "Shapes"));
            File.write(Fixture::Library(Three));
        } else if (how == QLatin1String("remove")) {
            QVERIFY(QFile::remove(A));
        }
        QCOMPARE(Model->Revalidate(), note.isEmpty() ? 0 : 1);
        if (!note.isEmpty()) {
            QVERIFY2(Status(0).contains(note), qPrintable(Status(0)));
            QVERIFY(Tip(0).contains(note));
            QVERIFY(Model->HasPending());
        }
        CheckAll();
        QCOMPARE(Cell(0, TLibraryListModel::ItemsColumn), items);
        QVERIFY2(note.isEmpty() || Status(0).contains(note), qPrintable(Status(0)));
        QCOMPARE(Model->Revalidate(), 0);
    }

    // The later entry of the same file is the one marked, wherever it moves.
    void repeatedFollowsTheOrder() {
        const QString A = MakeLibrary(QStringLiteral("a.kvl"), 1);
        const QString B = MakeLibrary(QStringLiteral("b.kvl"), 1);
        // The third path is spelled differently but leads to the same file as the first, so
        // comparing the path texts alone would miss the repetition.
        Model->Append({A, B, Dir->path() + QStringLiteral("/./a.kvl")});
        CheckAll();
        QVERIFY(!Text(0).contains(QStringLiteral("repeated")));
        QVERIFY(Text(2).contains(QStringLiteral("\u2014 repeated \u2014")));
        QVERIFY(Tip(2).endsWith(QStringLiteral("Listed above already: this entry adds nothing.")));
        QVERIFY(Italic(2));
        QVERIFY(!Italic(0));
        // The list is now the third entry, a, b. The entry that was unmarked before is the later
        // one and takes the mark. Removing row 0 below leaves a single entry for that file, so the
        // mark has to vanish.
        Model->Move(2, 0);
        QVERIFY(!Text(0).contains(QStringLiteral("repeated")));
        QVERIFY(Text(1).contains(QStringLiteral("repeated")));
        Model->RemoveRows({0});
        QVERIFY(!Text(0).contains(QStringLiteral("repeated")));
        QCOMPARE(Model->rowCount(), 2);
        Model->Clear();
        QCOMPARE(Model->rowCount(), 0);
        QVERIFY(!Model->HasPending());
    }
};

QTEST_MAIN(TLibraryListModelTest)
#include "tst_librarylistmodel.moc"
