// SPDX-License-Identifier: MIT
#include "PreviewModel.h"

#include <QBrush>
#include <QFont>
#include <QLocale>
#include <QPalette>

#include <algorithm>

#include "LoaderSaver.h"
#include "MergeSummary.h"

namespace {

// Work between two turns of the event loop: well under a frame.
constexpr qint64 StepNs = 4'000'000;
// Rows handled between two looks at the clock.
constexpr int Batch = 512;

} // namespace

TPreviewModel::TPreviewModel(QObject *aParent) : QAbstractTableModel(aParent) {
    Step.setSingleShot(true);
    Step.setInterval(0);
    connect(&Step, &QTimer::timeout, this, &TPreviewModel::Continue);
}

void TPreviewModel::Fill(const TVectorEngine &aTarget, const TMergeReport &aReport,
                         QList<qsizetype> aOrder) {
    beginResetModel();
    Step.stop();
    Target = &aTarget;
    Report = aReport;
    Order = std::move(aOrder);
    // The merge appends each input's items after the last one's: the first
    // item an input gave tells every item's input.
    FirstItems.assign(size_t(Report.Inputs.size()), -1);
    qsizetype Next = 0;
    Labels.clear();
    const QLocale Locale;
    for (qsizetype K = 0; K < Report.Inputs.size(); ++K) {
        const TInputReport &Input = Report.Inputs.at(K);
        if (Input.Merged && Input.ItemsAdded > 0) {
            FirstItems[size_t(K)] = Next;
            Next += Input.ItemsAdded;
        }
        Labels.append(QStringLiteral("%1. %2").arg(Locale.toString(qlonglong(K + 1)),
                                                   FileNameOf(Input.Path)));
    }
    LeftOutCount = 0;
    for (const TDuplicateReport &Duplicate : Report.Duplicates)
        LeftOutCount += Duplicate.Dropped.size();
    LeftOuts.clear();
    LeftOuts.reserve(size_t(LeftOutCount));
    Rows.clear();
    Rows.reserve(size_t(Order.size() + LeftOutCount));
    NextItem = 0;
    NextDuplicate = 0;
    Shown.clear();
    Scanned = 0;
    endResetModel();
    Step.start();
}

void TPreviewModel::Clear() {
    beginResetModel();
    Step.stop();
    Target = nullptr;
    Report = TMergeReport();
    Order.clear();
    FirstItems.clear();
    LeftOuts.clear();
    LeftOutCount = 0;
    Labels.clear();
    Rows.clear();
    Shown.clear();
    Scanned = 0;
    NextItem = 0;
    NextDuplicate = 0;
    endResetModel();
}

void TPreviewModel::SetFilter(const QString &aText, TShow aShow) {
    if (aText == Filter && aShow == Show)
        return;
    beginResetModel();
    Filter = aText;
    Show = aShow;
    Shown.clear();
    Scanned = 0;
    endResetModel();
    if (Target)
        Step.start();
}

// Adds the next item of the result, and after it the copies of its name
// that were left out; false when every row is there.
bool TPreviewModel::ExtendRows() {
    if (NextItem < Order.size()) {
        const QString &Name = Target->Signs.at(Order.at(NextItem));
        Rows.push_back(NextItem++);
        // The report's names come in the output's order: only the next one can match.
        if (NextDuplicate < Report.Duplicates.size() &&
            Report.Duplicates.at(NextDuplicate).Name == Name) {
            const TDuplicateReport &Duplicate = Report.Duplicates.at(NextDuplicate);
            for (qsizetype C = 0; C < Duplicate.Dropped.size(); ++C) {
                LeftOuts.push_back(TLeftOut{qint32(NextDuplicate), qint32(C)});
                Rows.push_back(~TRow(LeftOuts.size() - 1));
            }
            ++NextDuplicate;
        }
        return true;
    }
    // A name the walk did not meet (it cannot happen while both keep the
    // output's order) is still shown, at the end.
    if (NextDuplicate < Report.Duplicates.size()) {
        const TDuplicateReport &Duplicate = Report.Duplicates.at(NextDuplicate);
        for (qsizetype C = 0; C < Duplicate.Dropped.size(); ++C) {
            LeftOuts.push_back(TLeftOut{qint32(NextDuplicate), qint32(C)});
            Rows.push_back(~TRow(LeftOuts.size() - 1));
        }
        ++NextDuplicate;
        return true;
    }
    return false;
}

