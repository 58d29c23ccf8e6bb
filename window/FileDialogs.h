// SPDX-License-Identifier: MIT
// The dialogs the window asks: the two file dialogs with the folders and the
// names they were last given, the message boxes, and the hooks through which
// a test answers them all instead.
#pragma once

#include <QFileDialog>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "MergeSummary.h"

// Each dialog the window opens, replaceable so that a test can answer it.
struct TDialogHooks {
    // The chosen paths, or nothing when the dialog was cancelled.
    std::function<QStringList()> AskOpenFiles;
    std::function<QString()> AskSaveFile;
    std::function<void(QMessageBox::Icon aIcon, const QString &aText)> ShowMessage;
    std::function<void(const TMergeSummary &aSummary)> ShowSummary;
    // Asked when the window is closed during a merge: true stops the merge.
    std::function<bool()> AskStopMerge;
    // Opens aFolder in the desktop's file manager; false when none could be started.
    std::function<bool(const QString &aFolder)> ShowFolder;
};

// The window's open and save dialogs. Each starts in the folder it was last
// in, also in the program's last run, with the name last chosen in it. Made
// when first asked for: a file dialog starts a thread that reads its folder,
// which the window's start has no use for.
class TFileDialogs : public QObject {
public:
    explicit TFileDialogs(QWidget *aWindow);

    QFileDialog *OpenDialog();
    QFileDialog *SaveDialog();
    // The open dialog's title and both dialogs' name filter, now and once made.
    void SetTexts(const QString &aOpenTitle, const QString &aNameFilter);

    QStringList AskOpenFiles();
    QString AskSaveFile();

protected:
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;

private:
    QString Ask(QFileDialog *aDialog, QString &aLastChosen);
    // The names typed into Qt's own open dialog, made absolute; empty for
    // the desktop's dialog.
    QStringList TypedNames() const;
    void WatchCompleters(QFileDialog *aDialog);

    void MakeOpen();
    void MakeSave();
    void StartInLastFolder(QFileDialog *aDialog);

    QWidget *Window;
    QFileDialog *Open = nullptr;
    QFileDialog *Save = nullptr;
    QString OpenTitle;
    QString NameFilter;
    QString LastOpened;
    QString LastSaved;
};

// The message boxes, titled aTitle, over aParent. Their texts are plain
// text, and a box fits the screen whatever it lists: past MaxBoxLines lines
// the text ends with how many more there are, and the whole of it is in the
// box's details.
constexpr int MaxBoxLines = 12;
std::unique_ptr<QMessageBox> MakeMessageBox(QWidget *aParent, const QString &aTitle,
                                            QMessageBox::Icon aIcon, const QString &aText);
void ShowMessageBox(QWidget *aParent, const QString &aTitle, QMessageBox::Icon aIcon,
                    const QString &aText);
// True when the user chose to stop the running merge and close the window.
bool AskStopMergeBox(QWidget *aParent, const QString &aTitle);
// Opens aFolder in the desktop's file manager; false when none could be started.
bool ShowFolderOnDesktop(const QString &aFolder);
// What the window says when no file manager could show aFolder.
QString NoFileManagerText(const QString &aFolder);
