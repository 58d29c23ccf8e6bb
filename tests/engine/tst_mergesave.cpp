// SPDX-License-Identifier: MIT
#include <QBuffer>
#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>

#include <algorithm>
#include <numeric>
#include <random>

#include "LibraryFixtures.h"
#include "LoaderSaver.h"
#include "format/AnsiCodePage.h"
#include "io/LibraryWriter.h"
#include "strnatcomp_136.h"

using namespace Fixture;

namespace {

// Records every call the engine makes, in order.
class TRecordingProgress : public TProgressDisplay {
public:
    QStringList Calls;
    int Max = 0;
    void SetProgressMax(int aMax) override {
        Max = aMax;
        Calls << QString("max %1").arg(aMax);
    }
    int GetProgressMax() const override { return Max; }
    void SetProgressPosition(int aPosition) override { Calls << QString("pos %1").arg(aPosition); }
    void ShowStatus(const TEngineStatus &aStatus) override { Calls << "show " + aStatus.Text; }
    void SetStatus(const TEngineStatus &aStatus) override { Calls << "set " + aStatus.Text; }
    void PumpEvents() override { Calls << "pump"; }
};

} // namespace

class TestMergeSave : public QObject {
    Q_OBJECT
private slots:
    void init() { SetAnsiCodePage("windows-1252"); }
    void firstWins();
    void catalogAfterItIsCleared_data();
    void catalogAfterItIsCleared();
    void mergeIntoGlobalTarget();
    void mergeProgress();
    void saveOrder_data();
    void saveOrder();
    void saveOrderByWholeKeys_data();
    void saveOrderByWholeKeys();
    void mergeEmptying_data();
    void mergeEmptying();
    void saveBytes();
    void saveProgress();
    void savePercentAtEveryItem_data();
    void savePercentAtEveryItem();
    void percent_data();
    void percent();
    void saveToFile();
    void placedSave_data();
    void placedSave();
};

namespace {
QStringList Catalog(const TVectorEngine &aEngine) {
    QStringList Lines;
    for (qsizetype C = 0; C < aEngine.GetLibraryIndexCount(); ++C)
        Lines << aEngine.GetLibraryIndexItem(C) + ": " +
                     aEngine.LibraryIndex.Contents.at(C).Identifiers.join(' ');
    return Lines;
}
} // namespace

void TestMergeSave::catalogAfterItIsCleared_data() {
    QTest::addColumn<bool>("readBetween");
    QTest::newRow("read after each step") << true;
    QTest::newRow("read at the end") << false;
}

// Categories met again are filed by number, not by their text: a catalog
// cleared in between must still be built anew, in order of first appearance,
// while the items keep their categories. Items' names are filed when the
// catalog is read, so the same steps must give the same catalog whether it
// is read between them or not.
void TestMergeSave::catalogAfterItIsCleared() {
    QFETCH(bool, readBetween);
    TVectorEngine Target, Source;
    Target.LoadLibraryFromBytes(Library({Item("a", "x"), Item("b", "y"), Item("c", "x")}));
    if (readBetween)
        QCOMPARE(Catalog(Target), (QStringList{"x: a c", "y: b"}));
    Target.ClearLibraryIndex();
    Source.LoadLibraryFromBytes(
        Library({Item("d", "y"), Item("e", "z"), Item("f", "y"), Item("g", "x")}));
    Source.MergeLibraries(Target);
    if (readBetween)
        QCOMPARE(Catalog(Target), (QStringList{"y: d f", "z: e", "x: g"}));
    QCOMPARE(Target.GetLibraryIndexCount(), 3);
    Source.ClearLibraryIndex();
    Source.MergeLibraries(Source); // every name is there: nothing is filed
    QCOMPARE(Catalog(Source), QStringList());
    Target.AddLibraryIndexItem("x", "h");
    QCOMPARE(Catalog(Target), (QStringList{"y: d f", "z: e", "x: g h"}));
    QStringList Categories;
    for (qsizetype I = 0; I < Target.GetLibraryItemCount(); ++I)
        Categories << Target.GetLibraryItemCategory(I);
    QCOMPARE(Categories, (QStringList{"x", "y", "x", "y", "z", "y", "x"}));
    QCOMPARE(Target.SaveLibraryToBytes().mid(16, 4), QByteArray("\x03\0\0\0", 4));
}

