// SPDX-License-Identifier: MIT
// The library engine: one .kvl library in memory, its loading, merging and
// saving, and the two engines the program works with.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "EngineErrors.h"
#include "ProgressDisplay.h"
#include "format/LibraryFormat.h"
#include "io/BackupRule.h"
#include "io/LargeMemory.h"
#include "model/Catalog.h"
#include "model/ItemTable.h"
#include "model/NameLookup.h"
#include "model/NamePool.h"
#include "model/SaveOrder.h"

class TInputFile;

// How a load by path goes about it.
struct TLoadOptions {
    // Refuse what is not a regular file (a FIFO, a device, a folder) without
    // reading it: for a front end that must never block.
    bool RegularFilesOnly = false;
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
    void LoadLibraryFromFile(const QString &aFile, TLoadOptions aOptions = {});
    void LoadLibraryFromStream(QIODevice &aStream);
    void LoadLibraryFromBytes(const QByteArray &aBytes);
    const TLoadResult &LastLoadResult() const { return LoadResult; }
    // What a load of aFile would find, from its header and item records
    // alone: the item bytes are skipped, not read.
    static TLoadResult InspectLibraryFile(const QString &aFile, TLoadOptions aOptions = {});

    // Items. An item loaded from a regular file stays in that file; the engine
    // keeps where it is, its name and its category. GetLibraryItembyID brings
    // its bytes into memory, where they stay (the caller may change them).
    qsizetype GetLibraryItemCount() const { return qsizetype(Items.size()); }
    QByteArray &GetLibraryItembyID(qsizetype ID);
    // The item's bytes, read from its file if need be, without holding them.
    QByteArray ReadLibraryItem(qsizetype ID) const;
    qint64 GetLibraryItemSize(qsizetype ID) const;
    // The TRecordChecksum of the item's document: for an item in its file the
    // one its load took (kept in the item table), for a held one its bytes' now.
    quint64 GetLibraryItemChecksum(qsizetype ID) const;
    // The category in the item's header (held bytes may have been changed).
    QString GetLibraryItemCategory(qsizetype ID) const;
    bool IsLibraryItemHeld(qsizetype ID) const;
    static QString GetLibraryItemAuthor(const QByteArray &aStream);
    static QString GetLibraryItemRemarks(const QByteArray &aStream);
    static void SetLibraryItemRemarks(QByteArray &aStream, const QString &Cat);
    // Stores in the Author field the longest start of aName that fits its 50
    // bytes in the code page, cut between characters; the field's bytes after
    // it keep their values.
    static void SetLibraryItemAuthor(QByteArray &aStream, const QString &aName);
    qsizetype GetLibraryItemIndex(const QString &aName) const;
    // Whether item ID and aOther's item aOtherID hold the same bytes: sizes
    // first, then checksums, then the bytes, a piece at a time
    // (TStreamReadError when a file no longer holds them).
    bool SameLibraryItem(qsizetype ID, const TVectorEngine &aOther, qsizetype aOtherID) const;

    // Catalog.
    void AddLibraryIndexItem(const QString &ValueCat, const QString &ValueName);
    void ClearLibraryIndex();
    qsizetype GetLibraryIndexCount() const { return LibraryIndex.Contents.size(); }
    QString GetLibraryIndexItem(qsizetype ID) const;
    QString GetLibraryItemByID(qsizetype Cat, qsizetype ID) const; // ID is 1-based

    // Clearing. ClearLibrary gives the memory back; ClearLibraryKeepingRoom
    // keeps the room the lists of items and names took, for the next library
    // of about the same size, whose first touch of fresh pages it spares.
    void ClearLibrary();
    void ClearLibraryKeepingRoom();
    void DeleteAllObjects();

    // Merging: adds each item whose name aTarget does not hold yet (the first
    // library to supply a name wins). Without an argument the target is TargetEngine.
    void MergeLibraries();
    void MergeLibraries(TVectorEngine &aTarget);
    // Told of each item left out: its index here, and the target item that
    // holds its name.
    using TLeftOutItem = std::function<void(qsizetype aItem, qsizetype aHolder)>;
    void MergeLibraries(TVectorEngine &aTarget, const TLeftOutItem &aLeftOut);
    // The same for a run that merges each library once: this engine gives the
    // memory of its items back as they are merged, and is empty afterwards
    // (as after ClearLibraryKeepingRoom), whether the merge ends or throws.
    // aLeftOut may read the item it is told of, no earlier one.
    void MergeLibrariesEmptying(TVectorEngine &aTarget, const TLeftOutItem &aLeftOut);
    void LibraryAddItem(qsizetype ID);
    void LibraryAddItem(qsizetype ID, TVectorEngine &aTarget);
    // Appends an item made of aDocument (held in memory), whatever its name;
    // returns its number.
    qsizetype AddLibraryItem(const QByteArray &aDocument);
    // Puts a copy of aSource's item aSourceID, under its own name, in the
    // place of item ID. The two names must be equal as names compare (the
    // name index stays as it is); the catalog follows.
    void ReplaceLibraryItem(qsizetype ID, const TVectorEngine &aSource, qsizetype aSourceID);

