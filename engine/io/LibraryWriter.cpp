// SPDX-License-Identifier: MIT
#include "LibraryWriter.h"

#include <QFileDevice>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include "EngineErrors.h"
#include "format/LibraryFormat.h"
#include "format/RecordChecksum.h"
#include "io/InputFile.h"
#include "io/SystemCalls.h"

namespace {

// The output is written in pieces of this size. Small records sit all over
// their inputs in no useful order; a piece gathers enough of them that
// reading an input's stretch once is cheaper than a read call per record.
constexpr qint64 OutputPiece = qint64(8) << 20;
constexpr qint64 ReadPiece = qint64(1) << 20;
// Bytes between two wanted records that are read rather than skipped: fewer
// than a read call costs to copy.
constexpr qint64 ReadThrough = qint64(32) << 10;
// Records written in order go out in calls of at most this many bytes, with
// a turn of the event loop between them, and this many records (the
// system's limit for one call).
constexpr qint64 WriteSlice = qint64(256) << 10;
constexpr size_t GatherCalls = 1024;
} // namespace

TLibraryWriter::TLibraryWriter(QIODevice &aDevice, TWritePlan &aPlan, TScratchMemory &aMemory)
    : TLibraryWriter(aDevice, aPlan, Measure(aPlan), aMemory) {}

TLibraryWriter::TMeasure TLibraryWriter::Measure(const TWritePlan &aPlan) {
    TMeasure Sizes{TLibraryHeader::Size, 0};
    for (size_t ID = 0; ID < aPlan.Order.size(); ++ID) {
        const qint64 Length = aPlan.Record(ID).Length();
        Sizes.Total += Length;
        Sizes.Longest = std::max(Sizes.Longest, Length);
    }
    return Sizes;
}

TLibraryWriter::TLibraryWriter(QIODevice &aDevice, TWritePlan &aPlan, TMeasure aMeasure,
                               TScratchMemory &aMemory)
    : Device(aDevice), Library(aPlan), TotalBytes(aMeasure.Total), LongestRecord(aMeasure.Longest),
      PieceBytes(std::clamp<qint64>(TotalBytes, 1, OutputPiece)),
      ReadBytes(std::clamp<qint64>(TotalBytes, 1, ReadPiece)), HalfBytes((PieceBytes + 1) / 2),
      Buffer(aMemory.AtLeast(2 * HalfBytes + ReadBytes)), Scratch(Buffer + 2 * HalfBytes),
      Out(aDevice, GiveTurn) {}

TLibraryWriter::~TLibraryWriter() = default;

void TLibraryWriter::WriteAll() {
    Write(Library.Header);
    const qint64 Count = qint64(Library.Order.size());
    // Placing turns the order into each item's place in it: the loop below
    // then goes by the writer alone.
    const bool Placed = Distributes(Count, LongestRecord);
    if (Placed)
        PlaceRecords();
    for (qint64 K = 0; K < Count; ++K) {
        if (Placed) {
            NextPlaced(); // the writer knows the records' lengths and places
        } else {
            const size_t Item = Library.Order[size_t(K)];
            const TRecordBytes Record = Library.Record(Item);
            if (!Record.Input)
                WriteRecord(*Record.Held);
            else
                CopyRecord(*Record.Input, Record.Offset, Record.Size, Item, Record.Checksum);
        }
        Library.Written(K);
    }
    Finish();
}

void TLibraryWriter::Flush() {
    // The piece's reads run while the piece before it goes out.
    StartFill();
    try {
        WriteUnwritten();
    } catch (...) {
        Readers.Abandon();
        throw;
    }
    EndFill();
    Unwritten = Used;
    Half = 1 - Half;
    Used = 0;
}

void TLibraryWriter::WriteUnwritten() {
    const qint64 Bytes = std::exchange(Unwritten, 0);
    Out.Write(Buffer + (1 - Half) * HalfBytes, Bytes);
}

void TLibraryWriter::Write(QByteArrayView aBytes) {
    if (Used + aBytes.size() > HalfBytes)
        Flush();
    if (aBytes.size() >= HalfBytes) {
        WriteUnwritten();
        Out.Write(aBytes.data(), aBytes.size());
        return;
    }
    std::memcpy(Gathering() + Used, aBytes.data(), size_t(aBytes.size()));
    Used += aBytes.size();
}

