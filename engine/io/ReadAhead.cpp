// SPDX-License-Identifier: MIT
#include "ReadAhead.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "format/LibraryFormat.h"
#include "io/InputFile.h"
#include "io/ReadHelpers.h"
#include "io/SystemCalls.h"

namespace {

// A file's records are read through a window: one read call brings many
// small records' headers, never one call per record.
constexpr qint64 ReadWindow = qint64(256) << 10;
constexpr qint64 SmallWindow = qint64(4) << 10;
constexpr qint64 RecordHead = RecordSizeField + TFileHeader::Size;

// The memory of the last read-ahead, kept for the next: a merge of a
// thousand small libraries would otherwise map fresh memory for each, fault
// its pages in again and unmap it.
struct TBlock {
    std::unique_ptr<char[]> Bytes;
    qint64 Size = 0;
};
std::mutex SpareLock;
TBlock Spare;

TBlock TakeBlock(qint64 aSize) {
    {
        const std::lock_guard<std::mutex> Guard(SpareLock);
        if (Spare.Size >= aSize)
            return std::exchange(Spare, TBlock{});
    }
    return TBlock{std::unique_ptr<char[]>(new char[size_t(aSize)]), aSize};
}

void GiveBack(TBlock &aBlock) {
    const std::lock_guard<std::mutex> Guard(SpareLock);
    if (aBlock.Size > Spare.Size)
        std::swap(Spare, aBlock);
}

} // namespace

namespace {

// Reads a file ahead of its records, on helper threads, in stretches of
// ReadWindow bytes, two to a batch: the records of one batch are taken while
// the next is read. Each stretch is read RecordHead bytes longer, so that a
// record whose head starts in it has the whole head there. After a record
// larger than a stretch, the next head is read alone: such records are
// skipped, not read. A file whose records fit in one batch is read by the
// caller: threads of its own would cost more than they save, a thousand
// times over in a merge of a thousand small libraries.
class TReadAhead : public TRecordSource {
public:
    TReadAhead(const TInputFile &aFile, qint64 aLength, TRecordSink &aSink)
        : File(aFile), FileLength(aLength),
          // Never more than the file: a short file costs no more than its bytes.
          Stretch(std::clamp<qint64>(aLength - TLibraryHeader::Size, 1, ReadWindow + RecordHead)),
          Block(TakeBlock(4 * Stretch)), Memory(Block.Bytes.get()), Sink(aSink),
          Helpers(aLength - TLibraryHeader::Size > 2 * ReadWindow) {}
    ~TReadAhead() {
        Helpers.Abandon(); // first: no read may write into the memory given back
        GiveBack(Block);
    }

    qint64 Length() const override { return FileLength; }
    bool Failed() const override { return Error != 0; }
    QString Failure() const override { return SystemErrorText(Error); }

    // The bytes read from aPosition on (fewer than a head only at the end of
    // the file); empty, with Error set, when a read failed.
    QByteArrayView At(qint64 aPosition, qint64 aLastSize) override {
        const auto GiveTurn = [this] { Sink.GiveTurn(); };
        if (aLastSize > ReadWindow) {
            Helpers.Abandon();
            Ready = Flying = -1;
            Jobs[0].clear();
            Parts[0].clear();
            const qint64 Want = std::min({FileLength - aPosition, SmallWindow, Stretch});
            Read(0, aPosition, Want);
            Helpers.Run(Jobs[0], Parts[0], GiveTurn);
            return Seen(Jobs[0][0], Memory, 0);
        }
        qint64 Batch = aPosition < Base ? -1 : (aPosition - Base) / ReadWindow / 2;
        if (Ready < 0 || Batch != Ready) {
            if (Flying >= 0 && Batch == Flying) {
                Helpers.Wait(GiveTurn);
                Ready = Flying;
            } else {
                Helpers.Abandon();
                Base = aPosition;
                Batch = Ready = 0;
                Request(0);
                Helpers.Run(Jobs[0], Parts[0], GiveTurn);
            }
            Flying = -1;
            if (Base + (Ready + 1) * 2 * ReadWindow < FileLength) {
                Flying = Ready + 1;
                Request(Flying);
                Helpers.Begin(Jobs[Flying % 2], Parts[Flying % 2]);
            }
        }
        const qint64 Number = (aPosition - Base) / ReadWindow; // of the stretch
        const TReadJob &Job = Jobs[Batch % 2][size_t(Number % 2)];
        return Seen(Job, Parts[Batch % 2][size_t(Number % 2)].Data, aPosition - Job.Offset);
    }
    int Error = 0;

private:
    void Read(int aSlot, qint64 aOffset, qint64 aBytes) {
        char *Into = Memory + aSlot * 2 * Stretch + qint64(Jobs[aSlot].size()) * Stretch;
        Jobs[aSlot].push_back(
            TReadJob{&File, aOffset, Parts[aSlot].size(), 1, std::max<qint64>(aBytes, 0)});
        Parts[aSlot].push_back(TScatterPart{Into, size_t(std::max<qint64>(aBytes, 0))});
    }
    void Request(qint64 aBatch) {
        const int Slot = int(aBatch % 2);
        Jobs[Slot].clear();
        Parts[Slot].clear();
        for (qint64 I = 0; I < 2; ++I) {
            const qint64 Start = Base + (aBatch * 2 + I) * ReadWindow;
            Read(Slot, Start, std::min(Stretch, FileLength - Start));
        }
    }
    QByteArrayView Seen(const TReadJob &aJob, const char *aData, qint64 aFrom) {
        if (aJob.Error != 0) {
            Error = aJob.Error;
            return {};
        }
        return QByteArrayView(aData + aFrom, std::max<qint64>(aJob.Got - aFrom, 0));
    }

    const TInputFile &File;
    qint64 FileLength;
    qint64 Stretch;
    TBlock Block;
    char *Memory; // two batches of two stretches, in Block
    TRecordSink &Sink;
    qint64 Base = 0;                // where the first stretch starts
    qint64 Ready = -1, Flying = -1; // batches read, and being read
    std::vector<TReadJob> Jobs[2];
    std::vector<TScatterPart> Parts[2];
    TReadHelpers Helpers; // last: its reads end before the memory goes
};

} // namespace

void ReadFileRecords(const TInputFile &aFile, qint64 aDeclared, TRecordSink &aSink,
                     TLoadResult &aResult) {
    TReadAhead Ahead(aFile, aFile.Size(), aSink);
    ReadSourceRecords(Ahead, aDeclared, aSink, aResult);
}
