// SPDX-License-Identifier: MIT
// Saving a library: its records written in the order of the output, and the
// file replaced safely.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

#include "format/LibraryFormat.h"
#include "io/BackupRule.h"
#include "io/LargeMemory.h"

class TInputFile;

// Item indices, one per item: the order a save writes them in.
using TItemOrder = std::vector<quint32, TLargeAllocator<quint32>>;

// Where one record's document is: in an input file, at Offset with Size
// bytes, with the Checksum of the bytes the file must still hold there; or
// Held in memory.
struct TRecordBytes {
    const TInputFile *Input; // null: the document is Held
    qint64 Offset;
    qint64 Size;
    const QByteArray *Held;
    quint64 Checksum; // of the document in the input, as it was loaded
    // With its size field.
    qint64 Length() const { return RecordSizeField + (Input ? Size : qint64(Held->size())); }
};

// A record at its place in the output, and the item it is.
struct TPlacedRecord {
    TRecordBytes Bytes;
    size_t Item;
};

// What the records of a library take: all of them with their size fields,
// and the longest.
struct TRecordTotals {
    qint64 Bytes = 0;
    qint64 Longest = 0;
};

// What a save hands the writer: the library's header, then its items in the
// order of the output.
class TWritePlan {
public:
    TWritePlan(QByteArray aHeader, const TItemOrder &aOrder)
        : Header(std::move(aHeader)), Order(aOrder) {}
    virtual ~TWritePlan() = default;

    const QByteArray Header;
    // Item numbers in the order of the output.
    const TItemOrder &Order;
    // Where item aItem's document is.
    virtual TRecordBytes Record(size_t aItem) const = 0;
    // The records at the output's places [aFirst, aFirst + aCount), side by
    // side in aOut: each item's place is asked for once, in output order.
    virtual void Lay(size_t aFirst, size_t aCount, TPlacedRecord *aOut) const;
    // Of all the records (in any order: the items' own is the quickest).
    virtual TRecordTotals Totals() const;
    // Item aItem's name, which its record in its input must carry.
    virtual QString Name(size_t aItem) const = 0;
    // Told after the record at aPlace of the output is written.
    virtual void Written(qint64 aPlace) = 0;
};

// The records of a plan in output order, laid out a stretch at a time.
class TPlanWalk {
public:
    explicit TPlanWalk(const TWritePlan &aPlan) : Plan(aPlan) {}
    const TPlacedRecord &Next() {
        if (Taken == Laid) {
            const size_t Count = std::min(std::size(Stretch), Plan.Order.size() - Done);
            Plan.Lay(Done, Count, Stretch);
            Done += Count;
            Laid = Count;
            Taken = 0;
        }
        return Stretch[Taken++];
    }

private:
    const TWritePlan &Plan;
    size_t Done = 0; // places laid out
    size_t Laid = 0; // in Stretch
    size_t Taken = 0;
    TPlacedRecord Stretch[512];
};

// Writes the library of aPlan to aDevice: records that stay in their input
// files are copied from them, each checked to be the one loaded (TSaveError
// otherwise). Buffers come from aMemory; aGiveTurn is called every few
// milliseconds while reads or writes wait. aSyncAsItGoes: the device, a
// file, will be synced once complete.
void WriteLibraryPlan(QIODevice &aDevice, TWritePlan &aPlan, TScratchMemory &aMemory,
                      const std::function<void()> &aGiveTurn, bool aSyncAsItGoes);

// Writes a library into aFile through aWrite, given the output and whether
// it will be synced. Throws TSaveError, or what aWrite or aGiveTurn threw, and
// leaves the old file as it was, with no backup. aInputs: the files the items
// are in (a save over one of them, or a backup that takes one's name, keeps it
// open for them). aGiveTurn is called while the file goes to the disk.
// Returns where aBackup kept the file replaced; empty when it kept none.
QString SaveReplacing(const QString &aFile, const TBackupRule &aBackup,
                      const std::vector<std::shared_ptr<TInputFile>> &aInputs,
                      const std::function<void(QIODevice &, bool)> &aWrite,
                      const std::function<void()> &aGiveTurn);
