// SPDX-License-Identifier: MIT
// The names of a library's items, kept side by side in a pool, and the index
// that finds an item by its name's sort key.
#include <QCollator>
#include <QHash>
#include <QTest>

#include <functional>
#include <limits>
#include <stdexcept>

#include "model/NameCollation.h"
#include "model/NameIndex.h"
#include "model/NamePool.h"

namespace {

// Keys an index is asked to keep, with a count of the keys it had made again.
struct TKeys {
    QList<QByteArray> List;
    QHash<qsizetype, QByteArray> Far; // keys of items numbered beyond the list
    mutable qint64 Made = 0;

    static QByteArrayView KeyOf(const void *aOwner, qsizetype aIndex, QByteArray &) {
        const auto *Keys = static_cast<const TKeys *>(aOwner);
        ++Keys->Made;
        return aIndex < Keys->List.size() ? QByteArrayView(Keys->List[aIndex])
                                          : QByteArrayView(*Keys->Far.constFind(aIndex));
    }
};

// The first item whose name the collation finds equal, as a scan finds it.
qsizetype FirstEqual(const QCollator &aCollator, const QStringList &aNames, const QString &aName) {
    for (qsizetype I = 0; I < aNames.size(); ++I)
        if (aCollator.compare(aNames[I], aName) == 0)
            return I;
    return -1;
}

// The engine's way of keying its items: the name in the pool, made into a key.
QByteArrayView KeyOfPooled(const void *aPool, qsizetype aIndex, QByteArray &aScratch) {
    TNameText Text;
    const QByteArrayView Key =
        NameSortKey(static_cast<const TNamePool *>(aPool)->View(aIndex, Text), aScratch);
    // A key made of the name's own text must outlive the text.
    if (Key.data() == aScratch.constData())
        return Key;
    aScratch = Key.toByteArray();
    return aScratch;
}

} // namespace

class TestNamePool : public QObject {
    Q_OBJECT
private slots:
    void namePool_data();
    void namePool();
    void tooLongNames_data();
    void tooLongNames();
    void releaseBefore();
    void indexFindsTheFirstOfEachKey_data();
    void indexFindsTheFirstOfEachKey();
    void indexNumbersFitIn32Bits_data();
    void indexNumbersFitIn32Bits();
    void indexGrowsWithTurns_data();
    void indexGrowsWithTurns();
    void indexByCollationKey_data();
    void indexByCollationKey();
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

// A name longer than the pool keeps is refused and changes nothing, appended
// or put in another's place; one of exactly that length is kept.
void TestNamePool::tooLongNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("replace");
    QTest::addColumn<bool>("kept");
    const qsizetype Longest = TNamePool::LongestName;
    for (bool Replace : {false, true}) {
        const char *How = Replace ? "replacing" : "appended";
        QTest::addRow("Latin-1, one too long, %s", How)
            << QString(Longest + 1, u'x') << Replace << false;
        QTest::addRow("beyond Latin-1, one too long, %s", How)
            << QString(Longest + 1, u'\u4e2d') << Replace << false;
        QTest::addRow("Latin-1, the longest, %s", How)
            << QString(Longest, u'\u00e9') << Replace << true;
    }
}

void TestNamePool::tooLongNames() {
    QFETCH(QString, name);
    QFETCH(bool, replace);
    QFETCH(bool, kept);
    const QStringList Before{"a", QString::fromUtf8("\u00e9t\u00e9"), QString::fromUtf8("\u65e5")};
    TNamePool Pool;
    for (const QString &Name : Before)
        Pool.Append(Name);
    QStringList Expected = Before;
    try {
        if (replace)
            Pool.Replace(1, name);
        else
            Pool.Append(name);
        QVERIFY2(kept, "a name too long was kept");
        if (replace)
            Expected[1] = name;
        else
            Expected.append(name);
    } catch (const std::length_error &) {
        QVERIFY2(!kept, "a name of the longest length was refused");
    }
    QCOMPARE(TItemNames(Pool), Expected);
    Pool.Append(QStringLiteral("next"));
    Expected.append(QStringLiteral("next"));
    QCOMPARE(TItemNames(Pool), Expected);
}

