// SPDX-License-Identifier: MIT
#include "RecordPlacer.h"

#include <QFileDevice>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "EngineErrors.h"
#include "format/LibraryFormat.h"
#include "format/RecordChecksum.h"
#include "io/FileCalls.h"
#include "io/InputFile.h"
#include "io/ReadHelpers.h"
#include "io/RecordCopy.h"
#include "io/WriteBehind.h"

namespace {
// Records written in order go out in calls of at most this many bytes, with
// a turn of the event loop between them, and this many records (the
// system's limit for one call).
constexpr qint64 WriteSlice = qint64(256) << 10;
constexpr size_t GatherCalls = 1024;
} // namespace

bool TRecordPlacer::Suits(QIODevice &aDevice, qint64 aTotal, qint64 aCount, qint64 aLongest) {
#ifdef Q_OS_LINUX
    const auto *File = qobject_cast<QFileDevice *>(&aDevice);
    const TSystemHandle Handle = File ? HandleOfDevice(*File) : NoSystemHandle;
    const qint64 PieceBytes = std::clamp<qint64>(aTotal, 1, OutputPiece);
    // Below this, on average, a record costs less to read again with its
    // neighbours for every piece than to copy four times.
    constexpr qint64 SmallRecord = qint64(4) << 10;
    const qint64 RecordBytes = aTotal - TLibraryHeader::Size;
    if (Handle == NoSystemHandle || aCount < 2 || RecordBytes <= PieceBytes ||
        RecordBytes / aCount > SmallRecord)
        return false;
    // Pieces are written at their places and read back: a file open for both,
    // and not for appending, where the system ignores the place.
    if (!ReadsAndWritesAnywhere(Handle))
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

TRecordPlacer::TRecordPlacer(QIODevice &aDevice, TWritePlan &aPlan, TWriteBehind &aOut,
                             TMemory aMemory, const std::function<void()> &aGiveTurn)
    : Device(aDevice), Library(aPlan), Out(aOut), GiveTurn(aGiveTurn), Handle(aOut.FileHandle()),
      PieceBytes(aMemory.PieceBytes), ReadBytes(aMemory.ReadBytes), Buffer(aMemory.Buffer),
      Scratch(aMemory.Scratch) {
    Out.HoldEarlySyncs();
    PlaceOfRank.resize(Library.Order.size());
}

void TRecordPlacer::PlaceRecords() {
    // Each item's place in the output, for as long as they are placed.
    TItemOrder RankOf(Library.Order.size());
    StartPlacing(RankOf);
    // Items in the order they are held, never in the order of the output:
    // an input's items come in the order of its file, so each input is read
    // front to back, and the items' places are read one after the other.
    for (size_t ID = 0; ID < RankOf.size(); ++ID) {
        const TRecordBytes Record = Library.Record(ID);
        if (!Record.Input)
            PlaceHeld(RankOf[ID], *Record.Held);
        else
            Place(RankOf[ID], *Record.Input, Record.Offset, Record.Size, ID, Record.Checksum);
    }
    EndPlacing();
}

void TRecordPlacer::StartPlacing(TItemOrder &aRankOf) {
    // The one walk of the plan in output order: the pieces marked out by the
    // records' lengths, and each item's place in the output.
    TPlanWalk Records(Library);
    qint64 Start = Device.pos();
    for (size_t Rank = 0; Rank < Library.Order.size(); ++Rank) {
        const TPlacedRecord &Placed = Records.Next();
        aRankOf[Placed.Item] = quint32(Rank);
        const qint64 Length = Placed.Bytes.Length();
        if (Pieces.empty() ||
            (Pieces.back().Bytes > 0 && Pieces.back().Bytes + Length > PieceBytes))
            Pieces.push_back(TPiece{qint64(Rank), Start, 0});
        Pieces.back().Bytes += Length;
        Start += Length;
    }
    // The first piece of each block of ranks: a rank's piece is then looked
    // for among a few.
    const size_t Blocks = (Library.Order.size() >> RankBlockBits) + 1;
    FirstPieceOfBlock.assign(Blocks + 1, 0);
    size_t Piece = 0;
    for (size_t Block = 0; Block < Blocks; ++Block) {
        const qint64 First = qint64(Block << RankBlockBits);
        while (Piece + 1 < Pieces.size() && Pieces[Piece + 1].FirstRank <= First)
            ++Piece;
        FirstPieceOfBlock[Block] = Piece;
    }
    FirstPieceOfBlock[Blocks] = Pieces.size();
    Gather.reserve(GatherCalls);
    // Each piece has an equal part of Buffer in which its records gather.
    BucketBytes = std::max<qint64>(PieceBytes / qint64(std::max<size_t>(Pieces.size(), 1)), 1);
}

TRecordPlacer::TPiece &TRecordPlacer::PieceOf(qint64 aRank) {
    const size_t Block = size_t(aRank) >> RankBlockBits;
    // The rank's piece holds the block's first rank or the next block's, or
    // lies between them.
    const auto First = Pieces.begin() + qsizetype(FirstPieceOfBlock[Block]);
    const auto Last =
        Pieces.begin() + qsizetype(std::min(FirstPieceOfBlock[Block + 1] + 1, Pieces.size()));
    const auto After =
        std::upper_bound(First, Last, aRank, [](qint64 aValue, const TPiece &aPiece) {
            return aValue < aPiece.FirstRank;
        });
    return *std::prev(After);
}

void TRecordPlacer::Place(qint64 aRank, const TInputFile &aInput, qint64 aOffset, qint64 aSize,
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
                CheckRecordStart(aInput, Scratch, aSize, Library, aItem);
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

void TRecordPlacer::PlaceHeld(qint64 aRank, const QByteArray &aDocument) {
    char SizeBytes[RecordSizeField];
    qToLittleEndian<qint64>(aDocument.size(), SizeBytes);
    PutPlaced(aRank, SizeBytes, RecordSizeField, aDocument.constData(), aDocument.size());
}

void TRecordPlacer::ReadWaiting() {
    if (Waiting.empty())
        return;
    if (!WaitingInput->ReadAt(Scratch, WaitingEnd - WaitingStart, WaitingStart))
        throw TSaveError(ChangedWhileMerging(*WaitingInput));
    for (const TWaiting &Record : Waiting) {
        const char *Bytes = Scratch + (Record.Start - WaitingStart);
        CheckRecord(*WaitingInput, Bytes, Record.Length - RecordSizeField, Record.Checksum);
        PutPlaced(Record.Rank, Bytes, Record.Length, nullptr, 0);
    }
    Waiting.clear();
    WaitingInput = nullptr;
    if (GiveTurn)
        GiveTurn();
}

void TRecordPlacer::PutPlaced(qint64 aRank, const char *aHead, qint64 aHeadSize, const char *aBody,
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

void TRecordPlacer::EmptyBucket(TPiece &aPiece) {
    WriteAt(Buffer + (&aPiece - Pieces.data()) * BucketBytes, aPiece.Held,
            aPiece.Start + aPiece.Placed);
    aPiece.Placed += aPiece.Held;
    aPiece.Held = 0;
}

void TRecordPlacer::WriteAt(const char *aData, qint64 aSize, qint64 aOffset) {
    while (aSize > 0) {
        const qint64 Written = WriteSomeAt(Handle, aData, aSize, aOffset);
        // A short write is followed by one that says why.
        if (Written <= 0)
            throw TSaveError(WriteFailure(Written < 0 ? errno : 0));
        aData += Written;
        aSize -= Written;
        aOffset += Written;
    }
}

void TRecordPlacer::EndPlacing() {
    ReadWaiting();
    for (TPiece &Piece : Pieces) {
        EmptyBucket(Piece);
        // Every record placed once, or the pieces are not what they claim.
        if (Piece.Placed != Piece.Bytes)
            throw TSaveError(TEngineFault{.Kind = TErrorKind::NotFilled});
    }
}

void TRecordPlacer::NextPlaced() {
    const qint64 Rank = NextRank++;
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
            const qint64 Got = ReadSome(Handle, Buffer, Piece.Bytes, Piece.Start);
            if (Got != Piece.Bytes)
                throw TSaveError(Got < 0 ? WriteFailure(errno)
                                         : TEngineFault{.Kind = TErrorKind::CutShort});
        }
    }
    if (!PieceInPlace) {
        // Each record's length is in its size field, read back with it.
        const qint64 Place = PlaceOfRank[size_t(Rank)];
        const qint64 Size =
            Place + RecordSizeField <= Piece.Bytes ? qFromLittleEndian<qint64>(Buffer + Place) : -1;
        if (Size < 0 || Size > Piece.Bytes - Place - RecordSizeField)
            throw TSaveError(TEngineFault{.Kind = TErrorKind::NotFilled});
        const qint64 Length = RecordSizeField + Size;
        // Written from where they lie in the piece, many records a call: the
        // system copies each once, with no copy in between.
        if (Gathered + Length > WriteSlice || Gather.size() == GatherCalls)
            WriteGathered();
        Gather.push_back(TScatterPart{Buffer + Place, size_t(Length)});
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

void TRecordPlacer::WriteGathered() {
    size_t First = 0;
    while (First < Gather.size()) {
        const qint64 Written =
            WriteGatherAt(Handle, Gather.data() + First,
                          int(std::min(Gather.size() - First, GatherCalls)), GatherAt);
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
