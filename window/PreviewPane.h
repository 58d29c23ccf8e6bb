// SPDX-License-Identifier: MIT
// The preview beside the designed window, shown once the window is wide
// enough: a dry run of the merge (nothing is written) fills a table of the
// result, which can be filtered by name or category and narrowed to the
// copies left out. A copy left out can be chosen to keep its name instead
// ("Keep this copy"), for the preview and the merge alike.
#pragma once

#include <QHash>
#include <QWidget>

#include "PreviewModel.h"
#include "io/BackupRule.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QVBoxLayout;

class TPreviewPane : public QWidget {
    Q_OBJECT

public:
    explicit TPreviewPane(QWidget *aParent = nullptr);

    TPreviewModel *Model() const { return Rows; }
    // Shows the result of a dry run; see TPreviewModel::Fill.
    void ShowResult(const TMergeResultView &aResult, const TMergeReport &aReport);
    // Forgets the shown result: the engines are about to change.
    void Clear(const QString &aWhy = QString());
    // The list changed after the preview was made.
    void MarkStale();
    void RetranslateTexts();

    // The copies chosen to keep their names, for a run of aInputs: name ->
    // position in aInputs. Choices of libraries no longer listed are forgotten.
    QHash<QString, qsizetype> Preferred(const QStringList &aInputs);
    qsizetype ChoiceCount() const { return Choices.size(); }
    // What the merge keeps of the library it replaces: NAME~ while KeepBackup
    // is checked, nothing otherwise.
    TBackupRule BackupRule() const;
    // Makes the copy at aRow of the view keep its name / forgets the choice
    // of its name; either runs the preview again.
    void KeepCopyAt(int aRow);
    void ForgetChoiceAt(int aRow);
    void ForgetChoices();

    QPushButton *PreviewButton;
    QCheckBox *KeepDiffering;
    // Off until the user turns it on, and then kept in the settings.
    QCheckBox *KeepBackup;
    QLineEdit *Filter;
    QComboBox *ShowRows;
    QTableView *View;
    QPushButton *KeepThisCopy; // or "Forget this choice" on a chosen copy
    QLabel *Counts;

signals:
    void PreviewRequested();

private:
    void CreateOptions(QVBoxLayout &aLayout);
    void CreateView(QVBoxLayout &aLayout);
    void CreateRowActions(QVBoxLayout &aLayout);
    void ConnectControls();
    void ApplyFilter();
    void ShowCounts();
    void ShowRowActions();
    void KeepOrForget();
    void ShowRowMenu(const QPoint &aAt);
    void FindFocus(int aFirst, int aLast);
    void ForgetChoicesNotKept();

    TPreviewModel *Rows;
    bool Stale = false;
    QString Note; // why nothing is shown
    // Name -> the library (its path) whose copy keeps the name.
    QHash<QString, QString> Choices;
    QStringList ShownInputs; // the paths of the shown run's inputs
    // The row to select once the next preview shows it: the copy just chosen.
    QString FocusName;
    qsizetype FocusInput = -1;
};
