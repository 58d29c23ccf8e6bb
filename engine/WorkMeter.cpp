// SPDX-License-Identifier: MIT
#include "WorkMeter.h"

#include <algorithm>
#include <cmath>

// Keeps a count of cost units done and a plan of the units at the job's end, and turns the two
// into a share. Calls follow the job: Begin, then Reading and Read for each input, with Merging
// after a Read that starts a merge, then Merged, Writing and Written. Enter opens a step with its
// estimated cost, Reach moves Units within it, and Plan stretches the remaining share over the
// remaining cost. RunClock starts before the first Enter, which reads it, and Plan comes last
// because it needs that step's cost.
void TWorkMeter::Begin(const QList<qint64> &aInputBytes, bool aWrites, double aBytesPerItem,
                       TWorkCosts aCosts) {
    *this = TWorkMeter();
    Costs = aCosts;
    if (aBytesPerItem > 0)
        GuessedBytesPerItem = aBytesPerItem;
    Writes = aWrites;
    Bytes.assign(aInputBytes.cbegin(), aInputBytes.cend());
    Items.assign(Bytes.size(), -1);
    Taken.assign(Bytes.size(), true);
    Merges.assign(Bytes.size(), true);
    RunClock.start();
    Enter(TStage::Reading, 0, Bytes.empty() ? 0 : ReadCost(0));
    Plan();
}

// Falls back on the average of the libraries read so far: after 2000 bytes with 10 items, an
// unread 1000-byte library counts as 5 items.
double TWorkMeter::ItemsOf(qsizetype aInput) const {
    if (Items[size_t(aInput)] >= 0)
        return double(Items[size_t(aInput)]);
    const double PerItem =
        ItemsOfRead > 0 ? double(BytesOfRead) / double(ItemsOfRead) : GuessedBytesPerItem;
    return double(std::max<qint64>(Bytes[size_t(aInput)], 0)) / std::max(PerItem, 1.0);
}

double TWorkMeter::ReadCost(qsizetype aInput) const {
    return Costs.OpenFile + Costs.ReadByte * double(std::max<qint64>(Bytes[size_t(aInput)], 0)) +
           Costs.ReadItem * ItemsOf(aInput);
}

// The first library taken is the base the others go into, so it has no merge cost of its own.
double TWorkMeter::MergeCost(qsizetype aInput) const {
    // A library not read yet is merged unless no library before it loads.
    const bool Merged =
        Items[size_t(aInput)] >= 0 ? Merges[size_t(aInput)] : HaveBase || aInput > 0;
    return Merged ? Costs.MergeItem * ItemsOf(aInput) : 0;
}

double TWorkMeter::ResultItems() const {
    if (OutputItems >= 0)
        return double(OutputItems);
    double Count = 0;
    for (qsizetype K = 0; K < qsizetype(Items.size()); ++K)
        Count += Taken[size_t(K)] ? ItemsOf(K) : 0;
    return Count;
}

double TWorkMeter::SortCost() const {
    return Costs.SortItem * ResultItems();
}

double TWorkMeter::PlaceCost() const {
    return Writes ? Costs.PlaceItem * ResultItems() : 0;
}

double TWorkMeter::WriteCost() const {
    const double PerItem =
        ItemsOfRead > 0 ? double(BytesOfRead) / double(ItemsOfRead) : GuessedBytesPerItem;
    return Writes ? (Costs.WriteItem + Costs.WriteByte * PerItem) * ResultItems() : 0;
}

double TWorkMeter::Remaining() const {
    double Left = StepCost * (1 - StepShare);
    switch (Stage) {
    case TStage::Reading:
        // Begin with no inputs leaves Input at 0 with nothing to index.
        if (Input >= 0 && Input < qsizetype(Bytes.size()))
            Left += MergeCost(Input);
        for (qsizetype K = Input + 1; K < qsizetype(Bytes.size()); ++K)
            Left += ReadCost(K) + MergeCost(K);
        Left += SortCost() + PlaceCost() + WriteCost();
        break;
    case TStage::Merging:
        for (qsizetype K = Input + 1; K < qsizetype(Bytes.size()); ++K)
            Left += ReadCost(K) + MergeCost(K);
        Left += SortCost() + PlaceCost() + WriteCost();
        break;
    case TStage::Sorting:
        Left += PlaceCost() + WriteCost();
        break;
    case TStage::Placing:
        Left += WriteCost();
        break;
    case TStage::Writing:
        break;
    }
    return Left;
}

