// SPDX-License-Identifier: MIT
// The preview of a merge's result: every item the output would hold, in its
// order, each followed by the copies of its name that were left out. A model
// over the run's own lists (a few integers a row), never a widget per row;
// filling and filtering go a few milliseconds at a time, so that the event
// loop turns between two steps however many rows there are.
#pragma once

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>

#include <vector>

#include "MergeRun.h"

class TVectorEngine;

class TPreviewModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum TColumn { NameColumn, CategoryColumn, SizeColumn, LibraryColumn, NoteColumn, ColumnCount };
    // Which rows show, besides the text filter.
    enum TShow { AllRows, LeftOutOnly, DifferingOnly };
    // Data of a row beyond what a view shows.
    enum TRole { LeftOutRole = Qt::UserRole, InputRole, KeptRole };

    explicit TPreviewModel(QObject *aParent = nullptr);

    // Shows what a dry run left in aTarget, as its report tells. aOrder is
    // the target's items in the order a save writes them. aTarget must not
    // change until Clear() or the next Fill(): a run that starts clears first.
    void Fill(const TVectorEngine &aTarget, const TMergeReport &aReport, QList<qsizetype> aOrder);
    void Clear();
    bool IsFilled() const { return Target != nullptr; }
    // True while rows are still being added.
    bool IsBusy() const { return Step.isActive(); }

    // Rows whose name or category holds aText (any case); empty: all rows.
    void SetFilter(const QString &aText, TShow aShow);

    qsizetype ResultRows() const { return qsizetype(Order.size()); }
    qsizetype LeftOutRows() const { return LeftOutCount; }

    int rowCount(const QModelIndex &aParent = QModelIndex()) const override;
    int columnCount(const QModelIndex &aParent = QModelIndex()) const override;
    QVariant data(const QModelIndex &aIndex, int aRole = Qt::DisplayRole) const override;
    QVariant headerData(int aSection, Qt::Orientation aOrientation,
                        int aRole = Qt::DisplayRole) const override;

signals:
    // Every row that matches is shown.
    void Settled();

private:
    // A row: >= 0 the position in Order of an item of the result; < 0 the
    // copy ~Row of LeftOuts.
    using TRow = qint64;
    struct TLeftOut {
        qint32 Duplicate; // in the report's Duplicates
        qint32 Copy;      // in its Dropped
    };

    void Continue();
    bool ExtendRows();
    bool Matches(TRow aRow) const;
    QString NameOf(TRow aRow) const;
    QString CategoryOf(TRow aRow) const;
    qsizetype InputOfItem(qsizetype aItem) const;
    QString LibraryLabel(qsizetype aInput) const;

    const TVectorEngine *Target = nullptr;
    TMergeReport Report; // shares the run's lists
    QList<qsizetype> Order;
    std::vector<qsizetype> FirstItems; // per input, the first target item it gave (-1: none)
    std::vector<TLeftOut> LeftOuts;
    qsizetype LeftOutCount = 0;
    QStringList Labels; // "1. a.kvl" per input

    // Every row in order, built a step at a time by walking the result and
    // the report's names side by side; and those of them that show.
    std::vector<TRow> Rows;
    qsizetype NextItem = 0;      // in Order
    qsizetype NextDuplicate = 0; // in the report's Duplicates
    std::vector<TRow> Shown;
    size_t Scanned = 0; // of Rows, for Shown

    QString Filter;
    TShow Show = AllRows;
    QTimer Step;
};
