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
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <memory>

#include "LoaderSaver.h"
#include "MergeRun.h"
#include "ProgressDisplay.h"

class TMainform : public QWidget, public TProgressDisplay {
    Q_OBJECT

public:
    explicit TMainform(QWidget *aParent = nullptr);
    ~TMainform() override;

    // The dialogs and message boxes, replaceable so that a test can answer them.
    // The file hooks return the chosen path, or an empty string when cancelled.
    std::function<QString()> AskOpenFile;
    std::function<QString()> AskSaveFile;
    std::function<void(QMessageBox::Icon aIcon, const QString &aText)> ShowMessage;

    // Appends entries, each checked for a readable library (a warning icon if not).
    void AddLibraries(const QStringList &aPaths);
    QStringList Libraries() const;
    // True while a merge and save run; input cannot change anything then.
    bool IsBusy() const { return Busy; }

    // "kivmerge" for /usr/bin/kivmerge, "Kivmerge" for C:\...\Kivmerge.exe.
    static QString ApplicationTitle(const QString &aProgramFile);
    static QString ApplicationTitle();
    // The paths given to the program, made absolute; Qt's own options are already gone.
    static QStringList PathsFromArguments(const QStringList &aArguments);

    // ProgressDisplay for both engines.
    void SetProgressMax(int aMax) override;
    int GetProgressMax() const override { return ProgressMax; }
    void SetProgressPosition(int aPosition) override;
    void ShowStatus(const QString &aText) override;
    void SetStatus(const QString &aText) override;
    void PumpEvents() override;

    QPushButton *Button1;
    QPushButton *Button2;
    QPushButton *Button3;
    QListWidget *ListBox1;
    QToolButton *SpeedButton1;
    QToolButton *SpeedButton2;
    QProgressBar *ProgressBar1;
    QLabel *Label1;
    QLabel *Label3;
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

protected:
    void closeEvent(QCloseEvent *aEvent) override;
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;

private:
    void CreateControls();
    void ChooseFont();
    bool TextsFit() const;
    QString RunFileDialog(QFileDialog *aDialog, QString &aLastChosen);
    void ShowMessageBox(QMessageBox::Icon aIcon, const QString &aText);
    void SetBusy(bool aBusy);
    int SelectedRow() const;
    void MoveSelected(int aBy);
    void MarkEntry(QListWidgetItem *aItem, const TLoadResult &aResult);
    void ReportLoadProblems(const QString &aOutput, bool aWritten);

    static constexpr qint64 PumpIntervalMs = 8;
    QElapsedTimer PumpClock; // since the last turn of the event loop
    bool Busy = false;
    bool CloseRequested = false;
    int ProgressMax = 0;
    QString LastOpened;
    QString LastSaved;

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
