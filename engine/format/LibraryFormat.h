// SPDX-License-Identifier: MIT
// The .kvl container: its headers, the three ways of reading its item records
// (a file, a stream, bytes) and the writer that puts records into a new file.
// The engine model (LoaderSaver) decides what to keep of what is read here.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>

#include <array>
#include <functional>
#include <future>
#include <memory>
#include <vector>

#include "io/LargeMemory.h"
#include "io/ReadHelpers.h"

#include <sys/stat.h>
#include <sys/uio.h>

// The 24-byte container header at the start of a library file.
struct TLibraryHeader {
    static constexpr int Size = 24;
    std::array<char, 12> Contents{}; // short-string signature "KiVLib"
    qint32 FileVersion = 0;
    qint32 ThemeCount = 0;  // distinct categories; written, never trusted on reading
    qint32 ObjectCount = 0; // item records that follow

    QByteArray ToBytes() const;
    // Replaces as many leading bytes as aBytes supplies (at most 24).
    void AssignBytes(QByteArrayView aBytes);
    bool IsLibrary() const;
    // Marks the header as a library's, keeping bytes 7 to 11 as they are.
    void SetSignature();
};

// The first 192 bytes of every item document; only Author (the item's name)
// and Remarks (its category) are read.
struct TFileHeader {
    static constexpr int Size = 192;
    static constexpr int AuthorOffset = 16;
    static constexpr int AuthorCapacity = 50;
    static constexpr int RemarksOffset = 67;
    static constexpr int RemarksCapacity = 100;

    // The fields' texts; aHeader holds at least Size bytes.
    static QString Author(QByteArrayView aHeader);
    static QString Remarks(QByteArrayView aHeader);
    // The Author field's text, still in the ANSI code page.
    static QByteArrayView AuthorText(QByteArrayView aHeader);
    // The Remarks field's bytes as stored: its length byte and its text.
    static QByteArrayView RemarksField(QByteArrayView aHeader);
    // Whether the Author text is aName, without making a string of it.
    static bool AuthorIs(QByteArrayView aHeader, QStringView aName);
};

// Bytes of the size field before each item document.
constexpr int RecordSizeField = 8;

// How the last LoadLibraryFromFile/LoadLibraryFromStream ended.
struct TLoadResult {
    enum TKind { Loaded, Unreadable, NotALibrary, Damaged };
    TKind Kind = Loaded;
    QString Reason;       // plain words: the system's reason, or where the data stopped
    qint64 ItemsRead = 0; // complete items kept
    qint64 ItemsDeclared = 0;
    // Where a damaged library's data stopped: the item (1-based) that could
    // not be read and the offset of its record in the data.
    qint64 StoppedAtItem = 0;
    qint64 StoppedAtOffset = -1;

    bool IsLibrary() const { return Kind == Loaded || Kind == Damaged; }
    // One line for the user: "not a library", "cannot be read: ...",
    // "damaged: 4 of 7 items read (item 5 runs past the end of the file)".
    QString Describe() const;
};

// Reads exactly as many bytes as a pipe or socket delivers before it ends;
// returns how many arrived.
qint64 ReadFully(QIODevice &aStream, char *aData, qint64 aSize);

// A bounds-checked reader over bytes at hand. A read past the end marks the
// cursor failed and yields zeros; the failure sticks, so a record's fields are
// read one after another and checked once.
class TRecordCursor {
public:
    TRecordCursor(QByteArrayView aBytes, qint64 aOffset) : Bytes(aBytes), Base(aOffset) {}
    qint64 TakeInt64();
    QByteArrayView Take(qint64 aCount);
    void Skip(qint64 aCount);
    bool Failed() const { return HasFailed; }
    qint64 Offset() const { return Base + Position; } // in the whole data
    qint64 Remaining() const { return Bytes.size() - Position; }

private:
    bool Reserve(qint64 aCount);

    QByteArrayView Bytes;
    qint64 Base;
    qint64 Position = 0;
    bool HasFailed = false;
};

// Receives each complete record a reader finds.
class TRecordSink {
public:
    virtual ~TRecordSink() = default;
    // aOffset: where the document starts in the data; aHeader: its first 192
    // bytes; aDocument: the whole document when the reader holds it (stream,
    // bytes), null for a file, whose items stay where they are.
    virtual void TakeRecord(qint64 aOffset, qint64 aSize, QByteArrayView aHeader,
                            const QByteArray &aDocument) = 0;
    // Every so many records, with the bytes read so far (-1: unknown).
    virtual void Pause(qint64 aBytesRead) = 0;
    // Every few milliseconds while a read waits for the disk.
    virtual void KeepResponsive() {}
};

// A library file that items stay in, open from its load until the last item
// that lives in it is gone. What it was when loaded is remembered, so that a
// save can tell whether the file still holds those bytes.
class TInputFile {
public:
    // Takes over aHandle, an open regular file.
    TInputFile(int aHandle, const QString &aPath);
    ~TInputFile();
    TInputFile(const TInputFile &) = delete;
    TInputFile &operator=(const TInputFile &) = delete;

