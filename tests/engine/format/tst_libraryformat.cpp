// SPDX-License-Identifier: MIT
#include <QBuffer>
#include <QTemporaryDir>
#include <QTest>

#include "LibraryFixtures.h"
#include "LoaderSaver.h"

using namespace Fixture;

// Checks how TVectorEngine reads and writes the library format: a 24-byte header, then records of
// an 8-byte size and the item's bytes. The tests build files in memory, load them and compare
// LastLoadResult with the items the engine then holds. Several rows go through a second route as
// well, InspectLibraryFile or LoadLibraryFromFile, which must reach the same verdict as loading
// from bytes. Engines are often loaded twice, to show what a second load replaces and what a
// rejected one leaves.
class TestLibraryFormat : public QObject {
    Q_OBJECT
private slots:
    void emptyLibraryBytes();
    void recognition_data();
    void recognition();
    void truncation_data();
    void truncation();
    void fileReadAheadMatchesBytes_data();
    void fileReadAheadMatchesBytes();
    void lengthByteAboveCapacity();
    void headerKeepsUninterpretedBytes();
};

void TestLibraryFormat::emptyLibraryBytes() {
    TVectorEngine Engine;
    // The 12 signature bytes are the length 6, the text KiVLib and five zeros. The version follows
    // as a little-endian 1 (01 00 00 00), and the last eight bytes are zero, as nothing is stored.
    const QByteArray Expected = QByteArray::fromHex("064B69564C6962000000000001000000"
                                                    "0000000000000000");
    QCOMPARE(Engine.SaveLibraryToBytes(), Expected);
}

// Whether a header is taken for a library; a rejected file leaves the engine's items alone.
void TestLibraryFormat::recognition_data() {
    // Signature text, its length byte and the version must match exactly; the other header fields
    // do not decide whether the file is a library.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("isLibrary");
    QTest::addColumn<int>("items");

    const QByteArray Doc = Item("Circle", "Shapes");
    // Two whole records without a header, so that a row can put any header in front of them.
    const QByteArray Two = Record(Doc) + Record(Item("Square", "Shapes"));
    QTest::newRow("valid") << Header(2) + Two << true << 2;
    QTest::newRow("version 2") << Header(2, 0, 2) + Two << false << 0;
    QTest::newRow("version 0") << Header(2, 0, 0) + Two << false << 0;
    QTest::newRow("capitals") << Header(2, 0, 1, QByteArray("\x06KIVLIB", 7)) + Two << false << 0;
    QTest::newRow("length 5") << Header(2, 0, 1, QByteArray("\x05KiVLib", 7)) + Two << false << 0;
    // Twelve bytes fill the signature field; the five after the name are not looked at when the
    // file is recognised.
    QTest::newRow("junk after signature")
        << Header(2, 0, 1, QByteArray("\x06KiVLibXYZW!", 12)) + Two << true << 2;
    // The count in the header decides how many records are read, not the length of the file. A
    // count of 0 or below is a valid library of no items, and bytes after the last counted record
    // are no damage.
    QTest::newRow("count 0 with records") << Header(0) + Two << true << 0;
    QTest::newRow("count -1 with records") << Header(-1) + Two << true << 0;
    QTest::newRow("wrong theme count ignored") << Header(2, 99) + Two << true << 2;
    QTest::newRow("trailing bytes ignored") << Header(1) + Two << true << 1;
    QTest::newRow("empty file") << QByteArray() << false << 0;
    // One byte less than a header, with the right signature and version in it: the whole header
    // must be there.
    QTest::newRow("short header") << Header(2).left(23) << false << 0;
}

