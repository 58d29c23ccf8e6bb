// SPDX-License-Identifier: MIT
// The main window: the list of libraries, its buttons, and the merge workflow
// that drives TargetEngine and SourceEngine.
#pragma once

#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <memory>

#include "LoaderSaver.h"
#include "MergeRun.h"
#include "ProgressDisplay.h"

// What a finished merge tells the user: one line, details to open, and the
// folder of the output.
struct TMergeSummary {
    QMessageBox::Icon Icon = QMessageBox::Information;
    QString Text;
    QString Details;
    QString Folder; // empty when nothing was written
};

class TMainform : public QWidget, public TProgressDisplay, public TRunObserver {
    Q_OBJECT

public:
    explicit TMainform(QWidget *aParent = nullptr);
    ~TMainform() override;

    // The dialogs and message boxes, replaceable so that a test can answer them.
    // The file hooks return the chosen paths, or nothing when cancelled.
    std::function<QStringList()> AskOpenFiles;
    std::function<QString()> AskSaveFile;
    std::function<void(QMessageBox::Icon aIcon, const QString &aText)> ShowMessage;
    std::function<void(const TMergeSummary &aSummary)> ShowSummary;
    // Asked when the window is closed during a merge: true stops the merge.
    std::function<bool()> AskStopMerge;
    std::function<void(const QString &aFolder)> ShowFolder;

    // Appends entries; each is checked for a readable library (a warning icon
    // if not) soon after, a few at a time, so that nothing waits for them.
    void AddLibraries(const QStringList &aPaths);
    QStringList Libraries() const;
    // True while entries wait for their check.
    bool IsChecking() const { return CheckTimer.isActive(); }
    // True while a merge and save run; input cannot change anything then.
    bool IsBusy() const { return Busy; }
    // Stops the running merge; nothing is written.
    void CancelMerge();

    static TMergeSummary Summarize(const TMergeReport &aReport, const QStringList &aProblems);
    // What the window uses to summarize a merge; a test can make it fail.
    std::function<TMergeSummary(const TMergeReport &, const QStringList &)> MakeSummary =
        &TMainform::Summarize;

    // "kivmerge" for /usr/bin/kivmerge, "Kivmerge" for C:\...\Kivmerge.exe.
    static QString ApplicationTitle(const QString &aProgramFile);
    static QString ApplicationTitle();
    // The title of message boxes: the application's title, begun with a capital.
    static QString MessageTitle();
    // The paths given to the program, made absolute; Qt's own options are already gone.
    static QStringList PathsFromArguments(const QStringList &aArguments);

    // ProgressDisplay for both engines.
    void SetProgressMax(int aMax) override;
    int GetProgressMax() const override { return ProgressMax; }
    void SetProgressPosition(int aPosition) override;
    void ShowStatus(const QString &aText) override;
    void SetStatus(const QString &aText) override;
    void PumpEvents() override;
    void KeepResponsive() override { PumpEvents(); }
    // The whole job's progress, from the merge run.
    void RunProgress(const TRunProgress &aProgress) override;

    QPushButton *Button1;
    QPushButton *Button2;
    QPushButton *Button3;
    QListWidget *ListBox1;
    QToolButton *SpeedButton1;
    QToolButton *SpeedButton2;
    QProgressBar *ProgressBar1;
    QLabel *Label1;
    QLabel *Label3;
    // What the merge is doing over the whole job, and what it did.
    QLabel *StatusLine;
    QFileDialog *OpenDialog1;
    QFileDialog *SaveDialog1;

public slots:
    void FormCreate(QObject *Sender);
    void FormDestroy(QObject *Sender);
    void Button1Click(QObject *Sender);
    void Button2Click(QObject *Sender);
    void Button3Click(QObject *Sender);
    void SpeedButton1Click(QObject *Sender);
    void SpeedButton2Click(QObject *Sender);
    // Loads the first entry into TargetEngine and merges every later one into it.
    void Fusion(QObject *Sender);

signals:
    void RunProgressed(const TRunProgress &aProgress);

protected:
    void closeEvent(QCloseEvent *aEvent) override;
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;
    void resizeEvent(QResizeEvent *aEvent) override;
    void showEvent(QShowEvent *aEvent) override;
    void keyPressEvent(QKeyEvent *aEvent) override;
    void changeEvent(QEvent *aEvent) override;

private:
    void RetranslateTexts();
    void PlaceControls();
    void SetStatusLine(const QString &aText);
    void CheckNextEntry();
    void ResumeChecks();
    void RefreshEntries();
    void ShowEntryMenu(const QPoint &aAt);
    void RemoveSelected();
    QStringList RunOpenDialog();
    void ShowSummaryBox(const TMergeSummary &aSummary);
    bool AskStopMergeBox();
    void CreateControls();
    void ChooseFont();
    bool TextsFit() const;
    QString RunFileDialog(QFileDialog *aDialog, QString &aLastChosen);
    void ShowMessageBox(QMessageBox::Icon aIcon, const QString &aText);
    void SetBusy(bool aBusy);
    int SelectedRow() const;
    void MoveSelected(int aBy);
    void MarkEntry(QListWidgetItem *aItem, const TLoadResult &aResult);

    static constexpr qint64 PumpIntervalMs = 8;
    QElapsedTimer PumpClock; // since the last turn of the event loop
    bool Busy = false;
    bool CloseRequested = false;
    int ProgressMax = 0;
    QString LastOpened;
    QString LastSaved;
    QString StatusText;   // the status line's whole text; the label shows it elided
    QString EngineStatus; // Label1's text as the engine gave it, before translation
    QTimer CheckTimer;

    // The window owns the engines; TargetEngine and SourceEngine point at them.
    std::unique_ptr<TVectorEngine> Target;
    std::unique_ptr<TVectorEngine> Source;
    std::unique_ptr<TMergeRun> MergeJob;

    // What the last Fusion found: how many entries were libraries, and the
    // entries that were not or were damaged, each with its reason.
    int LoadedEntries = 0;
    QStringList LoadProblems;
};

extern TMainform *Mainform;
