// SPDX-License-Identifier: MIT
#include "PreviewModel.h"

#include <QBrush>
#include <QFont>
#include <QLocale>
#include <QPalette>

#include "EngineTexts.h"
#include "MergeSummary.h"

namespace {

// Work between two turns of the event loop: well under a frame.
constexpr qint64 StepNs = 4'000'000;
// Rows handled between two looks at the clock.
constexpr int Batch = 512;

} // namespace

// The timer is single-shot with an interval of zero, so each timeout runs one Continue and then
// gives the event loop its turn. Continue starts it again while rows remain, which is why IsBusy
// need only ask whether it is active.
TPreviewModel::TPreviewModel(QObject *aParent) : QAbstractTableModel(aParent) {
    Step.setSingleShot(true);
    Step.setInterval(0);
    connect(&Step, &QTimer::timeout, this, &TPreviewModel::Continue);
}

// The states of the copies are counted here in one pass, so CopiesIn is complete as soon as this
// returns, while the rows follow step by step from Continue. Filter and Show are left alone: a new
// result opens under the filter already set.
void TPreviewModel::Fill(const TMergeResultView &aResult, const TMergeReport &aReport,
                         const QHash<QString, qsizetype> &aChosen) {
    beginResetModel();
    Step.stop();
    // Only the address is kept. Rows and Shown hold numbers into this view, so they mean nothing
    // once it changes.
    Result = &aResult;
    Chosen = aChosen;
    ChosenShown.clear();
    Labels.clear();
    const QLocale Locale;
    for (qsizetype K = 0; K < aReport.Inputs.size(); ++K)
        Labels.append(QStringLiteral("%1. %2").arg(
            Locale.toString(qlonglong(K + 1)), ShownName(FileNameOf(aReport.Inputs.at(K).Path))));
    RenamedRows.clear();
    StateCounts = {};
    for (qsizetype Copy = 0; Copy < Result->LeftOutCount(); ++Copy) {
        const TCopyState State = Result->LeftOutState(Copy);
        ++StateCounts[size_t(State)];
        // Maps the result row that holds the renamed copy back to that copy, so StateOf and NoteOf
        // can tell it from an ordinary item.
        if (State == TCopyState::Renamed)
            RenamedRows.emplace(Result->LeftOutNewRow(Copy), Copy);
    }
    Rows.clear();
    // Room for every item and every copy at once, so that no later step has to stop and move a
    // large vector.
    Rows.reserve(size_t(Result->Count() + Result->LeftOutCount()));
    NextItem = 0;
    NextCopy = 0;
    Shown.clear();
    Scanned = 0;
    endResetModel();
    Step.start();
}

// Drops the borrowed view together with everything derived from it; afterwards data() gives empty
// values and FindRow gives -1. The filter stays for the next Fill, and Settled is not emitted.
void TPreviewModel::Clear() {
    beginResetModel();
    Step.stop();
    Result = nullptr;
    Labels.clear();
    RenamedRows.clear();
    StateCounts = {};
    Chosen.clear();
    ChosenShown.clear();
    Rows.clear();
    Shown.clear();
    Scanned = 0;
    NextItem = 0;
    NextCopy = 0;
    endResetModel();
}

// Keeps Rows, NextItem and NextCopy: rows already built are matched again from the first, and
// ExtendRows later goes on where it stopped. An unchanged filter returns early, so it does not
// restart a fill that is under way.
void TPreviewModel::SetFilter(const QString &aText, TShow aShow) {
    if (aText == Filter && aShow == Show)
        return;
    beginResetModel();
    Filter = aText;
    Show = aShow;
    Shown.clear();
    Scanned = 0;
    endResetModel();
    if (Result)
        Step.start();
}

