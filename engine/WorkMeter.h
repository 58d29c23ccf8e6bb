// SPDX-License-Identifier: MIT
// How far a merge job is, weighed by what its work costs, so that the share
// done grows evenly with the time: the bytes and items read, the items
// merged, the names sorted, the items and bytes written, each at about what
// it takes. How many items a library holds is known only once it is read;
// until then it is guessed from its size, and the rest of the job is planned
// again whenever a library tells more, the share done kept where it was.
#pragma once

#include <QElapsedTimer>
#include <QList>

#include <vector>

// Nanoseconds of a typical machine (measured in bench/README.md), for the
// inputs in the page cache: the job's shares, not a forecast of its time.
struct TWorkCosts {
    double ReadByte = 0.35;
    double ReadItem = 60;
    double OpenFile = 50'000;
    double MergeItem = 300;
    double SortItem = 170;
    double PlaceItem = 130; // the writer's places for the items, before it copies
    double WriteItem = 150;
    double WriteByte = 0.45;
};

class TWorkMeter {
public:
    // The whole job, whatever its size: Done() ends there.
    static constexpr qint64 Scale = 1'000'000;

    // aInputBytes: each input's size, 0 where it cannot be told; aWrites:
    // the result is written (not a dry run); aBytesPerItem: how large an
    // item is thought to be until a library is read (0: not known).
    void Begin(const QList<qint64> &aInputBytes, bool aWrites, double aBytesPerItem = 0,
               TWorkCosts aCosts = {});
    // aBytes of input aInput read so far.
    void Reading(qsizetype aInput, qint64 aBytes);
    // Input aInput is read: it gave aItems items, merged into the result
    // from the second library that loads on (aMerged), or left out.
    void Read(qsizetype aInput, qint64 aItems, bool aMerged);
    // aItem of the library being merged is merged.
    void Merging(qint64 aItem);
    // Everything is merged into aItems items; their names are sorted next.
    void Merged(qint64 aItems);
    // aItem of aItems are written; item 0 again while the writer places them.
    void Writing(qint64 aItem, qint64 aItems);
    // A turn of the event loop. The sort and the writer's placing tell only
    // that: they are taken to go at the pace the job went so far.
    void Turned();
    void Written();

    // Of Scale; only grows.
    qint64 Done() const;

private:
    enum class TStage { Reading, Merging, Sorting, Placing, Writing };
    double ItemsOf(qsizetype aInput) const;
    double ReadCost(qsizetype aInput) const;
    double MergeCost(qsizetype aInput) const;
    double ResultItems() const;
    double SortCost() const;
    double PlaceCost() const;
    double WriteCost() const;
    // The work left from where the job is, as now known.
    double Remaining() const;
    void Enter(TStage aStage, qsizetype aInput, double aCost);
    // The current step aShare of the way.
    void Reach(double aShare);
    void Plan();
    double Share() const;

    TWorkCosts Costs;
    // std::vector: a QList that cannot be had is not thrown as bad_alloc.
    std::vector<qint64> Bytes;
    std::vector<qint64> Items; // -1 until read
    std::vector<bool> Taken;   // its items take part in the result; until read: guessed so
    std::vector<bool> Merges;  // merged into the first that was taken
    bool HaveBase = false;
    bool Writes = true;
    qint64 BytesOfRead = 0, ItemsOfRead = 0;
    qint64 OutputItems = -1; // once merged
    double GuessedBytesPerItem = 1024;

    TStage Stage = TStage::Reading;
    qsizetype Input = -1;
    double StepStart = 0, StepCost = 0, StepShare = 0;
    // Where the job is, in cost units, and the last plan: the share done at
    // Base units, and End, the units at the job's end as then known.
    double Units = 0;
    double Base = 0, BaseShare = 0, End = 0;
    bool Finished = false;
    QElapsedTimer RunClock, StepClock;
    double Pace = 0; // units per nanosecond, as the job went until a step without positions
};