void TestLibraryFormat::recognition() {
    QFETCH(QByteArray, file);
    QFETCH(bool, isLibrary);
    QFETCH(int, items);

    TVectorEngine Engine;
    // Gives the engine an item to lose. A library replaces it, even one with no items, while a
    // rejected file must leave both its name and its category in place.
    Engine.LoadLibraryFromBytes(Library({Item("Old", "Kept")}));
    Engine.LoadLibraryFromBytes(file);
    QCOMPARE(Engine.LastLoadResult().IsLibrary(), isLibrary);
    QTemporaryDir Dir;
    QVERIFY(WriteFile(Dir.filePath("lib.kvl"), file));
    // Describe() puts the outcome into words, so one comparison covers what inspecting a file and
    // loading its bytes have to say.
    QCOMPARE(TVectorEngine::InspectLibraryFile(Dir.filePath("lib.kvl")).Describe(),
             Engine.LastLoadResult().Describe());
    if (isLibrary) {
        QCOMPARE(Engine.LastLoadResult().Kind, TLoadResult::Loaded);
        QCOMPARE(Engine.GetLibraryItemCount(), items);
    } else {
        QCOMPARE(Engine.LastLoadResult().Kind, TLoadResult::NotALibrary);
        QCOMPARE(Engine.Signs, QStringList{"Old"});
        QCOMPARE(Engine.GetLibraryIndexItem(0), QString("Kept"));
    }
}

// Reading stops at the first record that runs out or does not fit, keeping
// every complete item before it.
void TestLibraryFormat::truncation_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("kept");
    QTest::addColumn<QString>("reason");

    QList<QByteArray> Docs;
    for (int I = 1; I <= 5; ++I)
        Docs << Item("Item " + QByteArray::number(I), "Cat", QByteArray(I * 10, char('a' + I)));
    const QByteArray Full = Library(Docs);
    // Where the size of the fifth record begins: 24 for the header, 4 * 8 for the sizes and 202 +
    // 212 + 222 + 232 = 868 for the items, 924 in all.
    qsizetype FifthStart = 24;
    for (int I = 0; I < 4; ++I)
        FifthStart += 8 + Docs[I].size();
    const QByteArray FourDone = Full.left(FifthStart);

    QTest::newRow("complete") << Full << 5 << QString();
    QTest::newRow("ends before fifth") << FourDone << 4 << "the file ends before item 5";
    // Five of the eight size bytes are left, so the size itself cannot be read. With all eight
    // there but the item incomplete, the reason is another one, as in the next two rows.
    QTest::newRow("size cut off") << Full.left(FifthStart + 5) << 4
                                  << "the size of item 5 is cut off";
    QTest::newRow("inside fifth item")
        << Full.left(FifthStart + 8 + 100) << 4 << "item 5 runs past the end of the file";
    QTest::newRow("one byte short")
        << Full.chopped(1) << 4 << "item 5 runs past the end of the file";
    // The hostile sizes of an item record, each with its reason, are in
    // tst_hostileinput, loaded from bytes, a file and a pipe.
    QByteArray HugeCount = Full;
    // The header promises far more than the file holds. The five items present are kept, and the
    // load ends as damaged at the sixth, just as for a small count that is too high.
    HugeCount.replace(0, 24, Header(std::numeric_limits<qint32>::max()));
    QTest::newRow("count 2^31-1") << HugeCount << 5 << "the file ends before item 6";
}