    int Handle() const { return FileHandle; }
    const QString &Path() const { return FilePath; }
    qint64 Size() const { return Loaded.st_size; }
    // Still the same file under the same name, with the same size and times.
    bool IsUnchanged() const;
    bool IsFile(const struct stat &aStatus) const;
    // After this program replaced the file under its name (a save over its own
    // input), the open file is the one that counts.
    void KeepOpenFileOnly();
    // Reads exactly aSize bytes at aOffset; false if fewer are there.
    bool ReadAt(char *aData, qint64 aSize, qint64 aOffset) const;

private:
    int FileHandle;
    QString FilePath;
    struct stat Loaded {};
    bool CheckPath = true;
};

// The three ways of reading the records that follow a library header. Each
// stops at the first record that does not fit and says why in aResult, which
// is current at every record (a sink may throw).
void ReadFileRecords(const TInputFile &aFile, qint64 aDeclared, TRecordSink &aSink,
                     TLoadResult &aResult);
void ReadStreamRecords(QIODevice &aStream, qint64 aDeclared, TRecordSink &aSink,
                       TLoadResult &aResult);
void ReadBytesRecords(QByteArrayView aBytes, qint64 aDeclared, TRecordSink &aSink,
                      TLoadResult &aResult);

// Memory that one step of a save fills and the next takes over (the sort's
// keys, then the writer's buffers): pages touched once serve both.
class TScratchMemory {
public:
    // At least aSize bytes; what was there before may be lost.
    char *AtLeast(qint64 aSize);

private:
    struct TFree {
        qint64 Size;
        void operator()(char *aBytes) const { FreeLarge(aBytes, size_t(Size)); }
    };
    std::unique_ptr<char[], TFree> Bytes{nullptr, TFree{0}};
    qint64 Size = 0;
};

// Writes records to a device in large pieces. Records that stay in their input
// files are gathered by their place in the output; once a piece of the output
// is planned, each input is read in offset order, nearby records in one read,
// and each record checks that its size and name are still the ones loaded.
class TLibraryWriter {
public:
    // aTotal: the bytes the whole library will take; a small one gets small
    // buffers, which are taken from aMemory.
    TLibraryWriter(QIODevice &aDevice, qint64 aTotal, TScratchMemory &aMemory);
    ~TLibraryWriter();
    void Write(QByteArrayView aBytes);
    void WriteRecord(const QByteArray &aDocument);
    void CopyRecord(const TInputFile &aInput, qint64 aOffset, qint64 aSize, const QString &aName);
    // Writes what is still gathered; the writer is done.
    void Finish();
    // Called every few milliseconds while the reads that fill a piece run (a
    // piece of records gathered from all over the inputs takes a while, and
    // a read may wait for the disk) and between the slices of a piece
    // written out.
    void SetBetweenReads(std::function<void()> aCall) { BetweenReads = std::move(aCall); }
    // The file will be synced once complete: sync it while it is written, so
    // that the disk works beside the writing and the last sync finds little left.
    void SyncAsItGoes() { Syncing = Handle >= 0; }

    // Many small records bound for a file are better placed than gathered:
    // gathering reads every input again for each piece of output, placing
    // reads each input once. Each record goes to the stretch of the file its
    // piece will take, in the order it comes; then each piece is read back
    // and put in order where it lies. True when that is the way for aCount
    // records, the longest aLongest bytes. The caller then gives every
    // record's length by its place in the output (PlanRecord, in any order),
    // calls StartPlacing, places every record once in any order, best in the
    // order of the inputs (Place, PlaceHeld), calls EndPlacing, and has the
    // records written in output order, one NextPlaced each, instead of
    // CopyRecord and WriteRecord.
    bool Distributes(qint64 aCount, qint64 aLongest);
    void PlanRecord(qint64 aRank, qint64 aLength);
    void StartPlacing();
    void Place(qint64 aRank, const TInputFile &aInput, qint64 aOffset, qint64 aSize,
               const QString &aName);
    void PlaceHeld(qint64 aRank, const QByteArray &aDocument);
    void EndPlacing();
    void NextPlaced();

private:
    struct TPlanned {
        const TInputFile *Input;
        qint64 Start; // of the record (its size field) in the input
        qint64 Length;
        qint64 Place; // in the output piece
        const QString *Name;
    };
    void StartFill();
    void EndFill();
    void Flush();
    void WriteOut(const char *aData, qint64 aSize);
    void WriteBehind();
    void StartEarlySync();
    void EndEarlySync();
    void TakeEarlySync();
    void CopyLarge(const TInputFile &aInput, qint64 aStart, qint64 aLength, const QString &aName);
    void Check(const TInputFile &aInput, const char *aRecord, qint64 aSize,
               const QString &aName) const;

    QIODevice &Device;
    qint64 TotalBytes;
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
    std::function<void()> BetweenReads;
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
        const QString *Name;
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
    std::vector<quint32, TLargeAllocator<quint32>> LengthOfRank;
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
    // Write-behind: the disk starts on what is written while the rest follows.
    int Handle = -1;
    qint64 SyncedTo = 0; // asked to be written up to here
    qint64 WaitedTo = 0; // on the disk up to here
    qint64 Pending = 0;
    // Syncs beside the writing (SyncAsItGoes), one at a time: each fdatasync
    // waits for all the file's data the system holds.
    bool Syncing = false;
    qint64 SyncAskedAt = 0;     // the write-behind had reached here at the last sync
    std::future<int> EarlySync; // the errno of a sync that ran, or 0
};

// The message of a save that found one of its inputs changed.
QString ChangedWhileMerging(const TInputFile &aInput);
