// SPDX-License-Identifier: MIT
// The reading of item records below the engine: the bounds-checked cursor,
// and the three readers each handing a sink the same records and stopping
// for the same reason, without memory for what a size field only claims.
#include <QBuffer>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>

#include "AllocationMeter.h"
#include "LibraryFixtures.h"
#include "LibraryRoundTrip.h"
#include "format/LibraryFormat.h"
#include "format/RecordChecksum.h"

using Fixture::Header;
using Fixture::Item;
using Fixture::Record;

namespace {

using TStep = std::function<void(TRecordCursor &)>;

struct TTaken {
    qint64 Offset;
    qint64 Size;
    QByteArray Header;
    QByteArray Document;
    quint64 Checksum;
    bool operator==(const TTaken &) const = default;
};

// Keeps a copy of every record a reader hands over.
class TListSink : public TRecordSink {
public:
    explicit TListSink(bool aChecksums = false) : Checksums(aChecksums) {}
    void TakeRecord(qint64 aOffset, qint64 aSize, QByteArrayView aHeader,
                    const QByteArray &aDocument, quint64 aChecksum) override {
        Taken.append(TTaken{aOffset, aSize, aHeader.toByteArray(), aDocument, aChecksum});
    }
    bool TakesChecksums() const override { return Checksums; }
    void PumpEvents(qint64) override {}
    QList<TTaken> Taken;

private:
    bool Checksums;
};

// A file's bytes handed out a window at a time, each window in the same
// buffer, so that what a reader keeps of the last one is overwritten. A
// window that would hold aBadByte fails, as a read of a bad block does; the
// file may hold fewer bytes than its length says, as when it shrinks.
class TWindowSource : public TRecordSource {
public:
    TWindowSource(const QByteArray &aFile, qint64 aWindow, qint64 aBadByte, qint64 aShrunkTo)
        : File(aFile), Window(aWindow), BadByte(aBadByte),
          Available(aShrunkTo >= 0 ? aShrunkTo : aFile.size()), Buffer(aWindow, '\0') {}
    qint64 Length() const override { return File.size(); }
    QByteArrayView At(qint64 aPosition, qint64) override {
        const qint64 End = std::min(aPosition + Window, Available);
        if (aPosition >= End)
            return QByteArrayView();
        if (BadByte >= aPosition && BadByte < End) {
            HasFailed = true;
            return QByteArrayView();
        }
        Buffer.fill('\xAA');
        std::memcpy(Buffer.data(), File.constData() + aPosition, size_t(End - aPosition));
        return QByteArrayView(Buffer.constData(), End - aPosition);
    }
    bool Failed() const override { return HasFailed; }
    QString Failure() const override { return QStringLiteral("Input/output error"); }

private:
    QByteArray File;
    qint64 Window;
    qint64 BadByte;
    qint64 Available;
    QByteArray Buffer;
    bool HasFailed = false;
};

enum TReader { FromBytes, FromBuffer, FromPipe, FromSource };

// The records after aFile's header, read by aReader into aSink.
TLoadResult ReadRecords(TReader aReader, const QByteArray &aFile, TListSink &aSink) {
    TLibraryHeader Head;
    Head.AssignBytes(aFile);
    const qint64 Declared = Head.ObjectCount;
    TLoadResult Result;
    QBuffer Buffer;
    Buffer.setData(aFile);
    RoundTrip::TPipeDevice Pipe(aFile, 7);
    char Skipped[TLibraryHeader::Size];
    switch (aReader) {
    case FromBytes:
        ReadBytesRecords(aFile, Declared, aSink, Result);
        break;
    case FromBuffer:
        Buffer.open(QIODevice::ReadOnly);
        ReadFully(Buffer, Skipped, TLibraryHeader::Size);
        ReadStreamRecords(Buffer, Declared, aSink, Result);
        break;
    case FromPipe:
        ReadFully(Pipe, Skipped, TLibraryHeader::Size);
        ReadStreamRecords(Pipe, Declared, aSink, Result);
        break;
    case FromSource: {
        TWindowSource Source(aFile, 4096, -1, -1);
        ReadSourceRecords(Source, Declared, aSink, Result);
        break;
    }
    }
    return Result;
}

// Four documents, two of them longer than a window of 300 bytes.
const QList<QByteArray> &Documents() {
    static const QList<QByteArray> Docs = {
        Item("Short", "A", QByteArray(10, 's')), Item("Long", "A", QByteArray(1000, 'l')),
        Item("Middle", "B", QByteArray(50, 'm')), Item("Longer", "B", QByteArray(2000, 'L'))};
    return Docs;
}

// Where record aIndex (0-based) of Documents() starts: its size field.
qint64 RecordAt(int aIndex) {
    qint64 Offset = TLibraryHeader::Size;
    for (int I = 0; I < aIndex; ++I)
        Offset += RecordSizeField + Documents()[I].size();
    return Offset;
}

} // namespace

