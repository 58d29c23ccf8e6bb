// SPDX-License-Identifier: MIT
#include "ListEditor.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QItemSelection>
#include <QSet>
#include <QUndoStack>

#include <algorithm>

#include "EngineTexts.h"
#include "MergeSummary.h"

TListEditor::TListEditor(TLibraryListModel &aEntries, QAbstractItemView &aList, QObject *aParent)
    : QObject(aParent), ListEntries(aEntries), List(aList), Checker(aEntries) {
    CheckTimer.setInterval(0);
    connect(&CheckTimer, &QTimer::timeout, this, &TListEditor::CheckNextEntry);
    // A save or a copy changes a file in several steps: one look after they settle.
    RevalidateTimer.setSingleShot(true);
    RevalidateTimer.setInterval(200);
    connect(&RevalidateTimer, &QTimer::timeout, this, &TListEditor::RevalidateEntries);
    EditStack = new QUndoStack(this);
    Watcher = new QFileSystemWatcher(this);
    connect(Watcher, &QFileSystemWatcher::fileChanged, this, [this] { RevalidateTimer.start(); });
    connect(Watcher, &QFileSystemWatcher::directoryChanged, this,
            [this] { RevalidateTimer.start(); });
}

QStringList WithFoldersExpanded(const QStringList &aPaths) {
    QStringList Paths;
    for (const QString &Path : aPaths) {
        if (!QFileInfo(Path).isDir()) {
            Paths.append(Path);
            continue;
        }
        const QDir Folder(Path);
        for (const QString &Name : Folder.entryList({QStringLiteral("*.kvl")}, QDir::Files,
                                                    QDir::Name | QDir::LocaleAware))
            Paths.append(QDir::toNativeSeparators(Folder.filePath(Name)));
    }
    return Paths;
}

void TListEditor::AddLibraries(const QStringList &aPaths) {
    InsertLibraries(aPaths, ListEntries.rowCount(), false);
}

void TListEditor::InsertLibraries(const QStringList &aPaths, int aBefore, bool aSelect) {
    if (IsBusy() || aPaths.isEmpty())
        return;
    const int At = std::clamp(aBefore, 0, ListEntries.rowCount());
    QList<int> Added;
    for (int Row = At; Row < At + int(aPaths.size()); ++Row)
        Added.append(Row);
    EditList(aPaths.size() == 1 ? tr("Add library") : tr("Add libraries"), [&] {
        ListEntries.Insert(At, aPaths);
        if (aSelect)
            SelectRows(Added);
    });
    // As many of them in sight as the list can show, the first one always.
    List.scrollTo(ListEntries.index(Added.constLast(), 0));
    List.scrollTo(ListEntries.index(Added.constFirst(), 0));
    CheckTimer.start();
}

void TListEditor::AddDropped(const QStringList &aLibraries, const QStringList &aOthers,
                             int aBefore) {
    if (IsBusy())
        return;
    InsertLibraries(aLibraries, aBefore, true);
    if (!aOthers.isEmpty())
        emit NotAdded(aOthers);
}

void TListEditor::AddChosen(const std::function<QStringList()> &aChoose) {
    if (IsBusy())
        return;
    InsertLibraries(aChoose(), ListEntries.rowCount(), true);
}

void TListEditor::Clear() {
    if (IsBusy())
        return;
    EditList(tr("Clear list"), [this] { ListEntries.Clear(); });
}

void TListEditor::Undo() {
    if (!IsBusy())
        EditStack->undo();
}

void TListEditor::Redo() {
    if (!IsBusy())
        EditStack->redo();
}

void TListEditor::CheckNextEntry() {
    // One entry per turn of the event loop: the window paints and takes input
    // between two checks, however many entries wait.
    if (Checker.CheckNext())
        emit EntriesChanged(false);
    else
        CheckTimer.stop();
}