void TLibraryWriter::WriteRecord(const QByteArray &aDocument) {
    char SizeBytes[RecordSizeField];
    qToLittleEndian<qint64>(aDocument.size(), SizeBytes);
    Write(QByteArrayView(SizeBytes, RecordSizeField));
    Write(aDocument);
}

void TLibraryWriter::Check(const TInputFile &aInput, const char *aRecord, qint64 aSize,
                           size_t aItem) const {
    const QByteArrayView Header(aRecord + RecordSizeField, TFileHeader::Size);
    if (qFromLittleEndian<qint64>(aRecord) != aSize ||
        !TFileHeader::AuthorIs(Header, Library.Name(aItem)))
        throw TSaveError(ChangedWhileMerging(aInput));
}

void TLibraryWriter::CheckWhole(const TInputFile &aInput, const char *aRecord, qint64 aSize,
                                quint64 aChecksum) const {
    // The checksum covers the name, and costs less than decoding it.
    // The bytes that go out are these, in memory here: whatever happens to
    // the file from now on, the output holds what was loaded.
    if (qFromLittleEndian<qint64>(aRecord) != aSize ||
        TRecordChecksum::Of(aRecord + RecordSizeField, aSize) != aChecksum)
        throw TSaveError(ChangedWhileMerging(aInput));
}

void TLibraryWriter::CopyRecord(const TInputFile &aInput, qint64 aOffset, qint64 aSize,
                                size_t aItem, quint64 aChecksum) {
    // The record's size field is copied with it: the check proves it is the one loaded.
    const qint64 Start = aOffset - RecordSizeField;
    const qint64 Length = aSize + RecordSizeField;
    if (Length > std::min(ReadBytes, HalfBytes)) {
        Flush();
        WriteUnwritten();
        CopyLarge(aInput, Start, Length, aItem, aChecksum);
        return;
    }
    if (Used + Length > HalfBytes)
        Flush();
    Plan.push_back(TPlanned{&aInput, Start, Length, Used, aChecksum});
    Used += Length;
}

void TLibraryWriter::StartFill() {
    std::sort(Plan.begin(), Plan.end(), [](const TPlanned &A, const TPlanned &B) {
        return A.Input != B.Input ? std::less<>()(A.Input, B.Input) : A.Start < B.Start;
    });
    // One read for the records that lie close together in one input, each
    // straight to its place; the bytes between them are read past.
    const qint64 Skip = std::min<qint64>(ReadThrough, TReadHelpers::MostSkipped);
    Jobs.clear();
    JobEnds.clear();
    Parts.clear();
    for (size_t First = 0; First < Plan.size();) {
        const TPlanned &Head = Plan[First];
        const size_t FirstPart = Parts.size();
        qint64 End = Head.Start;
        size_t Last = First;
        for (; Last < Plan.size(); ++Last) {
            const TPlanned &Next = Plan[Last];
            if (Last > First &&
                (Next.Input != Head.Input || Next.Start < End || Next.Start - End > Skip ||
                 Next.Start + Next.Length - Head.Start > ReadBytes ||
                 Parts.size() - FirstPart + 2 > TReadHelpers::MostParts))
                break;
            if (Next.Start > End)
                Parts.push_back(iovec{nullptr, size_t(Next.Start - End)});
            Parts.push_back(iovec{Gathering() + Next.Place, size_t(Next.Length)});
            End = Next.Start + Next.Length;
        }
        Jobs.push_back(TReadJob{Head.Input, Head.Start, FirstPart, Parts.size() - FirstPart,
                                End - Head.Start});
        JobEnds.push_back(Last);
        First = Last;
    }
    Readers.Begin(Jobs, Parts);
}

void TLibraryWriter::EndFill() {
    Readers.Wait(GiveTurn);
    size_t Record = 0;
    for (size_t J = 0; J < Jobs.size(); ++J) {
        if (!Jobs[J].Complete())
            throw TSaveError(ChangedWhileMerging(*Plan[Record].Input));
        for (; Record < JobEnds[J]; ++Record)
            CheckWhole(*Plan[Record].Input, Gathering() + Plan[Record].Place,
                       Plan[Record].Length - RecordSizeField, Plan[Record].Checksum);
    }
    Plan.clear();
}

