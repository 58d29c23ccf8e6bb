// SPDX-License-Identifier: MIT
#include "LibraryListModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QSet>

#include <algorithm>

#include "MergeSummary.h"

namespace {

// The list's texts are the window's, and keep its context in the catalogue.
struct TTexts {
    Q_DECLARE_TR_FUNCTIONS(TMainform)
};

QString FolderOf(const QString &aPath) {
    return QDir::toNativeSeparators(QFileInfo(aPath).absolutePath());
}

} // namespace

TLibraryListModel::TLibraryListModel(QObject *aParent) : QAbstractListModel(aParent) {}

int TLibraryListModel::rowCount(const QModelIndex &aParent) const {
    return aParent.isValid() ? 0 : int(Entries.size());
}

QVariant TLibraryListModel::data(const QModelIndex &aIndex, int aRole) const {
    if (!checkIndex(aIndex, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const TEntry &Entry = Entries.at(aIndex.row());
    switch (aRole) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return Entry.Text;
    case Qt::ToolTipRole:
        return Entry.Tip;
    case Qt::DecorationRole:
        return Entry.Warned ? QVariant(Warning) : QVariant();
    case Qt::FontRole: {
        // Only the slant is set: the rest comes from the list's own font.
        QFont Font;
        Font.setItalic(Entry.Repeated);
        return Font;
    }
    case PathRole:
        return Entry.Path;
    default:
        return QVariant();
    }
}

Qt::ItemFlags TLibraryListModel::flags(const QModelIndex &aIndex) const {
    return aIndex.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren
                            : Qt::NoItemFlags;
}

void TLibraryListModel::Append(const QStringList &aPaths) {
    if (aPaths.isEmpty())
        return;
    beginInsertRows(QModelIndex(), int(Entries.size()), int(Entries.size() + aPaths.size() - 1));
    for (const QString &Path : aPaths) {
        TEntry Entry;
        Entry.Path = Path;
        Entry.Key = QDir::cleanPath(QFileInfo(Path).absoluteFilePath());
        Entries.append(Entry);
    }
    endInsertRows();
    Refresh();
}

QStringList TLibraryListModel::Paths() const {
    QStringList Result;
    Result.reserve(Entries.size());
    for (const TEntry &Entry : Entries)
        Result.append(Entry.Path);
    return Result;
}

void TLibraryListModel::Move(int aFrom, int aTo) {
    if (aFrom == aTo)
        return;
    // Qt counts the destination before the move: one further down.
    beginMoveRows(QModelIndex(), aFrom, aFrom, QModelIndex(), aTo > aFrom ? aTo + 1 : aTo);
    Entries.move(aFrom, aTo);
    endMoveRows();
    Refresh();
}

void TLibraryListModel::Remove(int aRow) {
    beginRemoveRows(QModelIndex(), aRow, aRow);
    Entries.removeAt(aRow);
    endRemoveRows();
    Refresh();
}

void TLibraryListModel::Clear() {
    beginResetModel();
    Entries.clear();
    endResetModel();
}

bool TLibraryListModel::HasPending() const {
    return std::any_of(Entries.cbegin(), Entries.cend(),
                       [](const TEntry &aEntry) { return aEntry.Pending; });
}

bool TLibraryListModel::CheckNext() {
    for (qsizetype Row = 0; Row < Entries.size(); ++Row) {
        TEntry &Entry = Entries[Row];
        if (!Entry.Pending)
            continue;
        const QString Canonical = QFileInfo(Entry.Path).canonicalFilePath();
        if (!Canonical.isEmpty())
            Entry.Key = Canonical;
        // Only regular files are opened (a FIFO would wait for a writer).
        Mark(int(Row), TVectorEngine::InspectLibraryFile(Entry.Path, TLoadOptions{true}));
        Refresh();
        return true;
    }
    return false;
}

void TLibraryListModel::Mark(int aRow, const TLoadResult &aResult) {
    TEntry &Entry = Entries[aRow];
    Entry.Pending = false;
    Entry.Items = aResult.IsLibrary() ? aResult.ItemsRead : -1;
    Entry.Warned = aResult.Kind != TLoadResult::Loaded;
    Entry.Problem = Entry.Warned ? aResult.Describe() : QString();
}

void TLibraryListModel::Refresh() {
    QSet<QString> Seen;
    for (TEntry &Entry : Entries) {
        Entry.Repeated = Seen.contains(Entry.Key);
        Seen.insert(Entry.Key);
        MakeTexts(Entry);
    }
    if (!Entries.isEmpty())
        emit dataChanged(index(0), index(int(Entries.size()) - 1));
}

void TLibraryListModel::MakeTexts(TEntry &aEntry) {
    // The file name first, so that a narrow list still shows it; the folder
    // after it, and the whole path in the tooltip.
    QStringList Parts{FileNameOf(aEntry.Path)};
    QStringList Tip{aEntry.Path};
    if (!aEntry.Problem.isEmpty()) {
        Tip.append(aEntry.Problem);
    } else if (!aEntry.Pending) {
        Parts.append(CountOfItems(aEntry.Items));
        Tip.append(CountOfItems(aEntry.Items));
    }
    if (aEntry.Repeated) {
        Parts.append(TTexts::tr("repeated"));
        Tip.append(TTexts::tr("Listed above already: this entry adds nothing."));
    }
    Parts.append(FolderOf(aEntry.Path));
    aEntry.Text = Parts.join(QStringLiteral(" \u2014 "));
    aEntry.Tip = Tip.join(QLatin1Char('\n'));
}
