// SPDX-License-Identifier: MIT
#include "NameIndex.h"

#include <QHashFunctions>

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

size_t TNameIndex::HashOf(QByteArrayView aKey) const {
    // Qt's seeded hash: names come from files anyone may have made, and a
    // fixed hash would let such a file make every lookup collide.
    return qHashBits(aKey.data(), size_t(aKey.size()), qGlobalQHashSeed());
}

void TNameIndex::Clear() {
    Keys.clear();
    Keys.squeeze();
    Entries.clear();
    Entries.shrink_to_fit();
    Slots.clear();
    Slots.shrink_to_fit();
}

void TNameIndex::Reserve(qsizetype aCount) {
    size_t Wanted = 16;
    while (Wanted < size_t(aCount) * 2)
        Wanted *= 2;
    if (Wanted > Slots.size())
        Grow(Wanted);
    Entries.reserve(size_t(aCount));
}

qsizetype TNameIndex::LengthOf(size_t aNumber) const {
    const qsizetype End =
        aNumber + 1 < Entries.size() ? qsizetype(Entries[aNumber + 1].Offset) : Keys.size();
    return End - Entries[aNumber].Offset;
}

size_t TNameIndex::Probe(QByteArrayView aKey, size_t aHash) const {
    const size_t Mask = Slots.size() - 1;
    const quint32 Bits = HashBitsOf(aHash);
    for (size_t Slot = aHash & Mask;; Slot = (Slot + 1) & Mask) {
        const quint32 Number = Slots[Slot].Entry;
        if (Number == Empty)
            return Slot;
        if (Slots[Slot].HashBits != Bits)
            continue;
        const TEntry &Entry = Entries[Number];
        if (Entry.Hash == aHash && LengthOf(Number) == aKey.size() &&
            std::memcmp(Keys.constData() + Entry.Offset, aKey.data(), size_t(aKey.size())) == 0)
            return Slot;
    }
}

void TNameIndex::Grow(size_t aSlots) {
    Slots.assign(aSlots, TSlot{});
    const size_t Mask = aSlots - 1;
    for (size_t Number = 0; Number < Entries.size(); ++Number) {
        size_t Slot = Entries[Number].Hash & Mask;
        while (Slots[Slot].Entry != Empty)
            Slot = (Slot + 1) & Mask;
        Slots[Slot] = TSlot{quint32(Number), HashBitsOf(Entries[Number].Hash)};
    }
}

void TNameIndex::InsertIfAbsent(QByteArrayView aKey, qsizetype aIndex) {
    // At most half full, so probes stay short and always end.
    if ((Entries.size() + 1) * 2 > Slots.size())
        Grow(Slots.empty() ? 16 : Slots.size() * 2);
    const size_t Hash = HashOf(aKey);
    const size_t Slot = Probe(aKey, Hash);
    if (Slots[Slot].Entry != Empty)
        return;
    if (Entries.size() >= Empty || quint64(aIndex) >= Empty ||
        quint64(Keys.size()) + quint64(aKey.size()) > std::numeric_limits<quint32>::max())
        throw std::length_error("too many names to index");
    // Room first, then the changes that cannot fail: running out of memory
    // never leaves a slot that points at no entry, or an entry without its key.
    if (Entries.size() == Entries.capacity())
        Entries.reserve(std::max<size_t>(16, Entries.size() * 2));
    if (Keys.size() + aKey.size() > Keys.capacity())
        Keys.reserve(std::max<qsizetype>(Keys.size() * 2, Keys.size() + aKey.size()));
    Slots[Slot] = TSlot{quint32(Entries.size()), HashBitsOf(Hash)};
    Entries.push_back(TEntry{Hash, quint32(Keys.size()), quint32(aIndex)});
    Keys.append(aKey.data(), aKey.size());
}

qsizetype TNameIndex::Find(QByteArrayView aKey) const {
    if (Slots.empty())
        return -1;
    const quint32 Number = Slots[Probe(aKey, HashOf(aKey))].Entry;
    return Number == Empty ? -1 : qsizetype(Entries[Number].Index);
}
