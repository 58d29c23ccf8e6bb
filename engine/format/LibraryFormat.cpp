// SPDX-License-Identifier: MIT
#include "LibraryFormat.h"

#include <QFileDevice>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

#include "format/AnsiCodePage.h"
#include "format/RecordChecksum.h"

namespace {

constexpr char Signature[7] = {6, 'K', 'i', 'V', 'L', 'i', 'b'};
// A device of unknown length is read in pieces of this size, so that an item
// grows only by what arrives, never by what its size field claims.
constexpr qint64 SequentialChunk = qint64(64) << 10;
constexpr qint64 PumpInterval = 1024;

// The text of a short-string field: its bytes after the length byte.
QByteArrayView FieldText(QByteArrayView aHeader, int aOffset, int aCapacity) {
    // A length byte above the field's capacity is malformed: take the whole field, no more.
    const int Length = std::min<int>(static_cast<unsigned char>(aHeader[aOffset]), aCapacity);
    return aHeader.sliced(aOffset + 1, Length);
}

QString ShortString(QByteArrayView aHeader, int aOffset, int aCapacity) {
    return DecodeAnsi(FieldText(aHeader, aOffset, aCapacity));
}

// ---------------------------------------------------------------- what stops a load
// Every reader judges a record here, so that the same damage reads the same
// way from a file, a pipe or bytes.

// Why a record stops a load; None when it does not.
struct TProblem {
    TDamage Damage = TDamage::None;
    qint64 Size = 0;     // the record's size, where the damage is in it
    QString System = {}; // the system's words for a read that failed
    explicit operator bool() const { return Damage != TDamage::None; }
};

// Why a record of size aSize cannot be taken with aRemaining bytes after its
// size field (-1: a pipe, which does not say), or nothing.
TProblem SizeProblem(qint64 aSize, qint64 aRemaining) {
    if (aSize <= 0)
        return {TDamage::BadSize, aSize};
    if (aRemaining >= 0 && aSize > aRemaining)
        return {TDamage::RunsPastEnd, aSize};
    if (aSize > std::numeric_limits<qsizetype>::max() / 2)
        return {TDamage::TooLarge, aSize};
    return {};
}

// Checked once the bytes are there: a pipe that ends early runs past the end first.
TProblem HeaderProblem(qint64 aSize) {
    if (aSize < TFileHeader::Size)
        return {TDamage::ShorterThanHeader, aSize};
    return {};
}

TProblem ReadFailed(const QString &aSystemReason) {
    return {TDamage::ReadFailed, 0, aSystemReason};
}

void Stop(TLoadResult &aResult, qint64 aItem, qint64 aOffset, const TProblem &aWhy) {
    // A read that fails says nothing of the bytes, which were never seen.
    const bool Failed = aWhy.Damage == TDamage::ReadFailed;
    aResult.Kind = Failed ? TLoadResult::Unreadable : TLoadResult::Damaged;
    aResult.SystemError = Failed;
    aResult.Damage = aWhy.Damage;
    aResult.StoppedAtSize = aWhy.Size;
    aResult.SystemReason = aWhy.System;
    aResult.Reason =
        Failed ? aWhy.System : TLoadResult::DamageText(aWhy.Damage, aItem, aWhy.Size, aWhy.System);
    aResult.StoppedAtItem = aItem;
    aResult.StoppedAtOffset = aOffset;
}

void Start(TLoadResult &aResult, qint64 aDeclared) {
    aResult = TLoadResult{TLoadResult::Loaded, QString(), 0, aDeclared};
}

void Counted(TLoadResult &aResult, TRecordSink &aSink, qint64 aBytesRead) {
    ++aResult.ItemsRead;
    // A large library takes a while to read: let the window keep painting.
    if (aResult.ItemsRead % PumpInterval == 0)
        aSink.PumpEvents(aBytesRead);
}

// Adds the aCount bytes of aSource from aPosition on to aSum; says why not
// if they cannot be read.
TProblem ChecksumRest(TRecordSource &aSource, qint64 aPosition, qint64 aCount,
                      TRecordChecksum &aSum, qint64 aSize) {
    while (aCount > 0) {
        const QByteArrayView Bytes = aSource.At(aPosition, 0);
        if (aSource.Failed())
            return ReadFailed(aSource.Failure());
        if (Bytes.isEmpty())
            return {TDamage::RunsPastEnd, aSize}; // the file shrank under us
        const qint64 Taken = std::min<qint64>(Bytes.size(), aCount);
        aSum.Add(Bytes.data(), Taken);
        aPosition += Taken;
        aCount -= Taken;
    }
    return {};
}

} // namespace

