// SPDX-License-Identifier: MIT
// Maps name sort keys to the first item that carries each key, in 8 bytes a
// slot: the item's number and 32 bits of its key's hash. Keys are not kept:
// the engine's names are already in memory, and a key is made again from its
// name only when a probe meets the same 32 hash bits, which for a name not in
// the index almost never happens.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <functional>
#include <vector>

#include "io/LargeMemory.h"

class TNameIndex {
public:
    // The key of the item numbered aIndex, made in aScratch if need be.
    using TKeyOf = QByteArrayView (*)(const void *aOwner, qsizetype aIndex, QByteArray &aScratch);
    explicit TNameIndex(TKeyOf aKeyOf, const void *aOwner) : KeyOf(aKeyOf), Owner(aOwner) {}

    void Clear();
    // Room for aCount keys in all, so that growing to them moves nothing. A
    // large index is moved in steps with aGiveTurn between them; should a
    // turn throw, the index is left as it was.
    void Reserve(qsizetype aCount, const std::function<void()> &aGiveTurn = {});
    qsizetype Size() const { return qsizetype(Count); }

    // Where aKey is, or where it would go.
    struct TSpot {
        size_t Slot;
        quint32 Hash;
        qsizetype Found; // the index recorded for aKey, or -1
    };
    // Looks aKey up with room made for one more key, so that Record can
    // follow without a second probe.
    TSpot Locate(QByteArrayView aKey) { return Locate(aKey, HashOf(aKey)); }
    // The same, with aHash from Prefetch, which asks for the key's first slot
    // to be brought into the cache: a lookup a few names ahead hides the wait
    // on memory that a lookup in a large index otherwise is.
    TSpot Locate(QByteArrayView aKey, quint32 aHash);
    quint32 Prefetch(QByteArrayView aKey) const;
    // Records aIndex at a spot Locate found empty, with no change in between.
    void Record(const TSpot &aSpot, qsizetype aIndex);
    // The index recorded for aKey, or -1.
    qsizetype Find(QByteArrayView aKey) const;

private:
    static constexpr quint32 Empty = 0xFFFFFFFFu;
    struct TSlot {
        quint32 Index = Empty;
        quint32 Hash = 0;
    };

    static quint32 HashOf(QByteArrayView aKey);
    size_t Probe(QByteArrayView aKey, quint32 aHash) const;
    void Grow(size_t aSlots, const std::function<void()> &aGiveTurn = {});
    static size_t SlotsFor(size_t aCount);

    TKeyOf KeyOf;
    const void *Owner;
    std::vector<TSlot, TLargeAllocator<TSlot>>
        Slots; // open addressing, at most three quarters full
    size_t Count = 0;
};
