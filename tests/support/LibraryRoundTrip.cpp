// SPDX-License-Identifier: MIT
#include "LibraryRoundTrip.h"

#include <QSet>

#include <algorithm>
#include <cstring>

#include "LibraryFixtures.h"
#include "LoaderSaver.h"

namespace RoundTrip {

// Runs a library's bytes through loading, saving, reloading and merging, and returns the first
// broken promise as text, or an empty string. Check loads the same bytes from memory and through
// TPipeDevice, compares both engines, then saves and reloads the first one and merges it into its
// own copy. CheckInvariants looks at one engine's items, names and catalog after a load, and
// Invariants adds name lookup to that. The steps of Check build on each other: later ones index
// and compare what earlier ones have shown to match in number.
TPipeDevice::TPipeDevice(const QByteArray &aBytes, qint64 aPiece) : Bytes(aBytes), Piece(aPiece) {
    open(QIODevice::ReadOnly);
}

qint64 TPipeDevice::readData(char *aData, qint64 aMaxSize) {
    // With Piece 3, 5000 bytes and large requests, the reads give 3, 4096, 3 and 898 bytes. Piece
    // must be positive: at 0 the device would return 0 each time and never move on.
    const qint64 Count = std::min({aMaxSize, Small ? Piece : 4096, Bytes.size() - Pos});
    // 0 means nothing was handed out though bytes remain, -1 that the data is at its end. Neither
    // switches the piece size.
    if (Count <= 0)
        return Pos < Bytes.size() ? 0 : -1;
    Small = !Small;
    std::memcpy(aData, Bytes.constData() + Pos, Count);
    Pos += Count;
    return Count;
}

namespace {

QString Describe(const TLoadResult &aResult) {
    return QStringLiteral("%1 (%2 of %3 items)")
        .arg(aResult.Describe())
        .arg(aResult.ItemsRead)
        .arg(aResult.ItemsDeclared);
}

// What the engine promises after any load: one name per item, every item at
// least a header long and named after its header, every item in the catalog
// exactly once, under its own category, and no category without items.
QString CheckInvariants(TVectorEngine &aEngine) {
    const qsizetype Count = aEngine.GetLibraryItemCount();
    if (aEngine.Signs.size() != Count)
        return QStringLiteral("%1 names for %2 items").arg(aEngine.Signs.size()).arg(Count);
    QHash<QString, QStringList> Expected;
    for (qsizetype I = 0; I < Count; ++I) {
        const QByteArray &Item = aEngine.GetLibraryItembyID(I);
        // Has to come before the name and category are read, as both are taken from the header.
        if (Item.size() < TFileHeader::Size)
            return QStringLiteral("item %1 has only %2 bytes").arg(I).arg(Item.size());
        if (aEngine.Signs.at(I) != TVectorEngine::GetLibraryItemAuthor(Item))
            return QStringLiteral("name %1 differs from its item's header").arg(I);
        // Names are gathered in item order, and the lists are compared in order below, so a
        // category that holds the right names in another order fails too.
        Expected[TVectorEngine::GetLibraryItemRemarks(Item)].append(aEngine.Signs.at(I));
    }
    if (aEngine.GetLibraryIndexCount() != Expected.size())
        return QStringLiteral("%1 categories in the catalog, %2 among the items")
            .arg(aEngine.GetLibraryIndexCount())
            .arg(Expected.size());
    for (qsizetype C = 0; C < aEngine.GetLibraryIndexCount(); ++C) {
        const TLibraryIndex &Entry = aEngine.LibraryIndex.Contents.at(C);
        if (Entry.Identifiers != Expected.value(Entry.Cat))
            return QStringLiteral("category %1 lists other names than its items").arg(C);
    }
    return QString();
}

// Compares outcome and counts first, then bytes and names, so a failure text tells a load that
// ended differently from one that kept other items.
QString CompareLoads(TVectorEngine &aMemory, TVectorEngine &aPipe) {
    const TLoadResult &A = aMemory.LastLoadResult();
    const TLoadResult &B = aPipe.LastLoadResult();
    if (A.Kind != B.Kind || A.ItemsRead != B.ItemsRead || A.ItemsDeclared != B.ItemsDeclared)
        return QStringLiteral("from memory: %1; from a pipe: %2").arg(Describe(A), Describe(B));
    if (Fixture::ItemBytes(aMemory) != Fixture::ItemBytes(aPipe) || aMemory.Signs != aPipe.Signs)
        return QStringLiteral("memory and pipe loads hold different items");
    return QString();
}

} // namespace

QString Invariants(TVectorEngine &aEngine) {
    if (QString Failure = CheckInvariants(aEngine); !Failure.isEmpty())
        return Failure;
    // Every name finds an item of its own name, never a later one.
    for (qsizetype I = 0; I < aEngine.Signs.size(); ++I) {
        const qsizetype Found = aEngine.GetLibraryItemIndex(aEngine.Signs.at(I));
        // With equal names at 2 and 5, both lookups must give 2 or less. The test for a negative
        // index comes first because at(Found) needs a valid one.
        if (Found < 0 || Found > I || aEngine.Signs.at(Found) != aEngine.Signs.at(I))
            return QStringLiteral("name %1 is found at %2").arg(I).arg(Found);
    }
    return QString();
}

// aPipePiece must be above 0 for the pipe to deliver anything. Each step returns at once on
// failure, so the text names the first check that broke.
QString Check(const QByteArray &aBytes, qint64 aPipePiece) {
    TVectorEngine Engine;
    Engine.LoadLibraryFromBytes(aBytes);
    const TLoadResult Loaded = Engine.LastLoadResult();
    if (QString Failure = CheckInvariants(Engine); !Failure.isEmpty())
        return "after loading: " + Failure;
    if (Loaded.ItemsRead != Engine.GetLibraryItemCount())
        return QStringLiteral("%1 items held, the load reports %2")
            .arg(Engine.GetLibraryItemCount())
            .arg(Loaded.ItemsRead);

    TVectorEngine Piped;
    TPipeDevice Pipe(aBytes, aPipePiece);
    Piped.LoadLibraryFromStream(Pipe);
    if (QString Failure = CompareLoads(Engine, Piped); !Failure.isEmpty())
        return Failure;
    // A file that is not a library ends here, with nothing to save or merge; it passes only if the
    // engine stayed empty.
    if (!Loaded.IsLibrary())
        return Engine.GetLibraryItemCount() == 0
                   ? QString()
                   : QStringLiteral("a file that is not a library left items behind");

    // Order maps places in the saved file to items of Engine: if it is {1, 0}, saved item 0 must
    // equal loaded item 1.
    const QList<qsizetype> Order = Engine.SortedItemOrder();
    const QByteArray Saved = Engine.SaveLibraryToBytes();
    TVectorEngine Reloaded;
    Reloaded.LoadLibraryFromBytes(Saved);
    // Equal counts are needed before the loop below uses one index on both engines.
    if (Reloaded.LastLoadResult().Kind != TLoadResult::Loaded ||
        Reloaded.GetLibraryItemCount() != Engine.GetLibraryItemCount())
        return "the saved library reloads as " + Describe(Reloaded.LastLoadResult());
    if (QString Failure = CheckInvariants(Reloaded); !Failure.isEmpty())
        return "after reloading: " + Failure;
    for (qsizetype K = 0; K < Order.size(); ++K) {
        if (Reloaded.ReadLibraryItem(K) != Engine.ReadLibraryItem(Order.at(K)))
            return QStringLiteral("saved item %1 is not item %2").arg(K).arg(Order.at(K));
        if (Reloaded.Signs.at(K) != Engine.Signs.at(Order.at(K)))
            return QStringLiteral("saved item %1 lost its name").arg(K);
    }
    QSet<QString> Categories;
    for (qsizetype C = 0; C < Engine.GetLibraryIndexCount(); ++C)
        Categories.insert(Engine.GetLibraryIndexItem(C));
    for (qsizetype C = 0; C < Reloaded.GetLibraryIndexCount(); ++C)
        Categories.remove(Reloaded.GetLibraryIndexItem(C));
    // An empty set shows that no category was lost, the equal counts that none was added: A, B
    // reloaded as A, B, C empties the set but gives 3 against 2.
    if (!Categories.isEmpty() || Reloaded.GetLibraryIndexCount() != Engine.GetLibraryIndexCount())
        return QStringLiteral("the categories changed on the way");
    if (Reloaded.LibraryHeader.ThemeCount != Engine.GetLibraryIndexCount())
        return QStringLiteral("the saved category count is %1, not %2")
            .arg(Reloaded.LibraryHeader.ThemeCount)
            .arg(Engine.GetLibraryIndexCount());
    // Already in order: a second save must not move anything.
    if (Reloaded.SaveLibraryToBytes() != Saved)
        return QStringLiteral("saving the reloaded library gives other bytes");

    // Every name is already there, so merging the original in adds nothing.
    const qsizetype Before = Reloaded.GetLibraryItemCount();
    // Merges Engine into Reloaded, which is changed if the check fails, so this stays after the
    // comparisons of the saved copy.
    Engine.MergeLibraries(Reloaded);
    if (Reloaded.GetLibraryItemCount() != Before)
        return QStringLiteral("merging a library into its own copy added %1 items")
            .arg(Reloaded.GetLibraryItemCount() - Before);

    // A new name merged into the library as loaded, whatever count its header
    // declared, is added and saved with the true count.
    TVectorEngine AsLoaded, Extra;
    // Loads the input afresh, since Reloaded carries the header written by the save and not the
    // one in aBytes.
    AsLoaded.LoadLibraryFromBytes(aBytes);
    Extra.LoadLibraryFromBytes(
        Fixture::Library({Fixture::Item("\x02merged by the round trip", "\x02")}));
    const qsizetype Held = AsLoaded.GetLibraryItemCount();
    Extra.MergeLibraries(AsLoaded);
    // Counts on the input not holding this name already, as a known name adds nothing.
    if (AsLoaded.GetLibraryItemCount() != Held + 1)
        return QStringLiteral("a new name merged in gave %1 items, not %2")
            .arg(AsLoaded.GetLibraryItemCount())
            .arg(Held + 1);
    // Parse goes no further than the count in the saved header: a header still saying 2 over 3
    // records would give 2 items and fail here.
    if (Fixture::Parse(AsLoaded.SaveLibraryToBytes()).size() != Held + 1)
        return QStringLiteral("the library with a new name merged in saves another count");
    return QString();
}

} // namespace RoundTrip
