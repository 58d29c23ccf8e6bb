// SPDX-License-Identifier: MIT
// Placing: how a save writes many small records to a file.
#pragma once

#include <QByteArray>
#include <QIODevice>

#include <functional>
#include <vector>

#include "io/LargeMemory.h"
#include "io/LibrarySave.h"
#include "io/ScatterPart.h"
#include "io/SystemHandle.h"

class TInputFile;
class TWriteBehind;

// Many small records bound for a file are better placed than gathered:
// gathering reads every input again for each piece of output, placing
// reads each input once. Each record goes to the stretch of the file its
// piece will take, in the order it comes; then each piece is read back
// and put in order where it lies.
class TRecordPlacer {
public:
    // True when that is the way for aCount records, the longest aLongest
    // bytes, aTotal bytes in all, on aDevice.
    static bool Suits(QIODevice &aDevice, qint64 aTotal, qint64 aCount, qint64 aLongest);

    // Buffer: PieceBytes, in which records wait by piece and a piece is read
    // back; Scratch: ReadBytes, one read of an input.
    struct TMemory {
        char *Buffer;
        qint64 PieceBytes;
        char *Scratch;
        qint64 ReadBytes;
    };
    // The records of aPlan go after what aOut has written to aDevice (the
    // library's header), which has a file's handle. aGiveTurn is called
    // between reads and writes.
    TRecordPlacer(QIODevice &aDevice, TWritePlan &aPlan, TWriteBehind &aOut, TMemory aMemory,
                  const std::function<void()> &aGiveTurn);
    // Every record placed once, in the order the plan holds them (each input
    // front to back): StartPlacing marks out the pieces by the records'
    // lengths in the output's order, in the one walk of the plan in that
    // order, each record is placed (Place, PlaceHeld), then EndPlacing.
    void PlaceRecords();
    // Then the records are written in output order, one NextPlaced each.
    void NextPlaced();

private:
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
    void StartPlacing(TItemOrder &aRankOf);
    void Place(qint64 aRank, const TInputFile &aInput, qint64 aOffset, qint64 aSize, size_t aItem,
               quint64 aChecksum);
    void PlaceHeld(qint64 aRank, const QByteArray &aDocument);
    void EndPlacing();
    TPiece &PieceOf(qint64 aRank);
    void PutPlaced(qint64 aRank, const char *aHead, qint64 aHeadSize, const char *aBody,
                   qint64 aBodySize);
    void ReadWaiting();
    void EmptyBucket(TPiece &aPiece);
    void WriteAt(const char *aData, qint64 aSize, qint64 aOffset);
    void WriteGathered();

    QIODevice &Device;
    TWritePlan &Library;
    TWriteBehind &Out;
    const std::function<void()> &GiveTurn;
    const TSystemHandle Handle;
    const qint64 PieceBytes; // the output piece
    const qint64 ReadBytes;  // the size of Scratch
    char *const Buffer;
    char *const Scratch;
    std::vector<TPiece> Pieces;
    // Per block of 2^RankBlockBits ranks, the piece that holds its first.
    static constexpr int RankBlockBits = 12;
    std::vector<size_t> FirstPieceOfBlock;
    std::vector<quint32, TLargeAllocator<quint32>> PlaceOfRank; // in its piece
    qint64 BucketBytes = 0;
    const TInputFile *WaitingInput = nullptr;
    qint64 WaitingStart = 0;
    qint64 WaitingEnd = 0;
    std::vector<TWaiting> Waiting;
    qint64 NextRank = 0;
    size_t NextPiece = 0;
    bool PieceInPlace = false; // the piece being written lies in order already
    // Records of the piece waiting to be written at GatherAt, Gathered bytes in all.
    std::vector<TScatterPart> Gather;
    qint64 Gathered = 0;
    qint64 GatherAt = 0;
};
