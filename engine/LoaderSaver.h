// SPDX-License-Identifier: MIT
// The library engine: one .kvl library in memory, its loading, merging and
// saving, and the two engines the program works with.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>

#include "EngineErrors.h"
#include "NameIndex.h"
#include "ProgressDisplay.h"

// The 24-byte container header at the start of a library file.
struct TLibraryHeader {
    static constexpr int Size = 24;
    std::array<char, 12> Contents{}; // short-string signature "KiVLib"
    qint32 FileVersion = 0;
    qint32 ThemeCount = 0;  // distinct categories; written, never trusted on reading
    qint32 ObjectCount = 0; // item records that follow

    QByteArray ToBytes() const;
    // Replaces as many leading bytes as aBytes supplies (at most 24).
    void AssignBytes(QByteArrayView aBytes);
    bool IsLibrary() const;
};

// The first 192 bytes of every item document; only Author (the item's name)
// and Remarks (its category) are read.
struct TFileHeader {
    static constexpr int Size = 192;
    static constexpr int AuthorOffset = 16;
    static constexpr int AuthorCapacity = 50;
    static constexpr int RemarksOffset = 67;
    static constexpr int RemarksCapacity = 100;
};

struct TLibraryIndex {
    QStringList Identifiers; // names of the category's items, in arrival order
    QString Cat;
};

struct TLibraryCatalog {
    QList<TLibraryIndex> Contents; // categories in order of first appearance
};

// How the last LoadLibraryFromFile/LoadLibraryFromStream ended.
struct TLoadResult {
    enum TKind { Loaded, Unreadable, NotALibrary, Damaged };
    TKind Kind = Loaded;
    QString Reason;       // plain words: the system's reason, or where the data stopped
    qint64 ItemsRead = 0; // complete items kept
    qint64 ItemsDeclared = 0;

    bool IsLibrary() const { return Kind == Loaded || Kind == Damaged; }
    // One line for the user: "not a library", "cannot be read: ...",
    // "damaged: 4 of 7 items read (item 5 runs past the end of the file)".
    QString Describe() const;
};

class TVectorEngine {
public:
    TVectorEngine();
    ~TVectorEngine();
    TVectorEngine(const TVectorEngine &) = delete;
    TVectorEngine &operator=(const TVectorEngine &) = delete;

    // Loading. Neither throws; LastLoadResult tells how it ended. A file that is
    // not a library leaves the items as they were; a damaged one keeps every
    // complete item before the damage.
    void LoadLibraryFromFile(const QString &aFile);
    void LoadLibraryFromStream(QIODevice &aStream);
    void LoadLibraryFromBytes(const QByteArray &aBytes);
    const TLoadResult &LastLoadResult() const { return LoadResult; }
    // What a load of aFile would find, from its header and item records
    // alone: the item bytes are skipped, not read.
    static TLoadResult InspectLibraryFile(const QString &aFile);

    // Items.
    qsizetype GetLibraryItemCount() const { return OLibrary.size(); }
    QByteArray &GetLibraryItembyID(qsizetype ID);
    static QString GetLibraryItemAuthor(const QByteArray &aStream);
    static QString GetLibraryItemRemarks(const QByteArray &aStream);
    static void SetLibraryItemRemarks(QByteArray &aStream, const QString &Cat);
    qsizetype GetLibraryItemIndex(const QString &aName) const;

    // Catalog.
    void AddLibraryIndexItem(const QString &ValueCat, const QString &ValueName);
    void ClearLibraryIndex();
    qsizetype GetLibraryIndexCount() const { return LibraryIndex.Contents.size(); }
    QString GetLibraryIndexItem(qsizetype ID) const;
    QString GetLibraryItemByID(qsizetype Cat, qsizetype ID) const; // ID is 1-based

    // Clearing.
    void ClearLibrary();
    void DeleteAllObjects();

    // Merging: adds each item whose name aTarget does not hold yet (the first
    // library to supply a name wins). Without an argument the target is TargetEngine.
    void MergeLibraries();
    void MergeLibraries(TVectorEngine &aTarget);
    // Told of each item left out: its index here, and the target item that
    // holds its name.
    using TLeftOutItem = std::function<void(qsizetype aItem, qsizetype aHolder)>;
    void MergeLibraries(TVectorEngine &aTarget, const TLeftOutItem &aLeftOut);
    void LibraryAddItem(qsizetype ID);
    void LibraryAddItem(qsizetype ID, TVectorEngine &aTarget);

    // Saving: items in natural order of their names. SaveLibraryToFile replaces
    // the file only once every byte is written; it throws TSaveError otherwise
    // and leaves the old file as it was.
    void SaveLibraryToStream(QIODevice &aStream);
    QByteArray SaveLibraryToBytes();
    void SaveLibraryToFile(const QString &aFile);
    // Item indices in the order a save writes them.
    QList<qsizetype> SortedItemOrder() const;

    void SetProgressDisplay(TProgressDisplay *aProgress);
    TProgressDisplay &Progress() const { return *ProgressDisplay; }

    // Fields. Objects and LibObjects are kept for callers that attach their
    // own data; no operation here adds to them.
    QList<QByteArray> Objects;
    QList<QByteArray> LibObjects;
    QByteArray Author;
    QByteArray Remarks;
    std::array<char, TFileHeader::Size> FileHeader{};
    QList<QByteArray> OLibrary; // item i's document; implicitly shared between engines
    TLibraryCatalog LibraryIndex;
    QStringList Signs; // entry i is item i's name
    TLibraryHeader LibraryHeader;

private:
    void AppendItem(const QByteArray &aItem, const QString &aName, const QString &aCat);
    void LoadFile(const QString &aFile, bool aKeepItems);
    void LoadStream(QIODevice &aStream, bool aKeepItems);
    void ReadItems(QIODevice &aStream, bool aKeepItems);
    void WriteLibrary(QIODevice &aStream);
    void FinishSave();

    TLoadResult LoadResult;
    TNullProgressDisplay NullProgress;
    TProgressDisplay *ProgressDisplay = &NullProgress;
    QHash<QString, qsizetype> CategoryIndex; // Cat -> position in LibraryIndex
    // Sort key -> first item with that name, built lazily up to KeyedCount items.
    mutable TNameIndex NameIndex;
    mutable qsizetype KeyedCount = 0;
};

// Natural order of two entries of a name list, case-sensitive.
int CompareNamesNatural(const QStringList &aList, qsizetype Index1, qsizetype Index2);

// TargetEngine accumulates the merged library and is saved; SourceEngine
// receives each further library before it is merged. The front end creates them.
extern TVectorEngine *TargetEngine;
extern TVectorEngine *SourceEngine;