// ---------------------------------------------------------------- headers

QByteArray TLibraryHeader::ToBytes() const {
    QByteArray Bytes(Size, '\0');
    std::memcpy(Bytes.data(), Contents.data(), Contents.size());
    qToLittleEndian<qint32>(FileVersion, Bytes.data() + 12);
    qToLittleEndian<qint32>(ThemeCount, Bytes.data() + 16);
    qToLittleEndian<qint32>(ObjectCount, Bytes.data() + 20);
    return Bytes;
}

void TLibraryHeader::AssignBytes(QByteArrayView aBytes) {
    QByteArray Bytes = ToBytes();
    const qsizetype Given = std::min<qsizetype>(aBytes.size(), Size);
    if (Given > 0) // an empty view may carry no data pointer, which memcpy must not get
        std::memcpy(Bytes.data(), aBytes.data(), Given);
    std::memcpy(Contents.data(), Bytes.constData(), Contents.size());
    FileVersion = qFromLittleEndian<qint32>(Bytes.constData() + 12);
    ThemeCount = qFromLittleEndian<qint32>(Bytes.constData() + 16);
    ObjectCount = qFromLittleEndian<qint32>(Bytes.constData() + 20);
}

bool TLibraryHeader::IsLibrary() const {
    return FileVersion == 1 && std::memcmp(Contents.data(), Signature, sizeof Signature) == 0;
}

void TLibraryHeader::SetSignature() {
    FileVersion = 1;
    std::memcpy(Contents.data(), Signature, sizeof Signature);
}

QString TFileHeader::Author(QByteArrayView aHeader) {
    return ShortString(aHeader, AuthorOffset, AuthorCapacity);
}

QByteArrayView TFileHeader::AuthorText(QByteArrayView aHeader) {
    return FieldText(aHeader, AuthorOffset, AuthorCapacity);
}

QByteArrayView TFileHeader::RemarksField(QByteArrayView aHeader) {
    return aHeader.sliced(RemarksOffset,
                          1 + FieldText(aHeader, RemarksOffset, RemarksCapacity).size());
}

bool TFileHeader::AuthorIs(QByteArrayView aHeader, QStringView aName) {
    return AnsiDecodesTo(FieldText(aHeader, AuthorOffset, AuthorCapacity), aName);
}

void TFileHeader::SetAuthorText(char *aHeader, QByteArrayView aText) {
    Q_ASSERT(aText.size() <= AuthorCapacity);
    aHeader[AuthorOffset] = static_cast<char>(aText.size());
    if (!aText.isEmpty())
        std::memcpy(aHeader + AuthorOffset + 1, aText.data(), size_t(aText.size()));
}

QString TFileHeader::Remarks(QByteArrayView aHeader) {
    return ShortString(aHeader, RemarksOffset, RemarksCapacity);
}

namespace {

// Each outcome of a load, in the order of TLoadResult::TKind: the word a
// report gives it and the line that describes it.
struct TOutcomeText {
    const char *Status;
    const char *Description;
};
constexpr TOutcomeText OutcomeTexts[] = {
    {"loaded", "loaded"},
    {"unreadable", "cannot be read: %1"},
    {"not-a-library", "not a library"},
    // The reason names the item; the offset is for those who look at the bytes.
    {"damaged", "damaged: %1 of %2 items read (%3)"},
    {"out-of-memory", "out of memory after %1 of %2 items read"},
    {"not-read", "not read: the run stopped before it"},
};
static_assert(std::size(OutcomeTexts) == TLoadResult::NotRead + 1);

} // namespace

QString TLoadResult::Status() const {
    if (Kind == Unreadable && SystemError)
        return QStringLiteral("system-error");
    return QLatin1String(OutcomeTexts[Kind].Status);
}

QString TLoadResult::Describe() const {
    const QString Text = QLatin1String(OutcomeTexts[Kind].Description);
    if (Kind == Unreadable && StoppedAtItem > 0)
        return Text.arg(Reason) +
               QStringLiteral(" (after %1 of %2 items)").arg(ItemsRead).arg(ItemsDeclared);
    if (Kind == Unreadable)
        return Text.arg(Reason);
    if (Kind == Damaged)
        return Text.arg(ItemsRead).arg(ItemsDeclared).arg(Reason);
    if (Kind == OutOfMemory)
        // Before the header was read there is no count to give.
        return ItemsDeclared > 0 ? Text.arg(ItemsRead).arg(ItemsDeclared)
                                 : QStringLiteral("out of memory");
    return Text;
}