namespace {

// One edit of the list: the entries before and after it, and which were selected.
class TListEdit : public QUndoCommand {
public:
    using TApply = std::function<void(const TLibraryListModel::TEntries &, const QList<int> &)>;
    TListEdit(const QString &aText, TLibraryListModel::TEntries aBefore, QList<int> aSelectedBefore,
              TLibraryListModel::TEntries aAfter, QList<int> aSelectedAfter, TApply aApply)
        : QUndoCommand(aText), Before(std::move(aBefore)),
          SelectedBefore(std::move(aSelectedBefore)), After(std::move(aAfter)),
          SelectedAfter(std::move(aSelectedAfter)), Apply(std::move(aApply)) {}
    void undo() override { Apply(Before, SelectedBefore); }
    void redo() override {
        // Pushed once the edit is made: only a redo after an undo applies it.
        if (Done) {
            Done = false;
            return;
        }
        Apply(After, SelectedAfter);
    }

private:
    TLibraryListModel::TEntries Before;
    QList<int> SelectedBefore;
    TLibraryListModel::TEntries After;
    QList<int> SelectedAfter;
    TApply Apply;
    bool Done = true;
};

} // namespace

void TListEditor::EditList(const QString &aText, const std::function<void()> &aChange) {
    if (IsBusy())
        return;
    const TLibraryListModel::TEntries Before = ListEntries.Entries();
    const QStringList PathsBefore = ListEntries.Paths();
    const QList<int> SelectedBefore = SelectedRows();
    aChange();
    const bool Changed = ListEntries.Paths() != PathsBefore;
    if (Changed)
        EditStack->push(new TListEdit(
            aText, Before, SelectedBefore, ListEntries.Entries(), SelectedRows(),
            [this](const TLibraryListModel::TEntries &aEntries, const QList<int> &aSelected) {
                RestoreEntries(aEntries, aSelected);
            }));
    WatchEntries();
    emit EntriesChanged(Changed);
}

void TListEditor::RestoreEntries(const TLibraryListModel::TEntries &aEntries,
                                 const QList<int> &aSelected) {
    ListEntries.SetEntries(aEntries);
    SelectRows(aSelected);
    // The files may have changed while the entries were out of the list.
    ListEntries.Revalidate();
    WatchEntries();
    ResumeChecks();
    emit EntriesChanged(true);
}

QList<int> TListEditor::SelectedRows() const {
    QList<int> Rows;
    for (const QModelIndex &Index : List.selectionModel()->selectedIndexes())
        if (!Rows.contains(Index.row()))
            Rows.append(Index.row());
    std::sort(Rows.begin(), Rows.end());
    return Rows;
}

void TListEditor::SelectRows(const QList<int> &aRows) {
    QItemSelection Selection;
    for (const int Row : aRows)
        if (Row >= 0 && Row < ListEntries.rowCount())
            Selection.select(ListEntries.index(Row, 0),
                             ListEntries.index(Row, TLibraryListModel::ColumnCount - 1));
    QItemSelectionModel *Model = List.selectionModel();
    Model->select(Selection, QItemSelectionModel::ClearAndSelect);
    if (!aRows.isEmpty() && aRows.constFirst() < ListEntries.rowCount())
        Model->setCurrentIndex(ListEntries.index(aRows.constFirst(), 0),
                               QItemSelectionModel::NoUpdate);
}

void TListEditor::MoveSelected(int aBy) {
    if (IsBusy())
        return;
    const QList<int> Rows = SelectedRows();
    if (Rows.isEmpty() || (aBy < 0 && Rows.constFirst() == 0) ||
        (aBy > 0 && Rows.constLast() + 1 >= ListEntries.rowCount()))
        return;
    EditList(aBy < 0 ? tr("Move up") : tr("Move down"), [&] {
        // Each selected entry changes place with its neighbour; selected
        // neighbours move along, so that a block moves as one.
        QList<int> Moved;
        if (aBy < 0) {
            for (const int Row : Rows) {
                ListEntries.Move(Row, Row - 1);
                Moved.append(Row - 1);
            }
        } else {
            for (auto Row = Rows.crbegin(); Row != Rows.crend(); ++Row) {
                ListEntries.Move(*Row, *Row + 1);
                Moved.prepend(*Row + 1);
            }
        }
        // The moved entries stay selected, so that they can be moved on at once.
        SelectRows(Moved);
    });
}

