// SPDX-License-Identifier: MIT
// The catalog of a library: its items' names grouped by category, the
// categories in order of first appearance. A load or a merge only notes
// each item's category; the names are filed when the catalog is read, as
// most runs never read it. Reading may therefore run out of memory
// (std::bad_alloc); the names filed until then stay.
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <unordered_map>
#include <vector>

#include "model/ItemTable.h"
#include "model/NamePool.h"

struct TLibraryIndex {
    QStringList Identifiers; // names of the category's items, in arrival order
    QString Cat;
};

class TCatalog;

// The categories as the engine's LibraryIndex shows them, filed when read.
class TCatalogContents {
public:
    explicit TCatalogContents(TCatalog &aCatalog) : Catalog(aCatalog) {}
    TCatalogContents(const TCatalogContents &) = delete;
    TCatalogContents &operator=(const TCatalogContents &) = delete;

    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    const TLibraryIndex &at(qsizetype I) const { return Filed().at(I); }
    const TLibraryIndex &operator[](qsizetype I) const { return at(I); }
    QList<TLibraryIndex>::const_iterator begin() const { return Filed().cbegin(); }
    QList<TLibraryIndex>::const_iterator end() const { return Filed().cend(); }

private:
    const QList<TLibraryIndex> &Filed() const;

    TCatalog &Catalog;
};

struct TLibraryCatalog {
    explicit TLibraryCatalog(TCatalog &aCatalog) : Contents(aCatalog) {}
    TCatalogContents Contents;
};

// The categories of aItems (each item's category is a number here) and the
// catalog of them with aNames filed under each.
class TCatalog {
public:
    TCatalog(const TItemTable &aItems, const TNamePool &aNames) : Items(aItems), Names(aNames) {}
    TCatalog(const TCatalog &) = delete;
    TCatalog &operator=(const TCatalog &) = delete;

    // The category's number, with a catalog entry for it. aName, if given, is
    // filed at once; an item's name waits for FileWaitingNames.
    qint32 FileUnder(const QString &aCat, const QString *aName);
    qint32 FileUnderNumber(qint32 aNumber) {
        // A category met before: no text to hash, unless it left the catalog.
        if (SlotOfNumber[size_t(aNumber)]->Position < 0)
            return FileUnder(Categories.at(aNumber), nullptr);
        return aNumber;
    }
    // Files aName under aCat, after the names of the items that came first.
    void Add(const QString &aCat, const QString &aName);
    // An item changed category: the catalog is filed again from the items
    // when it is next read.
    void MarkStale() { CatalogStale = true; }

    const QString &Category(qint32 aNumber) const { return Categories.at(aNumber); }
    qsizetype CategoryCount() const { return Categories.size(); }

    // The catalog as it is read: the number of its categories, the
    // categories with every name filed, a category's text, a name (ID is
    // 1-based) of a category. Out of range: TListIndexError.
    qsizetype Count();
    const QList<TLibraryIndex> &Filed();
    QString CategoryText(qsizetype ID);
    QString Name(qsizetype Cat, qsizetype ID);

    // The catalog forgets every category; the items keep theirs.
    void ClearIndex();
    // The items are gone: their categories too.
    void Clear();

private:
    // A category's number in Categories, and its place in the catalog (-1
    // after ClearIndex: items keep their categories all the same).
    struct TCategorySlot {
        qint32 Number;
        qint32 Position;
    };
    void FileWaitingNames();
    // After an item changed category: the catalog again from the items.
    void Refile();

    const TItemTable &Items;
    const TNamePool &Names;
    QList<TLibraryIndex> List; // each category's names as far as they are filed
    QStringList Categories;    // every category an item has had since Clear
    // A standard map: it undoes an insertion that runs out of memory, which
    // Qt's hash does not promise.
    struct TTextHash {
        size_t operator()(const QString &aText) const { return qHash(aText); }
    };
    std::unordered_map<QString, TCategorySlot, TTextHash> CategoryIndex;
    std::vector<TCategorySlot *> SlotOfNumber; // into CategoryIndex, whose values stay put
    // Items whose names are in the catalog; the rest are filed when it is read.
    qsizetype CatalogedCount = 0;
    // The first item the catalog knows (those before ClearIndex it forgot),
    // and whether an item changed category since the catalog was filed.
    qsizetype CatalogFrom = 0;
    bool CatalogStale = false;
};
