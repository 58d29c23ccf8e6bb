// SPDX-License-Identifier: MIT
// The result of a merge run, dry or real, as a front end reads it: the items
// in the order the output holds them, and the copies left out. A read-only
// view over the target engine's arrays; nothing is made per row until a row
// is asked for.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <unordered_map>
#include <vector>

#include "io/LibrarySave.h"
#include "model/FlatArray.h"

class TVectorEngine;

// What became of a copy whose name an earlier one had (or a preferred one took).
enum class TCopyState : quint8 {
    Identical, // the same bytes as the copy kept: nothing is lost
    Differs,   // other bytes, left out
    Renamed,   // other bytes, kept under a new name (see TMergeRun::SetKeepDiffering)
};
// The word a report gives it: "identical", "differs" or "renamed".
QString CopyStateWord(TCopyState aState);

// Valid from the end of a run until the engines change: the next run, a
// load or a clear. A run that was cancelled or failed while merging leaves it
// empty; one whose save failed leaves it as the merge made it. Rows and
// copies are 0-based; out-of-range numbers are the caller's fault (checked
// only by assertions).
class TMergeResultView {
public:
    // Items of the result, in the output's order (natural order of names).
    qsizetype Count() const { return qsizetype(Order.size()); }
    QString Name(qsizetype aRow) const;
    QString Category(qsizetype aRow) const;
    qint64 Size(qsizetype aRow) const; // of the item's document, in bytes
    // Position in the run's input list of the library the item came from.
    qsizetype Input(qsizetype aRow) const;
    // The target engine's item number of the row.
    qsizetype Item(qsizetype aRow) const { return qsizetype(Order[size_t(aRow)]); }

    // Copies left out, in the output's order of their names, each name's
    // copies in the order of the inputs.
    qsizetype LeftOutCount() const { return qsizetype(LeftOuts.size()); }
    // The name as the copy kept carries it (equal names may differ in
    // characters the collation ignores).
    QString LeftOutName(qsizetype aCopy) const;
    QString LeftOutCategory(qsizetype aCopy) const; // the copy's own
    qint64 LeftOutSize(qsizetype aCopy) const;      // the copy's own
    qsizetype LeftOutInput(qsizetype aCopy) const;  // the library it came from
    qsizetype LeftOutKeptBy(qsizetype aCopy) const; // the library whose copy has the name
    TCopyState LeftOutState(qsizetype aCopy) const;
    // Renamed copies: the name the result holds it under; empty otherwise.
    QString LeftOutNewName(qsizetype aCopy) const;
    // Renamed copies: the row the result holds it at; -1 otherwise.
    qsizetype LeftOutNewRow(qsizetype aCopy) const;
    // The row the name's kept copy is at.
    qsizetype LeftOutKeptRow(qsizetype aCopy) const;

private:
    friend class TMergeRun;
    friend class TCopyPolicy;

    void Clear();
    qsizetype InputOfItem(qsizetype aItem) const;

    const TVectorEngine *Target = nullptr;
    TItemOrder Order; // target items in the output's order
    // Target items [First, ...) came from input Input; ascending by First.
    struct TOrigin {
        qsizetype First;
        qsizetype Input;
    };
    std::vector<TOrigin> Origins;
    // 16 bytes a copy left out: its place in the report is what it needs.
    // Ten libraries of a million names leave nine million copies out. A copy
    // whose size, input or category does not fit keeps them beside the list.
    struct TLeftOut {
        // The target item that has the name while the run merges, its row
        // once the order is known.
        quint32 Holder;
        // IdenticalFate, DiffersFate, or the item (then the row) it was renamed to.
        qint32 Fate;
        quint32 Size;     // of the copy's document; with WideInput, its index in WideLeftOuts
        quint16 Input;    // where the copy came from
        quint16 Category; // in Categories
    };
    static constexpr qint32 IdenticalFate = -1;
    static constexpr qint32 DiffersFate = -2;
    static constexpr quint16 WideInput = 0xFFFF;
    static_assert(sizeof(TLeftOut) == 16);
    struct TWideLeftOut {
        qint64 Size;
        qint32 Input;
        qint32 Category;
    };
    // Throws std::bad_alloc and leaves the list as it was.
    void AddLeftOut(quint32 aHolder, qint64 aSize, qint32 aInput, qint32 aCategory, qint32 aFate);
    qint64 SizeOf(const TLeftOut &aCopy) const {
        return aCopy.Input == WideInput ? WideLeftOuts[aCopy.Size].Size : qint64(aCopy.Size);
    }
    qint32 InputOf(const TLeftOut &aCopy) const {
        return aCopy.Input == WideInput ? WideLeftOuts[aCopy.Size].Input : qint32(aCopy.Input);
    }
    qint32 CategoryOf(const TLeftOut &aCopy) const {
        return aCopy.Input == WideInput ? WideLeftOuts[aCopy.Size].Category
                                        : qint32(aCopy.Category);
    }
    // The copies in the output's order of their names (rows), each name's in
    // the order of the inputs, ties in the order they were added; aGiveTurn
    // every so many copies (millions take a tenth of a second).
    void SortLeftOuts(const std::function<void()> &aGiveTurn = {});
    // Grows by remapping its pages: no copy of the list on the way, and no
    // page it does not fill.
    TFlatArray<TLeftOut> LeftOuts;
    std::vector<TWideLeftOut> WideLeftOuts;
    QStringList Categories; // of the copies left out
    // Standard maps: they undo an insertion that runs out of memory, which
    // Qt's hash does not promise.
    struct TTextHash {
        size_t operator()(const QString &aText) const { return qHash(aText); }
    };
    std::unordered_map<QString, qint32, TTextHash> CategoryNumbers;
    // Target items whose copy came from another input than Origins says.
    std::unordered_map<qsizetype, qsizetype> InputOverride;
};
