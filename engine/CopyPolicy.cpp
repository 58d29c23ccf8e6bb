// SPDX-License-Identifier: MIT
#include "CopyPolicy.h"

#include <algorithm>
#include <limits>

#include "format/AnsiCodePage.h"
#include "format/RecordChecksum.h"
#include "model/NameCollation.h"

void TCopyPolicy::Reset() {
    HeldCopies = {};
    Replaced = {};
    NextNumber = {};
}

void TCopyPolicy::Begin(qsizetype aInputs) {
    // Not a QList: a list of a given size does not report a failed allocation.
    GainedBy.assign(size_t(aInputs), 0);
    PreferredKeys.clear();
    for (auto It = Preferred.cbegin(); It != Preferred.cend(); ++It) {
        const auto [Entry, New] = PreferredKeys.try_emplace(NameSortKey(It.key()), It.value());
        if (!New)
            Entry->second = std::min(Entry->second, It.value());
    }
}

void TCopyPolicy::LeftOut(qsizetype aInput, qsizetype aItem, qsizetype aHolder) {
    // Without preferences no name is made: most runs leave many copies out.
    const qsizetype Wanted = PreferredKeys.empty() ? -1 : PreferredInput(Source.Signs.at(aItem));
    const qsizetype HolderInput = View.InputOfItem(aHolder);
    if (Wanted == aInput && HolderInput != aInput) {
        TakeName(aInput, aItem, aHolder, HolderInput);
        return;
    }
    // Only copies left out cost a compare: sizes and checksums first, bytes
    // when they agree.
    const bool Same = Target.SameLibraryItem(aHolder, Source, aItem);
    // A library still to come may take the name: this copy is then compared
    // with that one.
    AddLeftOut(Source, aItem, aHolder, aInput, Same, (KeepDiffering && !Same) || Wanted > aInput);
}

void TCopyPolicy::AddLeftOut(const TVectorEngine &aFrom, qsizetype aItem, qsizetype aHolder,
                             qsizetype aInput, bool aSame, bool aHold) {
    if (quint64(aHolder) > std::numeric_limits<quint32>::max())
        throw TEngineError(TEngineFault{.Kind = TErrorKind::TooManyItems, .Count = aHolder});
    const qint32 Category = LeftOutCategory(aFrom.GetLibraryItemCategory(aItem));
    if (aHold)
        HeldCopies.push_back(THeldCopy{View.LeftOuts.size(), aFrom.ReadLibraryItem(aItem)});
    try {
        View.AddLeftOut(quint32(aHolder), aFrom.GetLibraryItemSize(aItem), qint32(aInput), Category,
                        aSame ? TMergeResultView::IdenticalFate : TMergeResultView::DiffersFate);
    } catch (...) {
        if (aHold)
            HeldCopies.pop_back();
        throw;
    }
}

void TCopyPolicy::TakeName(qsizetype aInput, qsizetype aItem, qsizetype aHolder,
                           qsizetype aHolderInput) {
    // The preferred copy takes the name, and the place, of the copy that had
    // it, which is left out in its stead (with its own size and category).
    const bool Same = Target.SameLibraryItem(aHolder, Source, aItem);
    AddLeftOut(Target, aHolder, aHolder, aHolderInput, Same, KeepDiffering && !Same);
    Replaced.push_back(aHolder);
    View.InputOverride.insert_or_assign(aHolder, aInput);
    Target.ReplaceLibraryItem(aHolder, Source, aItem);
    ++GainedBy[size_t(aInput)];
    --GainedBy[size_t(aHolderInput)];
}

qsizetype TCopyPolicy::PreferredInput(const QString &aName) const {
    if (PreferredKeys.empty())
        return -1;
    const auto Found = PreferredKeys.find(NameSortKey(aName));
    return Found == PreferredKeys.end() ? -1 : Found->second;
}