Q_DECLARE_METATYPE(TStep)
Q_DECLARE_METATYPE(TDamage)

class TestRecordCursor : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void failureSticks_data();
    void failureSticks();
    void readersAgree_data();
    void readersAgree();
    void sourceRecords_data();
    void sourceRecords();
};

void TestRecordCursor::initTestCase() {
    // The bound on memory below means nothing unless the meter sees the heap.
    AllocationMeter::Start();
    {
        QByteArray Block(1 << 20, 'x');
        QVERIFY(AllocationMeter::PeakSinceStart() >= Block.size());
    }
}

// A read that does not fit in the bytes of the view (not those of the
// buffer around it) fails without moving, and every read after it fails
// too, however small: the fields of a record are read in a row and checked
// once.
void TestRecordCursor::failureSticks_data() {
    QTest::addColumn<TStep>("before"); // reads that fit
    QTest::addColumn<TStep>("failing");
    constexpr qint64 Largest = std::numeric_limits<qint64>::max();
    const TStep Nothing = [](TRecordCursor &) {};
    const TStep One = [](TRecordCursor &C) { C.Skip(1); };
    const TStep ToSeven = [](TRecordCursor &C) { C.Skip(C.Remaining() - 7); };
    QTest::newRow("take one byte too many")
        << One << TStep([](TRecordCursor &C) { C.Take(C.Remaining() + 1); });
    QTest::newRow("skip one byte too many")
        << One << TStep([](TRecordCursor &C) { C.Skip(C.Remaining() + 1); });
    QTest::newRow("a size field of seven bytes")
        << ToSeven << TStep([](TRecordCursor &C) { C.TakeInt64(); });
    QTest::newRow("take a negative count") << One << TStep([](TRecordCursor &C) { C.Take(-1); });
    QTest::newRow("skip a negative count") << One << TStep([](TRecordCursor &C) { C.Skip(-1); });
    // A check that adds the count to the position overflows here.
    QTest::newRow("take the largest count")
        << One << TStep([](TRecordCursor &C) { C.Take(Largest); });
    QTest::newRow("skip the largest count")
        << One << TStep([](TRecordCursor &C) { C.Skip(Largest); });
    QTest::newRow("take the smallest count")
        << Nothing << TStep([](TRecordCursor &C) { C.Take(std::numeric_limits<qint64>::min()); });
}

void TestRecordCursor::failureSticks() {
    QFETCH(TStep, before);
    QFETCH(TStep, failing);
    // The view is the middle of a larger buffer.
    const QByteArray Buffer = QByteArray(16, 'x') + QByteArray::fromHex("0102030405060708") +
                              "twelve bytes" + QByteArray(16, 'y');
    const QByteArrayView View = QByteArrayView(Buffer).sliced(16, 20);
    TRecordCursor Cursor(View, 1000);
    before(Cursor);
    QVERIFY(!Cursor.Failed());
    const qint64 Offset = Cursor.Offset();
    const qint64 Remaining = Cursor.Remaining();

    failing(Cursor);
    QVERIFY(Cursor.Failed());
    QCOMPARE(Cursor.Offset(), Offset);
    QCOMPARE(Cursor.Remaining(), Remaining);
    // What would fit now fails as well, and yields nothing.
    QCOMPARE(Cursor.Take(1), QByteArrayView());
    QCOMPARE(Cursor.Take(0), QByteArrayView());
    QCOMPARE(Cursor.TakeInt64(), qint64(0));
    Cursor.Skip(1);
    QVERIFY(Cursor.Failed());
    QCOMPARE(Cursor.Offset(), Offset);
}