void TestMergeSave::firstWins() {
    const QByteArray A1 = Item("Circle", "Shapes", "target circle");
    const QByteArray A2 = Item("Arrow", "Signs", "target arrow");
    const QByteArray B1 = Item("Circle", "Other", "source circle");
    const QByteArray B2 = Item("Star", "Space", "source star");
    const QByteArray B3 = Item("Star", "Shapes", "second star");
    const QByteArray B4 = Item("circle", "Shapes", "small circle");

    TVectorEngine Target, Source;
    Target.LoadLibraryFromBytes(Library({A1, A2}));
    Source.LoadLibraryFromBytes(Library({B1, B2, B3, B4}));
    Source.MergeLibraries(Target);

    QCOMPARE(Target.Signs, (QStringList{"Circle", "Arrow", "Star", "circle"}));
    QCOMPARE(Fixture::ItemBytes(Target), (QList<QByteArray>{A1, A2, B2, B4}));
    QCOMPARE(Target.LibraryHeader.ObjectCount, 4);
    // A new category opens at the end; the target's own category wins for its item.
    QCOMPARE(Target.GetLibraryIndexCount(), 3);
    QCOMPARE(Target.GetLibraryIndexItem(2), QString("Space"));
    QCOMPARE(Target.LibraryIndex.Contents[0].Identifiers, (QStringList{"Circle", "circle"}));
    // The source is not changed; merged items share its bytes.
    QCOMPARE(Source.Signs.size(), 4);
    QCOMPARE(Target.GetLibraryItembyID(2).constData(), Source.GetLibraryItembyID(1).constData());

    // A source whose names are all present adds nothing.
    Source.MergeLibraries(Target);
    QCOMPARE(Target.GetLibraryItemCount(), 4);
    QCOMPARE(Target.LibraryHeader.ObjectCount, 4);
    QCOMPARE(Target.GetLibraryIndexCount(), 3);

    qint32 ThemeCount = 0;
    const auto Items = Parse(Target.SaveLibraryToBytes(), &ThemeCount);
    QCOMPARE(ThemeCount, 3);
    QCOMPARE(Items.size(), 4);
    QCOMPARE(Items[0].Document, A2);
    QCOMPARE(Items[1].Document, A1);
    QCOMPARE(Items[2].Document, B2); // capitals before small letters
    QCOMPARE(Items[3].Document, B4);
}

void TestMergeSave::mergeIntoGlobalTarget() {
    TVectorEngine Target, Source;
    TargetEngine = &Target;
    SourceEngine = &Source;
    Target.LoadLibraryFromBytes(Library({Item("a", "x")}));
    Source.LoadLibraryFromBytes(Library({Item("b", "y"), Item("a", "z")}));
    Source.MergeLibraries();
    Source.LibraryAddItem(1); // no name check: a second "a"
    TargetEngine = SourceEngine = nullptr;
    QCOMPARE(Target.Signs, (QStringList{"a", "b", "a"}));
    QCOMPARE(Target.LibraryIndex.Contents[2].Identifiers, QStringList{"a"});
    QVERIFY_THROWS_EXCEPTION(TEngineError, Source.MergeLibraries());
}

void TestMergeSave::mergeProgress() {
    TVectorEngine Target, Source;
    TRecordingProgress Progress;
    Source.SetProgressDisplay(&Progress);
    Target.LoadLibraryFromBytes(Library({Item("a", "x")}));
    Source.LoadLibraryFromBytes(Library({Item("a", "x"), Item("b", "x")}));
    Source.MergeLibraries(Target);
    const QString Merging = "show Kivmerge is merging...";
    QCOMPARE(Progress.Calls,
             (QStringList{"pos 0", "max 2", "pos 0", Merging, "pump", "pos 1", Merging, "pump"}));

    // An empty source sets the maximum to 0 and shows nothing.
    Progress.Calls.clear();
    Source.ClearLibrary();
    Source.MergeLibraries(Target);
    QCOMPARE(Progress.Calls, (QStringList{"pos 0", "max 0"}));
}

void TestMergeSave::saveOrder_data() {
    QTest::addColumn<QList<QByteArray>>("names");
    QTest::addColumn<QList<int>>("order");

    QTest::newRow("natural") << QList<QByteArray>{"Shape 10", "Shape 2", "Shape 1", "Shape 09"}
                             << QList<int>{3, 2, 1, 0};
    QTest::newRow("capitals first")
        << QList<QByteArray>{"b", "B", "a", "A"} << QList<int>{3, 1, 2, 0};
    // Names equal in natural order keep their item order, each written once.
    QTest::newRow("ties") << QList<QByteArray>{"x 1", "a", "x1", "x  1", "x1"}
                          << QList<int>{1, 0, 2, 3, 4};
    QTest::newRow("one item") << QList<QByteArray>{"only"} << QList<int>{0};
}

