// SPDX-License-Identifier: MIT
// The libraries to merge, in merge order, each with what a look at its file
// found: how many items and categories it holds, or why it is not a library
// or is damaged, whether an entry above names the same file, and whether the
// file changed since that look.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>

#include "format/LibraryFormat.h"
#include "io/FileFacts.h"

// What a check of an entry's file found (TEntryChecker).
struct TEntryCheck {
    QString Key; // the file it names, canonical; empty when it names none
    TFileFacts Facts;
    qint64 Items = -1; // -1 when not a library
    qint64 Categories = -1;
    QString Problem; // what is wrong with it, empty when nothing
    bool Warned = false;
};

class TLibraryListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum TColumn {
        NameColumn,
        ItemsColumn,
        CategoriesColumn,
        SizeColumn,
        StatusColumn,
        FolderColumn,
        ColumnCount
    };
    enum TRole {
        PathRole = Qt::UserRole, // the path as chosen
        StatusRole,              // the status in words, as the status column shows it
    };

    // One entry; whole lists of them are what an undo puts back.
    struct TEntry {
        QString Path;
        QString Key;         // the file it names, for telling repeated entries
        bool Pending = true; // until the entry was checked
        qint64 Items = -1;   // found by the check, -1 when not a library
        qint64 Categories = -1;
        TFileFacts Facts;    // what the check saw of the file
        QString Problem;     // what is wrong with it, empty when nothing
        QString Note;        // what happened to the file since it was added
        bool Warned = false; // shown with the warning icon
        bool Repeated = false;
        QString Status;
        QString Text; // the whole entry in one line, as a screen reader says it
        QString Tip;
    };
    using TEntries = QList<TEntry>;

    // The mime type of entries dragged within the list: their rows.
    static QString RowsMimeType();

    explicit TLibraryListModel(QObject *aParent = nullptr);

    // Shown beside an entry whose file is not a library, or a damaged one.
    void SetWarningIcon(const QIcon &aIcon) { Warning = aIcon; }

    int rowCount(const QModelIndex &aParent = QModelIndex()) const override;
    int columnCount(const QModelIndex &aParent = QModelIndex()) const override;
    QVariant data(const QModelIndex &aIndex, int aRole = Qt::DisplayRole) const override;
    QVariant headerData(int aSection, Qt::Orientation aOrientation,
                        int aRole = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &aIndex) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &aIndexes) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;

    // New entries wait for their check at the end of the list, or before
    // the entry now at aBefore.
    void Append(const QStringList &aPaths);
    void Insert(int aBefore, const QStringList &aPaths);
    QStringList Paths() const;
    QString PathAt(int aRow) const { return List.at(aRow).Path; }
    void Move(int aFrom, int aTo);
    // Moves the entries at aRows together, in their order, so that they stand
    // before the entry now at aBefore (rowCount() for the end); returns the
    // rows they stand at then.
    QList<int> MoveRows(QList<int> aRows, int aBefore);
    void RemoveRows(QList<int> aRows);
    void Clear();
    const TEntries &Entries() const { return List; }
    void SetEntries(const TEntries &aEntries);

    bool HasPending() const;
    // The first entry that waits for its check; -1 when none waits.
    int NextPending() const;
    // Takes what the check of the entry at aRow found; its text follows at the next Refresh.
    void SetCheck(int aRow, const TEntryCheck &aCheck);
    // Looks at every checked entry's file again, without opening it; an
    // entry whose file changed, was replaced or is gone says so and waits for
    // its check again. Returns how many did.
    int Revalidate();
    // The entries that name the file aPath names.
    QList<int> RowsNaming(const QString &aPath) const;
    // The entry at aRow says that the last merge wrote its file; its text
    // follows at the next Refresh.
    void NoteWritten(int aRow);
    // Marks the entry at aRow with what a load of its file found; its text
    // follows at the next Refresh.
    void Mark(int aRow, const TLoadResult &aResult);
    // Makes every entry's text again (after marks, or in another language).
    void Refresh();
    // The files and folders worth watching for changes.
    QStringList WatchedPaths() const;

private:
    void MakeTexts(TEntry &aEntry) const;

    TEntries List;
    QIcon Warning;
};
