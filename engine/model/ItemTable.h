// SPDX-License-Identifier: MIT
// Where each item of a library is and its checksum, in 24 bytes an item.
#pragma once

#include <QtGlobal>

#include <vector>

#include "model/FlatArray.h"

// Where an item's bytes are: in an input file, or held in memory.
struct TItemPlace {
    qint64 Offset; // of the document in its input, or its index among the held
    qint64 Size;   // of the document in its input
    qint32 Input;  // -1: held
    qint32 Category;
    // The TRecordChecksum of an input's document, taken as it was loaded (0 for a held one).
    quint64 Checksum = 0;
};

// A library of hundreds of thousands of items keeps one place each: packed,
// the offset takes 48 bits beside the input's number and the size 32. An
// item that does not fit (an offset past 256 TiB, a document of 4 GiB or
// more, the 65,535th input) keeps its place beside the table.
class TItemTable {
public:
    size_t size() const { return Slots.size(); }
    TItemPlace operator[](size_t I) const {
        const TSlot &Slot = Slots[I];
        const quint64 Input = Slot.Place >> OffsetBits;
        if (Input == WideInput) {
            const TWide &W = Wide[size_t(Slot.Place & OffsetMask)];
            return TItemPlace{W.Offset, W.Size, W.Input, Slot.Category, Slot.Checksum};
        }
        return TItemPlace{qint64(Slot.Place & OffsetMask), qint64(Slot.Size), qint32(Input) - 1,
                          Slot.Category, Slot.Checksum};
    }
    // Asks for item I's place to be brought into the cache: a walk in an
    // order other than the items' own waits on memory at every item otherwise.
    void Prefetch(size_t I) const { __builtin_prefetch(&Slots[I]); }
    qint32 Category(size_t I) const { return Slots[I].Category; }
    quint64 Checksum(size_t I) const { return Slots[I].Checksum; }
    void SetCategory(size_t I, qint32 aCategory) { Slots[I].Category = aCategory; }

    // Each throws std::bad_alloc and leaves the table as it was.
    void push_back(const TItemPlace &aPlace) {
        Slots.push_back(TSlot{});
        try {
            Slots.back() = Pack(aPlace);
        } catch (...) {
            Slots.pop_back();
            throw;
        }
    }
    void Set(size_t I, const TItemPlace &aPlace) { Slots[I] = Pack(aPlace); }
    void pop_back() {
        const quint64 Place = Slots.back().Place;
        if (Place >> OffsetBits == WideInput && (Place & OffsetMask) + 1 == Wide.size())
            Wide.pop_back();
        Slots.pop_back();
    }
    void reserve(size_t aCount) { Slots.reserve(aCount); }
    // Items before aCount are not read again until the table is cleared.
    void ReleaseBefore(size_t aCount) noexcept { Slots.ReleaseBefore(aCount); }
    void clear() {
        Slots.clear();
        Wide.clear();
    }
    void shrink_to_fit() {
        Slots.shrink_to_fit();
        Wide.shrink_to_fit();
    }

private:
    static constexpr int OffsetBits = 48;
    static constexpr quint64 OffsetMask = (quint64(1) << OffsetBits) - 1;
    static constexpr quint64 WideInput = 0xFFFF; // the input's number is kept plus one
    struct TSlot {
        quint64 Place; // offset, then the input's number plus one
        quint32 Size;
        qint32 Category;
        quint64 Checksum;
    };
    struct TWide {
        qint64 Offset;
        qint64 Size;
        qint32 Input;
    };

    TSlot Pack(const TItemPlace &aPlace) {
        const quint64 Input = quint64(qint64(aPlace.Input) + 1);
        if (aPlace.Offset >= 0 && quint64(aPlace.Offset) <= OffsetMask && Input < WideInput &&
            aPlace.Size >= 0 && aPlace.Size <= qint64(0xFFFFFFFFu))
            return TSlot{quint64(aPlace.Offset) | (Input << OffsetBits), quint32(aPlace.Size),
                         aPlace.Category, aPlace.Checksum};
        Wide.push_back(TWide{aPlace.Offset, aPlace.Size, aPlace.Input});
        return TSlot{quint64(Wide.size() - 1) | (WideInput << OffsetBits), 0, aPlace.Category,
                     aPlace.Checksum};
    }

    TFlatArray<TSlot> Slots;
    std::vector<TWide> Wide;
};
