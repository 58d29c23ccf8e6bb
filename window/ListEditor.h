// SPDX-License-Identifier: MIT
// The editing of the list of libraries: entries added, moved, removed and
// cleared as edits that can be taken back and done again, the selection they
// act on, and the watching and checking of the entries' files. Nothing of it
// changes the list while a merge runs.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

#include "EntryChecker.h"
#include "LibraryListModel.h"
#include "MergeRun.h"

class QAbstractItemView;
class QFileSystemWatcher;
class QUndoStack;

// aPaths with each folder among them in place of the .kvl files directly in
// it, by name: a folder named on the command line gives what a dropped one does.
QStringList WithFoldersExpanded(const QStringList &aPaths);

class TListEditor : public QObject {
    Q_OBJECT

public:
    // Edits aEntries, which aList shows and selects in.
    TListEditor(TLibraryListModel &aEntries, QAbstractItemView &aList, QObject *aParent = nullptr);

    // True while a merge runs.
    std::function<bool()> IsBusy = [] { return false; };

    // Every edit of the list, to be taken back and done again.
    QUndoStack *Edits() const { return EditStack; }
    const TLibraryListModel &Entries() const { return ListEntries; }
    // True while entries wait for their check.
    bool IsChecking() const { return CheckTimer.isActive(); }
    // True while a look at every entry's file is due (after a run, or a change on the disk).
    bool IsRevalidationDue() const { return RevalidateTimer.isActive(); }

    // Appends entries; each is checked for a readable library soon after, a
    // few at a time, so that nothing waits for them. The list scrolls to them.
    void AddLibraries(const QStringList &aPaths);
    // Adds the libraries of a drop before the entry now at aBefore, selected,
    // and tells of the files dropped with them that are no libraries (NotAdded).
    void AddDropped(const QStringList &aLibraries, const QStringList &aOthers, int aBefore);
    // Adds the libraries aChoose gives, selected; it is not asked while a merge runs.
    void AddChosen(const std::function<QStringList()> &aChoose);
    void Clear();
    void Undo();
    void Redo();
    // Moves the selected entries aBy places; selected neighbours move along.
    void MoveSelected(int aBy);
    void MoveSelectedToEnd(bool aToTop);
    // Moves the entries at aRows to stand before the entry now at aBefore.
    void MoveRowsTo(const QList<int> &aRows, int aBefore);
    void RemoveSelected();
    QList<int> SelectedRows() const;
    void SelectRows(const QList<int> &aRows);

    // Starts the checks of the entries that wait for them, unless a merge runs.
    void ResumeChecks();
    // A merge reads the files itself: no entry is checked while it runs, and
    // every entry's file is looked at again once it is over.
    void PauseChecks();
    void ResumeAfterRun();
    // The entries naming aPath, which a merge has just written: each is
    // checked again and says so.
    void MarkWritten(const QString &aPath);
    // Each entry says how the run of aReport loaded its file; returns a line
    // for each entry that was left out or only partly read.
    QStringList MarkLoads(const TMergeReport &aReport);

signals:
    // The entries or what their checks found changed; aListChanged when the
    // list was edited or files of its entries changed.
    void EntriesChanged(bool aListChanged);
    // Files dropped on the list that were not added: they are no libraries.
    void NotAdded(const QStringList &aPaths);

private:
    void InsertLibraries(const QStringList &aPaths, int aBefore, bool aSelect);
    void CheckNextEntry();
    // Makes aChange to the list as one edit that can be taken back.
    void EditList(const QString &aText, const std::function<void()> &aChange);
    void RestoreEntries(const TLibraryListModel::TEntries &aEntries, const QList<int> &aSelected);
    void WatchEntries();
    void RevalidateEntries();

    TLibraryListModel &ListEntries;
    QAbstractItemView &List;
    TEntryChecker Checker;
    QUndoStack *EditStack = nullptr;
    // The entries' files and folders; a change looks at every entry again.
    QFileSystemWatcher *Watcher = nullptr;
    QTimer CheckTimer;
    QTimer RevalidateTimer;
};
