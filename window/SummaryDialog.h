// SPDX-License-Identifier: MIT
// The summary of a finished merge as a dialog of its own: the outcome line,
// what each library gave, and the copies left out in a table that can be
// filtered, copied and saved as the same JSON report kivmerge-cli writes.
// It can be resized; Escape and Enter close it.
#pragma once

#include <QAbstractTableModel>
#include <QDialog>
#include <QString>
#include <QTimer>

#include <functional>
#include <vector>

#include "MergeSummary.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTableView;
class QTableWidget;
class QVBoxLayout;

// One row per copy left out: its name, the library that kept the name, the
// library it came from and whether it is the same as the copy kept. Rows are
// filtered by a text in the name and by that state; the rows of all names
// stay in the report (the model holds only indices). A million copies are
// found a few milliseconds at a time, between turns of the event loop, so
// that the dialog opens at once and stays responsive while they are.
class TLeftOutModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum TColumn { NameColumn, KeptColumn, LeftOutColumn, StateColumn, ColumnCount };
    // Which copies show, besides the text: all, or those of one TCopyState.
    static constexpr int AllStates = -1;

    explicit TLeftOutModel(const TMergeReport &aReport, QObject *aParent = nullptr);

    int rowCount(const QModelIndex &aParent = QModelIndex()) const override;
    int columnCount(const QModelIndex &aParent = QModelIndex()) const override;
    QVariant data(const QModelIndex &aIndex, int aRole = Qt::DisplayRole) const override;
    QVariant headerData(int aSection, Qt::Orientation aOrientation,
                        int aRole = Qt::DisplayRole) const override;

    // Shows only the copies whose name holds aText (any case; empty: any)
    // and, unless AllStates, whose state is aState.
    void SetFilter(const QString &aText, int aState = AllStates);
    qsizetype AllRows() const { return AllCount; }
    // True while rows for the filter are still being found.
    bool IsBusy() const { return Step.isActive(); }

private:
    struct TRow {
        qsizetype Duplicate;    // in the report's Duplicates
        qsizetype Copy;         // in its Dropped
        qsizetype Renamed = -1; // in the report's Renamed, for a copy kept under a new name
    };
    QString LibraryLabel(qsizetype aInput) const;
    // The next copy of the report, in its order; false after the last.
    bool NextRow(TRow &aRow);
    bool Matches(const TRow &aRow) const;
    void Continue();

    TMergeReport Report; // shares the report's lists
    qsizetype AllCount = 0;
    std::vector<TRow> Shown;
    // Where the walk through the report's copies has come to, for the filter.
    qsizetype NextDuplicate = 0, NextCopy = 0, NextRenamed = 0;
    QString FilterText;
    int FilterState = AllStates;
    QTimer Step;
};

class TSummaryDialog : public QDialog {
    Q_OBJECT

public:
    TSummaryDialog(const QString &aTitle, const TMergeSummary &aSummary,
                   QWidget *aParent = nullptr);

    // Where "Save report..." writes; empty: nothing is saved. A test answers
    // it. A name without an extension gets ".json".
    std::function<QString()> AskReportFile;
    // Opens the output's folder; false when no file manager could be started.
    std::function<bool(const QString &aFolder)> ShowFolder;
    // Told when a report could not be saved, or the folder not shown.
    std::function<void(const QString &aText)> ShowError;

    // What "Save report..." suggests: the output's name with ".json", in its folder.
    QString SuggestedReport() const;
    // The outcome shows this many lines at most; a longer one scrolls.
    static constexpr int MaxOutcomeLines = 8;

    // Writes the report as JSON to aPath; false with the reason in aError.
    bool SaveReport(const QString &aPath, QString *aError) const;
    // The summary as plain text, as Copy puts it on the clipboard.
    QString PlainText() const;

    QLabel *Outcome;
    QScrollArea *OutcomeArea; // holds Outcome
    QTableWidget *Libraries;
    QLineEdit *Filter;
    QComboBox *ShowStates; // all copies, or those of one state
    QTableView *LeftOut;
    QPushButton *CopyButton;
    QPushButton *SaveButton;
    QPushButton *FolderButton;
    QPushButton *CloseButton;

private:
    // The dialog top to bottom: the outcome and the libraries, the copies
    // left out with their filter, the buttons.
    void CreateOutcome(QVBoxLayout *aLayout);
    void CreateLeftOut(QVBoxLayout *aLayout);
    void CreateButtons(QVBoxLayout *aLayout);
    void FillLibraries();
    // As large as the dialog wants, but never larger than the screen.
    void FitScreen();
    void SaveAsked();
    void ApplyFilter();

    TMergeSummary Summary;
    TLeftOutModel *LeftOutRows;
};

// Shows the summary over aParent and returns when it is closed.
void ShowSummaryDialog(QWidget *aParent, const QString &aTitle, const TMergeSummary &aSummary,
                       const std::function<bool(const QString &)> &aShowFolder);