void TCopyPolicy::Finish() {
    // Copies met before a preferred one took their name were compared with
    // the copy that had it then; now with the one that has it.
    if (!Replaced.empty()) {
        std::sort(Replaced.begin(), Replaced.end());
        for (const THeldCopy &Held : HeldCopies) {
            TMergeResultView::TLeftOut &Copy = View.LeftOuts[Held.Copy];
            if (!std::binary_search(Replaced.cbegin(), Replaced.cend(), qsizetype(Copy.Holder)))
                continue;
            const QByteArray &Bytes = Held.Document;
            const bool Same = Target.GetLibraryItemSize(Copy.Holder) == Bytes.size() &&
                              Target.GetLibraryItemChecksum(Copy.Holder) ==
                                  TRecordChecksum::Of(Bytes.constData(), Bytes.size()) &&
                              Target.ReadLibraryItem(Copy.Holder) == Bytes;
            Copy.Fate = Same ? TMergeResultView::IdenticalFate : TMergeResultView::DiffersFate;
        }
    }
    if (KeepDiffering)
        RenameDiffering();
    HeldCopies = {};
}

void TCopyPolicy::RenameDiffering() {
    // Once every library is merged, so that a new name never takes one that
    // a later library supplies; each name's copies numbered in the order of
    // their inputs.
    std::vector<THeldCopy *> Differing;
    for (THeldCopy &Held : HeldCopies)
        if (View.LeftOuts[Held.Copy].Fate == TMergeResultView::DiffersFate)
            Differing.push_back(&Held);
    const TMergeResultView &Copies = View;
    std::stable_sort(Differing.begin(), Differing.end(),
                     [&Copies](const THeldCopy *A, const THeldCopy *B) {
                         const TMergeResultView::TLeftOut &CA = Copies.LeftOuts[A->Copy];
                         const TMergeResultView::TLeftOut &CB = Copies.LeftOuts[B->Copy];
                         return CA.Holder != CB.Holder ? CA.Holder < CB.Holder
                                                       : Copies.InputOf(CA) < Copies.InputOf(CB);
                     });
    qsizetype Done = 0;
    for (THeldCopy *Held : Differing) {
        if (++Done % 256 == 0)
            Turns.GiveTurn();
        TMergeResultView::TLeftOut &Copy = View.LeftOuts[Held->Copy];
        const auto [Name, Bytes] = FreeName(TFileHeader::AuthorText(Held->Document));
        TFileHeader::SetAuthorText(Held->Document.data(), Bytes);
        const qsizetype Item = Target.GetLibraryItemCount();
        if (Item > std::numeric_limits<qint32>::max())
            throw TEngineError(TEngineFault{.Kind = TErrorKind::TooManyItems, .Count = Item});
        const qint32 Input = View.InputOf(Copy);
        View.InputOverride.emplace(Item, qsizetype(Input));
        Target.AddLibraryItem(Held->Document);
        Held->Document = QByteArray(); // the target shares it now
        Copy.Fate = qint32(Item);
        ++GainedBy[size_t(Input)];
    }
}

// The name for a copy named aBase (its field's bytes, kept as they are: a
// byte the code page does not map stays) that no item of the result has:
// aBase and " (N)", the lowest N from 2 that gives a free name, aBase cut
// between characters where it must to fit the field. Its text and the
// bytes the field stores.
std::pair<QString, QByteArray> TCopyPolicy::FreeName(QByteArrayView aBase) {
    qint64 N = 2;
    for (;;) {
        const QByteArray Digits = QByteArray::number(N);
        const QByteArray Suffix = " (" + Digits + ')';
        const QByteArray Cut =
            aBase.first(AnsiCutLength(aBase, TFileHeader::AuthorCapacity - Suffix.size()))
                .toByteArray();
        // Names cut alike share their numbers: each is tried once per run.
        qint64 &Next = NextNumber.try_emplace(Cut + char(Digits.size()), N).first->second;
        if (Next > N) {
            N = Next;
            continue;
        }
        QByteArray Bytes = Cut + Suffix;
        QString Name = DecodeAnsi(Bytes);
        N = ++Next;
        if (Target.GetLibraryItemIndex(Name) < 0)
            return {std::move(Name), std::move(Bytes)};
    }
}

qint32 TCopyPolicy::LeftOutCategory(const QString &aCategory) {
    // A few dozen categories over many copies.
    const auto Found = View.CategoryNumbers.find(aCategory);
    if (Found != View.CategoryNumbers.end())
        return Found->second;
    const qint32 Number = qint32(View.Categories.size());
    View.Categories.append(aCategory);
    try {
        View.CategoryNumbers.emplace(aCategory, Number);
    } catch (...) {
        View.Categories.removeLast();
        throw;
    }
    return Number;
}
