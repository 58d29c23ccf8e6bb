// SPDX-License-Identifier: MIT
// The names of a library's items, kept side by side in a pool.
#include <QTest>

#include "model/NamePool.h"

class TestNamePool : public QObject {
    Q_OBJECT
private slots:
    void namePool_data();
    void namePool();
};

// The names an engine keeps, in one block of text: each must read back as it
// went in, whatever its characters, across the pool's groups of names, and
// after a removal, a copy or a replacement.
void TestNamePool::namePool_data() {
    QTest::addColumn<QStringList>("names");
    QTest::newRow("ASCII, Latin-1, empty")
        << QStringList{"Shape 1", "", QString::fromUtf8("\u00e9t\u00e9 \u00ff"), "x", ""};
    QTest::newRow("beyond Latin-1") << QStringList{
        QString::fromUtf8("\u65e5\u672c"), "plain",
        QString::fromUtf8("\u0100"),       QString::fromUtf8("a\U0001F600b"),
        QString(1, QChar(0xDC00)),         QString(TNamePool::LongestName, u'\u4e00')};
    QTest::newRow("control codes and markup")
        << QStringList{QString::fromLatin1("a\0b", 3), "\r\n%1<b>", QString(255, u'\x7f')};
    QStringList Many;
    for (int I = 0; I < 140000; ++I)
        Many << (I % 3 == 0 ? QString::number(I) + QString::fromUtf8(" \u4e2d")
                            : QStringLiteral("Name %1").arg(I, I % 7, 10, QChar(u'0')));
    QTest::newRow("three groups of names") << Many;
}

void TestNamePool::namePool() {
    QFETCH(QStringList, names);
    TNamePool Pool;
    for (const QString &Name : names)
        Pool.Append(Name);
    const TItemNames Read(Pool);
    QCOMPARE(Read, names);
    QCOMPARE(QStringList(Read), names);
    if (!names.isEmpty()) {
        QCOMPARE(Read.indexOf(names.last()), names.indexOf(names.last()));
        QVERIFY(Read.contains(names.last()));
    }
    QVERIFY(!Read.contains(QStringLiteral("not among them")));
    TNameText Scratch;
    for (qsizetype I = 0; I < names.size(); ++I) {
        QCOMPARE(Pool.Length(I), names.at(I).size());
        QCOMPARE(Pool.View(I, Scratch), QStringView(names.at(I)));
        QVERIFY(!Pool.At(I).isNull());
    }
    // Copied name by name, from another pool and from itself.
    TNamePool Copy;
    for (qsizetype I = 0; I < names.size(); ++I)
        Copy.AppendFrom(Pool, I);
    QVERIFY(TItemNames(Copy) == Read);
    for (qsizetype I = 0; I < names.size(); ++I)
        Copy.AppendFrom(Copy, I);
    QCOMPARE(QStringList(TItemNames(Copy)), names + names);
    // Removed from the end, down to half: what stays reads as before.
    QStringList Kept = names;
    while (Kept.size() > names.size() / 2) {
        Pool.RemoveLast();
        Kept.removeLast();
    }
    QCOMPARE(Read, Kept);
    Pool.Append(QStringLiteral("after"));
    Kept << QStringLiteral("after");
    // A name replaced in the middle, longer and beyond Latin-1; its neighbours stay.
    const qsizetype Middle = Kept.size() / 2;
    Pool.Replace(Middle, QString::fromUtf8("replaced \u4e00 and longer than before"));
    Kept[Middle] = QString::fromUtf8("replaced \u4e00 and longer than before");
    QCOMPARE(Read, Kept);
    TNamePool FromReplaced;
    FromReplaced.AppendFrom(Pool, Middle);
    QCOMPARE(FromReplaced.At(0), Kept.at(Middle));
    Pool.Clear(true);
    QVERIFY(Read.isEmpty());
    Pool.Append(QStringLiteral("again"));
    QCOMPARE(Read, QStringList{"again"});
}

QTEST_GUILESS_MAIN(TestNamePool)
#include "tst_namepool.moc"