void TestLibraryFormat::truncation() {
    QFETCH(QByteArray, file);
    QFETCH(int, kept);
    QFETCH(QString, reason);

    TVectorEngine Engine;
    // A damaged library still replaces what was loaded before: "Earlier" must not be among the
    // names afterwards.
    Engine.LoadLibraryFromBytes(Library({Item("Earlier", "Gone")}));
    Engine.LoadLibraryFromBytes(file);
    const TLoadResult &Result = Engine.LastLoadResult();
    QCOMPARE(Result.Kind, reason.isEmpty() ? TLoadResult::Loaded : TLoadResult::Damaged);
    QCOMPARE(Result.Reason, reason);
    QCOMPARE(Result.ItemsRead, kept);
    QCOMPARE(Engine.GetLibraryItemCount(), kept);
    QCOMPARE(Engine.Signs.size(), kept);
    for (int I = 0; I < kept; ++I) {
        QCOMPARE(Engine.Signs[I], QString("Item %1").arg(I + 1));
        // The index counts from 0 and the items from 1: index 0 is "Item 1" with 192 + 10 = 202
        // bytes.
        QCOMPARE(Engine.ReadLibraryItem(I).size(), 192 + (I + 1) * 10);
    }
    // The items share the category "Cat", so the index has one entry, holding as many identifiers
    // as there are items kept.
    QCOMPARE(Engine.GetLibraryIndexCount(), kept ? 1 : 0);
    if (kept)
        QCOMPARE(Engine.LibraryIndex.Contents[0].Identifiers.size(), kept);

    // Inspecting the file, without reading item bytes, finds the same.
    QTemporaryDir Dir;
    const QString Path = Dir.filePath("lib.kvl");
    QVERIFY(WriteFile(Path, file));
    const TLoadResult Inspected = TVectorEngine::InspectLibraryFile(Path);
    QCOMPARE(Inspected.Kind, Result.Kind);
    QCOMPARE(Inspected.Reason, Result.Reason);
    QCOMPARE(Inspected.ItemsRead, Result.ItemsRead);
    // The count from the header is compared too, since it can differ from the items read: 5
    // against 4 where the file is cut.
    QCOMPARE(Inspected.ItemsDeclared, Result.ItemsDeclared);
}

void TestLibraryFormat::fileReadAheadMatchesBytes_data() {
    QTest::addColumn<QByteArray>("file");

    // A file is read ahead in stretches of 256 KiB, two at a time; records of
    // a few hundred bytes put heads across every stretch's end, and records
    // larger than a stretch are skipped.
    QList<QByteArray> Small, Mixed;
    // Bodies of 100 to 699 bytes make records of 300 to 899. The lengths vary, so the ends of the
    // stretches fall at different places within a record.
    for (int I = 0; I < 4000; ++I)
        Small << Item("Small " + QByteArray::number(I), "Cat",
                      QByteArray(100 + (I * 37) % 600, char('a' + I % 26)));
    // Items 150, 450 and 750 have bodies of 700 KiB and the ones after them 300 KiB, so two
    // records longer than a stretch follow each other directly.
    for (int I = 0; I < 900; ++I) {
        const int Body = I % 300 == 150   ? (700 << 10)
                         : I % 300 == 151 ? (300 << 10)
                                          : 200 + I % 500;
        Mixed << Item("Mixed " + QByteArray::number(I), "Cat",
                      QByteArray(Body, char('A' + I % 26)));
    }
    const QByteArray SmallFile = Library(Small);
    const QByteArray MixedFile = Library(Mixed);
    const qint64 Stretch = 256 << 10;
    QTest::newRow("small records") << SmallFile;
    QTest::newRow("large records among small") << MixedFile;
    // Just past or just short of the end of a stretch, at bytes 262147, 524388, 1048577 and
    // 1310713, where an error in joining two stretches would show.
    for (const qint64 Cut : {Stretch + 3, 2 * Stretch + 100, 4 * Stretch + 1, 5 * Stretch - 7})
        QTest::newRow(qPrintable(QString("small, cut at %1").arg(Cut))) << SmallFile.left(Cut);
    // The first three cuts fall inside large bodies. Item 150 starts at byte 71199 and ends at
    // 788199, item 151 runs on to 1095599, and item 450 covers 1304348 to 2021348. The last cut
    // takes one byte from the final record.
    for (const qint64 Cut : {qint64(120000), qint64(800000), qint64(1400000), MixedFile.size() - 1})
        QTest::newRow(qPrintable(QString("mixed, cut at %1").arg(Cut))) << MixedFile.left(Cut);
}

