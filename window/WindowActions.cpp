// SPDX-License-Identifier: MIT
#include "WindowActions.h"

#include <QAction>
#include <QKeySequence>
#include <QUndoStack>
#include <QWidget>

#include "ListEditor.h"

// Builds the window's actions once and hangs them on the window, which makes them both its
// shortcuts and its context menu. Triggers go out to the handlers passed in, or to the editor for
// undo and redo, whose enabled state follows the editor's undo stack. The actions carry no text
// until Retranslate runs, and SetBusy takes them out of use and brings them back around a merge.
TWindowActions::TWindowActions(QWidget &aWindow, TListEditor &aEditor, THandlers aHandlers)
    : QObject(&aWindow), Editor(aEditor) {
    AddAction = new QAction(this);
    AddAction->setShortcut(QKeySequence::Open);
    // The handler is copied into the lambda because aHandlers is gone once the constructor
    // returns.
    connect(AddAction, &QAction::triggered, this, [this, Add = aHandlers.Add] { Add(AddAction); });
    UndoAction = new QAction(this);
    UndoAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Z)});
    connect(UndoAction, &QAction::triggered, &Editor, &TListEditor::Undo);
    RedoAction = new QAction(this);
    RedoAction->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    connect(RedoAction, &QAction::triggered, &Editor, &TListEditor::Redo);
    connect(Editor.Edits(), &QUndoStack::canUndoChanged, UndoAction, &QAction::setEnabled);
    connect(Editor.Edits(), &QUndoStack::canRedoChanged, RedoAction, &QAction::setEnabled);
    // The stack signals only changes and a new action starts enabled, so the disabled start is set
    // by hand.
    UndoAction->setEnabled(false);
    RedoAction->setEnabled(false);
    MergeAction = new QAction(this);
    // Return is the main key and Enter the one on the keypad; Qt tells them apart, so both are
    // listed.
    MergeAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_S),
                               QKeySequence(Qt::CTRL | Qt::Key_Return),
                               QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    connect(MergeAction, &QAction::triggered, this,
            [this, Merge = aHandlers.Merge] { Merge(MergeAction); });
    PreviewAction = new QAction(this);
    PreviewAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    connect(PreviewAction, &QAction::triggered, this, aHandlers.Preview);
    AboutAction = new QAction(this);
    AboutAction->setShortcut(QKeySequence::HelpContents);
    connect(AboutAction, &QAction::triggered, this, aHandlers.About);
    // The window's menu, on a right click anywhere but the list, which has
    // its own that ends with the same.
    After = {Separator(), UndoAction, RedoAction, Separator(), PreviewAction, AboutAction};
    // The order here is the menu's order: add, merge, then the rest with its separators.
    for (QAction *Action : QList<QAction *>{AddAction, MergeAction} + After) {
        Action->setShortcutContext(Qt::WindowShortcut);
        aWindow.addAction(Action);
    }
    aWindow.setContextMenuPolicy(Qt::ActionsContextMenu);
}

// Makes a new line per call, since a widget lists an action once and adding it again would only
// move it.
QAction *TWindowActions::Separator() {
    auto *Line = new QAction(this);
    Line->setSeparator(true);
    return Line;
}

void TWindowActions::Retranslate() {
    AddAction->setText(tr("Add libraries..."));
    UndoAction->setText(tr("Undo"));
    RedoAction->setText(tr("Redo"));
    MergeAction->setText(tr("Merge and save library..."));
    PreviewAction->setText(tr("Preview"));
    AboutAction->setText(tr("About Kivmerge"));
}

void TWindowActions::SetBusy(bool aBusy) {
    for (QAction *Action : {AddAction, MergeAction, PreviewAction})
        Action->setEnabled(!aBusy);
    // Asks the stack again, which sends no signal when a run ends: with nothing to undo, Undo
    // stays disabled after SetBusy(false).
    UndoAction->setEnabled(!aBusy && Editor.Edits()->canUndo());
    RedoAction->setEnabled(!aBusy && Editor.Edits()->canRedo());
}
