// SPDX-License-Identifier: MIT
// The main window: its designed controls and their handlers. The list's
// entries and their editing, the words of a merge's outcome, the dialogs and
// the layout are units of their own; this one wires them to the controls and
// drives the merge with TargetEngine and SourceEngine.
#pragma once

#include <QAction>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QTableView>
#include <QToolButton>
#include <QUndoStack>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

#include "FileDialogs.h"
#include "LibraryListModel.h"
#include "ListEditor.h"
#include "LoaderSaver.h"
#include "MainLayout.h"
#include "MergeController.h"
#include "MergeRun.h"
#include "MergeSummary.h"
#include "PreviewPane.h"
#include "WindowActions.h"
#include "ProgressDisplay.h"
#include "ProgressReadout.h"

// The dialogs it asks are hooks (TDialogHooks) that a test can answer.
class TMainform : public QWidget,
                  public TProgressDisplay,
                  public TRunObserver,
                  public TDialogHooks {
    Q_OBJECT

public:
    explicit TMainform(QWidget *aParent = nullptr);
    ~TMainform() override;

    // Appends entries; each is checked for a readable library (a warning icon
    // if not) soon after, a few at a time, so that nothing waits for them.
    void AddLibraries(const QStringList &aPaths);
    // Every edit of the list, to be taken back and done again.
    QUndoStack *ListEdits() const { return Editor->Edits(); }
    QStringList Libraries() const;
    // True while entries wait for their check.
    bool IsChecking() const { return Editor->IsChecking(); }
    // True while a look at every entry's file is due (after a run, or a change on the disk).
    bool IsRevalidationDue() const { return Editor->IsRevalidationDue(); }
    // True while a merge and save run; input cannot change anything then.
    bool IsBusy() const { return Busy; }
    // Stops the running merge; nothing is written.
    void CancelMerge();

    // What the window uses to summarize a merge; a test can make it fail.
    TSummarize MakeSummary = &Summarize;

    // ProgressDisplay for both engines.
    void SetProgressMax(int aMax) override;
    int GetProgressMax() const override { return Readout->Max(); }
    void SetProgressPosition(int aPosition) override;
    void ShowStatus(const TEngineStatus &aStatus) override;
    void SetStatus(const TEngineStatus &aStatus) override;
    void PumpEvents() override;
    void GiveTurn() override { PumpEvents(); }
    // The whole job's progress, from the merge run.
    void RunProgress(const TRunProgress &aProgress) override;

    QPushButton *Button1;
    QPushButton *Button2;
    QPushButton *Button3;
    QTableView *ListBox1;
    QToolButton *SpeedButton1;
    QToolButton *SpeedButton2;
    QProgressBar *ProgressBar1;
    QLabel *Label1;
    QLabel *Label3;
    // What the merge is doing over the whole job, and what it did.
    QLabel *StatusLine;
    // How the bar, the status line and the title show a run as it goes.
    std::unique_ptr<TProgressReadout> Readout;
    // The result of a dry run, beside the designed window when it is wide enough.
    TPreviewPane *Preview;
    // Made when first asked for: a file dialog costs memory and a thread.
    QFileDialog *OpenDialog1() { return Dialogs->OpenDialog(); }
    QFileDialog *SaveDialog1() { return Dialogs->SaveDialog(); }
    // The keys and the menus beside the designed buttons.
    TWindowActions *Actions = nullptr;

public slots:
    void FormCreate(QObject *Sender);
    void FormDestroy(QObject *Sender);
    void Button1Click(QObject *Sender);
    void Button2Click(QObject *Sender);
    void Button3Click(QObject *Sender);
    void SpeedButton1Click(QObject *Sender);
    void SpeedButton2Click(QObject *Sender);
    // Loads the first entry into TargetEngine, merges every later one into it
    // and saves the result to the output Button2Click asked for.
    void Fusion(QObject *Sender);
    // Runs the merge without writing and shows its result in Preview.
    void PreviewMerge();
    // Widens the window until the preview shows, then runs it when there is
    // something to merge.
    void RevealPreview();
    void ShowAbout();

signals:
    void RunProgressed(const TRunProgress &aProgress);

protected:
    void closeEvent(QCloseEvent *aEvent) override;
    void resizeEvent(QResizeEvent *aEvent) override;
    void showEvent(QShowEvent *aEvent) override;
    void keyPressEvent(QKeyEvent *aEvent) override;
    void changeEvent(QEvent *aEvent) override;

private:
    void SetDefaultHooks();
    void CreateControls();
    void CreateButtons(QObject *aEnterClicks);
    void CreateList(const TPlaces &aPlaces);
    void CreateSpeedButtons(const TPlaces &aPlaces, QObject *aEnterClicks);
    void CreateProgress(const TPlaces &aPlaces);
    void ConnectControls();
    void RetranslateTexts();
    void DescribeControls();
    void FitFont();
    bool TextsFit() const;
    void PlaceControls();
    void CreatePreview();
    // What a merge (aWrite) and a preview do first: at least two entries, the
    // window busy, the preview's options taken; then the run. Null when it
    // did not start.
    const TMergeReport *RunEntries(bool aWrite);
    void ShowRunStart(bool aWrite);
    void SetStatusLine(const QString &aText);
    void SetLabelText(const QString &aText);
    void MarkMergedEntries(const TMergeReport &aReport);
    void ShowOutcome(const TOutcomeText &aOutcome);
    // What is told in a box of how a run ended.
    void TellOutcome(const TOutcomeText &aOutcome);
    void RefreshEntries();
    void ShowEntryCount();
    // The entries changed: the status line counts them, and once the list
    // or its files changed, no longer keeps what the last run ended with.
    void CountEntries(bool aListChanged);
    void SetBusy(bool aBusy);
    void CreateActions();
    // Dropped files that were not added, in the status line.
    void TellNotAdded(const QStringList &aPaths);

    QElapsedTimer PumpClock; // since the last turn of the event loop
    bool Busy = false;
    // What a run ended with stays in the status line until the list changes.
    bool StatusHeld = false;
    std::optional<TEngineStatus> EngineStatus; // what Label1 shows, when the engine's
    // What ListBox1 shows; its edits, their undo, and the checks of its entries.
    TLibraryListModel *ListEntries = nullptr;
    TListEditor *Editor = nullptr;
    TFileDialogs *Dialogs = nullptr;

    // The engines and the run; TargetEngine and SourceEngine point at its engines.
    std::unique_ptr<TMergeController> Controller;

    // The run Fusion makes: where it writes, and whether its entries were
    // marked yet (they are as soon as the writing starts).
    QString MergeOutput;
    bool EntriesMarked = false;
    // What the last Fusion found: the entries that were not libraries or
    // were damaged, each with its reason.
    QStringList LoadProblems;
};

extern TMainform *Mainform;