// Bytes at hand, a device that knows its length, a pipe that hands out a few
// bytes at a time and a file read through windows: the same records, the
// same reason to stop, and no more memory than the bytes themselves, whatever
// a size field claims.
void TestRecordCursor::readersAgree_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("reader");
    QTest::addColumn<int>("read");
    QTest::addColumn<TDamage>("damage");
    QTest::addColumn<qint64>("stoppedSize");

    const QByteArray A = Item("Circle", "Shapes", QByteArray(300, 'c'));
    const QByteArray B = Item("Square", "Shapes");
    const QByteArray Head = Header(3) + Record(A);
    const qint64 GiB = qint64(1) << 30, TiB = qint64(1) << 40;
    const struct {
        const char *Name;
        QByteArray File;
        int Read;
        TDamage Damage;
        qint64 Size;
    } Rows[] = {
        {"three items", Head + Record(B) + Record(A), 3, TDamage::None, 0},
        {"a size of 1 GiB, a record's bytes left", Head + Record(GiB, A), 1, TDamage::RunsPastEnd,
         GiB},
        {"a size of 1 TiB, a record's bytes left", Head + Record(TiB, A), 1, TDamage::RunsPastEnd,
         TiB},
        {"one byte short", Head + Record(B) + Record(A).chopped(1), 2, TDamage::RunsPastEnd,
         A.size()},
        {"a size of -1", Head + Record(-1, B), 1, TDamage::BadSize, -1},
        {"a size below the header", Head + Record(191, B.left(191)), 1, TDamage::ShorterThanHeader,
         191},
        {"the size cut off", Head + Record(B) + Record(A).left(5), 2, TDamage::SizeCutOff, 0},
        {"ends before the third", Head + Record(B), 2, TDamage::EndsBefore, 0},
    };
    const std::pair<TReader, const char *> Readers[] = {
        {FromBytes, "bytes"}, {FromBuffer, "buffer"}, {FromPipe, "pipe"}, {FromSource, "file"}};
    for (const auto &Row : Rows)
        for (const auto &[Reader, Label] : Readers)
            QTest::addRow("%s, %s", Row.Name, Label)
                << Row.File << int(Reader) << Row.Read << Row.Damage << Row.Size;
}

void TestRecordCursor::readersAgree() {
    QFETCH(QByteArray, file);
    QFETCH(int, reader);
    QFETCH(int, read);
    QFETCH(TDamage, damage);
    QFETCH(qint64, stoppedSize);
    const QList<Fixture::TParsedItem> Whole = Fixture::Parse(file);

    TListSink Sink;
    AllocationMeter::Start();
    const TLoadResult Result = ReadRecords(TReader(reader), file, Sink);
    const qint64 Peak = AllocationMeter::PeakSinceStart();

    QCOMPARE(Result.Kind, damage == TDamage::None ? TLoadResult::Loaded : TLoadResult::Damaged);
    QCOMPARE(Result.Damage, damage);
    QCOMPARE(Result.ItemsRead, read);
    QCOMPARE(Result.ItemsDeclared, 3);
    if (damage != TDamage::None) {
        QCOMPARE(Result.StoppedAtItem, read + 1);
        QCOMPARE(Result.StoppedAtSize, stoppedSize);
    }
    QCOMPARE(Sink.Taken.size(), read);
    qint64 Offset = TLibraryHeader::Size;
    for (int I = 0; I < read; ++I) {
        const TTaken &Taken = Sink.Taken[I];
        const QByteArray &Document = Whole[I].Document;
        QCOMPARE(Taken.Offset, Offset + RecordSizeField);
        QCOMPARE(Taken.Size, Document.size());
        QCOMPARE(Taken.Header, Document.left(TFileHeader::Size));
        // A file's reader leaves the documents where they are.
        QCOMPARE(Taken.Document, TReader(reader) == FromSource ? QByteArray() : Document);
        Offset += RecordSizeField + Document.size();
    }
    if (damage != TDamage::None)
        QCOMPARE(Result.StoppedAtOffset, Offset);
    // The pipe is read through a piece of 64 KiB, the records are kept.
    const qint64 Allowed = 2 * file.size() + (qint64(256) << 10);
    QVERIFY2(
        Peak <= Allowed,
        qPrintable(
            QStringLiteral("%1 bytes of heap for %2 bytes of records").arg(Peak).arg(file.size())));
}

