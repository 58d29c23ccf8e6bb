// SPDX-License-Identifier: MIT
// The .kvl container: its headers and the three ways of reading its item
// records (a file's bytes as they are read, a stream, bytes at hand). The
// engine model (LoaderSaver) decides what to keep of what is read here;
// files, their reading ahead and the writer are in io/.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>

#include <array>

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
    // Stores aText (at most AuthorCapacity bytes) as the Author text; the
    // field's bytes after it keep their values.
    static void SetAuthorText(char *aHeader, QByteArrayView aText);
};

// Bytes of the size field before each item document.
constexpr int RecordSizeField = 8;

// Why the records of a library stop before the count its header declares.
// The numbers are TLoadResult's: StoppedAtItem, and StoppedAtSize where it
// is given.
enum class TDamage {
    None,
    EndsBefore,        // the data ends before the item
    SizeCutOff,        // the item's size field is cut off
    BadSize,           // its size, StoppedAtSize, is 0 or less
    TooLarge,          // its size, StoppedAtSize, is more than memory can address
    RunsPastEnd,       // it runs past the end of the data
    ShorterThanHeader, // its size, StoppedAtSize, is less than TFileHeader::Size
    ReadFailed,        // reading it failed; SystemReason is the system's words (such a
                       // load is Unreadable with SystemError, not Damaged)
};

// How the last LoadLibraryFromFile/LoadLibraryFromStream ended.
struct TLoadResult {
    // OutOfMemory: memory ran out while it was read, which says nothing of
    // the file. NotRead: a run stopped before it came to this one.
    enum TKind { Loaded, Unreadable, NotALibrary, Damaged, OutOfMemory, NotRead };
    TKind Kind = Loaded;
    QString Reason;       // plain words: the system's reason, or where the data stopped
    qint64 ItemsRead = 0; // complete items kept
    qint64 ItemsDeclared = 0;
    // Where a damaged library's data stopped: the item (1-based) that could
    // not be read and the offset of its record in the data.
    qint64 StoppedAtItem = 0;
    qint64 StoppedAtOffset = -1;
    // Why, as fields, for a front end to put in its own words; Reason says
    // the same in English.
    TDamage Damage = TDamage::None;
    qint64 StoppedAtSize = 0;
    QString SystemReason{};
    // Unreadable because the system failed, not because of what the file is:
    // an I/O error, a read that failed part-way, a limit of open files or of
    // memory, a name too long, EAGAIN, EFAULT. Reason is the system's words;
    // where the read failed part-way, StoppedAtItem and StoppedAtOffset say
    // where (and Damage is ReadFailed). Only what the file itself is
    // (missing, not to be opened by this user, a folder, not a library,
    // damaged) is the file's fault.
    bool SystemError = false;

    bool IsLibrary() const { return Kind == Loaded || Kind == Damaged; }
    // Memory ran out or the system failed while it was read: nothing was
    // learnt of the file, and a run that left it out would write a library
    // that lacks it for no reason of its own.
    bool SaysNothingOfTheFile() const {
        return Kind == OutOfMemory || (Kind == Unreadable && SystemError);
    }
    // The word for a report: "loaded", "damaged", "not-a-library",
    // "unreadable", "system-error" (Unreadable with SystemError),
    // "out-of-memory" or "not-read".
    QString Status() const;
    // One line for the user: "not a library", "cannot be read: ...",
    // "cannot be read: Input/output error (after 783 of 3000 items)",
    // "damaged: 4 of 7 items read (item 5 runs past the end of the file)",
    // "out of memory after 0 of 40000 items read".
    QString Describe() const;
    // The English words of a damage, as Reason holds them.
    static QString DamageText(TDamage aDamage, qint64 aItem, qint64 aSize,
                              const QString &aSystemReason);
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
    // bytes), null for a file, whose items stay where they are; aChecksum:
    // the TRecordChecksum of a file's document read whole (TakesChecksums), else 0.
    virtual void TakeRecord(qint64 aOffset, qint64 aSize, QByteArrayView aHeader,
                            const QByteArray &aDocument, quint64 aChecksum) = 0;
    // Whether a file's reader reads every document whole for its checksum;
    // otherwise the bytes of a document larger than a read are skipped.
    virtual bool TakesChecksums() const { return false; }
    // Every so many records, with the bytes read so far (-1: unknown).
    virtual void PumpEvents(qint64 aBytesRead) = 0;
    // Every few milliseconds while a read waits for the disk.
    virtual void GiveTurn() {}
};

// A file's bytes, read ahead of its records as they are taken.
class TRecordSource {
public:
    virtual ~TRecordSource() = default;
    // The length of the whole file.
    virtual qint64 Length() const = 0;
    // The bytes from aPosition on (fewer than a record's head only at the end
    // of the file), aLastSize the size of the record before; empty, with
    // Failed set, when a read failed.
    virtual QByteArrayView At(qint64 aPosition, qint64 aLastSize) = 0;
    virtual bool Failed() const = 0;
    // Why the read failed.
    virtual QString Failure() const = 0;
};

// The three ways of reading the records that follow a library header. Each
// stops at the first record that does not fit and says why in aResult, which
// is current at every record (a sink may throw).
void ReadSourceRecords(TRecordSource &aSource, qint64 aDeclared, TRecordSink &aSink,
                       TLoadResult &aResult);
void ReadStreamRecords(QIODevice &aStream, qint64 aDeclared, TRecordSink &aSink,
                       TLoadResult &aResult);
void ReadBytesRecords(QByteArrayView aBytes, qint64 aDeclared, TRecordSink &aSink,
                      TLoadResult &aResult);
