// SPDX-License-Identifier: MIT
#include "SaveOrder.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include <QVarLengthArray>

#include "strnatcomp_136.h"

namespace {

// What the sort moves: the eight bytes of an item's natural-order key that
// follow what every key begins with, and the item. Twelve bytes, so that
// more of them share a cache line and a library's worth takes less memory.
#pragma pack(push, 4)
struct TSortEntry {
    quint64 Prefix;
    quint32 Index;
};
#pragma pack(pop)
static_assert(sizeof(TSortEntry) == 12);

using TEntries = std::vector<TSortEntry, TLargeAllocator<TSortEntry>>;

// A name's key, made where it can be read again.
class TKeyMaker {
public:
    explicit TKeyMaker(const TNamePool &aNames) : Names(aNames) {}
    QByteArrayView Of(qsizetype aIndex) {
        const QStringView Name = Names.View(aIndex, Text);
        Key.resize(NaturalSortKeyBound(Name.size()));
        return QByteArrayView(Key.data(), WriteNaturalSortKey(Name, Key.data()) - Key.data());
    }

private:
    const TNamePool &Names;
    TNameText Text;
    QVarLengthArray<char, 256> Key;
};

// Calls aGiveTurn every so many comparisons: the sort of millions of names
// takes a second, and a window gets its turns meanwhile.
class TTurns {
public:
    explicit TTurns(const std::function<void()> &aGiveTurn) : GiveTurn(aGiveTurn) {}
    void Count() {
        if (++Done % (size_t(1) << 17) == 0)
            GiveTurn();
    }

private:
    const std::function<void()> &GiveTurn;
    size_t Done = 0;
};

// Bytes aKey has from aFrom on, eight of them, big-endian, short keys padded
// with zeros: prefixes order as the keys do, and equal prefixes leave the
// keys to decide.
quint64 PrefixOf(QByteArrayView aKey, qsizetype aFrom) {
    quint64 Prefix = 0;
    for (qsizetype K = aFrom; K < aFrom + 8; ++K)
        Prefix =
            (Prefix << 8) | (K < aKey.size() ? quint64(static_cast<unsigned char>(aKey[K])) : 0);
    return Prefix;
}

// Puts in order the entries [aFirst, aLast), whose prefixes are equal, by
// their whole keys. Their prefixes are not needed any more: each takes the
// place of its key's bytes in aMemory instead (40 bits of start, 24 of length).
void OrderTies(TSortEntry *aFirst, TSortEntry *aLast, const TNamePool &aNames, qsizetype aShared,
               TScratchMemory &aMemory, TTurns &aTurns) {
    qint64 Bound = 0;
    for (const TSortEntry *Entry = aFirst; Entry != aLast; ++Entry)
        Bound += NaturalSortKeyBound(aNames.Length(Entry->Index));
    char *const Keys = aMemory.AtLeast(std::max<qint64>(Bound, 1));
    TKeyMaker Maker(aNames);
    quint64 Used = 0;
    for (TSortEntry *Entry = aFirst; Entry != aLast; ++Entry) {
        // Every key has the shared bytes: the rest decides.
        const QByteArrayView Key = Maker.Of(Entry->Index).sliced(aShared);
        std::memcpy(Keys + Used, Key.data(), size_t(Key.size()));
        Entry->Prefix = (Used << 24) | quint64(Key.size());
        Used += quint64(Key.size());
    }
    std::sort(aFirst, aLast, [Keys, &aTurns](const TSortEntry &A, const TSortEntry &B) {
        aTurns.Count();
        const size_t LengthA = size_t(A.Prefix & 0xFFFFFF);
        const size_t LengthB = size_t(B.Prefix & 0xFFFFFF);
        const int R = std::memcmp(Keys + (A.Prefix >> 24), Keys + (B.Prefix >> 24),
                                  std::min(LengthA, LengthB));
        if (R != 0)
            return R < 0;
        if (LengthA != LengthB)
            return LengthA < LengthB;
        return A.Index < B.Index;
    });
}

} // namespace

// Twelve bytes an item, and the order's four: keys are made as they are
// needed, not kept, and only names whose first key bytes tie keep theirs a
// while. Keys order totally, and ties go by item index, so the order is well
// defined and the same on every run.
TItemOrder SortNamesNaturally(const TNamePool &aNames, TScratchMemory &aMemory,
                              const std::function<void()> &aGiveTurn) {
    const qsizetype Count = aNames.Size();
    if (Count == 0)
        return TItemOrder();
    constexpr qsizetype Step = qsizetype(1) << 15; // about a millisecond of work
    TKeyMaker Maker(aNames);
    // What every key begins with tells no key from another.
    const QByteArray First = Maker.Of(0).toByteArray();
    qsizetype Shared = First.size();
    for (qsizetype I = 1; I < Count && Shared > 0; ++I) {
        const QByteArrayView Key = Maker.Of(I);
        const qsizetype Limit = std::min(Shared, Key.size());
        Shared =
            std::mismatch(First.begin(), First.begin() + Limit, Key.begin()).first - First.begin();
        if ((I + 1) % Step == 0)
            aGiveTurn();
    }
    TEntries Entries(static_cast<size_t>(Count));
    for (qsizetype I = 0; I < Count; ++I) {
        Entries[size_t(I)] = TSortEntry{PrefixOf(Maker.Of(I), Shared), quint32(I)};
        if ((I + 1) % Step == 0)
            aGiveTurn();
    }
    TTurns Turns(aGiveTurn);
    // Entries whose prefixes tie are put in order again, by their keys.
    std::sort(Entries.begin(), Entries.end(), [&Turns](const TSortEntry &A, const TSortEntry &B) {
        Turns.Count();
        return A.Prefix < B.Prefix;
    });
    for (auto Run = Entries.begin(); Run != Entries.end();) {
        const quint64 Prefix = Run->Prefix;
        const auto End = std::find_if(Run + 1, Entries.end(), [Prefix](const TSortEntry &aEntry) {
            return aEntry.Prefix != Prefix;
        });
        if (End - Run > 1)
            OrderTies(&*Run, &*Run + (End - Run), aNames, Shared, aMemory, Turns);
        Run = End;
    }
    TItemOrder Order(static_cast<size_t>(Count));
    for (size_t K = 0; K < size_t(Count); ++K) {
        Order[K] = Entries[K].Index;
        if ((K + 1) % size_t(Step) == 0)
            aGiveTurn();
    }
    return Order;
}
