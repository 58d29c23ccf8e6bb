// SPDX-License-Identifier: MIT
#include "LibraryListModel.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QLocale>
#include <QMimeData>
#include <QSet>

#include <algorithm>
#include <cerrno>

#include "EngineTexts.h"
#include "MergeSummary.h"

namespace {

// The list's texts are the window's, and keep its context in the catalogue.
struct TTexts {
    Q_DECLARE_TR_FUNCTIONS(TMainform)
};

QString FolderOf(const QString &aPath) {
    return QDir::toNativeSeparators(QFileInfo(aPath).absolutePath());
}

// ENOTDIR counts as missing too: a part of the path that should be a folder is a plain file, so
// nothing can stand at that path. Other errors keep the words of their own problem in the status.
bool IsMissing(const TFileFacts &aFacts) {
    return aFacts.Errno == ENOENT || aFacts.Errno == ENOTDIR;
}

// A negative count stands for "not a library" and leaves the cell empty, while a count of 0 is
// shown as a number.
QString CountText(qint64 aCount) {
    return aCount < 0 ? QString() : QLocale().toString(aCount);
}

} // namespace

QString TLibraryListModel::RowsMimeType() {
    return QStringLiteral("application/x-kivmerge-entry-rows");
}

TLibraryListModel::TLibraryListModel(QObject *aParent) : QAbstractTableModel(aParent) {}

// The table is flat: a valid parent is a cell, and cells have no rows below them.
int TLibraryListModel::rowCount(const QModelIndex &aParent) const {
    return aParent.isValid() ? 0 : int(List.size());
}

int TLibraryListModel::columnCount(const QModelIndex &aParent) const {
    return aParent.isValid() ? 0 : ColumnCount;
}

