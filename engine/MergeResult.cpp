// SPDX-License-Identifier: MIT
#include "MergeResult.h"

#include <algorithm>

#include "LoaderSaver.h"

// Answers a front end's questions about a merge result by looking up numbers when asked. A row
// leads through Order to a target item, whose name, category and size the target engine supplies.
// A copy left out keeps its own size, category and input, and reaches its name through the kept
// copy's row. Holder and non-negative Fate values are rows only after TMergeRun::OrderResult has
// turned them from item numbers.
QString CopyStateWord(TCopyState aState) {
    switch (aState) {
    case TCopyState::Identical:
        return QStringLiteral("identical");
    case TCopyState::Differs:
        return QStringLiteral("differs");
    case TCopyState::Renamed:
        return QStringLiteral("renamed");
    }
    return QString();
}

QString TMergeResultView::Name(qsizetype aRow) const {
    return Target->Signs.at(Item(aRow));
}

QString TMergeResultView::Category(qsizetype aRow) const {
    return Target->GetLibraryItemCategory(Item(aRow));
}

qint64 TMergeResultView::Size(qsizetype aRow) const {
    return Target->GetLibraryItemSize(Item(aRow));
}

qsizetype TMergeResultView::Input(qsizetype aRow) const {
    return InputOfItem(Item(aRow));
}

qsizetype TMergeResultView::InputOfItem(qsizetype aItem) const {
    // Replaced items and renamed copies appended after the last merge don't fit the ranges in
    // Origins, so the override must win.
    if (!InputOverride.empty()) {
        const auto Found = InputOverride.find(aItem);
        if (Found != InputOverride.end())
            return Found->second;
    }
    // Finds the last origin starting at or before the item. With origins (0, input 0), (5, input
    // 1), (5, input 2), item 4 gives 0 and item 5 gives 2, as input 1 added nothing.
    const auto After = std::upper_bound(
        Origins.cbegin(), Origins.cend(), aItem,
        [](qsizetype aValue, const TOrigin &aOrigin) { return aValue < aOrigin.First; });
    return After == Origins.cbegin() ? -1 : std::prev(After)->Input;
}

QString TMergeResultView::LeftOutName(qsizetype aCopy) const {
    return Name(LeftOutKeptRow(aCopy));
}

QString TMergeResultView::LeftOutCategory(qsizetype aCopy) const {
    return Categories.at(LeftOuts[size_t(aCopy)].Category);
}

qint64 TMergeResultView::LeftOutSize(qsizetype aCopy) const {
    return LeftOuts[size_t(aCopy)].Size;
}

qsizetype TMergeResultView::LeftOutInput(qsizetype aCopy) const {
    return LeftOuts[size_t(aCopy)].Input;
}

qsizetype TMergeResultView::LeftOutKeptBy(qsizetype aCopy) const {
    return Input(LeftOutKeptRow(aCopy));
}

TCopyState TMergeResultView::LeftOutState(qsizetype aCopy) const {
    const qint32 Fate = LeftOuts[size_t(aCopy)].Fate;
    // Any Fate other than the two negative markers is a row, hence a renamed copy.
    return Fate == IdenticalFate ? TCopyState::Identical
           : Fate == DiffersFate ? TCopyState::Differs
                                 : TCopyState::Renamed;
}

QString TMergeResultView::LeftOutNewName(qsizetype aCopy) const {
    const qint32 Fate = LeftOuts[size_t(aCopy)].Fate;
    return Fate >= 0 ? Name(Fate) : QString();
}

qsizetype TMergeResultView::LeftOutNewRow(qsizetype aCopy) const {
    const qint32 Fate = LeftOuts[size_t(aCopy)].Fate;
    return Fate >= 0 ? qsizetype(Fate) : -1;
}

qsizetype TMergeResultView::LeftOutKeptRow(qsizetype aCopy) const {
    return qsizetype(LeftOuts[size_t(aCopy)].Holder);
}

void TMergeResultView::Clear() {
    Target = nullptr;
    Order = TItemOrder();
    Origins.clear();
    // Assigning a new vector gives up the storage, which clear() would keep.
    LeftOuts = std::vector<TLeftOut>();
    Categories.clear();
    CategoryNumbers.clear();
    InputOverride.clear();
}
