// SPDX-License-Identifier: MIT
// The window's actions beside its designed buttons: their keys (Ctrl+O,
// Ctrl+S or Ctrl+Enter, Ctrl+Z, Ctrl+Shift+Z, Ctrl+P, F1), their texts, what
// they do while a merge runs, and the menu a right click on the window shows.
#pragma once

#include <QList>
#include <QObject>

#include <functional>

class QAction;
class QWidget;
class TListEditor;

class TWindowActions : public QObject {
    Q_OBJECT

public:
    // What the actions call; each is given the action that was triggered.
    struct THandlers {
        std::function<void(QObject *)> Add;
        std::function<void(QObject *)> Merge;
        std::function<void()> Preview;
        std::function<void()> About;
    };

    // Made on aWindow, whose context menu they become; undo and redo are
    // aEditor's.
    TWindowActions(QWidget &aWindow, TListEditor &aEditor, THandlers aHandlers);

    // The window's menu after adding and merging, with which the list's own
    // menu ends too.
    QList<QAction *> Rest() const { return After; }
    void Retranslate();
    // While a merge runs, nothing that could change the list or start a run.
    void SetBusy(bool aBusy);

    QAction *AddAction;
    QAction *UndoAction;
    QAction *RedoAction;
    QAction *MergeAction;
    QAction *PreviewAction;
    QAction *AboutAction;

private:
    QAction *Separator();

    TListEditor &Editor;
    QList<QAction *> After;
};
