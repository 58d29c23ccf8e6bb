// SPDX-License-Identifier: MIT
#include "MergeResult.h"

#include <algorithm>

#include "LoaderSaver.h"

// Answers a front end's questions about a merge, by row of the result or by copy left out. A row
// is first turned into the target's item number through Order; name, category and size then come
// from the target engine, and the input from InputOverride or Origins. A left-out copy's record
// holds rows in Holder and, if renamed, in Fate, so its name comes from the same row methods.
// AddLeftOut collects the records and SortLeftOuts groups them by row, which needs each Holder to
// be a row of Order by then.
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

// An override wins over Origins. Otherwise the last origin starting at or before the item gives
// the input: with origins at 0 and 100, item 99 belongs to the first and item 100 to the second.
// An item before every origin gives -1.
qsizetype TMergeResultView::InputOfItem(qsizetype aItem) const {
    if (!InputOverride.empty()) {
        const auto Found = InputOverride.find(aItem);
        if (Found != InputOverride.end())
            return Found->second;
    }
    const auto After = std::upper_bound(
        Origins.cbegin(), Origins.cend(), aItem,
        [](qsizetype aValue, const TOrigin &aOrigin) { return aValue < aOrigin.First; });
    return After == Origins.cbegin() ? -1 : std::prev(After)->Input;
}

QString TMergeResultView::LeftOutName(qsizetype aCopy) const {
    return Name(LeftOutKeptRow(aCopy));
}

QString TMergeResultView::LeftOutCategory(qsizetype aCopy) const {
    return Categories.at(CategoryOf(LeftOuts[size_t(aCopy)]));
}

qint64 TMergeResultView::LeftOutSize(qsizetype aCopy) const {
    return SizeOf(LeftOuts[size_t(aCopy)]);
}

qsizetype TMergeResultView::LeftOutInput(qsizetype aCopy) const {
    return InputOf(LeftOuts[size_t(aCopy)]);
}

qsizetype TMergeResultView::LeftOutKeptBy(qsizetype aCopy) const {
    return Input(LeftOutKeptRow(aCopy));
}

TCopyState TMergeResultView::LeftOutState(qsizetype aCopy) const {
    const qint32 Fate = LeftOuts[size_t(aCopy)].Fate;
    return Fate == IdenticalFate ? TCopyState::Identical
           : Fate == DiffersFate ? TCopyState::Differs
                                 : TCopyState::Renamed;
}

QString TMergeResultView::LeftOutNewName(qsizetype aCopy) const {
    const qint32 Fate = LeftOuts[size_t(aCopy)].Fate;
    // Row 0 is a valid new row, so the test includes zero; both marks for copies not renamed are
    // negative.
    return Fate >= 0 ? Name(Fate) : QString();
}

qsizetype TMergeResultView::LeftOutNewRow(qsizetype aCopy) const {
    const qint32 Fate = LeftOuts[size_t(aCopy)].Fate;
    return Fate >= 0 ? qsizetype(Fate) : -1;
}

qsizetype TMergeResultView::LeftOutKeptRow(qsizetype aCopy) const {
    return qsizetype(LeftOuts[size_t(aCopy)].Holder);
}

void TMergeResultView::AddLeftOut(quint32 aHolder, qint64 aSize, qint32 aInput, qint32 aCategory,
                                  qint32 aFate) {
    // Input 65535 would fit in 16 bits but is the mark for a wide record, so it takes the wide
    // path too.
    if (aSize >= 0 && aSize <= qint64(0xFFFFFFFFu) && aInput >= 0 && aInput < WideInput &&
        aCategory >= 0 && aCategory <= 0xFFFF) {
        LeftOuts.push_back(
            TLeftOut{aHolder, aFate, quint32(aSize), quint16(aInput), quint16(aCategory)});
        return;
    }
    // The new entry's index must fit the 32-bit Size field that will hold it.
    if (WideLeftOuts.size() > 0xFFFFFFFFu)
        throw std::bad_alloc();
    WideLeftOuts.push_back(TWideLeftOut{aSize, aInput, aCategory});
    try {
        LeftOuts.push_back(
            TLeftOut{aHolder, aFate, quint32(WideLeftOuts.size() - 1), WideInput, 0});
    } catch (...) {
        // Takes the wide entry back, so a failed call leaves both lists as they were.
        WideLeftOuts.pop_back();
        throw;
    }
}

void TMergeResultView::SortLeftOuts(const std::function<void()> &aGiveTurn) {
    const size_t Count = LeftOuts.size();
    constexpr size_t TurnEvery = size_t(1) << 17;
    const auto Step = [&](size_t aDone) {
        if (aGiveTurn && (aDone + 1) % TurnEvery == 0)
            aGiveTurn();
    };
    TLeftOut *const Copies = LeftOuts.data();
    const auto ByInput = [this](const TLeftOut &A, const TLeftOut &B) {
        return InputOf(A) < InputOf(B);
    };
    // Places are counted in 32 bits below; a longer list is sorted by comparison instead.
    if (Count > 0xFFFFFFFFu) {
        std::stable_sort(Copies, Copies + Count, [&ByInput](const TLeftOut &A, const TLeftOut &B) {
            return A.Holder != B.Holder ? A.Holder < B.Holder : ByInput(A, B);
        });
        return;
    }
    // Counted by row, then each copy moved to its place along the cycles of
    // the permutation: four bytes a copy on the way, where a merge sort would
    // take a buffer of half the list.
    std::vector<quint32> Start(Order.size() + 1, 0);
    // Row r is counted in slot r + 1, so the running sum makes Start[r] its first place and
    // Start[r + 1] its end. Holders 2, 0, 2 over three rows count to 0, 1, 0, 2 and sum to 0, 1,
    // 1, 3.
    for (size_t I = 0; I < Count; ++I) {
        ++Start[Copies[I].Holder + 1];
        Step(I);
    }
    for (size_t Row = 1; Row < Start.size(); ++Row)
        Start[Row] += Start[Row - 1];
    {
        std::vector<quint32> Place(Count);
        // A working copy, since Start must still bound each row's copies in the last loop.
        std::vector<quint32> Next(Start.cbegin(), Start.cend() - 1);
        for (size_t I = 0; I < Count; ++I) {
            // Places are handed out in list order, so a row's copies keep the order they were
            // added: holders 2, 0, 2 get places 1, 0, 2.
            Place[I] = Next[Copies[I].Holder]++;
            Step(I);
        }
        Next = {};
        for (size_t I = 0; I < Count; ++I) {
            // Each swap brings one copy to its final place, with its Place entry moving alongside,
            // so the swaps stay fewer than the copies.
            while (Place[I] != I) {
                const size_t To = Place[I];
                std::swap(Copies[I], Copies[To]);
                std::swap(Place[I], Place[To]);
            }
            Step(I);
        }
    }
    // A name's few copies are in the order they were added: by input, but
    // for the copy a preferred one put out of its place.
    for (size_t Row = 0; Row + 1 < Start.size(); ++Row) {
        Step(Row);
        TLeftOut *const First = Copies + Start[Row];
        TLeftOut *const Last = Copies + Start[Row + 1];
        if (Last - First > 1 && !std::is_sorted(First, Last, ByInput))
            std::stable_sort(First, Last, ByInput);
    }
}

void TMergeResultView::Clear() {
    Target = nullptr;
    Order = TItemOrder();
    Origins.clear();
    LeftOuts.clear();
    LeftOuts.shrink_to_fit();
    WideLeftOuts = std::vector<TWideLeftOut>();
    Categories.clear();
    CategoryNumbers.clear();
    InputOverride.clear();
}