// StepStart is taken from Units as they stand, so a step to be counted in full needs Reach(1)
// first. Pace is the average over the whole run.
void TWorkMeter::Enter(TStage aStage, qsizetype aInput, double aCost) {
    Stage = aStage;
    Input = aInput;
    StepStart = Units;
    StepCost = aCost;
    StepShare = 0;
    const qint64 Elapsed = RunClock.nsecsElapsed();
    Pace = Elapsed > 0 ? Units / double(Elapsed) : 0;
    StepClock.start();
}

void TWorkMeter::Reach(double aShare) {
    StepShare = std::clamp(aShare, StepShare, 1.0);
    // Units hold still when a corrected StepCost comes out below what was already counted.
    Units = std::max(Units, StepStart + StepCost * StepShare);
}

void TWorkMeter::Plan() {
    // Share() still reads the old plan here, so this must precede the new Base and End. With a
    // share of 0.25 at 100 units and 300 left, End is 400, and 250 units then give 0.25 + 0.75 *
    // 150 / 300 = 0.625.
    BaseShare = Share();
    Base = Units;
    End = Units + Remaining();
}

double TWorkMeter::Share() const {
    if (End <= Base)
        return BaseShare;
    return BaseShare + (1 - BaseShare) * std::clamp((Units - Base) / (End - Base), 0.0, 1.0);
}

void TWorkMeter::Reading(qsizetype aInput, qint64 aBytes) {
    if (Stage != TStage::Reading || aInput != Input)
        Enter(TStage::Reading, aInput, ReadCost(aInput));
    const qint64 Size = Bytes[size_t(aInput)];
    if (Size > 0)
        Reach(double(std::clamp<qint64>(aBytes, 0, Size)) / double(Size));
}

void TWorkMeter::Read(qsizetype aInput, qint64 aItems, bool aMerged) {
    if (Stage != TStage::Reading || aInput != Input)
        Enter(TStage::Reading, aInput, ReadCost(aInput));
    Items[size_t(aInput)] = std::max<qint64>(aItems, 0);
    Taken[size_t(aInput)] = aMerged;
    // Tested before HaveBase is set below, or the base would count as merged into itself.
    Merges[size_t(aInput)] = aMerged && HaveBase;
    if (aMerged)
        HaveBase = true;
    // An input of unknown size or without items would distort the average bytes per item.
    if (Bytes[size_t(aInput)] > 0 && aItems > 0) {
        BytesOfRead += Bytes[size_t(aInput)];
        ItemsOfRead += aItems;
    }
    // What the read cost, now that its items are known.
    StepCost = ReadCost(aInput);
    Reach(1);
    // The share done so far stays; the rest is spread over the work now known.
    Plan();
    if (Merges[size_t(aInput)])
        Enter(TStage::Merging, aInput, MergeCost(aInput));
}

void TWorkMeter::Merging(qint64 aItem) {
    if (Stage == TStage::Merging && Items[size_t(Input)] > 0)
        Reach(double(aItem) / double(Items[size_t(Input)]));
}

void TWorkMeter::Merged(qint64 aItems) {
    Reach(1);
    // Set before SortCost(), which then uses the real count instead of the sum over the inputs.
    OutputItems = std::max<qint64>(aItems, 0);
    Enter(TStage::Sorting, qsizetype(Bytes.size()), SortCost());
    Plan();
}

void TWorkMeter::Writing(qint64 aItem, qint64 aItems) {
    // A first call with aItem above 0 passes through both changes of stage at once.
    if (Stage == TStage::Sorting) {
        Reach(1);
        Enter(TStage::Placing, Input, PlaceCost());
    }
    if (Stage == TStage::Placing && aItem > 0) {
        Reach(1);
        Enter(TStage::Writing, Input, WriteCost());
        Plan();
    }
    if (Stage == TStage::Writing && aItems > 0)
        Reach(double(std::clamp<qint64>(aItem, 0, aItems)) / double(aItems));
}

void TWorkMeter::Turned() {
    // Short of its end: a step slower than its share waits there.
    if ((Stage == TStage::Sorting || Stage == TStage::Placing) && StepCost > 0)
        Reach(std::min(0.9, double(StepClock.nsecsElapsed()) * Pace / StepCost));
}

void TWorkMeter::Written() {
    Finished = true;
}

qint64 TWorkMeter::Done() const {
    if (Finished)
        return Scale;
    // Never the whole job before it is written.
    return std::min<qint64>(std::llround(Share() * double(Scale)), Scale - 1);
}
