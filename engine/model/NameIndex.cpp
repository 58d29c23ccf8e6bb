// SPDX-License-Identifier: MIT
#include "NameIndex.h"

#include <QHashFunctions>

#include <algorithm>
#include <exception>
#include <stdexcept>

quint32 TNameIndex::HashOf(QByteArrayView aKey) {
    // Qt's seeded hash: names come from files anyone may have made, and a
    // fixed hash would let such a file make every lookup collide.
    const size_t Hash = qHashBits(aKey.data(), size_t(aKey.size()), qGlobalQHashSeed());
    // The upper half: with Qt's AES-based hash, names that differ only in a
    // few digits often share the lower 32 bits.
    if constexpr (sizeof(size_t) > 4)
        return quint32(quint64(Hash) >> 32);
    else
        return quint32(Hash);
}

size_t TNameIndex::SlotsFor(size_t aCount) {
    size_t Slots = 16;
    while (Slots / 4 * 3 < aCount)
        Slots *= 2;
    return Slots;
}

void TNameIndex::Clear() {
    Slots.clear();
    Slots.shrink_to_fit();
    Count = 0;
}

void TNameIndex::Reserve(qsizetype aCount, const std::function<void()> &aGiveTurn) {
    const size_t Wanted = SlotsFor(size_t(std::max<qsizetype>(aCount, 0)));
    if (Wanted > Slots.size())
        Grow(Wanted, aGiveTurn);
}

size_t TNameIndex::Probe(QByteArrayView aKey, quint32 aHash) const {
    const size_t Mask = Slots.size() - 1;
    QByteArray Scratch;
    for (size_t Slot = aHash & Mask;; Slot = (Slot + 1) & Mask) {
        const TSlot &Here = Slots[Slot];
        if (Here.Index == Empty ||
            (Here.Hash == aHash && KeyOf(Owner, Here.Index, Scratch) == aKey))
            return Slot;
    }
}

void TNameIndex::Grow(size_t aSlots, const std::function<void()> &aGiveTurn) {
    if (aSlots > size_t(Empty))
        throw std::length_error("too many names to index");
    // Built aside, so that running out of memory leaves the index as it was.
    std::vector<TSlot, TLargeAllocator<TSlot>> Bigger;
    Bigger.reserve(aSlots);
    // The keys gathered at the end of the old slots, in their order, and the
    // pages before them given back before the new slots are touched: a large
    // index grows holding its keys beside the new slots, not all its old
    // slots (a quarter to a half of them empty).
    size_t First = Slots.size();
    for (size_t I = Slots.size(); I-- > 0;)
        if (Slots[I].Index != Empty)
            Slots[--First] = Slots[I];
    if (!Slots.empty())
        ReleaseLargeFront(Slots.data(), Slots.capacity() * sizeof(TSlot), First * sizeof(TSlot));
    // Millions of slots take tens of milliseconds to fill and as many to move
    // into: a turn every few. The old slots are gathered by now, so a turn
    // that throws (a cancel) is held until the index is whole again.
    constexpr size_t MoveStep = size_t(1) << 16;
    constexpr size_t FillStep = MoveStep << 2;
    std::exception_ptr Stopped;
    const auto GiveTurn = [&] {
        if (aGiveTurn && !Stopped) {
            try {
                aGiveTurn();
            } catch (...) {
                Stopped = std::current_exception();
            }
        }
    };
    while (Bigger.size() < aSlots) {
        if (!Bigger.empty())
            GiveTurn();
        Bigger.resize(aGiveTurn ? std::min(aSlots, Bigger.size() + FillStep) : aSlots);
    }
    const size_t Mask = aSlots - 1;
    for (size_t I = First; I < Slots.size(); ++I) {
        if ((I - First + 1) % MoveStep == 0)
            GiveTurn();
        size_t Slot = Slots[I].Hash & Mask;
        while (Bigger[Slot].Index != Empty)
            Slot = (Slot + 1) & Mask;
        Bigger[Slot] = Slots[I];
    }
    Slots.swap(Bigger);
    if (Stopped)
        std::rethrow_exception(Stopped);
}

quint32 TNameIndex::Prefetch(QByteArrayView aKey) const {
    const quint32 Hash = HashOf(aKey);
    if (!Slots.empty())
        __builtin_prefetch(&Slots[Hash & (Slots.size() - 1)]);
    return Hash;
}

TNameIndex::TSpot TNameIndex::Locate(QByteArrayView aKey, quint32 aHash) {
    if (Slots.empty() || Count + 1 > Slots.size() / 4 * 3)
        Grow(Slots.empty() ? 16 : Slots.size() * 2);
    const quint32 Hash = aHash;
    const size_t Slot = Probe(aKey, Hash);
    const quint32 Index = Slots[Slot].Index;
    return TSpot{Slot, Hash, Index == Empty ? -1 : qsizetype(Index)};
}

void TNameIndex::Record(const TSpot &aSpot, qsizetype aIndex) {
    if (quint64(aIndex) >= Empty)
        throw std::length_error("too many names to index");
    Slots[aSpot.Slot] = TSlot{quint32(aIndex), aSpot.Hash};
    ++Count;
}

qsizetype TNameIndex::Find(QByteArrayView aKey) const {
    if (Slots.empty())
        return -1;
    const quint32 Index = Slots[Probe(aKey, HashOf(aKey))].Index;
    return Index == Empty ? -1 : qsizetype(Index);
}