void TestMergeSave::saveOrder() {
    QFETCH(QList<QByteArray>, names);
    QFETCH(QList<int>, order);

    QList<QByteArray> Docs;
    for (int I = 0; I < names.size(); ++I)
        Docs << Item(names[I], "Cat", QByteArray::number(I));
    TVectorEngine Engine;
    Engine.LoadLibraryFromBytes(Library(Docs));
    const auto Items = Parse(Engine.SaveLibraryToBytes());
    QCOMPARE(Items.size(), order.size());
    for (int K = 0; K < order.size(); ++K)
        QCOMPARE(Items[K].Document, Docs[order[K]]);
}

// The sort looks at eight bytes of each name's key, then at whole keys where
// those tie: the order must be the keys' (then the items'), whatever the
// names share.
void TestMergeSave::saveOrderByWholeKeys_data() {
    QTest::addColumn<QList<QByteArray>>("names");
    QTest::newRow("alike past eight bytes") << QList<QByteArray>{
        "Icon arrow left 2", "Icon arrow left 10", "Icon arrow right 1", "Icon arrow left 1",
        "Icon arrow",        "Icon arrow left",    "Icon arrow left 1",  "Icon arrow left 01"};
    QTest::newRow("a key that begins another")
        << QList<QByteArray>{"ab", "abc", "a", "ab", "abcdefghij", "abcdefghi", "", "a"};
    QTest::newRow("Latin-1 and zero bytes")
        << QList<QByteArray>{"\xe9t\xe9", "\xe9t\xe9 2", "et", "\xe9", "e", "\xe9t\xe9"};
    QTest::newRow("long numbers") << QList<QByteArray>{
        "x 12345678901234567890", "x 12345678901234567891", "x 9", "x 012", "x 0120",
        "x 12345678901234567890"};
    QTest::newRow("all the same") << QList<QByteArray>{"same", "same", "same", "same"};
    // Keys leave out what every name begins with, short of a digit run.
    QTest::newRow("a shared start that ends in digits") << QList<QByteArray>{
        "Shape 12", "Shape 123", "Shape 1", "Shape 12a", "Shape 12", "Shape 1 2", "Shape 1"};
    QTest::newRow("seven digits and more")
        << QList<QByteArray>{"Shape 1234567", "Shape 1234568", "Shape 999999",  "Shape 12345678",
                             "Shape 0",       "Shape 00",      "Shape 1234560", "Shape 1234567"};
    QTest::newRow("a shared start with a zero in it")
        << QList<QByteArray>{QByteArray("ab\0x", 4), QByteArray("ab\0", 3), QByteArray("ab\0y", 4),
                             QByteArray("ab\0x", 4)};
    // "\x80" is a character past U+00FF in the code page: the name is kept wide.
    QTest::newRow("a shared start in wide names and Latin-1 ones") << QList<QByteArray>{
        "Sh\x80pe 2", "Sh\xe9pe", "Sh\x80pe 10", "Sh", "Sh\x80pe 1x", "Sh\x80", "Sh\xe9pe"};
    QTest::newRow("wide names only")
        << QList<QByteArray>{"\x80 Shape 2", "\x80 Shape 10", "\x80 Shape 1x", "\x80 Shape"};
    // Thousands of names from a few words: long runs whose first key bytes tie.
    QList<QByteArray> Words;
    QRandomGenerator Random(7);
    const char *const Parts[] = {"Icon ", "arrow ", "left ", "right ", "1", "2", "10", " "};
    for (int I = 0; I < 20000; ++I) {
        QByteArray Name;
        for (int K = int(Random.bounded(12)); K > 0; --K)
            Name += Parts[Random.bounded(8)];
        Words << Name.left(50);
    }
    QTest::newRow("twenty thousand alike") << Words;
}

void TestMergeSave::saveOrderByWholeKeys() {
    QFETCH(QList<QByteArray>, names);
    QList<QByteArray> Docs;
    for (int I = 0; I < names.size(); ++I)
        Docs << Item(names[I], "Cat");
    TVectorEngine Engine;
    Engine.LoadLibraryFromBytes(Library(Docs));
    QList<qsizetype> Expected(names.size());
    std::iota(Expected.begin(), Expected.end(), 0);
    QList<QByteArray> Keys;
    for (const QString &Name : Engine.Signs)
        Keys << NaturalSortKey(Name);
    std::stable_sort(Expected.begin(), Expected.end(),
                     [&Keys](qsizetype A, qsizetype B) { return Keys[A] < Keys[B]; });
    QCOMPARE(Engine.SortedItemOrder(), Expected);
}

