// SPDX-License-Identifier: MIT
#include "SaveOrder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <vector>

#include <QVarLengthArray>
#include <QtEndian>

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

// What a name's key is made of: its characters from aFrom on (every name
// begins with the same aFrom characters, whose key bytes every key begins
// with). Made straight from the pool's bytes where a name is Latin-1, from
// its UTF-16 units otherwise. The eight bytes after a key are zeros, so
// that a short key reads as padded with them.
class TKeyMaker {
public:
    TKeyMaker(const TNamePool &aNames, qsizetype aFrom) : Names(aNames), From(aFrom) {}
    // Name aIndex's key, or at least its first aEnough bytes.
    QByteArrayView Of(qsizetype aIndex, qsizetype aEnough = std::numeric_limits<qsizetype>::max()) {
        const TNamePool::TChars Chars = Names.Chars(aIndex);
        const qsizetype Length = Chars.Length - From;
        Key.resize(NaturalSortKeyBound(Length) + 8);
        char *End = Chars.Wide ? WriteNaturalSortKey(Names.View(aIndex, Text).sliced(From),
                                                     Key.data(), aEnough)
                               : WriteNaturalSortKey(QLatin1StringView(Chars.Data + From, Length),
                                                     Key.data(), aEnough);
        std::memset(End, 0, 8);
        return QByteArrayView(Key.data(), End - Key.data());
    }

private:
    const TNamePool &Names;
    const qsizetype From;
    TNameText Text;
    QVarLengthArray<char, 256> Key;
};

// Calls aGiveTurn every so many steps of work (a comparison, an entry
// counted or moved): the sort of millions of names takes a while, and a
// window gets its turns meanwhile.
class TTurns {
public:
    explicit TTurns(const std::function<void()> &aGiveTurn) : GiveTurn(aGiveTurn) {}
    void Count(size_t aSteps = 1) {
        Done += aSteps;
        if (Done >= Next) {
            Next = Done + Every;
            GiveTurn();
        }
    }

private:
    static constexpr size_t Every = size_t(1) << 17;
    const std::function<void()> &GiveTurn;
    size_t Done = 0;
    size_t Next = Every;
};

// Puts [aFirst, aLast), whose prefixes have their first aByte bytes alike,
// in order of their prefixes, a byte at a time from the most significant:
// the entries are counted by the byte, then each moved to its bucket in
// place. A few passes over the entries instead of a tree of comparisons;
// small buckets are sorted by comparing.
void SortByPrefix(TSortEntry *aFirst, TSortEntry *aLast, int aByte, TTurns &aTurns) {
    constexpr size_t Small = 64;
    for (; aByte < 8; ++aByte) {
        const size_t Count = size_t(aLast - aFirst);
        if (Count < Small) {
            std::sort(aFirst, aLast, [&aTurns](const TSortEntry &A, const TSortEntry &B) {
                aTurns.Count();
                return A.Prefix < B.Prefix;
            });
            return;
        }
        const int Shift = 56 - 8 * aByte;
        const auto Bucket = [Shift](const TSortEntry &aEntry) {
            return unsigned(aEntry.Prefix >> Shift) & 0xFF;
        };
        std::array<size_t, 256> Sizes{};
        for (const TSortEntry *Entry = aFirst; Entry != aLast; ++Entry)
            ++Sizes[Bucket(*Entry)];
        aTurns.Count(Count);
        // All in one bucket: the next byte decides.
        if (Sizes[Bucket(*aFirst)] == Count)
            continue;
        std::array<TSortEntry *, 256> Next;
        std::array<TSortEntry *, 256> End;
        TSortEntry *Place = aFirst;
        for (size_t B = 0; B < 256; ++B) {
            Next[B] = Place;
            Place += Sizes[B];
            End[B] = Place;
        }
        for (unsigned B = 0; B < 256; ++B)
            while (Next[B] != End[B]) {
                TSortEntry Moving = *Next[B];
                for (unsigned To = Bucket(Moving); To != B; To = Bucket(Moving))
                    std::swap(Moving, *Next[To]++);
                *Next[B]++ = Moving;
            }
        aTurns.Count(Count);
        for (size_t B = 0; B < 256; ++B)
            if (Sizes[B] > 1)
                SortByPrefix(End[B] - Sizes[B], End[B], aByte + 1, aTurns);
        return;
    }
}

// The first eight bytes of a key that TKeyMaker made, big-endian, a short
// key padded with zeros: prefixes order as the keys do, and equal prefixes
// leave the keys to decide.
quint64 PrefixOf(QByteArrayView aKey) {
    return qFromBigEndian<quint64>(aKey.data());
}

// How many characters every name of aNames begins with that its key can
// leave out: up to a 0 (where a key ends) and short of a digit run.
qsizetype SharedStart(const TNamePool &aNames, const std::function<void()> &aGiveTurn,
                      qsizetype aStep) {
    const TNamePool::TChars First = aNames.Chars(0);
    qsizetype Common = First.Length;
    for (qsizetype I = 1; I < aNames.Size() && Common > 0; ++I) {
        const TNamePool::TChars Name = aNames.Chars(I);
        const qsizetype Limit = std::min(Common, Name.Length);
        qsizetype Same = 0;
        if (!First.Wide && !Name.Wide)
            Same = std::mismatch(First.Data, First.Data + Limit, Name.Data).first - First.Data;
        else
            while (Same < Limit && First.At(Same) == Name.At(Same))
                ++Same;
        Common = Same;
        if ((I + 1) % aStep == 0)
            aGiveTurn();
    }
    for (qsizetype K = 0; K < Common; ++K)
        if (First.At(K) == 0)
            Common = K;
    while (Common > 0 && IsNatDigit(First.At(Common - 1)))
        --Common;
    return Common;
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
    TKeyMaker Maker(aNames, aShared);
    quint64 Used = 0;
    for (TSortEntry *Entry = aFirst; Entry != aLast; ++Entry) {
        const QByteArrayView Key = Maker.Of(Entry->Index);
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

// Twelve bytes an item, and the order's four: each name's key is made once,
// for its first eight bytes after what every name begins with, and only
// names whose eight bytes tie have theirs made again, to be put in order by
// them. Keys order totally, and ties go by item index, so the order is well
// defined and the same on every run.
TItemOrder SortNamesNaturally(const TNamePool &aNames, TScratchMemory &aMemory,
                              const std::function<void()> &aGiveTurn) {
    const qsizetype Count = aNames.Size();
    if (Count == 0)
        return TItemOrder();
    constexpr qsizetype Step = qsizetype(1) << 15; // about a millisecond of work
    const qsizetype Shared = SharedStart(aNames, aGiveTurn, Step);
    TKeyMaker Maker(aNames, Shared);
    TEntries Entries(static_cast<size_t>(Count));
    for (qsizetype I = 0; I < Count; ++I) {
        Entries[size_t(I)] = TSortEntry{PrefixOf(Maker.Of(I, 8)), quint32(I)};
        if ((I + 1) % Step == 0)
            aGiveTurn();
    }
    TTurns Turns(aGiveTurn);
    // Entries whose prefixes tie are put in order again, by their keys.
    SortByPrefix(Entries.data(), Entries.data() + Entries.size(), 0, Turns);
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