void TListEditor::MoveSelectedToEnd(bool aToTop) {
    MoveRowsTo(SelectedRows(), aToTop ? 0 : ListEntries.rowCount());
}

void TListEditor::MoveRowsTo(const QList<int> &aRows, int aBefore) {
    if (IsBusy() || aRows.isEmpty())
        return;
    EditList(tr("Move"), [&] { SelectRows(ListEntries.MoveRows(aRows, aBefore)); });
}

void TListEditor::RemoveSelected() {
    const QList<int> Rows = SelectedRows();
    if (IsBusy() || Rows.isEmpty())
        return;
    EditList(Rows.size() == 1 ? tr("Remove library") : tr("Remove libraries"), [&] {
        ListEntries.RemoveRows(Rows);
        // The entry after the removed ones is next, for another Delete.
        const int Next = std::min(Rows.constFirst(), ListEntries.rowCount() - 1);
        SelectRows(Next >= 0 ? QList<int>{Next} : QList<int>{});
    });
}

void TListEditor::WatchEntries() {
    const QStringList Wanted = ListEntries.WatchedPaths();
    const QSet<QString> Want(Wanted.cbegin(), Wanted.cend());
    QStringList Watched = Watcher->files() + Watcher->directories();
    QStringList Gone;
    for (const QString &Path : Watched)
        if (!Want.contains(Path))
            Gone.append(Path);
    if (!Gone.isEmpty())
        Watcher->removePaths(Gone);
    const QSet<QString> Have(Watched.cbegin(), Watched.cend());
    QStringList New;
    for (const QString &Path : Wanted)
        if (!Have.contains(Path) && QFileInfo::exists(Path))
            New.append(Path);
    if (!New.isEmpty())
        Watcher->addPaths(New);
}

void TListEditor::RevalidateEntries() {
    // A merge reads the files itself; afterwards the entries are looked at again.
    if (IsBusy())
        return;
    const bool Changed = ListEntries.Revalidate() > 0;
    if (Changed)
        ResumeChecks();
    // A file replaced by another is watched no more under its name.
    WatchEntries();
    emit EntriesChanged(Changed);
}

void TListEditor::ResumeChecks() {
    if (!IsBusy() && !CheckTimer.isActive() && ListEntries.HasPending())
        CheckTimer.start();
}

void TListEditor::PauseChecks() {
    CheckTimer.stop();
}

void TListEditor::ResumeAfterRun() {
    ResumeChecks();
    RevalidateTimer.start();
}

void TListEditor::MarkWritten(const QString &aPath) {
    Checker.CheckWritten(aPath);
}

QStringList TListEditor::MarkLoads(const TMergeReport &aReport) {
    QStringList Problems;
    for (qsizetype Row = 0; Row < aReport.Inputs.size() && Row < ListEntries.rowCount(); ++Row) {
        const TInputReport &Input = aReport.Inputs.at(Row);
        // Not reached before the run stopped, or memory ran out or the system
        // failed while it was read: nothing was learnt of the file, and its
        // entry stays as it was.
        if (Input.Load.Kind == TLoadResult::NotRead || Input.Load.SaysNothingOfTheFile())
            continue;
        if (Input.Load.Kind != TLoadResult::Loaded)
            Problems.append(ShownName(Input.Path) + QStringLiteral(": ") +
                            DescribeLoad(Input.Load));
        ListEntries.Mark(int(Row), Input.Load);
    }
    ListEntries.Refresh();
    emit EntriesChanged(false);
    return Problems;
}