// The names before a point are given back as a merge goes through them, at
// every point in turn: the name at the point, wherever the pages of the text
// and of the starts are cut, and every name after it read as they went in.
void TestNamePool::releaseBefore() {
    // Megabytes of text and of starts, Latin-1 and wide names mixed.
    QStringList Names;
    for (int I = 0; I < 600000; ++I)
        Names.append(QStringLiteral("Name %1").arg(I) + QString(I % 13, u'x') +
                     (I % 5 == 0 ? QString::fromUtf8(" \u4e2d") : QString()));
    TNamePool Pool;
    for (const QString &Name : Names)
        Pool.Append(Name);
    TNameText Scratch;
    for (qsizetype I = 0; I < Names.size(); ++I) {
        Pool.ReleaseBefore(I);
        if (Pool.View(I, Scratch) != Names[I])
            QFAIL(qPrintable(QStringLiteral("name %1 is %2 after the names before it were released")
                                 .arg(I)
                                 .arg(Pool.At(I))));
    }
    Pool.ReleaseBefore(Pool.Size());
    Pool.Append(QStringLiteral("after"));
    QCOMPARE(Pool.At(Pool.Size() - 1), QStringLiteral("after"));
    // Cleared, the room is used again from its start.
    Pool.Clear(true);
    for (qsizetype I = 0; I < 1000; ++I)
        Pool.Append(Names[I * 600]);
    for (qsizetype I = 0; I < 1000; ++I)
        QCOMPARE(Pool.At(I), Names[I * 600]);
}

// Keys recorded as the engine records them, the first item of each key
// only: each found at its first item, whatever the index grew through, and
// an absent one not found. A key is made again from its item only where a
// probe meets the same hash bits: about once for a key found, almost never
// for one that is absent. Among this many keys a few pairs share their 32
// hash bits, which the keys themselves must then tell apart.
void TestNamePool::indexFindsTheFirstOfEachKey_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("growing from empty") << "growing";
    QTest::newRow("room made first") << "reserved";
    QTest::newRow("room made after a thousand keys") << "reserved later";
    QTest::newRow("hashes taken before it grew") << "prefetched";
}

void TestNamePool::indexFindsTheFirstOfEachKey() {
    QFETCH(QString, how);
    TKeys Keys;
    QList<qsizetype> First;
    QHash<QByteArray, qsizetype> Seen;
    // Empty, zero bytes, one key a start of another, and repeats.
    Keys.List = {QByteArray(), QByteArray(1, '\0'),  QByteArray(2, '\0'),
                 "a",          QByteArray("a\0", 2), "ab"};
    for (int I = 0; I < 300000; ++I)
        Keys.List.append(I % 10 == 9 ? Keys.List[I / 2] : "key " + QByteArray::number(I, 36));
    for (qsizetype I = 0; I < Keys.List.size(); ++I) {
        if (!Seen.contains(Keys.List[I]))
            Seen.insert(Keys.List[I], I);
        First.append(Seen.value(Keys.List[I]));
    }

    TNameIndex Index(&TKeys::KeyOf, &Keys);
    QList<quint32> Hashes;
    if (how == "reserved")
        Index.Reserve(Keys.List.size());
    if (how == "prefetched")
        for (const QByteArray &Key : Keys.List)
            Hashes.append(Index.Prefetch(Key));
    for (qsizetype I = 0; I < Keys.List.size(); ++I) {
        if (how == "reserved later" && I == 1000)
            Index.Reserve(Keys.List.size());
        const TNameIndex::TSpot Spot = how == "prefetched" ? Index.Locate(Keys.List[I], Hashes[I])
                                                           : Index.Locate(Keys.List[I]);
        QCOMPARE(Spot.Found, I == First[I] ? -1 : First[I]);
        if (Spot.Found < 0)
            Index.Record(Spot, I);
    }
    QCOMPARE(Index.Size(), Seen.size());

    Keys.Made = 0;
    for (qsizetype I = 0; I < Keys.List.size(); ++I)
        if (Index.Find(Keys.List[I]) != First[I])
            QFAIL(
                qPrintable(QStringLiteral("key %1 is not found at item %2").arg(I).arg(First[I])));
    QVERIFY2(Keys.Made <= Keys.List.size() + Keys.List.size() / 100,
             qPrintable(QString::number(Keys.Made)));
    Keys.Made = 0;
    for (int I = 0; I < 100000; ++I)
        QCOMPARE(Index.Find("absent " + QByteArray::number(I)), -1);
    QVERIFY2(Keys.Made <= 16, qPrintable(QString::number(Keys.Made)));

    Index.Clear();
    QCOMPARE(Index.Size(), 0);
    QCOMPARE(Index.Find(Keys.List[10]), -1);
    const TNameIndex::TSpot Spot = Index.Locate(Keys.List[10]);
    QCOMPARE(Spot.Found, -1);
    Index.Record(Spot, 10);
    QCOMPARE(Index.Find(Keys.List[10]), 10);
}