// A run merges each library once and has the source give its memory back as
// it goes: the target must get what a plain merge gives, and each copy left
// out must still be readable when the merge tells of it.
void TestMergeSave::mergeEmptying_data() {
    QTest::addColumn<int>("count");
    QTest::newRow("three items") << 3;
    // A few huge pages of item places and of names.
    QTest::newRow("two hundred thousand items") << 200000;
}

void TestMergeSave::mergeEmptying() {
    QFETCH(int, count);
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    auto Write = [&](const QString &aName, int aFirst, int aStep) {
        QList<QByteArray> Docs;
        for (int I = 0; I < count; ++I) {
            const QByteArray Number = QByteArray::number(aFirst + I * aStep);
            Docs << Item("A name of some length, " + Number, "Cat " + QByteArray::number(I % 5),
                         Number);
        }
        const QString Path = Dir.filePath(aName);
        return Fixture::WriteFile(Path, Library(Docs)) ? Path : QString();
    };
    // The source's every other name is the target's.
    const QString TargetPath = Write("target.kvl", 0, 2);
    const QString SourcePath = Write("source.kvl", 0, 1);
    QVERIFY(!TargetPath.isEmpty() && !SourcePath.isEmpty());

    TVectorEngine Plain, PlainSource, Emptied, EmptiedSource;
    Plain.LoadLibraryFromFile(TargetPath);
    Emptied.LoadLibraryFromFile(TargetPath);
    PlainSource.LoadLibraryFromFile(SourcePath);
    EmptiedSource.LoadLibraryFromFile(SourcePath);
    PlainSource.MergeLibraries(Plain);
    qsizetype LeftOut = 0;
    bool Readable = true;
    EmptiedSource.MergeLibrariesEmptying(Emptied, [&](qsizetype aItem, qsizetype aHolder) {
        ++LeftOut;
        const QString Name = QStringLiteral("A name of some length, ") + QString::number(aItem);
        Readable = Readable && EmptiedSource.Signs.at(aItem) == Name &&
                   Emptied.Signs.at(aHolder) == Name &&
                   EmptiedSource.ReadLibraryItem(aItem).endsWith(QByteArray::number(aItem)) &&
                   EmptiedSource.GetLibraryItemCategory(aItem) ==
                       QStringLiteral("Cat ") + QString::number(aItem % 5);
    });
    QVERIFY(Readable);
    QCOMPARE(LeftOut, qsizetype((count + 1) / 2));
    QCOMPARE(EmptiedSource.GetLibraryItemCount(), 0);
    QVERIFY(EmptiedSource.Signs.isEmpty());
    QCOMPARE(Emptied.Signs, Plain.Signs);
    QCOMPARE(Emptied.SaveLibraryToBytes(), Plain.SaveLibraryToBytes());
    // The emptied engine loads its next library as any other.
    EmptiedSource.LoadLibraryFromFile(SourcePath);
    QCOMPARE(EmptiedSource.Signs, PlainSource.Signs);
}

void TestMergeSave::saveBytes() {
    // Items keep every byte, from the header's uninterpreted fields to the payload.
    QByteArray Odd = Item("Odd", "Cat", QByteArray(1000, '\xA5'));
    Odd.replace(100, 20, QByteArray(20, '\x7F'));
    Odd.replace(168, 24, QByteArray(24, '\x01'));
    const QByteArray Plain = Item("Plain", "Cat");

    TVectorEngine Engine;
    Engine.LoadLibraryFromBytes(Library({Plain, Odd}));
    const QByteArray First = Engine.SaveLibraryToBytes();
    const QByteArray Second = Engine.SaveLibraryToBytes();
    QCOMPARE(First, Second);
    QCOMPARE(First, Library({Odd, Plain}).replace(16, 4, QByteArray("\x01\0\0\0", 4)));
    QCOMPARE(Engine.LibraryHeader.ThemeCount, 1);
    QCOMPARE(Engine.LibraryHeader.ObjectCount, 2);

    // What was saved loads back to the same items.
    TVectorEngine Again;
    Again.LoadLibraryFromBytes(First);
    QCOMPARE(Again.Signs, (QStringList{"Odd", "Plain"}));
    QCOMPARE(Again.SaveLibraryToBytes(), First);
}

