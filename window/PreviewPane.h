// SPDX-License-Identifier: MIT
// The preview beside the designed window, shown once the window is wide
// enough: a dry run of the merge (nothing is written) fills a table of the
// result, which can be filtered by name or category and narrowed to the
// copies left out.
#pragma once

#include <QWidget>

#include "PreviewModel.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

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

    QPushButton *PreviewButton;
    QCheckBox *KeepDiffering;
    QLineEdit *Filter;
    QComboBox *ShowRows;
    QTableView *View;
    QPushButton *KeepThisCopy;
    QLabel *Counts;

signals:
    void PreviewRequested();

private:
    void ApplyFilter();
    void ShowCounts();

    TPreviewModel *Rows;
    bool Stale = false;
    QString Note; // why nothing is shown
};
