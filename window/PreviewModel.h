// SPDX-License-Identifier: MIT
// The preview of a merge's result: every item the output would hold, in its
// order, each followed by the copies of its name that were left out. A model
// over the run's result view (a few integers a row), never a widget per row;
// filling and filtering go a few milliseconds at a time, so that the event
// loop turns between two steps however many rows there are.
#pragma once

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <array>
#include <unordered_map>
#include <vector>

#include "MergeRun.h"

class TPreviewModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum TColumn {
        NameColumn,
        CategoryColumn,
        SizeColumn,
        LibraryColumn,
        StateColumn,
        NoteColumn,
        ColumnCount
    };
    // Which rows show, besides the text filter.
    enum TShow { AllRows, LeftOutOnly, DifferingOnly };
    // Data of a row beyond what a view shows.
    enum TRole {
        LeftOutRole = Qt::UserRole, // a copy left out (or renamed), not an item of the result
        InputRole,                  // the library the row's copy came from
        KeptRole,                   // the library whose copy has the name
        StateRole,                  // copies left out: their TCopyState, as an int
        NameRole,                   // the name as the run has it, not escaped for display
        ChosenRole,                 // the name's copy was chosen to keep it ("Keep this copy")
    };

    explicit TPreviewModel(QObject *aParent = nullptr);

    // Shows a dry run's result; the report names its libraries, aChosen the
    // names whose copy the user chose (name -> input). The view must stay as
    // it is until Clear() or the next Fill(): a run that starts clears first.
    void Fill(const TMergeResultView &aResult, const TMergeReport &aReport,
              const QHash<QString, qsizetype> &aChosen = {});
    void Clear();
    bool IsFilled() const { return Result != nullptr; }
    // True while rows are still being added.
    bool IsBusy() const { return Step.isActive(); }

    // Rows whose name or category holds aText (any case); empty: all rows.
    void SetFilter(const QString &aText, TShow aShow);

    qsizetype ResultRows() const { return Result ? Result->Count() : 0; }
    qsizetype LeftOutRows() const { return Result ? Result->LeftOutCount() : 0; }
    qint64 CopiesIn(TCopyState aState) const { return StateCounts[size_t(aState)]; }
    // Of the chosen names, those whose chosen copy has the name in the
    // result; complete once every row is there.
    const QSet<QString> &ChosenKept() const { return ChosenShown; }
    // The shown row of the copy of aName from aInput (< 0: the one in the
    // result) among rows [aFrom, aTo]; -1 if none.
    int FindRow(const QString &aName, qsizetype aInput, int aFrom, int aTo) const;

    int rowCount(const QModelIndex &aParent = QModelIndex()) const override;
    int columnCount(const QModelIndex &aParent = QModelIndex()) const override;
    QVariant data(const QModelIndex &aIndex, int aRole = Qt::DisplayRole) const override;
    QVariant headerData(int aSection, Qt::Orientation aOrientation,
                        int aRole = Qt::DisplayRole) const override;

signals:
    // Every row that matches is shown.
    void Settled();

private:
    // A row: >= 0 a row of the result; < 0 the copy ~Row of those left out.
    using TRow = qint64;

    void Continue();
    bool ExtendRows();
    bool Matches(TRow aRow) const;
    QString NameOf(TRow aRow) const;
    QString CategoryOf(TRow aRow) const;
    bool IsChosen(TRow aRow) const;
    QString StateOf(TRow aRow) const;
    QString NoteOf(TRow aRow) const;
    QString LibraryLabel(qsizetype aInput) const;
    // What the cell of aRow in aColumn shows.
    QVariant Shows(TRow aRow, int aColumn) const;

    const TMergeResultView *Result = nullptr;
    QStringList Labels; // "1. a.kvl" per input
    // Rows of the result that hold a differing copy under a new name, with
    // the copy: only those are looked up from their row.
    std::unordered_map<TRow, qsizetype> RenamedRows;
    std::array<qint64, 3> StateCounts{}; // copies per TCopyState
    QHash<QString, qsizetype> Chosen;
    QSet<QString> ChosenShown;

    // Every row in order, built a step at a time by walking the result and
    // its copies left out side by side; and those of them that show.
    std::vector<TRow> Rows;
    qsizetype NextItem = 0; // of the result's rows
    qsizetype NextCopy = 0; // of its copies left out
    std::vector<TRow> Shown;
    size_t Scanned = 0; // of Rows, for Shown

    QString Filter;
    TShow Show = AllRows;
    QTimer Step;
};