void TLibraryWriter::CopyLarge(const TInputFile &aInput, qint64 aStart, qint64 aLength,
                               size_t aItem, quint64 aChecksum) {
    // The first piece holds the size field and the header, checked before any
    // of it goes out; the last is written once the whole document is found
    // to be the one loaded.
    TRecordChecksum Sum;
    for (qint64 Done = 0; Done < aLength;) {
        const qint64 Piece = std::min(PieceBytes, aLength - Done);
        Parts.assign(1, iovec{Buffer, size_t(Piece)});
        Jobs.assign(1, TReadJob{&aInput, aStart + Done, 0, 1, Piece});
        Readers.Run(Jobs, Parts, GiveTurn);
        if (!Jobs.front().Complete())
            throw TSaveError(ChangedWhileMerging(aInput));
        if (Done == 0)
            Check(aInput, Buffer, aLength - RecordSizeField, aItem);
        const qint64 Size = Done == 0 ? RecordSizeField : 0;
        Sum.Add(Buffer + Size, Piece - Size);
        if (Done + Piece == aLength && Sum.Value() != aChecksum)
            throw TSaveError(ChangedWhileMerging(aInput));
        Out.Write(Buffer, Piece);
        Done += Piece;
    }
}

void TLibraryWriter::Finish() {
    if (!Distributing) { // placed pieces are written out as they end
        Flush();
        WriteUnwritten();
    }
    Out.EndEarlySync();
}

// ---------------------------------------------------------------- placing

bool TLibraryWriter::Places(QIODevice &aDevice, qint64 aTotal, qint64 aCount, qint64 aLongest) {
#ifdef Q_OS_LINUX
    const auto *File = qobject_cast<QFileDevice *>(&aDevice);
    const int Handle = File ? File->handle() : -1;
    const qint64 PieceBytes = std::clamp<qint64>(aTotal, 1, OutputPiece);
    // Below this, on average, a record costs less to read again with its
    // neighbours for every piece than to copy four times.
    constexpr qint64 SmallRecord = qint64(4) << 10;
    const qint64 RecordBytes = aTotal - TLibraryHeader::Size;
    if (Handle < 0 || aCount < 2 || RecordBytes <= PieceBytes || RecordBytes / aCount > SmallRecord)
        return false;
    // Pieces are written at their places and read back: a file open for both,
    // and not for appending, where the system ignores the place.
    struct stat Info {};
    const int Flags = ::fcntl(Handle, F_GETFL);
    if (::fstat(Handle, &Info) != 0 || !S_ISREG(Info.st_mode) || Flags < 0 ||
        (Flags & O_ACCMODE) != O_RDWR || (Flags & O_APPEND) != 0)
        return false;
    return quint64(aCount) <= std::numeric_limits<quint32>::max() &&
           quint64(aLongest) <= std::numeric_limits<quint32>::max();
#else
    Q_UNUSED(aDevice);
    Q_UNUSED(aTotal);
    Q_UNUSED(aCount);
    Q_UNUSED(aLongest);
    return false;
#endif
}

bool TLibraryWriter::Distributes(qint64 aCount, qint64 aLongest) {
    if (!Places(Device, TotalBytes, aCount, aLongest))
        return false;
    WriteUnwritten();
    Out.Write(Gathering(), Used); // the library's header
    Used = 0;
    Distributing = true;
    Out.HoldEarlySyncs();
    PlaceOfRank.resize(size_t(aCount));
    return true;
}

qint64 TLibraryWriter::LengthOfRank(qint64 aRank) const {
    return Library.Record(Library.Order[size_t(aRank)]).Length();
}

void TLibraryWriter::PlaceRecords() {
    // Items in the order they are held, never in the order of the output:
    // an input's items come in the order of its file, so each input is read
    // front to back, and the items' places are read one after the other.
    // Each item's place in the output, for as long as they are placed.
    const TItemOrder &Order = Library.Order;
    TItemOrder RankOf(Order.size());
    for (size_t Rank = 0; Rank < Order.size(); ++Rank)
        RankOf[Order[Rank]] = quint32(Rank);
    StartPlacing();
    for (size_t ID = 0; ID < RankOf.size(); ++ID) {
        const TRecordBytes Record = Library.Record(ID);
        if (!Record.Input)
            PlaceHeld(RankOf[ID], *Record.Held);
        else
            Place(RankOf[ID], *Record.Input, Record.Offset, Record.Size, ID, Record.Checksum);
    }
    EndPlacing();
}

