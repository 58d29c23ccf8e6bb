// SPDX-License-Identifier: MIT
#include "model/NameLookup.h"

QByteArrayView TNameLookup::KeyOfItem(const void *aLookup, qsizetype aIndex, QByteArray &aScratch) {
    TNameText Text;
    const QStringView Name = static_cast<const TNameLookup *>(aLookup)->Names.View(aIndex, Text);
    const QByteArrayView Key = NameSortKey(Name, aScratch);
    // A key made of the name's own text goes where it outlives the text.
    if (Key.data() == aScratch.constData())
        return Key;
    aScratch = Key.toByteArray();
    return aScratch;
}

void TNameLookup::CatchUp(const std::function<void()> &aGiveTurn) {
    // Names only ever get appended (or all cleared), so the first index of a
    // key never changes once recorded; catch up with the names added since.
    if (KeyedCount == 0)
        Index.Reserve(Names.Size());
    TLookAhead Keys(Names, Names.Size(), Index, KeyedCount);
    for (; KeyedCount < Names.Size(); ++KeyedCount) {
        const auto [Key, Hash] = Keys.Next();
        const TNameIndex::TSpot Spot = Index.Locate(Key, Hash);
        if (Spot.Found < 0)
            Index.Record(Spot, KeyedCount);
        if ((KeyedCount + 1) % (qsizetype(1) << 15) == 0)
            aGiveTurn();
    }
}

qsizetype TNameLookup::Find(const QString &aName) const {
    QByteArray Scratch;
    return Index.Find(NameSortKey(aName, Scratch));
}