// Status, tooltip and spoken text are handed out as MakeTexts left them, so a change to an entry's
// fields reaches them at the next Refresh. Counts, size, icon and slant are read straight from the
// entry.
QVariant TLibraryListModel::data(const QModelIndex &aIndex, int aRole) const {
    // Refuses indexes that are invalid, out of range or of another model, so that the row lookup
    // below stays within the list.
    if (!checkIndex(aIndex, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const TEntry &Entry = List.at(aIndex.row());
    const int Column = aIndex.column();
    switch (aRole) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (Column) {
        case NameColumn:
            return ShownName(FileNameOf(Entry.Path));
        case ItemsColumn:
            // Revalidate leaves the old counts in an entry it sends back for a check; they stay
            // hidden until the check has brought new ones.
            return Entry.Pending ? QString() : CountText(Entry.Items);
        case CategoriesColumn:
            return Entry.Pending ? QString() : CountText(Entry.Categories);
        case SizeColumn:
            return Entry.Facts.Regular ? QLocale().formattedDataSize(Entry.Facts.Size) : QString();
        case StatusColumn:
            return Entry.Status;
        case FolderColumn:
            return ShownName(FolderOf(Entry.Path));
        }
        return QVariant();
    case Qt::AccessibleTextRole:
        // The first cell says the whole entry; the others what they show.
        return Column == NameColumn ? Entry.Text : data(aIndex, Qt::DisplayRole);
    case Qt::AccessibleDescriptionRole:
    case StatusRole:
        return Entry.Status;
    case Qt::ToolTipRole:
        return Entry.Tip;
    case Qt::DecorationRole:
        return Column == NameColumn && Entry.Warned ? QVariant(Warning) : QVariant();
    case Qt::TextAlignmentRole:
        if (Column == ItemsColumn || Column == CategoriesColumn || Column == SizeColumn)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::FontRole: {
        // Only the slant is set: the rest comes from the list's own font.
        QFont Font;
        Font.setItalic(Entry.Repeated);
        return Font;
    }
    // The path as it was given, unlike the name and folder columns, which pass theirs through
    // ShownName for display.
    case PathRole:
        return Entry.Path;
    default:
        return QVariant();
    }
}

QVariant TLibraryListModel::headerData(int aSection, Qt::Orientation aOrientation,
                                       int aRole) const {
    if (aOrientation != Qt::Horizontal || aRole != Qt::DisplayRole)
        return QAbstractTableModel::headerData(aSection, aOrientation, aRole);
    switch (aSection) {
    case NameColumn:
        return TTexts::tr("File");
    case ItemsColumn:
        return TTexts::tr("Items");
    case CategoriesColumn:
        return TTexts::tr("Categories");
    case SizeColumn:
        return TTexts::tr("Size");
    case StatusColumn:
        return TTexts::tr("Status");
    case FolderColumn:
        return TTexts::tr("Folder");
    }
    return QVariant();
}

Qt::ItemFlags TLibraryListModel::flags(const QModelIndex &aIndex) const {
    // Entries are dragged within the list; what is dropped goes between rows.
    if (!aIndex.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren |
           Qt::ItemIsDragEnabled;
}

QStringList TLibraryListModel::mimeTypes() const {
    // Files dropped from elsewhere go between the rows too.
    return {RowsMimeType(), QStringLiteral("text/uri-list")};
}

// The view passes one index for each selected cell, so a row can come several times: cells (2,0),
// (2,1) and (0,0) give the rows 0 and 2. Sorted, the rows do not depend on the order in which they
// were selected. The caller owns the result.
QMimeData *TLibraryListModel::mimeData(const QModelIndexList &aIndexes) const {
    QList<int> Rows;
    for (const QModelIndex &Index : aIndexes)
        if (Index.isValid() && !Rows.contains(Index.row()))
            Rows.append(Index.row());
    std::sort(Rows.begin(), Rows.end());
    QByteArray Bytes;
    // Whoever reads these bytes must take the same types in the same order: process id, model
    // address, rows. The process id is needed beside the address because two running windows can
    // have models at equal addresses.
    QDataStream Stream(&Bytes, QIODevice::WriteOnly);
    // Rows mean something only to this list: the drop checks whose they are.
    Stream << QCoreApplication::applicationPid() << quint64(quintptr(this)) << Rows;
    auto *Data = new QMimeData;
    Data->setData(RowsMimeType(), Bytes);
    return Data;
}

// The list's view moves the entries itself; a copy is what it answers a drop
// with, so that the drag takes nothing away afterwards.
Qt::DropActions TLibraryListModel::supportedDragActions() const {
    return Qt::MoveAction | Qt::CopyAction;
}

Qt::DropActions TLibraryListModel::supportedDropActions() const {
    return Qt::MoveAction | Qt::CopyAction;
}

void TLibraryListModel::Append(const QStringList &aPaths) {
    Insert(int(List.size()), aPaths);
}

// A position outside the list is pulled to its nearer end: two paths put before row 9 of a list of
// five become rows 5 and 6. No paths means no change at all, since Qt wants the last inserted row
// not to lie before the first.
void TLibraryListModel::Insert(int aBefore, const QStringList &aPaths) {
    if (aPaths.isEmpty())
        return;
    aBefore = std::clamp(aBefore, 0, int(List.size()));
    beginInsertRows(QModelIndex(), aBefore, aBefore + int(aPaths.size()) - 1);
    for (qsizetype I = 0; I < aPaths.size(); ++I) {
        TEntry Entry;
        Entry.Path = aPaths.at(I);
        // A first key made from the path's text alone, with "." and ".." resolved but links not
        // followed. It lets repeats show at once, and SetCheck replaces it with the canonical one
        // when the check finds it.
        Entry.Key = QDir::cleanPath(QFileInfo(Entry.Path).absoluteFilePath());
        List.insert(aBefore + I, Entry);
    }
    endInsertRows();
    // Comes after the insertion is closed, since it tells the views of changed cells. Entries
    // further down are included, as a new one above can turn them into repeats.
    Refresh();
}

QStringList TLibraryListModel::Paths() const {
    QStringList Result;
    Result.reserve(List.size());
    for (const TEntry &Entry : List)
        Result.append(Entry.Path);
    return Result;
}

// Both rows must exist; they are not checked here. aTo is the row where the entry stands
// afterwards.
void TLibraryListModel::Move(int aFrom, int aTo) {
    if (aFrom == aTo)
        return;
    // Qt counts the destination before the move: one further down.
    beginMoveRows(QModelIndex(), aFrom, aFrom, QModelIndex(), aTo > aFrom ? aTo + 1 : aTo);
    // QList counts the destination after the move, unlike the call above: from row 1 to row 2, Qt
    // is told 3 and the list 2.
    List.move(aFrom, aTo);
    endMoveRows();
    Refresh();
}

// Splits the list into moved and remaining entries and puts the moved ones back as one block. With
// A B C D E, rows 0 and 3 and aBefore 2, A and D are moved and B C E remain; B alone stands above
// row 2, so the block goes to 1, giving B A D C E and the result 1, 2.
QList<int> TLibraryListModel::MoveRows(QList<int> aRows, int aBefore) {
    // Sorting comes first because unique drops just neighbouring duplicates. Rows outside the list
    // go before one is used as an index.
    std::sort(aRows.begin(), aRows.end());
    aRows.erase(std::unique(aRows.begin(), aRows.end()), aRows.end());
    aRows.removeIf([this](int aRow) { return aRow < 0 || aRow >= List.size(); });
    aBefore = std::clamp(aBefore, 0, int(List.size()));
    TEntries Moved;
    TEntries Rest;
    int Insert = 0; // where the moved entries go among the rest
    for (int Row = 0; Row < List.size(); ++Row) {
        if (aRows.contains(Row)) {
            Moved.append(List.at(Row));
        } else {
            Rest.append(List.at(Row));
            if (Row < aBefore)
                ++Insert;
        }
    }
    QList<int> Result;
    for (int I = 0; I < Moved.size(); ++I)
        Result.append(Insert + I);
    // The block stands there already, as when rows 1 and 2 are dropped before row 1, 2 or 3, or no
    // valid row was given. The views then hear of no change.
    if (Result == aRows)
        return Result;
    // Whole rows change places: a layout change keeps the views' selection
    // and current entry with the entries that moved.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Read after the signal above, because views and selections may make persistent indexes in
    // answer to it, and those must be moved too.
    const QModelIndexList Before = persistentIndexList();
    QList<int> NewRowOf(List.size());
    {
        // Remaining entries are numbered in order, and from Insert on they skip the moved block.
        // In the example above B, C and E get 0, 3 and 4, while A and D get 1 and 2.
        int Next = 0;
        for (int Row = 0; Row < List.size(); ++Row)
            if (!aRows.contains(Row))
                NewRowOf[Row] = Next < Insert ? Next++ : Next++ + int(Moved.size());
        for (int I = 0; I < aRows.size(); ++I)
            NewRowOf[aRows.at(I)] = Insert + I;
    }
    for (int I = 0; I < Moved.size(); ++I)
        Rest.insert(Insert + I, Moved.at(I));
    List = Rest;
    QModelIndexList After;
    // The indexes still carry old rows, which the map turns into new ones. After must match Before
    // place by place, and columns stay as they are.
    for (const QModelIndex &Index : Before)
        After.append(index(NewRowOf.at(Index.row()), Index.column()));
    changePersistentIndexList(Before, After);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    Refresh();
    return Result;
}

// Goes from the bottom up, so that a removal does not shift rows still to be removed: of 1 and 3,
// row 3 goes first. Rows need not be adjacent, hence one removal notice for each.
void TLibraryListModel::RemoveRows(QList<int> aRows) {
    std::sort(aRows.begin(), aRows.end(), std::greater<int>());
    aRows.erase(std::unique(aRows.begin(), aRows.end()), aRows.end());
    for (const int Row : aRows) {
        if (Row < 0 || Row >= List.size())
            continue;
        beginRemoveRows(QModelIndex(), Row, Row);
        List.removeAt(Row);
        endRemoveRows();
    }
    // An entry whose twin above was removed is no longer a repeat.
    Refresh();
}

void TLibraryListModel::Clear() {
    beginResetModel();
    List.clear();
    endResetModel();
}

// The reset makes views drop their selection, so the caller has to select again afterwards, as
// TListEditor::RestoreEntries does. Entries bring their check results along; the texts are made
// anew.
void TLibraryListModel::SetEntries(const TEntries &aEntries) {
    beginResetModel();
    List = aEntries;
    endResetModel();
    Refresh();
}

bool TLibraryListModel::HasPending() const {
    return std::any_of(List.cbegin(), List.cend(),
                       [](const TEntry &aEntry) { return aEntry.Pending; });
}

int TLibraryListModel::NextPending() const {
    for (qsizetype Row = 0; Row < List.size(); ++Row)
        if (List.at(Row).Pending)
            return int(Row);
    return -1;
}

// aRow must exist. The note is kept, so that an entry checked again after a change still tells of
// that change.
void TLibraryListModel::SetCheck(int aRow, const TEntryCheck &aCheck) {
    TEntry &Entry = List[aRow];
    // Without a canonical path the key made from the path stays, so two entries for the same
    // missing file are still seen as repeats.
    if (!aCheck.Key.isEmpty())
        Entry.Key = aCheck.Key;
    Entry.Facts = aCheck.Facts;
    Entry.Pending = false;
    Entry.Items = aCheck.Items;
    Entry.Categories = aCheck.Categories;
    Entry.Warned = aCheck.Warned;
    Entry.Problem = aCheck.Problem;
}

// Compares each file's facts now with those of the entry's last check. The stored facts are left
// alone here; SetCheck or Mark replaces them.
int TLibraryListModel::Revalidate() {
    int Changed = 0;
    for (TEntry &Entry : List) {
        // Its check is still to come and will bring new facts; skipping it also keeps one change
        // from being counted at each look.
        if (Entry.Pending)
            continue;
        const TFileFacts Now = FactsOfPath(Entry.Path);
        if (Now == Entry.Facts)
            continue;
        ++Changed;
        // Existence is compared first, so identity decides just between "replaced" and "changed"
        // when both looks agree on it.
        if (!Now.Exists() && Entry.Facts.Exists())
            Entry.Note = TTexts::tr("removed after it was added");
        else if (Now.Exists() && !Entry.Facts.Exists())
            Entry.Note = TTexts::tr("appeared after it was added");
        else if (Now.Identity != Entry.Facts.Identity)
            Entry.Note = TTexts::tr("replaced after it was added");
        else
            Entry.Note = TTexts::tr("changed after it was added");
        Entry.Pending = true;
    }
    if (Changed > 0)
        Refresh();
    return Changed;
}

// The canonical path is empty for a file that does not exist; the key is then made as Insert makes
// it. Comparing the path as well finds entries not checked yet, whose key may still lead through a
// link.
QList<int> TLibraryListModel::RowsNaming(const QString &aPath) const {
    const QString Canonical = QFileInfo(aPath).canonicalFilePath();
    const QString Key =
        Canonical.isEmpty() ? QDir::cleanPath(QFileInfo(aPath).absoluteFilePath()) : Canonical;
    QList<int> Rows;
    for (qsizetype Row = 0; Row < List.size(); ++Row)
        if (List.at(Row).Key == Key || List.at(Row).Path == aPath)
            Rows.append(int(Row));
    return Rows;
}

void TLibraryListModel::NoteWritten(int aRow) {
    List[aRow].Note = TTexts::tr("written by the last merge");
}

// Does the work of a check with what a merge has read, so the entry no longer waits for one. aRow
// must exist.
void TLibraryListModel::Mark(int aRow, const TLoadResult &aResult) {
    TEntry &Entry = List[aRow];
    Entry.Pending = false;
    Entry.Items = aResult.IsLibrary() ? aResult.ItemsRead : -1;
    Entry.Warned = aResult.Kind != TLoadResult::Loaded;
    // Must be empty for a good load, as MakeTexts takes an empty problem to mean "loaded".
    Entry.Problem = Entry.Warned ? DescribeLoad(aResult) : QString();
    // What the merge read is what the file holds now; what happened to it before is past.
    Entry.Facts = FactsOfPath(Entry.Path);
    Entry.Note.clear();
}

// Goes from top to bottom, so the first entry with a key counts as the original: keys a, b, a mark
// just the third as repeated. Needed after each change to the list or its entries, and outside any
// begin and end pair, since it signals changed cells.
void TLibraryListModel::Refresh() {
    QSet<QString> Seen;
    for (TEntry &Entry : List) {
        // Asked before the key is added, or the entry would be found to repeat itself.
        Entry.Repeated = Seen.contains(Entry.Key);
        Seen.insert(Entry.Key);
        MakeTexts(Entry);
    }
    if (!List.isEmpty())
        emit dataChanged(index(0, 0), index(int(List.size()) - 1, ColumnCount - 1));
}

// The folder is listed beside the file so that a file which is missing now can be noticed when it
// appears. Ten files in one folder give eleven paths.
QStringList TLibraryListModel::WatchedPaths() const {
    QStringList Paths;
    for (const TEntry &Entry : List) {
        const QFileInfo File(Entry.Path);
        Paths.append(File.absoluteFilePath());
        Paths.append(File.absolutePath());
    }
    Paths.removeDuplicates();
    return Paths;
}

// Repeated must be set before this, as Refresh does. The status joins the state, the note and the
// repetition: a file found changed by Revalidate reads "not checked yet; changed after it was
// added".
void TLibraryListModel::MakeTexts(TEntry &aEntry) const {
    QStringList Status;
    // Waiting comes before any problem, because an earlier finding may no longer hold.
    if (aEntry.Pending)
        Status.append(TTexts::tr("not checked yet"));
    else if (aEntry.Problem.isEmpty())
        Status.append(TTexts::tr("loaded"));
    else if (IsMissing(aEntry.Facts))
        Status.append(TTexts::tr("missing"));
    else
        Status.append(aEntry.Problem);
    if (!aEntry.Note.isEmpty())
        Status.append(aEntry.Note);
    if (aEntry.Repeated)
        Status.append(TTexts::tr("listed above already"));
    aEntry.Status = Status.join(QStringLiteral("; "));

    // The file name first, so that a narrow list still shows it; the folder
    // after it, and the whole path in the tooltip.
    QStringList Parts{ShownName(FileNameOf(aEntry.Path))};
    QStringList Tip{ShownName(aEntry.Path)};
    if (!aEntry.Problem.isEmpty()) {
        Parts.append(aEntry.Problem);
        Tip.append(aEntry.Problem);
    } else if (!aEntry.Pending) {
        // A count is told for checked entries without a problem; a waiting one has none yet, or
        // one from before the change.
        Parts.append(CountOfItems(aEntry.Items));
        Tip.append(CountOfItems(aEntry.Items));
    }
    if (!aEntry.Note.isEmpty()) {
        Parts.append(aEntry.Note);
        Tip.append(aEntry.Note);
    }
    if (aEntry.Repeated) {
        Parts.append(TTexts::tr("repeated"));
        Tip.append(TTexts::tr("Listed above already: this entry adds nothing."));
    }
    Parts.append(ShownName(FolderOf(aEntry.Path)));
    aEntry.Text = Parts.join(QStringLiteral(" \u2014 "));
    aEntry.Tip = Tip.join(QLatin1Char('\n'));
}
