// SPDX-License-Identifier: MIT
#include "model/Catalog.h"

#include "EngineErrors.h"

qsizetype TCatalogContents::size() const {
    return Catalog.Count();
}

const QList<TLibraryIndex> &TCatalogContents::Filed() const {
    return Catalog.Filed();
}

void TCatalog::Add(const QString &aCat, const QString &aName) {
    FileWaitingNames(); // the items' names came first
    FileUnder(aCat, &aName);
}

qint32 TCatalog::FileUnder(const QString &aCat, const QString *aName) {
    // All or nothing, like the engine's appends: a category is never listed
    // without its name (an item's name is filed later, but nothing reads the
    // catalog before).
    const auto Found = CategoryIndex.find(aCat);
    const bool Known = Found != CategoryIndex.end();
    if (Known && Found->second.Position >= 0) {
        if (aName)
            List[Found->second.Position].Identifiers.append(*aName);
        return Found->second.Number;
    }
    const qint32 Number = Known ? Found->second.Number : qint32(Categories.size());
    if (!Known) {
        SlotOfNumber.reserve(SlotOfNumber.size() + 1);
        Categories.append(aCat);
    }
    try {
        // Appended, not listed in braces: Qt's list-from-braces does not
        // report a failed allocation.
        TLibraryIndex Entry{QStringList(), aCat};
        if (aName)
            Entry.Identifiers.append(*aName);
        List.append(std::move(Entry));
        const qint32 Position = qint32(List.size() - 1);
        try {
            if (Known)
                Found->second.Position = Position;
            else
                SlotOfNumber.push_back(
                    &CategoryIndex.emplace(aCat, TCategorySlot{Number, Position}).first->second);
        } catch (...) {
            List.removeLast();
            throw;
        }
    } catch (...) {
        if (!Known)
            Categories.removeLast();
        throw;
    }
    return Number;
}

void TCatalog::FileWaitingNames() {
    // One name at a time: memory that runs out leaves the names before filed.
    // A waiting item's category still has its place: clearing the catalog
    // drops what waits.
    for (; CatalogedCount < qsizetype(Items.size()); ++CatalogedCount) {
        const qint32 Position =
            SlotOfNumber[size_t(Items.Category(size_t(CatalogedCount)))]->Position;
        List[Position].Identifiers.append(Names.At(CatalogedCount));
    }
}

const QList<TLibraryIndex> &TCatalog::Filed() {
    Refile();
    FileWaitingNames();
    return List;
}

qsizetype TCatalog::Count() {
    Refile();
    return List.size();
}

void TCatalog::Refile() {
    if (!CatalogStale)
        return;
    // Rare (a merge that lets a later copy take a name): the categories in
    // order of first appearance among the items as they are now. Memory that
    // runs out leaves it stale, to be done again from the start.
    List.clear();
    for (auto &Slot : CategoryIndex)
        Slot.second.Position = -1;
    CatalogedCount = CatalogFrom;
    for (qsizetype I = CatalogFrom; I < qsizetype(Items.size()); ++I)
        FileUnderNumber(Items.Category(size_t(I)));
    CatalogStale = false;
}

void TCatalog::ClearIndex() {
    List.clear();
    CatalogedCount = qsizetype(Items.size()); // their names are not filed
    CatalogFrom = CatalogedCount;
    CatalogStale = false;
    // The items keep their categories; only the catalog forgets them.
    for (auto &Slot : CategoryIndex)
        Slot.second.Position = -1;
}

void TCatalog::Clear() {
    ClearIndex();
    SlotOfNumber.clear();
    CategoryIndex.clear();
    Categories.clear();
}

QString TCatalog::CategoryText(qsizetype ID) {
    if (ID < 0 || ID >= Count())
        throw TListIndexError(
            TEngineFault{.Kind = TErrorKind::CategoryIndex, .Item = ID, .Count = Count()});
    return List.at(ID).Cat; // names not needed
}

QString TCatalog::Name(qsizetype Cat, qsizetype ID) {
    if (Cat < 0 || Cat >= Count())
        throw TListIndexError(
            TEngineFault{.Kind = TErrorKind::CategoryIndex, .Item = Cat, .Count = Count()});
    const QStringList &Identifiers = Filed().at(Cat).Identifiers;
    if (ID < 1 || ID > Identifiers.size())
        throw TListIndexError(
            TEngineFault{.Kind = TErrorKind::NameIndex, .Item = ID, .Category = Cat});
    return Identifiers.at(ID - 1);
}