// An item's number is kept in 32 bits: one that does not fit is refused,
// never cut to another item's, and leaves the index as it was.
void TestNamePool::indexNumbersFitIn32Bits_data() {
    QTest::addColumn<qint64>("number");
    QTest::addColumn<bool>("kept");
    QTest::newRow("the largest kept") << qint64(0xFFFFFFFE) << true;
    QTest::newRow("2^32 - 1") << qint64(0xFFFFFFFF) << false;
    QTest::newRow("2^32 + 5") << (qint64(1) << 32) + 5 << false;
    QTest::newRow("the largest number") << std::numeric_limits<qint64>::max() << false;
}

void TestNamePool::indexNumbersFitIn32Bits() {
    QFETCH(qint64, number);
    QFETCH(bool, kept);
    TKeys Keys;
    Keys.List = {"zero", "one", "two", "three", "four", "five"};
    Keys.Far.insert(qsizetype(number), "far");
    TNameIndex Index(&TKeys::KeyOf, &Keys);
    for (qsizetype I = 0; I < Keys.List.size(); ++I)
        Index.Record(Index.Locate(Keys.List[I]), I);

    const TNameIndex::TSpot Spot = Index.Locate("far");
    QCOMPARE(Spot.Found, -1);
    bool Refused = false;
    try {
        Index.Record(Spot, qsizetype(number));
    } catch (const std::length_error &) {
        Refused = true;
    }
    QCOMPARE(Refused, !kept);
    QCOMPARE(Index.Size(), Keys.List.size() + (kept ? 1 : 0));
    QCOMPARE(Index.Find("far"), kept ? qsizetype(number) : -1);
    for (qsizetype I = 0; I < Keys.List.size(); ++I)
        QCOMPARE(Index.Find(Keys.List[I]), I);
}

// Room made for many more keys than a large index holds is made in steps,
// with a turn of the event loop between them, and a turn that throws (a
// cancel) leaves the index as it was, fit to grow again. A small index
// grows in one step: a lookup outside a run gives no turn.
void TestNamePool::indexGrowsWithTurns_data() {
    QTest::addColumn<int>("keys");
    QTest::addColumn<int>("throwAt"); // the turn that throws; 0: none
    QTest::addColumn<bool>("turns");
    QTest::newRow("large, in steps") << 300000 << 0 << true;
    QTest::newRow("large, the first turn throws") << 300000 << 1 << true;
    QTest::newRow("large, a later turn throws") << 300000 << 10 << true;
    QTest::newRow("small, in one step") << 100 << 0 << false;
}

