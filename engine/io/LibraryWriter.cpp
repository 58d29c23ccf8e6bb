// SPDX-License-Identifier: MIT
#include "LibraryWriter.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

#include "EngineErrors.h"
#include "format/LibraryFormat.h"
#include "format/RecordChecksum.h"
#include "io/InputFile.h"
#include "io/RecordCopy.h"
#include "io/RecordPlacer.h"

// Puts a library's header and then its records on a device, reusing one block of memory. When
// gathering, records are given places in one half of the buffer; a flush fills that half from the
// inputs while the other half goes out, checks it, and swaps the two. So a half is written one
// flush after it was gathered, and whatever bypasses the halves must first drain both to keep the
// output in order. The totals are measured before construction because the buffer sizes depend on
// them.
TLibraryWriter::TLibraryWriter(QIODevice &aDevice, TWritePlan &aPlan, TScratchMemory &aMemory)
    : TLibraryWriter(aDevice, aPlan, Measure(aPlan), aMemory) {}

TLibraryWriter::TMeasure TLibraryWriter::Measure(const TWritePlan &aPlan) {
    const TRecordTotals Records = aPlan.Totals();
    return TMeasure{TLibraryHeader::Size + Records.Bytes, Records.Longest};
}

// Halves round up so that two of them hold at least PieceBytes: a piece of 5 bytes gives halves of
// 3, and Scratch starts at byte 6.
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
    if (Places(Device, TotalBytes, Count, LongestRecord))
        PlaceAll(Count);
    else
        GatherAll(Count);
    Out.EndEarlySync();
}

bool TLibraryWriter::Places(QIODevice &aDevice, qint64 aTotal, qint64 aCount, qint64 aLongest) {
    return TRecordPlacer::Suits(aDevice, aTotal, aCount, aLongest);
}

// The header must leave the buffer first, since the placer is handed that same memory from its
// start.
void TLibraryWriter::PlaceAll(qint64 aCount) {
    WriteUnwritten();
    Out.Write(Gathering(), Used); // the library's header
    Used = 0;
    TRecordPlacer Placer(Device, Library, Out, {Buffer, PieceBytes, Scratch, ReadBytes}, GiveTurn);
    // Placing turns the order into each item's place in it: the loop below
    // then goes by the placer alone.
    Placer.PlaceRecords();
    for (qint64 K = 0; K < aCount; ++K) {
        Placer.NextPlaced(); // the placer knows the records' lengths and places
        Library.Written(K);
    }
}

void TLibraryWriter::GatherAll(qint64 aCount) {
    TPlanWalk Records(Library);
    for (qint64 K = 0; K < aCount; ++K) {
        const TPlacedRecord &Placed = Records.Next();
        const TRecordBytes &Record = Placed.Bytes;
        if (!Record.Input)
            WriteRecord(*Record.Held);
        else
            CopyRecord(*Record.Input, Record.Offset, Record.Size, Placed.Item, Record.Checksum);
        Library.Written(K);
    }
    // The first call fills and checks the last half but only marks it unwritten; the second sends
    // it out.
    Flush();
    WriteUnwritten();
}

void TLibraryWriter::Flush() {
    // The piece's reads run while the piece before it goes out.
    StartFill();
    try {
        WriteUnwritten();
    } catch (...) {
        // The reads still running write into the buffer and use Jobs and Parts, so they are given
        // up before the exception leaves.
        Readers.Abandon();
        throw;
    }
    EndFill();
    // Only reached once every record in the half has passed its check, so unchecked bytes are
    // never marked for writing.
    Unwritten = Used;
    Half = 1 - Half;
    Used = 0;
}

void TLibraryWriter::WriteUnwritten() {
    // Zeroed before the write, so a repeated call does not send the same half twice.
    const qint64 Bytes = std::exchange(Unwritten, 0);
    Out.Write(Buffer + (1 - Half) * HalfBytes, Bytes);
}

void TLibraryWriter::Write(QByteArrayView aBytes) {
    if (Used + aBytes.size() > HalfBytes)
        Flush();
    // Used is 0 here: with anything gathered, a block this large would have overflowed the half
    // and caused the flush above. Only the other half can still be waiting, and it goes first.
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

void TLibraryWriter::CopyRecord(const TInputFile &aInput, qint64 aOffset, qint64 aSize,
                                size_t aItem, quint64 aChecksum) {
    // The record's size field is copied with it: the check proves it is the one loaded.
    const qint64 Start = aOffset - RecordSizeField;
    const qint64 Length = aSize + RecordSizeField;
    if (Length > std::min(ReadBytes, HalfBytes)) {
        // CopyLarge reads into the buffer from its start, across both halves, so neither may still
        // hold bytes.
        Flush();
        WriteUnwritten();
        CopyLarge(aInput, Start, Length, aItem, aChecksum);
        return;
    }
    if (Used + Length > HalfBytes)
        Flush();
    // Only the place is reserved now; the bytes arrive at the next flush. Reads can therefore be
    // sorted by input without changing the output order.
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
            // The first record is always taken, so each pass advances. A record starting before
            // End, such as the same one planned twice, needs its own read, because one read
            // delivers each byte to one place. The 2 allows for a gap and the record itself.
            if (Last > First &&
                (Next.Input != Head.Input || Next.Start < End || Next.Start - End > Skip ||
                 Next.Start + Next.Length - Head.Start > ReadBytes ||
                 Parts.size() - FirstPart + 2 > TReadHelpers::MostParts))
                break;
            // Records at 100 (50 bytes) and 170 (30 bytes) become three parts of 50, 20 and 30:
            // one read of 100 bytes whose middle part has no destination.
            if (Next.Start > End)
                Parts.push_back(TScatterPart{nullptr, size_t(Next.Start - End)});
            Parts.push_back(TScatterPart{Gathering() + Next.Place, size_t(Next.Length)});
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
        // Record stands at the first record of job J, so the error names the input that job read.
        if (!Jobs[J].Complete())
            ThrowShortRead(*Plan[Record].Input, Jobs[J].Error);
        for (; Record < JobEnds[J]; ++Record)
            CheckRecord(*Plan[Record].Input, Gathering() + Plan[Record].Place,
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
        Parts.assign(1, TScatterPart{Buffer, size_t(Piece)});
        Jobs.assign(1, TReadJob{&aInput, aStart + Done, 0, 1, Piece});
        Readers.Run(Jobs, Parts, GiveTurn);
        if (!Jobs.front().Complete())
            ThrowShortRead(aInput, Jobs.front().Error);
        if (Done == 0)
            CheckRecordStart(aInput, Buffer, aLength - RecordSizeField, Library, aItem);
        // The checksum covers the document alone, so the size field is left out of the first
        // piece's sum.
        const qint64 Size = Done == 0 ? RecordSizeField : 0;
        Sum.Add(Buffer + Size, Piece - Size);
        if (Done + Piece == aLength && Sum.Value() != aChecksum)
            throw TSaveError(ChangedWhileMerging(aInput));
        Out.Write(Buffer, Piece);
        Done += Piece;
    }
}
