// SPDX-License-Identifier: MIT
// The writer that puts a library's records into a new file.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>

#include <functional>
#include <vector>

#include "io/LargeMemory.h"
#include "io/LibrarySave.h"
#include "io/ReadHelpers.h"
#include "io/WriteBehind.h"

#include <sys/uio.h>

class TInputFile;

// Writes records to a device in large pieces. Records that stay in their input
// files are gathered by their place in the output; once a piece of the output
// is planned, each input is read in offset order, nearby records in one read,
// and each record checks that its size, name and bytes are still the ones
// loaded (the checksum its load took), in the memory they are written from.
class TLibraryWriter {
public:
    // The records of aPlan decide the size of the buffers, which are taken
    // from aMemory: a small library gets small ones.
    TLibraryWriter(QIODevice &aDevice, TWritePlan &aPlan, TScratchMemory &aMemory);
    ~TLibraryWriter();
    // Called every few milliseconds while the reads that fill a piece run (a
    // piece of records gathered from all over the inputs takes a while, and
    // a read may wait for the disk) and between the slices of a piece
    // written out.
    void SetGiveTurn(std::function<void()> aGiveTurn) { GiveTurn = std::move(aGiveTurn); }
    // The file will be synced once complete: sync it while it is written, so
    // that the disk works beside the writing and the last sync finds little left.
    void SyncAsItGoes() { Out.SyncAsItGoes(); }
    // Writes the plan's header and its records in its order, gathered or
    // placed; the writer is done.
    void WriteAll();

    // Many small records bound for a file are better placed than gathered:
    // gathering reads every input again for each piece of output, placing
    // reads each input once. Each record goes to the stretch of the file its
    // piece will take, in the order it comes; then each piece is read back
    // and put in order where it lies. True when that is the way for aCount
    // records, the longest aLongest bytes, aTotal bytes in all, on aDevice.
    static bool Places(QIODevice &aDevice, qint64 aTotal, qint64 aCount, qint64 aLongest);

private:
    struct TMeasure {
        qint64 Total;   // the bytes of the whole library
        qint64 Longest; // record
    };
    static TMeasure Measure(const TWritePlan &aPlan);
    TLibraryWriter(QIODevice &aDevice, TWritePlan &aPlan, TMeasure aMeasure,
                   TScratchMemory &aMemory);
    void Write(QByteArrayView aBytes);
    void WriteRecord(const QByteArray &aDocument);
    void CopyRecord(const TInputFile &aInput, qint64 aOffset, qint64 aSize, size_t aItem,
                    quint64 aChecksum);
    // Writes what is still gathered.
    void Finish();
    // Placing (see Places): Distributes says whether the records are placed.
    // Then StartPlacing marks out the pieces by the records' lengths in the
    // output's order, every record is placed once in any order, best in the
    // order of the inputs (Place, PlaceHeld), EndPlacing is called, and the
    // records are written in output order, one NextPlaced each, instead of
    // CopyRecord and WriteRecord.
    bool Distributes(qint64 aCount, qint64 aLongest);
    void PlaceRecords();
    void StartPlacing();
    void Place(qint64 aRank, const TInputFile &aInput, qint64 aOffset, qint64 aSize, size_t aItem,
               quint64 aChecksum);
    void PlaceHeld(qint64 aRank, const QByteArray &aDocument);
    void EndPlacing();
    void NextPlaced();

    struct TPlanned {
        const TInputFile *Input;
        qint64 Start; // of the record (its size field) in the input
        qint64 Length;
        qint64 Place; // in the output piece
        quint64 Checksum;
    };
    void StartFill();
    void EndFill();
    void Flush();
    void CopyLarge(const TInputFile &aInput, qint64 aStart, qint64 aLength, size_t aItem,
                   quint64 aChecksum);
    // A record's size field and item aItem's name (Check), and its document's bytes (CheckWhole).
    void Check(const TInputFile &aInput, const char *aRecord, qint64 aSize, size_t aItem) const;
    void CheckWhole(const TInputFile &aInput, const char *aRecord, qint64 aSize,
                    quint64 aChecksum) const;

    QIODevice &Device;
    TWritePlan &Library;
    qint64 TotalBytes;
    qint64 LongestRecord;
    qint64 PieceBytes;    // the output piece
    qint64 ReadBytes;     // the size of Scratch
    qint64 HalfBytes;     // a piece gathered while the one before goes out
    char *Buffer;         // PieceBytes, or two halves while gathering
    char *Scratch;        // one read of an input
    qint64 Used = 0;      // in the half being gathered
    int Half = 0;         // the half being gathered
    qint64 Unwritten = 0; // bytes in the other half, gathered and not written yet
    char *Gathering() const { return Buffer + Half * HalfBytes; }
    void WriteUnwritten();
    std::vector<TPlanned> Plan;
    std::function<void()> GiveTurn;
    TWriteBehind Out;
    // The reads that fill a piece, each ending after the record of Plan
    // its JobEnd says, and the places they scatter to.
    std::vector<TReadJob> Jobs;
    std::vector<size_t> JobEnds;
    std::vector<iovec> Parts;
    TReadHelpers Readers;

    // Placing (see Distributes).
    struct TPiece {
        qint64 FirstRank;
        qint64 Start; // in the file
        qint64 Bytes;
        qint64 Placed = 0; // bytes in the file so far
        qint64 Held = 0;   // bytes waiting in the piece's part of Buffer
    };
    struct TWaiting {
        qint64 Rank;
        qint64 Start; // in the input
        qint64 Length;
        quint64 Checksum;
    };
    TPiece &PieceOf(qint64 aRank);
    void PutPlaced(qint64 aRank, const char *aHead, qint64 aHeadSize, const char *aBody,
                   qint64 aBodySize);
    void ReadWaiting();
    void EmptyBucket(TPiece &aPiece);
    void WriteAt(const char *aData, qint64 aSize, qint64 aOffset);
    void WriteGathered();
    bool Distributing = false;
    std::vector<TPiece> Pieces;
    std::vector<quint32, TLargeAllocator<quint32>> PlaceOfRank; // in its piece
    qint64 LengthOfRank(qint64 aRank) const; // of the record at that place in the output
    qint64 BucketBytes = 0;
    const TInputFile *WaitingInput = nullptr;
    qint64 WaitingStart = 0;
    qint64 WaitingEnd = 0;
    std::vector<TWaiting> Waiting;
    qint64 NextRank = 0;
    size_t NextPiece = 0;
    bool PieceInPlace = false; // the piece being written lies in order already
    // Records of the piece waiting to be written at GatherAt, Gathered bytes in all.
    std::vector<iovec> Gather;
    qint64 Gathered = 0;
    qint64 GatherAt = 0;
};
