// SPDX-License-Identifier: MIT
// The list of libraries as the window shows it: a view over the entries'
// model, its rows, and what its keys and drops do.
#pragma once

#include <QListView>
#include <QObject>
#include <QStringList>

#include <functional>

class QKeyEvent;

// A list view in the designed look: rows of a fixed height with room for
// the warning icon in each, and a focus frame even when it is empty.
class TLibraryList : public QListView {
public:
    explicit TLibraryList(QWidget *aParent = nullptr);

protected:
    void paintEvent(QPaintEvent *aEvent) override;
    void focusInEvent(QFocusEvent *aEvent) override;
    void focusOutEvent(QFocusEvent *aEvent) override;
};

// The list's keys and drops: Delete removes the selected entry, Ctrl+Up and
// Ctrl+Down move it, and dropped .kvl files, or folders of them, are added.
class TListInput : public QObject {
public:
    // Installs itself on aList and its viewport.
    explicit TListInput(QAbstractItemView *aList);

    std::function<bool()> IsBusy; // nothing is added then
    std::function<void()> RemoveSelected;
    std::function<void(int aBy)> MoveSelected;
    std::function<void(const QStringList &aPaths)> AddLibraries;

protected:
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;

private:
    bool KeyPressed(const QKeyEvent *aKey);
    bool Dragged(QEvent *aEvent);

    QAbstractItemView *List;
    // Kept from the start: events still arrive while the list is being
    // destroyed, when asking it for its viewport is no longer allowed.
    QObject *Viewport;
};