// A file read through windows smaller than its documents: each document read
// whole for its checksum where the sink asks for one (its header kept aside
// from the windows that follow), skipped otherwise; a read that fails, or a
// file that holds fewer bytes than it says, stops at the record it is in.
void TestRecordCursor::sourceRecords_data() {
    QTest::addColumn<bool>("checksums");
    QTest::addColumn<qint64>("badByte");  // -1: none
    QTest::addColumn<qint64>("shrunkTo"); // -1: the whole file is there
    QTest::addColumn<int>("read");
    QTest::addColumn<TDamage>("damage");
    const qint64 Whole = RecordAt(4);
    const struct {
        const char *Name;
        bool Checksums;
        qint64 BadByte, ShrunkTo;
        int Read;
        TDamage Damage;
    } Rows[] = {
        {"whole, with checksums", true, -1, -1, 4, TDamage::None},
        {"whole, without checksums", false, -1, -1, 4, TDamage::None},
        {"a bad byte in the third size field", false, RecordAt(2) + 3, -1, 2, TDamage::ReadFailed},
        {"a bad byte inside the second document, with checksums", true, RecordAt(1) + 600, -1, 1,
         TDamage::ReadFailed},
        // The document is skipped, its bytes never read.
        {"a bad byte inside the second document, without checksums", false, RecordAt(1) + 600, -1,
         4, TDamage::None},
        {"shrunk inside the fourth header", false, -1, RecordAt(3) + 100, 3, TDamage::RunsPastEnd},
        {"shrunk inside the fourth document, with checksums", true, -1, RecordAt(3) + 1000, 3,
         TDamage::RunsPastEnd},
        {"shrunk before the third record", false, -1, RecordAt(2), 2, TDamage::EndsBefore},
        {"shrunk by a byte, with checksums", true, -1, Whole - 1, 3, TDamage::RunsPastEnd},
    };
    for (const auto &Row : Rows)
        QTest::newRow(Row.Name) << Row.Checksums << Row.BadByte << Row.ShrunkTo << Row.Read
                                << Row.Damage;
}

void TestRecordCursor::sourceRecords() {
    QFETCH(bool, checksums);
    QFETCH(qint64, badByte);
    QFETCH(qint64, shrunkTo);
    QFETCH(int, read);
    QFETCH(TDamage, damage);
    const QByteArray File = Fixture::Library(Documents());
    TWindowSource Source(File, 300, badByte, shrunkTo);
    TListSink Sink(checksums);
    TLoadResult Result;
    ReadSourceRecords(Source, Documents().size(), Sink, Result);

    QCOMPARE(Result.Damage, damage);
    QCOMPARE(Result.ItemsRead, read);
    QCOMPARE(Sink.Taken.size(), read);
    for (int I = 0; I < read; ++I) {
        const QByteArray &Document = Documents()[I];
        const TTaken Expected{RecordAt(I) + RecordSizeField, Document.size(),
                              Document.left(TFileHeader::Size), QByteArray(),
                              checksums ? TRecordChecksum::Of(Document.constData(), Document.size())
                                        : 0};
        QVERIFY2(Sink.Taken[I] == Expected, qPrintable(QStringLiteral("record %1").arg(I + 1)));
    }
    if (damage == TDamage::None) {
        QCOMPARE(Result.Kind, TLoadResult::Loaded);
        return;
    }
    // A read that failed says nothing of the file: the system could not read it.
    QCOMPARE(Result.Kind,
             damage == TDamage::ReadFailed ? TLoadResult::Unreadable : TLoadResult::Damaged);
    QCOMPARE(Result.SystemError, damage == TDamage::ReadFailed);
    QCOMPARE(Result.StoppedAtItem, read + 1);
    QCOMPARE(Result.StoppedAtOffset, RecordAt(read));
    QCOMPARE(Result.SystemReason,
             damage == TDamage::ReadFailed ? QStringLiteral("Input/output error") : QString());
    if (damage == TDamage::ReadFailed)
        QCOMPARE(Result.Describe(), QStringLiteral("cannot be read: Input/output error (after %1 "
                                                   "of %2 items)")
                                        .arg(read)
                                        .arg(Documents().size()));
}

QTEST_GUILESS_MAIN(TestRecordCursor)
#include "tst_recordcursor.moc"