void TLibraryWriter::StartPlacing() {
    qint64 Start = Device.pos();
    for (size_t Rank = 0; Rank < Library.Order.size(); ++Rank) {
        const qint64 Length = LengthOfRank(qint64(Rank));
        if (Pieces.empty() ||
            (Pieces.back().Bytes > 0 && Pieces.back().Bytes + Length > PieceBytes))
            Pieces.push_back(TPiece{qint64(Rank), Start, 0});
        Pieces.back().Bytes += Length;
        Start += Length;
    }
    Gather.reserve(GatherCalls);
    // Each piece has an equal part of Buffer in which its records gather.
    BucketBytes = std::max<qint64>(PieceBytes / qint64(std::max<size_t>(Pieces.size(), 1)), 1);
}

TLibraryWriter::TPiece &TLibraryWriter::PieceOf(qint64 aRank) {
    const auto After = std::upper_bound(
        Pieces.begin(), Pieces.end(), aRank,
        [](qint64 aValue, const TPiece &aPiece) { return aValue < aPiece.FirstRank; });
    return *std::prev(After);
}

void TLibraryWriter::Place(qint64 aRank, const TInputFile &aInput, qint64 aOffset, qint64 aSize,
                           size_t aItem, quint64 aChecksum) {
    const qint64 Start = aOffset - RecordSizeField;
    const qint64 Length = aSize + RecordSizeField;
    if (Length > ReadBytes) {
        // Longer than a read: in reads of its own, each straight to its place.
        ReadWaiting();
        TPiece &Piece = PieceOf(aRank);
        EmptyBucket(Piece);
        PlaceOfRank[size_t(aRank)] = quint32(Piece.Placed);
        TRecordChecksum Sum;
        for (qint64 Done = 0; Done < Length;) {
            const qint64 Part = std::min(ReadBytes, Length - Done);
            if (!aInput.ReadAt(Scratch, Part, Start + Done))
                throw TSaveError(ChangedWhileMerging(aInput));
            if (Done == 0)
                Check(aInput, Scratch, aSize, aItem);
            const qint64 Size = Done == 0 ? RecordSizeField : 0;
            Sum.Add(Scratch + Size, Part - Size);
            if (Done + Part == Length && Sum.Value() != aChecksum)
                throw TSaveError(ChangedWhileMerging(aInput));
            WriteAt(Scratch, Part, Piece.Start + Piece.Placed);
            Piece.Placed += Part;
            Done += Part;
            if (GiveTurn)
                GiveTurn();
        }
        return;
    }
    // Records that lie close together in one input share a read.
    if (&aInput != WaitingInput || Start < WaitingStart || Start - WaitingEnd > ReadThrough ||
        Start + Length - WaitingStart > ReadBytes) {
        ReadWaiting();
        WaitingInput = &aInput;
        WaitingStart = Start;
        WaitingEnd = Start;
    }
    Waiting.push_back(TWaiting{aRank, Start, Length, aChecksum});
    WaitingEnd = std::max(WaitingEnd, Start + Length);
}

void TLibraryWriter::PlaceHeld(qint64 aRank, const QByteArray &aDocument) {
    char SizeBytes[RecordSizeField];
    qToLittleEndian<qint64>(aDocument.size(), SizeBytes);
    PutPlaced(aRank, SizeBytes, RecordSizeField, aDocument.constData(), aDocument.size());
}

void TLibraryWriter::ReadWaiting() {
    if (Waiting.empty())
        return;
    if (!WaitingInput->ReadAt(Scratch, WaitingEnd - WaitingStart, WaitingStart))
        throw TSaveError(ChangedWhileMerging(*WaitingInput));
    for (const TWaiting &Record : Waiting) {
        const char *Bytes = Scratch + (Record.Start - WaitingStart);
        CheckWhole(*WaitingInput, Bytes, Record.Length - RecordSizeField, Record.Checksum);
        PutPlaced(Record.Rank, Bytes, Record.Length, nullptr, 0);
    }
    Waiting.clear();
    WaitingInput = nullptr;
    if (GiveTurn)
        GiveTurn();
}

void TLibraryWriter::PutPlaced(qint64 aRank, const char *aHead, qint64 aHeadSize, const char *aBody,
                               qint64 aBodySize) {
    TPiece &Piece = PieceOf(aRank);
    const qint64 Length = aHeadSize + aBodySize;
    if (Piece.Held + Length > BucketBytes)
        EmptyBucket(Piece);
    // Below 8 MiB: a piece larger than that is one record, at its start.
    PlaceOfRank[size_t(aRank)] = quint32(Piece.Placed + Piece.Held);
    if (Length > BucketBytes) {
        WriteAt(aHead, aHeadSize, Piece.Start + Piece.Placed);
        WriteAt(aBody, aBodySize, Piece.Start + Piece.Placed + aHeadSize);
        Piece.Placed += Length;
        return;
    }
    char *Bucket = Buffer + (&Piece - Pieces.data()) * BucketBytes;
    std::memcpy(Bucket + Piece.Held, aHead, size_t(aHeadSize));
    if (aBodySize > 0)
        std::memcpy(Bucket + Piece.Held + aHeadSize, aBody, size_t(aBodySize));
    Piece.Held += Length;
}

