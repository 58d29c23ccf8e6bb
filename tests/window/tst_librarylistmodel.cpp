// SPDX-License-Identifier: MIT
// The list's entries as a model: every change keeps the model consistent for
// its views (QAbstractItemModelTester watches each one), and the texts follow
// the checks, the marks and the order.
#include <QAbstractItemModelTester>
#include <QDir>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "LibraryFixtures.h"
#include "LibraryListModel.h"

class TLibraryListModelTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> Dir;
    std::unique_ptr<TLibraryListModel> Model;
    std::unique_ptr<QAbstractItemModelTester> Tester;

    QString Text(int aRow) const { return Model->index(aRow).data().toString(); }
    QString Tip(int aRow) const { return Model->index(aRow).data(Qt::ToolTipRole).toString(); }
    bool Italic(int aRow) const {
        return Model->index(aRow).data(Qt::FontRole).value<QFont>().italic();
    }
    bool Warned(int aRow) const {
        return !Model->index(aRow).data(Qt::DecorationRole).value<QIcon>().isNull();
    }

    QString MakeLibrary(const QString &aFile, int aItems) {
        QList<QByteArray> Items;
        for (int I = 0; I < aItems; ++I)
            Items.append(Fixture::Item("n" + QByteArray::number(I), "Shapes"));
        const QString Path = Dir->filePath(aFile);
        if (!Fixture::WriteFile(Path, Fixture::Library(Items)))
            qFatal("cannot write a fixture");
        return Path;
    }

    void CheckAll() {
        while (Model->CheckNext()) {
        }
    }

private slots:
    void init() {
        Dir = std::make_unique<QTemporaryDir>();
        QVERIFY(Dir->isValid());
        Model = std::make_unique<TLibraryListModel>();
        QPixmap Sign(12, 12);
        Sign.fill(Qt::yellow);
        Model->SetWarningIcon(QIcon(Sign));
        Tester = std::make_unique<QAbstractItemModelTester>(
            Model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }

    void cleanup() {
        Tester.reset();
        Model.reset();
        Dir.reset();
    }

    void pendingUntilChecked() {
        const QString A = MakeLibrary(QStringLiteral("a.kvl"), 2);
        const QString B = MakeLibrary(QStringLiteral("b.kvl"), 1);
        Model->Append({A, B});
        QCOMPARE(Model->rowCount(), 2);
        QVERIFY(Model->HasPending());
        const QString Folder = QDir::toNativeSeparators(Dir->path());
        QCOMPARE(Text(0), QStringLiteral("a.kvl \u2014 ") + Folder);
        QCOMPARE(Tip(0), A);
        QVERIFY(Model->CheckNext());
        QCOMPARE(Text(0), QStringLiteral("a.kvl \u2014 2 items \u2014 ") + Folder);
        QCOMPARE(Text(1), QStringLiteral("b.kvl \u2014 ") + Folder);
        QVERIFY(Model->CheckNext());
        QCOMPARE(Tip(1), B + QStringLiteral("\n1 item"));
        QVERIFY(!Model->HasPending());
        QVERIFY(!Model->CheckNext());
        QVERIFY(!Warned(0));
        QCOMPARE(Model->Paths(), QStringList({A, B}));
        QCOMPARE(Model->index(1).data(TLibraryListModel::PathRole).toString(), B);
    }

    void markFollowsTheLastLoad() {
        const QString A = MakeLibrary(QStringLiteral("a.kvl"), 1);
        const QString Missing = Dir->filePath(QStringLiteral("missing.kvl"));
        Model->Append({A, Missing});
        CheckAll();
        QVERIFY(Warned(1));
        QVERIFY(Tip(1).startsWith(Missing + QStringLiteral("\ncannot be read: ")));
        QVERIFY(!Text(1).contains(QStringLiteral("item")));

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
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("order");
        QTest::newRow("down one") << 0 << 1 << "bacd";
        QTest::newRow("up one") << 2 << 1 << "acbd";
        QTest::newRow("first to last") << 0 << 3 << "bcda";
        QTest::newRow("last to first") << 3 << 0 << "dabc";
        QTest::newRow("in place") << 2 << 2 << "abcd";
    }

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

    // The later entry of the same file is the one marked, wherever it moves.
    void repeatedFollowsTheOrder() {
        const QString A = MakeLibrary(QStringLiteral("a.kvl"), 1);
        const QString B = MakeLibrary(QStringLiteral("b.kvl"), 1);
        Model->Append({A, B, Dir->path() + QStringLiteral("/./a.kvl")});
        CheckAll();
        QVERIFY(!Text(0).contains(QStringLiteral("repeated")));
        QVERIFY(Text(2).contains(QStringLiteral("\u2014 repeated \u2014")));
        QVERIFY(Tip(2).endsWith(QStringLiteral("Listed above already: this entry adds nothing.")));
        QVERIFY(Italic(2));
        QVERIFY(!Italic(0));
        Model->Move(2, 0);
        QVERIFY(!Text(0).contains(QStringLiteral("repeated")));
        QVERIFY(Text(1).contains(QStringLiteral("repeated")));
        Model->Remove(0);
        QVERIFY(!Text(0).contains(QStringLiteral("repeated")));
        QCOMPARE(Model->rowCount(), 2);
        Model->Clear();
        QCOMPARE(Model->rowCount(), 0);
        QVERIFY(!Model->HasPending());
    }
};

QTEST_MAIN(TLibraryListModelTest)
#include "tst_librarylistmodel.moc"
