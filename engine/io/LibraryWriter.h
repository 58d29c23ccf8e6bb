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
#include "io/ScatterPart.h"
#include "io/WriteBehind.h"

class TInputFile;

// Writes records to a device in large pieces. Records that stay in their input
// files are gathered by their place in the output; once a piece of the output
// is planned, each input is read in offset order, nearby records in one read,
// and each record checks that its size, name and bytes are still the ones
// loaded (the checksum its load took), in the memory they are written from.
// Many small records bound for a file are placed instead (TRecordPlacer).
// The bytes go out through a TWriteBehind.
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

    // True when the records of a library of aCount records, the longest
    // aLongest bytes, aTotal bytes in all, go to aDevice placed rather than
    // gathered (TRecordPlacer).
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
    // The aCount records after the header, one way or the other (see Places).
    void PlaceAll(qint64 aCount);
    void GatherAll(qint64 aCount);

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
    std::vector<TScatterPart> Parts;
    TReadHelpers Readers;
};
