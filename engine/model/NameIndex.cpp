// SPDX-License-Identifier: MIT
#include "NameIndex.h"

#include <QHashFunctions>

#include <algorithm>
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
    // Built aside, so that running out of memory, or a turn that throws,
    // leaves the index as it was. Millions of slots take tens of
    // milliseconds to fill and as many to move into: a turn every few.
    constexpr size_t MoveStep = size_t(1) << 16;
    constexpr size_t FillStep = MoveStep << 2;
    std::vector<TSlot, TLargeAllocator<TSlot>> Bigger;
    if (!aGiveTurn) {
        Bigger.resize(aSlots);
    } else {
        Bigger.reserve(aSlots);
        while (Bigger.size() < aSlots) {
            if (!Bigger.empty())
                aGiveTurn();
            Bigger.resize(std::min(aSlots, Bigger.size() + FillStep));
        }
    }
    const size_t Mask = aSlots - 1;
    for (size_t From = 0; From < Slots.size(); ++From) {
        const TSlot &Old = Slots[From];
        if (aGiveTurn && (From + 1) % MoveStep == 0)
            aGiveTurn();
        if (Old.Index == Empty)
            continue;
        size_t Slot = Old.Hash & Mask;
        while (Bigger[Slot].Index != Empty)
            Slot = (Slot + 1) & Mask;
        Bigger[Slot] = Old;
    }
    Slots.swap(Bigger);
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