QString TLoadResult::DamageText(TDamage aDamage, qint64 aItem, qint64 aSize,
                                const QString &aSystemReason) {
    switch (aDamage) {
    case TDamage::None:
        break;
    case TDamage::EndsBefore:
        return QStringLiteral("the file ends before item %1").arg(aItem);
    case TDamage::SizeCutOff:
        return QStringLiteral("the size of item %1 is cut off").arg(aItem);
    case TDamage::BadSize:
        return QStringLiteral("item %1 has the size %2").arg(aItem).arg(aSize);
    case TDamage::TooLarge:
        return QStringLiteral("item %1 is too large").arg(aItem);
    case TDamage::RunsPastEnd:
        return QStringLiteral("item %1 runs past the end of the file").arg(aItem);
    case TDamage::ShorterThanHeader:
        return QStringLiteral("item %1 is shorter than its %2-byte header")
            .arg(aItem)
            .arg(TFileHeader::Size);
    case TDamage::ReadFailed:
        return QStringLiteral("item %1: %2").arg(QString::number(aItem), aSystemReason);
    }
    return QString();
}

qint64 ReadFully(QIODevice &aStream, char *aData, qint64 aSize) {
    // A pipe or socket hands out what has arrived so far: wait for the rest
    // before calling a header or a size short.
    qint64 Got = 0;
    while (Got < aSize) {
        const qint64 Now = aStream.read(aData + Got, aSize - Got);
        if (Now < 0 || (Now == 0 && !(aStream.isSequential() && aStream.waitForReadyRead(-1))))
            break;
        Got += Now;
    }
    return Got;
}

// ---------------------------------------------------------------- cursor

bool TRecordCursor::Reserve(qint64 aCount) {
    if (HasFailed || aCount < 0 || aCount > Remaining()) {
        HasFailed = true;
        return false;
    }
    return true;
}

qint64 TRecordCursor::TakeInt64() {
    if (!Reserve(8))
        return 0;
    const qint64 Value = qFromLittleEndian<qint64>(Bytes.data() + Position);
    Position += 8;
    return Value;
}

QByteArrayView TRecordCursor::Take(qint64 aCount) {
    if (!Reserve(aCount))
        return QByteArrayView();
    const QByteArrayView Taken = Bytes.sliced(Position, aCount);
    Position += aCount;
    return Taken;
}

void TRecordCursor::Skip(qint64 aCount) {
    if (Reserve(aCount))
        Position += aCount;
}
// ---------------------------------------------------------------- the three readers

void ReadSourceRecords(TRecordSource &aSource, qint64 aDeclared, TRecordSink &aSink,
                       TLoadResult &aResult) {
    Start(aResult, aDeclared);
    const bool Checksums = aSink.TakesChecksums();
    char HeaderCopy[TFileHeader::Size];
    const qint64 Length = aSource.Length();
    qint64 LastSize = 0;
    qint64 Position = TLibraryHeader::Size;
    for (qint64 Item = 1; Item <= aDeclared; ++Item) {
        const qint64 Left = std::max<qint64>(Length - Position, 0);
        const QByteArrayView Bytes = aSource.At(Position, LastSize);
        if (aSource.Failed()) {
            Stop(aResult, Item, Position, ReadFailed(aSource.Failure()));
            return;
        }
        TRecordCursor Cursor(Bytes, Position);
        const qint64 S = Cursor.TakeInt64();
        if (Cursor.Failed()) {
            Stop(aResult, Item, Position,
                 {Cursor.Remaining() <= 0 ? TDamage::EndsBefore : TDamage::SizeCutOff});
            return;
        }
        TProblem Problem = SizeProblem(S, Left - RecordSizeField);
        if (!Problem)
            Problem = HeaderProblem(S);
        const QByteArrayView Header = Cursor.Take(TFileHeader::Size);
        if (!Problem && Cursor.Failed()) // the file shrank under us
            Problem = {TDamage::RunsPastEnd, S};
        if (Problem) {
            Stop(aResult, Item, Position, Problem);
            return;
        }
        QByteArrayView Head = Header;
        quint64 Checksum = 0;
        if (Checksums) {
            const qint64 Here = std::min<qint64>(S, TFileHeader::Size + Cursor.Remaining());
            if (Here == S) {
                Checksum = TRecordChecksum::Of(Header.data(), S);
            } else {
                // The document goes on past the bytes at hand, which the next
                // reads may overwrite: its header is kept aside.
                std::memcpy(HeaderCopy, Header.data(), TFileHeader::Size);
                Head = QByteArrayView(HeaderCopy, TFileHeader::Size);
                TRecordChecksum Sum;
                Sum.Add(Header.data(), Here);
                const TProblem Failure =
                    ChecksumRest(aSource, Position + RecordSizeField + Here, S - Here, Sum, S);
                if (Failure) {
                    Stop(aResult, Item, Position, Failure);
                    return;
                }
                Checksum = Sum.Value();
            }
        }
        aSink.TakeRecord(Position + RecordSizeField, S, Head, QByteArray(), Checksum);
        Position += RecordSizeField + S;
        // A document read whole leaves the reads in order for the next one.
        LastSize = Checksums ? 0 : S;
        Counted(aResult, aSink, Position);
    }
}

