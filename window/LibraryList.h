// SPDX-License-Identifier: MIT
// The list of libraries as the window shows it: a view over the entries'
// model, its rows, and what its keys, drops and menu do.
#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QTableView>

#include <functional>

class QAction;
class QKeyEvent;
class QMimeData;
class TListEditor;

// The entries as a table in the designed place: rows of a fixed height with
// room for the warning icon, a focus frame and a line saying what to do even
// when it is empty, as many columns as its width shows (the file name and
// the status first, numbers never cut), tooltips as plain text, and entries
// dragged within it to another place.
class TLibraryList : public QTableView {
public:
    explicit TLibraryList(QWidget *aParent = nullptr);

    // Called with the rows dragged and the row they are dropped before.
    std::function<void(const QList<int> &aRows, int aBefore)> MoveRowsTo;

    void setModel(QAbstractItemModel *aModel) override;

    // The rows that a drop of aData names, when it was dragged from this list.
    QList<int> DraggedRows(const QMimeData *aData) const;
    // The row before which something dropped at aAt (in the viewport) goes,
    // where the drop indicator shows it.
    int RowBefore(const QPoint &aAt) const;
    // A drop that was handled elsewhere is over: the indicator goes.
    void FinishDrop();
    // Shown in the empty list.
    void SetPlaceholderText(const QString &aText);
    QString PlaceholderText() const { return Placeholder; }

protected:
    void paintEvent(QPaintEvent *aEvent) override;
    void focusInEvent(QFocusEvent *aEvent) override;
    void focusOutEvent(QFocusEvent *aEvent) override;
    void resizeEvent(QResizeEvent *aEvent) override;
    void changeEvent(QEvent *aEvent) override;
    bool viewportEvent(QEvent *aEvent) override;
    void dropEvent(QDropEvent *aEvent) override;
    void startDrag(Qt::DropActions aActions) override;

private:
    void FitRows();
    void FitColumns();
    // Fits the columns once the model's changes of this turn are done.
    void FitColumnsLater();
    // The width the widest text of aColumn needs, measured on its longest.
    int WidestCell(int aColumn) const;
    void PaintPlaceholder();

    bool FitPending = false;
    QString Placeholder;
};

// The list's keys and drops: Delete removes the selected entries, Ctrl+Up
// and Ctrl+Down move them, Ctrl+Home and Ctrl+End to the top and the
// bottom, and dropped .kvl files, or folders of them, are added where they
// are dropped; the editor tells of dropped files that are no libraries.
class TListInput : public QObject {
public:
    // Installs itself on aList and its viewport; aEditor edits the list.
    TListInput(TLibraryList *aList, TListEditor &aEditor);

protected:
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;

private:
    bool KeyPressed(const QKeyEvent *aKey);
    bool Dragged(QEvent *aEvent);

    TLibraryList *List;
    TListEditor &Editor; // nothing is added while a merge runs
    // Kept from the start: events still arrive while the list is being
    // destroyed, when asking it for its viewport is no longer allowed.
    QObject *Viewport;
};

// The entries' menu on aList: the list editor's removal and moves of the
// selected entries, the folder of one of them, and aMore (undo, redo, and
// what the window offers everywhere).
class TEntryMenu : public QObject {
    Q_OBJECT

public:
    // Shown when aList asks for its context menu.
    TEntryMenu(QAbstractItemView *aList, TListEditor &aEditor, QList<QAction *> aMore);

    std::function<void(const QString &aFolder)> ShowFolder;

private:
    void Show(const QPoint &aAt);

    QAbstractItemView *List;
    TListEditor &Editor;
    QList<QAction *> More;
};
