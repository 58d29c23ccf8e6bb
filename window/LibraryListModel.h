// SPDX-License-Identifier: MIT
// The libraries to merge, in merge order, each with what a look at its file
// found: how many items it holds, or why it is not a library or is damaged,
// and whether an entry above names the same file.
#pragma once

#include <QAbstractListModel>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>

#include "LoaderSaver.h"

class TLibraryListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum TRole {
        PathRole = Qt::UserRole, // the path as chosen
    };

    explicit TLibraryListModel(QObject *aParent = nullptr);

    // Shown beside an entry whose file is not a library, or a damaged one.
    void SetWarningIcon(const QIcon &aIcon) { Warning = aIcon; }

    int rowCount(const QModelIndex &aParent = QModelIndex()) const override;
    QVariant data(const QModelIndex &aIndex, int aRole = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &aIndex) const override;

    // New entries wait for their check at the end of the list.
    void Append(const QStringList &aPaths);
    QStringList Paths() const;
    QString PathAt(int aRow) const { return Entries.at(aRow).Path; }
    void Move(int aFrom, int aTo);
    void Remove(int aRow);
    void Clear();

    bool HasPending() const;
    // Checks the first entry that waits for it; false when none waits. Only
    // regular files are opened (a FIFO would wait for a writer).
    bool CheckNext();
    // Marks the entry at aRow with what a load of its file found; its text
    // follows at the next Refresh.
    void Mark(int aRow, const TLoadResult &aResult);
    // Makes every entry's text again (after marks, or in another language).
    void Refresh();

private:
    struct TEntry {
        QString Path;
        QString Key;         // the file it names, for telling repeated entries
        bool Pending = true; // until the entry was checked
        qint64 Items = -1;   // found by the check, -1 when not a library
        QString Problem;     // what is wrong with it, empty when nothing
        bool Warned = false; // shown with the warning icon
        bool Repeated = false;
        QString Text;
        QString Tip;
    };

    static void MakeTexts(TEntry &aEntry);

    QList<TEntry> Entries;
    QIcon Warning;
};