void TestLibraryFormat::fileReadAheadMatchesBytes() {
    QFETCH(QByteArray, file);
    QTemporaryDir Dir;
    const QString Path = Dir.filePath("lib.kvl");
    QVERIFY(WriteFile(Path, file));

    // Loading from bytes is the reference here, and the file must give the same result. Dir is
    // declared earlier and so destroyed later, which keeps the file in place for as long as the
    // engines exist.
    TVectorEngine FromBytes, FromFile;
    FromBytes.LoadLibraryFromBytes(file);
    FromFile.LoadLibraryFromFile(Path);
    const TLoadResult &Expected = FromBytes.LastLoadResult();
    const TLoadResult &Got = FromFile.LastLoadResult();
    QCOMPARE(Got.Kind, Expected.Kind);
    QCOMPARE(Got.Reason, Expected.Reason);
    QCOMPARE(Got.ItemsRead, Expected.ItemsRead);
    // The kind and the number of items could agree by chance; the offset shows that both stopped
    // at the same byte.
    QCOMPARE(Got.StoppedAtOffset, Expected.StoppedAtOffset);
    QCOMPARE(FromFile.Signs, FromBytes.Signs);
    for (int I = 0; I < FromBytes.GetLibraryItemCount(); ++I)
        QCOMPARE(FromFile.ReadLibraryItem(I), FromBytes.ReadLibraryItem(I));
}

void TestLibraryFormat::lengthByteAboveCapacity() {
    QByteArray Doc = Item("", "");
    // Length bytes of 255 with text filling every field and beyond.
    Doc.replace(16, 51, QByteArray(1, '\xff') + QByteArray(50, 'N'));
    // The category field begins at 16 + 51 = 67 and has a length byte and 100 characters. The name
    // field before it has 50.
    Doc.replace(67, 101, QByteArray(1, '\xff') + QByteArray(100, 'C'));
    // Fills the rest of the 192 bytes with another letter, so a category read beyond its 100
    // characters would pick up an X.
    Doc.replace(168, 24, QByteArray(24, 'X'));

    TVectorEngine Engine;
    Engine.LoadLibraryFromBytes(Library({Doc}));
    QCOMPARE(Engine.LastLoadResult().Kind, TLoadResult::Loaded);
    // A length of 255 is cut to the field's capacity: 50 characters for the name, with no C from
    // the next field, and 100 for the category.
    QCOMPARE(Engine.Signs, QStringList{QString(50, 'N')});
    QCOMPARE(Engine.GetLibraryIndexItem(0), QString(100, 'C'));
    // The limit applies to the texts taken from the item; its bytes stay as they were, the 255s
    // included.
    QCOMPARE(Engine.ReadLibraryItem(0), Doc);
}

// Bytes 7 to 11 of the signature travel from the last header read to the next save.
void TestLibraryFormat::headerKeepsUninterpretedBytes() {
    TVectorEngine Engine;
    Engine.LoadLibraryFromBytes(Header(0, 0, 1, QByteArray("\x06KiVLib\x01\x02\x03\x04\x05", 12)));
    QCOMPARE(Engine.SaveLibraryToBytes().left(12),
             QByteArray("\x06KiVLib\x01\x02\x03\x04\x05", 12));

    // A short file replaces only the bytes it supplies; not a library, items stay.
    TVectorEngine Short;
    Short.LoadLibraryFromBytes(Library({Item("Stay", "Put")}));
    // Nine bytes: the signature's first seven and two more. Bytes 9 to 11 keep the zeros of the
    // library loaded before.
    Short.LoadLibraryFromBytes(QByteArray("\x06KiVLib\xAA\xBB", 9));
    QCOMPARE(Short.LastLoadResult().Kind, TLoadResult::NotALibrary);
    QCOMPARE(Short.LibraryHeader.ToBytes().left(12), QByteArray("\x06KiVLib\xAA\xBB\0\0\0", 12));
    // The count lies beyond the nine bytes supplied, so it keeps its value and still agrees with
    // the one item the engine holds.
    QCOMPARE(Short.LibraryHeader.ObjectCount, 1);
    QCOMPARE(Short.Signs, QStringList{"Stay"});
}

QTEST_GUILESS_MAIN(TestLibraryFormat)
#include "tst_libraryformat.moc"