void TestMergeSave::saveProgress() {
    TVectorEngine Engine;
    TRecordingProgress Progress;
    Engine.SetProgressDisplay(&Progress);
    Engine.LoadLibraryFromBytes(
        Library({Item("d", "x"), Item("c", "x"), Item("b", "x"), Item("a", "x")}));
    Engine.SaveLibraryToBytes();
    QStringList Expected{"max 4", "pos 0"};
    for (int K = 0; K < 4; ++K)
        Expected << QString("pos %1").arg(K) << QString("show Progress : %1 %").arg(K * 25)
                 << "pump";
    Expected << "pos 0"
             << "set Finished...";
    QCOMPARE(Progress.Calls, Expected);
}

// The save works the percentage out only where it changes: every item must
// still show what the definition gives for its position.
void TestMergeSave::savePercentAtEveryItem_data() {
    QTest::addColumn<int>("count");
    for (int Count : {99, 100, 101, 250, 1037})
        QTest::addRow("%d items", Count) << Count;
}

void TestMergeSave::savePercentAtEveryItem() {
    QFETCH(int, count);
    QList<QByteArray> Items;
    for (int I = 0; I < count; ++I)
        Items << Item(QByteArray::number(I), "x");
    TVectorEngine Engine;
    Engine.LoadLibraryFromBytes(Library(Items));
    TRecordingProgress Progress;
    Engine.SetProgressDisplay(&Progress);
    Engine.SaveLibraryToBytes();
    QStringList Shown;
    for (const QString &Call : Progress.Calls)
        if (Call.startsWith("show "))
            Shown << Call;
    QStringList Expected;
    for (int K = 0; K < count; ++K)
        Expected << QString("show Progress : %1 %").arg(ProgressPercent(K, count));
    QCOMPARE(Shown, Expected);
}

void TestMergeSave::percent_data() {
    QTest::addColumn<int>("k");
    QTest::addColumn<int>("m");
    QTest::addColumn<int>("percent");
    QTest::newRow("65 of 104") << 65 << 104 << 63;
    QTest::newRow("9 of 120") << 9 << 120 << 7;
    QTest::newRow("1 of 8 tie to even") << 1 << 8 << 12;
    QTest::newRow("3 of 8 tie to even") << 3 << 8 << 38;
    QTest::newRow("0 of 1") << 0 << 1 << 0;
    QTest::newRow("99999 of 100000") << 99999 << 100000 << 100;
}

void TestMergeSave::percent() {
    QFETCH(int, k);
    QFETCH(int, m);
    QFETCH(int, percent);
    QCOMPARE(ProgressPercent(k, m), percent);
}

void TestMergeSave::saveToFile() {
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    const QString Path = Dir.filePath("out.kvl");
    QVERIFY(WriteFile(Path, "the old file"));

    TVectorEngine Engine;
    Engine.LoadLibraryFromBytes(Library({Item("b", "x"), Item("a", "y")}));
    Engine.SaveLibraryToFile(Path);
    QCOMPARE(ReadFile(Path), Engine.SaveLibraryToBytes());
    QCOMPARE(QDir(Dir.path()).entryList(QDir::Files), QStringList{"out.kvl"});

    // A folder that cannot exist: the error names the path and the reason.
    QVERIFY(WriteFile(Dir.filePath("plain"), "x"));
    const QString Bad = Dir.filePath("plain/out.kvl");
    try {
        Engine.SaveLibraryToFile(Bad);
        QFAIL("the save did not fail");
    } catch (const TSaveError &E) {
        QVERIFY2(E.message().startsWith(Bad + ": cannot be created: "), qPrintable(E.message()));
        QVERIFY(E.message().size() > Bad.size() + 22);
    }
    QCOMPARE(QDir(Dir.path()).entryList(QDir::Files), (QStringList{"out.kvl", "plain"}));
}

void TestMergeSave::placedSave_data() {
    QTest::addColumn<bool>("sorted");      // the inputs hold the names in the order they go
    QTest::addColumn<bool>("held");        // the second library comes from bytes
    QTest::addColumn<bool>("longRecords"); // with records longer than a read and a piece's share
    QTest::addColumn<bool>("backwards");   // its items added last first
    QTest::addColumn<bool>("changed");     // some headers changed in memory
    QTest::addColumn<bool>("latecomers");  // names that go last come first
    QTest::newRow("shuffled") << false << false << false << false << false << false;
    QTest::newRow("already in order") << true << false << false << false << false << false;
    QTest::newRow("in order but the end") << true << false << false << false << false << true;
    QTest::newRow("held and changed") << false << true << false << false << true << false;
    QTest::newRow("long records") << false << true << true << false << false << false;
    QTest::newRow("added backwards") << false << false << true << true << false << false;
}

