// SPDX-License-Identifier: MIT
#include "SaveOrder.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "strnatcomp_136.h"

namespace {

// What the sort moves: the eight bytes of an item's key that follow what
// every key begins with, and the item. Twelve bytes, so that more of them
// share a cache line and a library's worth takes less memory.
#pragma pack(push, 4)
struct TSortEntry {
    quint64 Prefix;
    quint32 Index;
};
#pragma pack(pop)
static_assert(sizeof(TSortEntry) == 12);

} // namespace

// Item I's key lies in aKeys from aStarts[I] to aStarts[I + 1]: the keys
// are written in item order, so one array of starts tells both where each
// begins and how long it is. TOffset is 32 bits wide unless the keys take
// 4 GiB or more.
// Long on purpose: keys, the prefix all keys share and the sort entries are
// made in one pass over the names, the save's hottest loop.
template <typename TOffset>
TItemOrder SortByKeys(const QStringList &aNames, char *aKeys,
                      const std::function<void()> &aGiveTurn) {
    const size_t Count = size_t(aNames.size());
    std::vector<TOffset, TLargeAllocator<TOffset>> Starts(Count + 1);
    std::vector<TSortEntry, TLargeAllocator<TSortEntry>> Entries(Count);
    char *Out = aKeys;
    qsizetype Shared = std::numeric_limits<qsizetype>::max();
    qsizetype FirstLength = 0;
    constexpr size_t Step = size_t(1) << 15; // about a millisecond of work
    for (size_t I = 0; I < Count; ++I) {
        Starts[I] = TOffset(Out - aKeys);
        char *End = WriteNaturalSortKey(aNames.at(qsizetype(I)), Out);
        if (I == 0)
            FirstLength = End - Out;
        const qsizetype Limit = std::min<qsizetype>({Shared, End - Out, FirstLength});
        Shared = std::mismatch(aKeys, aKeys + Limit, Out).first - aKeys;
        Out = End;
        if ((I + 1) % Step == 0)
            aGiveTurn();
    }
    Starts[Count] = TOffset(Out - aKeys);
    const char *const Base = aKeys;
    const TOffset *const Start = Starts.data();
    for (size_t I = 0; I < Count; ++I) {
        // Big-endian, short keys padded with zeros: the prefixes order as the
        // keys do, and equal prefixes leave the keys to decide.
        const char *Key = Base + Start[I];
        const qsizetype Length = qsizetype(Start[I + 1] - Start[I]);
        quint64 Prefix = 0;
        for (qsizetype K = Shared; K < Shared + 8; ++K)
            Prefix = (Prefix << 8) | (K < Length ? quint64(static_cast<unsigned char>(Key[K])) : 0);
        Entries[I] = TSortEntry{Prefix, quint32(I)};
    }
    // Keys order totally, and ties go by item index, so the order is well
    // defined and the same on every run.
    auto Less = [Base, Start](const TSortEntry &A, const TSortEntry &B) {
        if (A.Prefix != B.Prefix)
            return A.Prefix < B.Prefix;
        const size_t LengthA = size_t(Start[A.Index + 1] - Start[A.Index]);
        const size_t LengthB = size_t(Start[B.Index + 1] - Start[B.Index]);
        const int R =
            std::memcmp(Base + Start[A.Index], Base + Start[B.Index], std::min(LengthA, LengthB));
        if (R != 0)
            return R < 0;
        if (LengthA != LengthB)
            return LengthA < LengthB;
        return A.Index < B.Index;
    };
    // Sorted a block at a time, then merged, so that a window gets its turns
    // while hundreds of thousands of names are put in order. The blocks are
    // merged all at once, through a heap of their heads, straight into the order.
    for (size_t First = 0; First < Count; First += Step) {
        std::sort(Entries.begin() + qsizetype(First),
                  Entries.begin() + qsizetype(std::min(First + Step, Count)), Less);
        aGiveTurn();
    }
    struct TBlock {
        size_t Next, End;
    };
    std::vector<TBlock> Heads;
    for (size_t First = 0; First < Count; First += Step)
        Heads.push_back(TBlock{First, std::min(First + Step, Count)});
    auto Later = [&](const TBlock &A, const TBlock &B) {
        return Less(Entries[B.Next], Entries[A.Next]);
    };
    std::make_heap(Heads.begin(), Heads.end(), Later);
    TItemOrder Order(Count);
    for (size_t K = 0; K < Count; ++K) {
        std::pop_heap(Heads.begin(), Heads.end(), Later);
        TBlock &Block = Heads.back();
        Order[K] = Entries[Block.Next].Index;
        if (++Block.Next == Block.End)
            Heads.pop_back();
        else
            std::push_heap(Heads.begin(), Heads.end(), Later);
        if ((K + 1) % Step == 0)
            aGiveTurn();
    }
    return Order;
}

template TItemOrder SortByKeys<quint32>(const QStringList &, char *, const std::function<void()> &);
template TItemOrder SortByKeys<quint64>(const QStringList &, char *, const std::function<void()> &);