    // Saving: items in natural order of their names. SaveLibraryToFile replaces
    // the file only once every byte is written; it throws TSaveError otherwise
    // and leaves the old file as it was.
    void SaveLibraryToStream(QIODevice &aStream);
    QByteArray SaveLibraryToBytes();
    void SaveLibraryToFile(const QString &aFile);
    // The same, with the order ItemsInSaveOrder gave, unchanged since, and
    // the file replaced kept by aBackup: returns where (empty: not kept).
    QString SaveLibraryToFile(const QString &aFile, const TItemOrder &aOrder,
                              const TBackupRule &aBackup = {});
    // Item indices in the order a save writes them.
    QList<qsizetype> SortedItemOrder() const;
    // The same, 4 bytes an item; the name index is given up for the sort's
    // memory (a later lookup builds it again).
    TItemOrder ItemsInSaveOrder();

    void SetProgressDisplay(TProgressDisplay *aProgress);
    TProgressDisplay &Progress() const { return *ProgressDisplay; }

    // Fields. Objects and LibObjects are kept for callers that attach their
    // own data; no operation here adds to them.
    QList<QByteArray> Objects;
    QList<QByteArray> LibObjects;
    QByteArray Author;
    QByteArray Remarks;
    std::array<char, TFileHeader::Size> FileHeader{};
    TLibraryCatalog LibraryIndex{Catalog};
    // Entry i is item i's name; read as a QStringList is, each name made when asked for.
    const TItemNames Signs{NamePool};
    TLibraryHeader LibraryHeader;

private:
    // Where item i's bytes are: in Inputs[Input], or held in memory.
    using TItem = TItemPlace;
    class TLoadSink;
    class TSavePlan;

    TItem ItemAt(qsizetype ID) const;
    // The document's size as it will be written (held bytes may have changed).
    qint64 DocumentSize(const TItem &aItem) const;
    QByteArray ReadFromInput(qsizetype ID) const;
    // aKnownCategory: the number of aCat here, when the caller knows it (-1: look it up).
    void AppendItem(TItem aItem, const std::shared_ptr<TInputFile> &aInput, const QByteArray &aHeld,
                    QString aName, const QString &aCat, qint32 aKnownCategory = -1);
    // The same, with the name appended to NamePool by aAppendName.
    template <typename TAppendName>
    void AppendItemNamed(TItem aItem, const std::shared_ptr<TInputFile> &aInput,
                         const QByteArray &aHeld, const TAppendName &aAppendName,
                         const QString &aCat, qint32 aKnownCategory);
    void AddItemTo(qsizetype ID, TVectorEngine &aTarget, std::vector<qint32> *aCategoryMap);
    void MergeInto(TVectorEngine &aTarget, const TLeftOutItem &aLeftOut, bool aEmptying);
    void LoadFile(const QString &aFile, bool aKeepItems, TLoadOptions aOptions);
    bool AcceptHeader(QByteArrayView aHead, const QString &aReadError);
    void ReadItems(const std::function<void(TRecordSink &)> &aRead, qint64 aDataSize,
                   bool aKeepItems, const std::shared_ptr<TInputFile> &aInput);
    void WriteLibrary(QIODevice &aStream, bool aSynced = false, const TItemOrder *aOrder = nullptr);
    // A piece of item ID's bytes from aFrom on.
    void ReadItemPiece(qsizetype ID, qint64 aFrom, char *aData, qint64 aSize) const;
    // Throws TSaveError if an input no longer holds an item as it was loaded.
    void CheckInputs() const;
    TItemOrder SaveOrder(TScratchMemory &aMemory) const;
    void FinishSave();
    void Clear(bool aKeepRoom);

    TItemTable Items;
    QList<QByteArray> Held; // bytes of held items; implicitly shared between engines
    std::vector<std::shared_ptr<TInputFile>> Inputs;
    TNamePool NamePool; // the items' names (Signs reads them)
    // Reading the catalog files the names that wait.
    mutable TCatalog Catalog{Items, NamePool};

    TLoadResult LoadResult;
    TNullProgressDisplay NullProgress;
    TProgressDisplay *ProgressDisplay = &NullProgress;
    // The items by name, caught up with the names when a lookup needs them.
    void CatchUpNameIndex() const;
    mutable TNameLookup NameLookup{NamePool};
};

// Natural order of two entries of a name list, case-sensitive.
int CompareNamesNatural(const QStringList &aList, qsizetype Index1, qsizetype Index2);

// TargetEngine accumulates the merged library and is saved; SourceEngine
// receives each further library before it is merged. The front end creates them.
extern TVectorEngine *TargetEngine;
extern TVectorEngine *SourceEngine;