// A save of many small records to a file writes what a save to bytes writes,
// wherever the records come from and in whatever order they are held.
void TestMergeSave::placedSave() {
    QFETCH(bool, sorted);
    QFETCH(bool, held);
    QFETCH(bool, longRecords);
    QFETCH(bool, backwards);
    QFETCH(bool, changed);
    QFETCH(bool, latecomers);
    QTemporaryDir Dir;
    QVERIFY(Dir.isValid());
    constexpr int Count = 24000;
    QList<int> Numbers(Count);
    std::iota(Numbers.begin(), Numbers.end(), 0);
    if (!sorted)
        std::shuffle(Numbers.begin(), Numbers.end(), std::mt19937(7));
    QList<QByteArray> A, B;
    for (int K = 0; K < Count; ++K) {
        const int N = Numbers[K];
        const QByteArray Name = "Shape " + QByteArray::number(N);
        (K < Count / 2 ? A : B)
            .append(Item(Name, "Cat " + QByteArray::number(N % 7),
                         QByteArray(300 + N % 700, char('a' + N % 26))));
        if (K % 10 == 0 && K < Count / 2)
            B.append(Item(Name, "left out", "the second library's"));
    }
    if (latecomers)
        for (int K = 0; K < 3; ++K)
            A.prepend(Item("Zz " + QByteArray::number(K), "Z", "goes last"));
    if (longRecords) {
        A.insert(A.size() / 2, Item("Shape 5000 long", "L", QByteArray(3 << 20, 'L')));
        B.insert(3, Item("Shape 7 long", "L", QByteArray(3 << 20, 'M')));
    }
    const QString PathA = Dir.filePath("a.kvl");
    const QString PathB = Dir.filePath("b.kvl");
    QVERIFY(WriteFile(PathA, Library(A)));
    QVERIFY(WriteFile(PathB, Library(B)));

    TVectorEngine Target, Source;
    Target.LoadLibraryFromFile(PathA);
    if (held)
        Source.LoadLibraryFromBytes(Library(B));
    else
        Source.LoadLibraryFromFile(PathB);
    if (backwards) {
        for (qsizetype ID = Source.GetLibraryItemCount() - 1; ID >= 0; --ID)
            Source.LibraryAddItem(ID, Target);
    } else {
        Source.MergeLibraries(Target);
    }
    if (changed) {
        for (qsizetype ID : {qsizetype(1), qsizetype(Count / 3), qsizetype(Count - 2)})
            TVectorEngine::SetLibraryItemRemarks(Target.GetLibraryItembyID(ID), "Changed");
        // Held bytes are the caller's to change, their length too.
        Target.GetLibraryItembyID(Count / 3).append(QByteArray(5000, 'G'));
        Target.GetLibraryItembyID(Count - 2).truncate(TFileHeader::Size);
    }
    QVERIFY(!Target.IsLibraryItemHeld(0));

    const QByteArray Expected = Target.SaveLibraryToBytes();
    QCOMPARE(Parse(Expected).size(), Target.GetLibraryItemCount());
    {
        // A library of this shape is placed when the output is a file (on
        // Linux: elsewhere the same bytes are gathered).
        QTemporaryFile File;
        QVERIFY(File.open());
#ifdef Q_OS_LINUX
        QVERIFY(
            TLibraryWriter::Places(File, Expected.size(), Target.GetLibraryItemCount(), 3 << 20));
#else
        QVERIFY(
            !TLibraryWriter::Places(File, Expected.size(), Target.GetLibraryItemCount(), 3 << 20));
#endif
    }
    const QString Output = Dir.filePath("out.kvl");
    QVERIFY(WriteFile(Output, "the old file"));
    Target.SaveLibraryToFile(Output);
    const QByteArray Written = ReadFile(Output);
    QCOMPARE(Written.size(), Expected.size());
    QVERIFY(Written == Expected);
    QCOMPARE(QDir(Dir.path()).entryList(QDir::Files), (QStringList{"a.kvl", "b.kvl", "out.kvl"}));
}

QTEST_GUILESS_MAIN(TestMergeSave)
#include "tst_mergesave.moc"
