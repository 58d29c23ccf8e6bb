// SPDX-License-Identifier: MIT
// A library's items by name: the index of names by sort key, kept up with a
// pool of names that only ever grows (or is cleared). It catches up with
// the names added since it was last asked, and may be given up for memory
// at any time: the next lookup builds it again.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <functional>
#include <utility>

#include "model/NameCollation.h"
#include "model/NameIndex.h"
#include "model/NamePool.h"

// Whether name aIndex of aNames is plain (IsPlainName).
bool IsPlainName(const TNamePool &aNames, qsizetype aIndex);
// A plain name's key: its own bytes, one a character (a view into the pool
// where it keeps them so, else made in aScratch).
QByteArrayView PlainNameKey(const TNamePool &aNames, qsizetype aIndex, QByteArray &aScratch);

// The keys of names [aFirst, aCount) in turn, each made a few names before it
// is wanted and its first slot in the index asked into the cache meanwhile:
// a lookup in a large index otherwise waits on memory. aPlain: the names are
// plain and keyed by their own bytes, as the index is.
class TLookAhead {
public:
    TLookAhead(const TNamePool &aNames, qsizetype aCount, const TNameIndex &aIndex, bool aPlain,
               qsizetype aFirst = 0)
        : Names(aNames), Count(aCount), Index(aIndex), Plain(aPlain), Made(aFirst), Taken(aFirst) {
        while (Made < Count && Made - Taken < Ahead)
            Make();
    }
    // The next name's key (valid until the next call) and its hash.
    std::pair<QByteArrayView, quint32> Next() {
        const size_t R = size_t(Taken++ % Slots);
        // One slot more than keys ahead: this one is not made again before the next call.
        if (Made < Count)
            Make();
        return {Key[R], Hash[R]};
    }

private:
    static constexpr qsizetype Ahead = 8;
    static constexpr qsizetype Slots = Ahead + 1;
    void Make() {
        const size_t R = size_t(Made % Slots);
        // A key may be a view into its name's text, which stays as long.
        Key[R] = Plain ? PlainNameKey(Names, Made, Scratch[R])
                       : NameSortKey(Names.View(Made, Text[R]), Scratch[R]);
        ++Made;
        Hash[R] = Index.Prefetch(Key[R]);
    }
    const TNamePool &Names;
    qsizetype Count;
    const TNameIndex &Index;
    bool Plain;
    qsizetype Made, Taken;
    std::array<TNameText, Slots> Text;
    std::array<QByteArray, Slots> Scratch;
    std::array<QByteArrayView, Slots> Key;
    std::array<quint32, Slots> Hash{};
};

// Sort key -> the first item of aNames with that name, built lazily up to
// the names keyed so far. While every name it has met is plain, the keys are
// the names' own bytes (no collation key is made); the first name that is
// not plain has every name keyed again by the collation.
class TNameLookup {
public:
    explicit TNameLookup(const TNamePool &aNames) : Names(aNames) {}
    TNameLookup(const TNameLookup &) = delete;
    TNameLookup &operator=(const TNameLookup &) = delete;

    // Every name of the pool in the index; aGiveTurn every few thousand names.
    void CatchUp(const std::function<void()> &aGiveTurn);
    // aName is about to be looked up, or names [0, aCount) of aNames (with
    // aGiveTurn every few thousand), or aName takes the place of a name equal
    // to it: one that is not plain leaves the index to be built again, by
    // collation keys.
    void Admit(QStringView aName);
    void Admit(const TNamePool &aNames, qsizetype aCount, const std::function<void()> &aGiveTurn);
    // The first item named aName, or -1; the index must have caught up
    // with aName admitted.
    qsizetype Find(const QString &aName) const;
    void Clear() {
        Index.Clear();
        KeyedCount = 0;
        Plain = true;
    }

    // For a merge that appends names to the pool: room for aCount names in
    // all (aGiveTurn while a large index moves), where a key is or would go,
    // and the name just appended recorded at the spot its key's probe found
    // (while the index keeps up). Keys are the names' own bytes while IsPlain.
    const TNameIndex &Keys() const { return Index; }
    bool IsPlain() const { return Plain; }
    void Reserve(qsizetype aCount, const std::function<void()> &aGiveTurn) {
        Index.Reserve(aCount, aGiveTurn);
    }
    TNameIndex::TSpot Locate(QByteArrayView aKey, quint32 aHash) {
        return Index.Locate(aKey, aHash);
    }
    void RecordAppended(const TNameIndex::TSpot &aSpot) {
        if (KeyedCount == Names.Size() - 1) {
            Index.Record(aSpot, KeyedCount);
            ++KeyedCount;
        }
    }

private:
    static QByteArrayView KeyOfItem(const void *aLookup, qsizetype aIndex, QByteArray &aScratch);
    void EndPlainKeys();

    const TNamePool &Names;
    TNameIndex Index{&KeyOfItem, this};
    qsizetype KeyedCount = 0;
    bool Plain = true;
};
