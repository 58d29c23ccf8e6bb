// SPDX-License-Identifier: MIT
#include "model/NameLookup.h"

bool IsPlainName(const TNamePool &aNames, qsizetype aIndex) {
    const TNamePool::TChars Chars = aNames.Chars(aIndex);
    if (!Chars.Wide)
        return IsPlainName(QLatin1StringView(Chars.Data, Chars.Length));
    TNameText Text;
    return IsPlainName(aNames.View(aIndex, Text));
}

QByteArrayView PlainNameKey(const TNamePool &aNames, qsizetype aIndex, QByteArray &aScratch) {
    const TNamePool::TChars Chars = aNames.Chars(aIndex);
    if (!Chars.Wide)
        return QByteArrayView(Chars.Data, Chars.Length);
    // A name replaced in the pool is kept as a string.
    TNameText Text;
    aScratch = aNames.View(aIndex, Text).toLatin1();
    return aScratch;
}

QByteArrayView TNameLookup::KeyOfItem(const void *aLookup, qsizetype aIndex, QByteArray &aScratch) {
    const TNameLookup &Lookup = *static_cast<const TNameLookup *>(aLookup);
    if (Lookup.Plain)
        return PlainNameKey(Lookup.Names, aIndex, aScratch);
    TNameText Text;
    const QStringView Name = Lookup.Names.View(aIndex, Text);
    const QByteArrayView Key = NameSortKey(Name, aScratch);
    // A key made of the name's own text goes where it outlives the text.
    if (Key.data() == aScratch.constData())
        return Key;
    aScratch = Key.toByteArray();
    return aScratch;
}

void TNameLookup::EndPlainKeys() {
    Index.Clear();
    KeyedCount = 0;
    Plain = false;
}

void TNameLookup::Admit(QStringView aName) {
    if (Plain && !IsPlainName(aName))
        EndPlainKeys();
}

namespace {
// Whether names [aFrom, aTo) of aNames are all plain, aGiveTurn every so many.
bool AllPlainNames(const TNamePool &aNames, qsizetype aFrom, qsizetype aTo,
                   const std::function<void()> &aGiveTurn) {
    constexpr qsizetype TurnEvery = qsizetype(1) << 15;
    for (qsizetype I = aFrom; I < aTo; ++I) {
        if (!IsPlainName(aNames, I))
            return false;
        if ((I + 1) % TurnEvery == 0)
            aGiveTurn();
    }
    return true;
}
} // namespace

void TNameLookup::Admit(const TNamePool &aNames, qsizetype aCount,
                        const std::function<void()> &aGiveTurn) {
    ExpectNames(Names.Size() + aCount);
    // Names that were keyed by the collation before ASCII was found plain
    // are keyed again by their bytes, where every name is plain now.
    constexpr qsizetype Many = qsizetype(1) << 15;
    if (!Plain && aCount >= Many) {
        if (AllPlainNames(Names, 0, Names.Size(), aGiveTurn) &&
            AllPlainNames(aNames, 0, aCount, aGiveTurn))
            Clear();
        return;
    }
    if (Plain && !AllPlainNames(aNames, 0, aCount, aGiveTurn))
        EndPlainKeys();
}

void TNameLookup::CatchUp(const std::function<void()> &aGiveTurn) {
    // Names only ever get appended (or all cleared), so the first index of a
    // key never changes once recorded; catch up with the names added since.
    ExpectNames(Names.Size() - KeyedCount);
    if (Plain && !AllPlainNames(Names, KeyedCount, Names.Size(), aGiveTurn))
        EndPlainKeys();
    Index.Reserve(Names.Size(), aGiveTurn);
    // A key made by the collation takes a microsecond or so.
    constexpr qsizetype TurnEvery = qsizetype(1) << 13;
    TLookAhead Keys(Names, Names.Size(), Index, Plain, KeyedCount);
    for (; KeyedCount < Names.Size(); ++KeyedCount) {
        const auto [Key, Hash] = Keys.Next();
        const TNameIndex::TSpot Spot = Index.Locate(Key, Hash);
        if (Spot.Found < 0)
            Index.Record(Spot, KeyedCount);
        if ((KeyedCount + 1) % TurnEvery == 0)
            aGiveTurn();
    }
}

qsizetype TNameLookup::Find(const QString &aName) const {
    QByteArray Scratch;
    if (Plain) {
        Scratch = aName.toLatin1();
        return Index.Find(Scratch);
    }
    return Index.Find(NameSortKey(aName, Scratch));
}