void TPreviewModel::Continue() {
    if (!Target)
        return;
    QElapsedTimer Clock;
    Clock.start();
    const size_t Before = Shown.size();
    std::vector<TRow> Found;
    bool More = true;
    while (More && Clock.nsecsElapsed() < StepNs) {
        for (int I = 0; I < Batch; ++I) {
            if (Scanned == Rows.size() && !ExtendRows()) {
                More = false;
                break;
            }
            const TRow Row = Rows[Scanned++];
            if (Matches(Row))
                Found.push_back(Row);
        }
    }
    if (!Found.empty()) {
        beginInsertRows(QModelIndex(), int(Before), int(Before + Found.size() - 1));
        Shown.insert(Shown.end(), Found.begin(), Found.end());
        endInsertRows();
    }
    if (More)
        Step.start();
    else
        emit Settled();
}

bool TPreviewModel::Matches(TRow aRow) const {
    if (Show == LeftOutOnly && aRow >= 0)
        return false;
    if (Show == DifferingOnly)
        return false; // the run does not tell yet which copies differ
    if (Filter.isEmpty())
        return true;
    return NameOf(aRow).contains(Filter, Qt::CaseInsensitive) ||
           CategoryOf(aRow).contains(Filter, Qt::CaseInsensitive);
}

QString TPreviewModel::NameOf(TRow aRow) const {
    if (aRow >= 0)
        return Target->Signs.at(Order.at(aRow));
    return Report.Duplicates.at(LeftOuts[size_t(~aRow)].Duplicate).Name;
}

QString TPreviewModel::CategoryOf(TRow aRow) const {
    return aRow >= 0 ? Target->GetLibraryItemCategory(Order.at(aRow)) : QString();
}

qsizetype TPreviewModel::InputOfItem(qsizetype aItem) const {
    qsizetype Found = -1;
    for (size_t K = 0; K < FirstItems.size(); ++K) {
        if (FirstItems[K] >= 0 && FirstItems[K] <= aItem)
            Found = qsizetype(K);
    }
    return Found;
}

QString TPreviewModel::LibraryLabel(qsizetype aInput) const {
    return Labels.value(aInput);
}

int TPreviewModel::rowCount(const QModelIndex &aParent) const {
    return aParent.isValid() ? 0 : int(Shown.size());
}

int TPreviewModel::columnCount(const QModelIndex &aParent) const {
    return aParent.isValid() ? 0 : ColumnCount;
}

QVariant TPreviewModel::data(const QModelIndex &aIndex, int aRole) const {
    if (!Target || !aIndex.isValid() || size_t(aIndex.row()) >= Shown.size())
        return QVariant();
    const TRow Row = Shown[size_t(aIndex.row())];
    const bool LeftOut = Row < 0;
    qsizetype Input = -1;
    qsizetype Kept = -1;
    if (LeftOut) {
        const TLeftOut &Copy = LeftOuts[size_t(~Row)];
        const TDuplicateReport &Duplicate = Report.Duplicates.at(Copy.Duplicate);
        Input = Duplicate.Dropped.at(Copy.Copy);
        Kept = Duplicate.Kept;
    } else {
        Input = InputOfItem(Order.at(Row));
        Kept = Input;
    }
    switch (aRole) {
    case LeftOutRole:
        return LeftOut;
    case InputRole:
        return qlonglong(Input);
    case KeptRole:
        return qlonglong(Kept);
    case Qt::ForegroundRole:
        return LeftOut ? QVariant(QPalette().brush(QPalette::Disabled, QPalette::Text))
                       : QVariant();
    case Qt::TextAlignmentRole:
        return aIndex.column() == SizeColumn ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                             : QVariant();
    case Qt::ToolTipRole:
        if (aIndex.column() == LibraryColumn && Input >= 0 && Input < Report.Inputs.size())
            return Report.Inputs.at(Input).Path;
        return QVariant();
    case Qt::DisplayRole:
        break;
    default:
        return QVariant();
    }
    switch (aIndex.column()) {
    case NameColumn:
        return NameOf(Row);
    case CategoryColumn:
        return CategoryOf(Row);
    case SizeColumn:
        return LeftOut ? QVariant()
                       : QVariant(QLocale().formattedDataSize(
                             Target->GetLibraryItemSize(Order.at(Row))));
    case LibraryColumn:
        return LibraryLabel(Input);
    case NoteColumn:
        return LeftOut ? tr("left out, kept from %1").arg(LibraryLabel(Kept)) : QVariant();
    }
    return QVariant();
}

QVariant TPreviewModel::headerData(int aSection, Qt::Orientation aOrientation, int aRole) const {
    if (aOrientation != Qt::Horizontal || aRole != Qt::DisplayRole)
        return QAbstractTableModel::headerData(aSection, aOrientation, aRole);
    switch (aSection) {
    case NameColumn:
        return tr("Name");
    case CategoryColumn:
        return tr("Category");
    case SizeColumn:
        return tr("Size");
    case LibraryColumn:
        return tr("Library");
    case NoteColumn:
        return tr("Note");
    }
    return QVariant();
}