void ReadStreamRecords(QIODevice &aStream, qint64 aDeclared, TRecordSink &aSink,
                       TLoadResult &aResult) {
    Start(aResult, aDeclared);
    const bool KnownLength = !aStream.isSequential();
    // The length is taken once: asking a file for it is a system call.
    const qint64 Length = KnownLength ? aStream.size() : -1;
    auto Remaining = [&] { return KnownLength ? Length - aStream.pos() : qint64(-1); };
    qint64 Offset = TLibraryHeader::Size;
    auto StopHere = [&](qint64 aItem, const TProblem &aWhy) {
        const auto *File = qobject_cast<QFileDevice *>(&aStream);
        Stop(aResult, aItem, Offset,
             (File && File->error() != QFileDevice::NoError) ? ReadFailed(File->errorString())
                                                             : aWhy);
    };

    QByteArray Piece; // what a sequential device delivers, a piece at a time
    for (qint64 Item = 1; Item <= aDeclared; ++Item) {
        char SizeBytes[RecordSizeField];
        const qint64 Got = ReadFully(aStream, SizeBytes, RecordSizeField);
        TRecordCursor Cursor(QByteArrayView(SizeBytes, Got), Offset);
        const qint64 S = Cursor.TakeInt64();
        if (Cursor.Failed()) {
            StopHere(Item, {Got <= 0 ? TDamage::EndsBefore : TDamage::SizeCutOff});
            return;
        }
        if (const TProblem Problem = SizeProblem(S, Remaining())) {
            StopHere(Item, Problem);
            return;
        }
        // A device of unknown length is read a piece at a time, so that the
        // item grows only by what arrives.
        QByteArray Document;
        qint64 Arrived = 0;
        if (KnownLength) {
            Document = QByteArray(static_cast<qsizetype>(S), Qt::Uninitialized);
            Arrived = aStream.read(Document.data(), S);
        } else {
            if (Piece.isEmpty())
                Piece = QByteArray(SequentialChunk, Qt::Uninitialized);
            while (Arrived < S) {
                const qint64 Now =
                    aStream.read(Piece.data(), std::min<qint64>(S - Arrived, SequentialChunk));
                if (Now < 0 || (Now == 0 && !aStream.waitForReadyRead(-1)))
                    break;
                Document.append(Piece.constData(), Now);
                Arrived += Now;
            }
        }
        const TProblem Problem =
            Arrived == S ? HeaderProblem(S) : TProblem{TDamage::RunsPastEnd, S};
        if (Problem) {
            StopHere(Item, Problem);
            return;
        }
        aSink.TakeRecord(Offset + RecordSizeField, S,
                         QByteArrayView(Document).first(TFileHeader::Size), Document, 0);
        Offset += RecordSizeField + S;
        Counted(aResult, aSink, KnownLength ? aStream.pos() : -1);
    }
}

void ReadBytesRecords(QByteArrayView aBytes, qint64 aDeclared, TRecordSink &aSink,
                      TLoadResult &aResult) {
    Start(aResult, aDeclared);
    TRecordCursor Cursor(aBytes, 0);
    Cursor.Skip(TLibraryHeader::Size);
    for (qint64 Item = 1; Item <= aDeclared; ++Item) {
        const qint64 Offset = Cursor.Offset();
        const qint64 Before = Cursor.Remaining();
        const qint64 S = Cursor.TakeInt64();
        if (Cursor.Failed()) {
            Stop(aResult, Item, Offset, {Before <= 0 ? TDamage::EndsBefore : TDamage::SizeCutOff});
            return;
        }
        TProblem Problem = SizeProblem(S, Cursor.Remaining());
        if (!Problem)
            Problem = HeaderProblem(S);
        if (Problem) {
            Stop(aResult, Item, Offset, Problem);
            return;
        }
        const QByteArrayView Document = Cursor.Take(S);
        aSink.TakeRecord(Offset + RecordSizeField, S, Document.first(TFileHeader::Size),
                         Document.toByteArray(), 0);
        Counted(aResult, aSink, Cursor.Offset());
    }
}