// Adds the next row of the result, and after it the copies of its name that
// were left out; false when every row is there.
bool TPreviewModel::ExtendRows() {
    const qsizetype Copies = Result->LeftOutCount();
    // The copies come in the output's order of their names: only those of
    // the next row can follow it.
    if (NextItem < Result->Count()) {
        // Names are fetched here only when something was chosen. A name without a choice gives -1,
        // which equals no library's position, so ChosenShown gains just the names whose chosen
        // copy is in the result.
        if (!Chosen.isEmpty()) {
            const QString Name = Result->Name(NextItem);
            if (Chosen.value(Name, -1) == Result->Input(NextItem))
                ChosenShown.insert(Name);
        }
        // With NextItem 5 and the next copies kept by rows 5, 5 and 8, this call adds row 5 and
        // two copies, and leaves the third until row 8. Copy 0 is stored as ~0, which is -1, so
        // that it differs from result row 0; applying ~ again gives the copy's number back.
        Rows.push_back(NextItem);
        while (NextCopy < Copies && Result->LeftOutKeptRow(NextCopy) == NextItem)
            Rows.push_back(~TRow(NextCopy++));
        ++NextItem;
        return true;
    }
    // A copy the walk did not meet (it cannot happen while both keep the
    // output's order) is still shown, at the end.
    if (NextCopy < Copies) {
        Rows.push_back(~TRow(NextCopy++));
        return true;
    }
    return false;
}