void TestNamePool::indexGrowsWithTurns() {
    QFETCH(int, keys);
    QFETCH(int, throwAt);
    QFETCH(bool, turns);
    TKeys Keys;
    for (int I = 0; I < keys; ++I)
        Keys.List.append("key " + QByteArray::number(I));
    TNameIndex Index(&TKeys::KeyOf, &Keys);
    for (qsizetype I = 0; I < Keys.List.size(); ++I)
        Index.Record(Index.Locate(Keys.List[I]), I);

    struct TStop {};
    int Turns = 0;
    const std::function<void()> Turn = [&] {
        if (++Turns == throwAt)
            throw TStop{};
    };
    bool Stopped = false;
    try {
        Index.Reserve(qsizetype(keys) * 16, Turn);
    } catch (const TStop &) {
        Stopped = true;
    }
    QCOMPARE(Stopped, throwAt > 0);
    if (!Stopped)
        QCOMPARE(Turns > 1, turns);
    QCOMPARE(Index.Size(), keys);
    for (qsizetype I = 0; I < Keys.List.size(); ++I)
        QCOMPARE(Index.Find(Keys.List[I]), I);

    Index.Reserve(qsizetype(keys) * 16, {});
    Keys.Far.insert(keys, "one more");
    const TNameIndex::TSpot Spot = Index.Locate("one more");
    QCOMPARE(Spot.Found, -1);
    Index.Record(Spot, keys);
    QCOMPARE(Index.Size(), keys + 1);
    QCOMPARE(Index.Find("one more"), keys);
    for (qsizetype I = 0; I < Keys.List.size(); ++I)
        QCOMPARE(Index.Find(Keys.List[I]), I);
}

// Names the collation finds equal share a key, whether the pool keeps them
// a byte a character or wide: the index finds the first of them, as a scan
// with the same collation does.
void TestNamePool::indexByCollationKey_data() {
    QTest::addColumn<QString>("locale");
    const QString Locales[] = {"en_US", "de_DE", "sv_SE", "ja_JP", "C"};
    for (const QString &Locale : Locales)
        QTest::newRow(qPrintable(Locale)) << Locale;
}

void TestNamePool::indexByCollationKey() {
    QFETCH(QString, locale);
    SetNameCollationLocale(QLocale(locale));
    QCollator Collator{QLocale(locale)};
    Collator.setCaseSensitivity(Qt::CaseSensitive);
    const QString Zwsp(QChar(0x200B));
    // Each pair of equals once a byte a character and once wide.
    const QStringList Names{QString::fromUtf8("r\u00e9sum\u00e9"),
                            QString::fromUtf8("re\u0301sume\u0301"),
                            "Shape 1",
                            "Sh" + Zwsp + "ape 1",
                            "shape 1",
                            "A",
                            QString::fromUtf8("\uff21"),
                            QString::fromUtf8("\u00c5ngstr\u00f6m"),
                            QString::fromUtf8("A\u030angstro\u0308m"),
                            "Shape 1",
                            "",
                            Zwsp};
    const QStringList Absent{"Shape 2", "resume", QString::fromUtf8("\u00e9")};
    TNamePool Pool;
    TNameIndex Index(&KeyOfPooled, &Pool);
    for (qsizetype I = 0; I < Names.size(); ++I) {
        Pool.Append(Names[I]);
        QByteArray Scratch;
        const TNameIndex::TSpot Spot = Index.Locate(NameSortKey(Names[I], Scratch));
        const qsizetype First = FirstEqual(Collator, Names, Names[I]);
        QCOMPARE(Spot.Found, First == I ? -1 : First);
        if (Spot.Found < 0)
            Index.Record(Spot, I);
    }
    for (const QString &Name : Names + Absent) {
        QByteArray Scratch;
        QCOMPARE(Index.Find(NameSortKey(Name, Scratch)), FirstEqual(Collator, Names, Name));
    }
}

QTEST_GUILESS_MAIN(TestNamePool)
#include "tst_namepool.moc"