void TLibraryWriter::EmptyBucket(TPiece &aPiece) {
    WriteAt(Buffer + (&aPiece - Pieces.data()) * BucketBytes, aPiece.Held,
            aPiece.Start + aPiece.Placed);
    aPiece.Placed += aPiece.Held;
    aPiece.Held = 0;
}

void TLibraryWriter::WriteAt(const char *aData, qint64 aSize, qint64 aOffset) {
    while (aSize > 0) {
        const ssize_t Written = RetryOnInterrupt(
            [&] { return ::pwrite(Out.FileHandle(), aData, size_t(aSize), off_t(aOffset)); });
        // A short write is followed by one that says why.
        if (Written <= 0)
            throw TSaveError(WriteFailure(Written < 0 ? errno : 0));
        aData += Written;
        aSize -= Written;
        aOffset += Written;
    }
}

void TLibraryWriter::EndPlacing() {
    ReadWaiting();
    for (TPiece &Piece : Pieces) {
        EmptyBucket(Piece);
        // Every record placed once, or the pieces are not what they claim.
        if (Piece.Placed != Piece.Bytes)
            throw TSaveError(TEngineFault{.Kind = TErrorKind::NotFilled});
    }
}

void TLibraryWriter::NextPlaced() {
    const qint64 Rank = NextRank++;
    const qint64 Length = LengthOfRank(Rank);
    const TPiece &Piece = Pieces[NextPiece];
    const qint64 End = NextPiece + 1 < Pieces.size() ? Pieces[NextPiece + 1].FirstRank
                                                     : qint64(Library.Order.size());
    if (Rank == Piece.FirstRank) {
        GatherAt = Piece.Start;
        // Records that came in the order they go (a piece of one record, or
        // of inputs already in order) stay where they are.
        PieceInPlace = true;
        for (qint64 R = Rank + 1; R < End && PieceInPlace; ++R)
            PieceInPlace = PlaceOfRank[size_t(R)] > PlaceOfRank[size_t(R - 1)];
        if (PieceInPlace) {
            if (!Device.seek(Piece.Start + Piece.Bytes))
                throw TSaveError(
                    TEngineFault{.Kind = TErrorKind::Failure, .Reason = Device.errorString()});
            Out.Wrote(Piece.Bytes);
        } else {
            const qint64 Got = ReadSome(Out.FileHandle(), Buffer, Piece.Bytes, Piece.Start);
            if (Got != Piece.Bytes)
                throw TSaveError(Got < 0 ? WriteFailure(errno)
                                         : TEngineFault{.Kind = TErrorKind::CutShort});
        }
    }
    if (!PieceInPlace) {
        // Written from where they lie in the piece, many records a call: the
        // system copies each once, with no copy in between.
        if (Gathered + Length > WriteSlice || Gather.size() == GatherCalls)
            WriteGathered();
        Gather.push_back(iovec{Buffer + PlaceOfRank[size_t(Rank)], size_t(Length)});
        Gathered += Length;
    }
    if (Rank + 1 == End) {
        WriteGathered();
        if (!PieceInPlace && !Device.seek(Piece.Start + Piece.Bytes))
            throw TSaveError(
                TEngineFault{.Kind = TErrorKind::Failure, .Reason = Device.errorString()});
        ++NextPiece;
    }
}

void TLibraryWriter::WriteGathered() {
    size_t First = 0;
    while (First < Gather.size()) {
        const ssize_t Written = RetryOnInterrupt([&] {
            return ::pwritev(Out.FileHandle(), Gather.data() + First,
                             int(std::min(Gather.size() - First, GatherCalls)), off_t(GatherAt));
        });
        // A short write is followed by one that says why.
        if (Written <= 0)
            throw TSaveError(WriteFailure(Written < 0 ? errno : 0));
        GatherAt += Written;
        First = PassParts(Gather.data(), Gather.size(), First, size_t(Written));
        Out.Wrote(Written);
        if (GiveTurn)
            GiveTurn();
    }
    Gather.clear();
    Gathered = 0;
}