// One step: takes rows in batches until the time is used up or the rows run out, then either
// starts the timer again or emits Settled. A change of filter in between simply sets Scanned back
// to 0.
void TPreviewModel::Continue() {
    if (!Result)
        return;
    QElapsedTimer Clock;
    Clock.start();
    const size_t Before = Shown.size();
    // Matches are gathered first and inserted as one range, so a view hears of at most one
    // insertion a step. Shown must not grow before beginInsertRows, because rowCount reads its
    // size.
    std::vector<TRow> Found;
    bool More = true;
    while (More && Clock.nsecsElapsed() < StepNs) {
        for (int I = 0; I < Batch; ++I) {
            // Rows is extended only when the scan has caught up with it. One call may add several
            // rows, which the next turns of the loop take one by one.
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
    // Both narrower choices hide every row of the result, so the test below can take ~aRow as a
    // copy's number.
    if (Show != AllRows && aRow >= 0)
        return false;
    // Hides only identical copies: those that differ and were renamed pass as well as those that
    // differ and were left out.
    if (Show == DifferingOnly && Result->LeftOutState(~aRow) == TCopyState::Identical)
        return false;
    if (Filter.isEmpty())
        return true;
    return NameOf(aRow).contains(Filter, Qt::CaseInsensitive) ||
           CategoryOf(aRow).contains(Filter, Qt::CaseInsensitive);
}

QString TPreviewModel::NameOf(TRow aRow) const {
    return aRow >= 0 ? Result->Name(aRow) : Result->LeftOutName(~aRow);
}

QString TPreviewModel::CategoryOf(TRow aRow) const {
    return aRow >= 0 ? Result->Category(aRow) : Result->LeftOutCategory(~aRow);
}

// Asks whether the row's library is the one chosen for its name. It is false for every copy left
// out, even one whose name has a choice.
bool TPreviewModel::IsChosen(TRow aRow) const {
    return aRow >= 0 && !Chosen.isEmpty() &&
           Chosen.value(Result->Name(aRow), -1) == Result->Input(aRow);
}

// Searches only rows that are already shown, in their order, and cuts the range to those that
// exist. With aInput below 0 copies left out are skipped, so the item of the result is found
// whichever library it came from.
int TPreviewModel::FindRow(const QString &aName, qsizetype aInput, int aFrom, int aTo) const {
    if (!Result)
        return -1;
    for (int Row = std::max(aFrom, 0); Row <= aTo && size_t(Row) < Shown.size(); ++Row) {
        const TRow At = Shown[size_t(Row)];
        if (aInput < 0 && At < 0)
            continue;
        const qsizetype Input = At >= 0 ? Result->Input(At) : Result->LeftOutInput(~At);
        if ((aInput < 0 || Input == aInput) && NameOf(At) == aName)
            return Row;
    }
    return -1;
}

// A renamed copy has two rows, the copy under its old name and the item under its new one, and
// both say that it was renamed. An ordinary item has no state and gives an empty string.
QString TPreviewModel::StateOf(TRow aRow) const {
    if (IsChosen(aRow))
        return tr("chosen");
    if (aRow >= 0)
        return RenamedRows.count(aRow) > 0 ? CopyStateText(TCopyState::Renamed) : QString();
    return CopyStateText(Result->LeftOutState(~aRow));
}

// The two rows of a renamed copy point at each other: the item names the original it differs from
// and that one's library, the copy names the item it became.
QString TPreviewModel::NoteOf(TRow aRow) const {
    if (aRow >= 0) {
        const auto Renamed = RenamedRows.find(aRow);
        if (Renamed == RenamedRows.end())
            return IsChosen(aRow) ? tr("keeps the name: chosen with \"Keep this copy\"")
                                  : QString();
        return tr("differs from \"%1\" of %2")
            .arg(ShownName(Result->LeftOutName(Renamed->second)),
                 LibraryLabel(Result->LeftOutKeptBy(Renamed->second)));
    }
    const qsizetype Copy = ~aRow;
    if (Result->LeftOutState(Copy) == TCopyState::Renamed)
        return tr("kept as \"%1\"").arg(ShownName(Result->LeftOutNewName(Copy)));
    return tr("left out, kept from %1").arg(LibraryLabel(Result->LeftOutKeptBy(Copy)));
}

// Gives an empty string for a position outside the list, since QStringList::value does not fail
// there.
QString TPreviewModel::LibraryLabel(qsizetype aInput) const {
    return Labels.value(aInput);
}

// Counts the rows found so far, not those the result will have. A valid parent gives 0 because a
// table's cells have no children.
int TPreviewModel::rowCount(const QModelIndex &aParent) const {
    return aParent.isValid() ? 0 : int(Shown.size());
}

int TPreviewModel::columnCount(const QModelIndex &aParent) const {
    return aParent.isValid() ? 0 : ColumnCount;
}

QVariant TPreviewModel::data(const QModelIndex &aIndex, int aRole) const {
    if (!Result || !aIndex.isValid() || size_t(aIndex.row()) >= Shown.size())
        return QVariant();
    const TRow Row = Shown[size_t(aIndex.row())];
    const bool LeftOut = Row < 0;
    const qsizetype Input = LeftOut ? Result->LeftOutInput(~Row) : Result->Input(Row);
    switch (aRole) {
    case LeftOutRole:
        return LeftOut;
    case InputRole:
        return qlonglong(Input);
    case KeptRole:
        return qlonglong(LeftOut ? Result->LeftOutKeptBy(~Row) : Input);
    case StateRole:
        // An item of the result gives an invalid value here, not a state of 0, which would read as
        // a real TCopyState.
        return LeftOut ? QVariant(int(Result->LeftOutState(~Row))) : QVariant();
    case NameRole:
        return NameOf(Row);
    case ChosenRole:
        return IsChosen(Row);
    case Qt::FontRole:
        if (IsChosen(Row)) {
            QFont Bold;
            Bold.setBold(true);
            return Bold;
        }
        return QVariant();
    case Qt::ForegroundRole: {
        // Copies left out recede, except where one says it differs: that is
        // what a person looks for. A copy kept under a new name is written.
        const TCopyState State = LeftOut ? Result->LeftOutState(~Row) : TCopyState::Identical;
        // A differing copy that was left out is dimmed in every column but the state column; an
        // identical one is dimmed in all of them, and a renamed one in none.
        if (!LeftOut || State == TCopyState::Renamed ||
            (aIndex.column() == StateColumn && State != TCopyState::Identical))
            return QVariant();
        return QPalette().brush(QPalette::Disabled, QPalette::Text);
    }
    case Qt::TextAlignmentRole:
        return aIndex.column() == SizeColumn ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                             : QVariant();
    case Qt::ToolTipRole:
        // A name that looks like markup is never shown as markup.
        return aIndex.column() == NoteColumn || aIndex.column() == StateColumn
                   ? QVariant(PlainToolTip(NoteOf(Row)))
                   : QVariant();
    case Qt::DisplayRole:
        return Shows(Row, aIndex.column());
    default:
        return QVariant();
    }
}

// Names and categories go through ShownName for display, while NameRole and the filter use them as
// the run has them. Code that compares names must therefore take NameRole, not the text of the
// cell.
QVariant TPreviewModel::Shows(TRow aRow, int aColumn) const {
    const bool LeftOut = aRow < 0;
    switch (aColumn) {
    case NameColumn:
        return ShownName(NameOf(aRow));
    case CategoryColumn:
        return ShownName(CategoryOf(aRow));
    case SizeColumn:
        return QLocale().formattedDataSize(LeftOut ? Result->LeftOutSize(~aRow)
                                                   : Result->Size(aRow));
    case LibraryColumn:
        return LibraryLabel(LeftOut ? Result->LeftOutInput(~aRow) : Result->Input(aRow));
    case StateColumn:
        return StateOf(aRow);
    case NoteColumn:
        return NoteOf(aRow);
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
    case StateColumn:
        return tr("Copy");
    case NoteColumn:
        return tr("Note");
    }
    return QVariant();
}
