// SPDX-License-Identifier: MIT
#include "PreviewPane.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "MergeSummary.h"

TPreviewPane::TPreviewPane(QWidget *aParent) : QWidget(aParent) {
    setObjectName(QStringLiteral("PreviewPane"));
    Rows = new TPreviewModel(this);
    auto *Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);

    auto *Top = new QHBoxLayout;
    PreviewButton = new QPushButton(this);
    PreviewButton->setObjectName(QStringLiteral("PreviewButton"));
    PreviewButton->setAutoDefault(false);
    Top->addWidget(PreviewButton);
    KeepDiffering = new QCheckBox(this);
    KeepDiffering->setObjectName(QStringLiteral("KeepDiffering"));
    // The engine keeps the first copy of every name for now.
    KeepDiffering->setEnabled(false);
    Top->addWidget(KeepDiffering);
    Top->addStretch(1);
    Layout->addLayout(Top);

    auto *FilterRow = new QHBoxLayout;
    Filter = new QLineEdit(this);
    Filter->setObjectName(QStringLiteral("PreviewFilter"));
    Filter->setClearButtonEnabled(true);
    FilterRow->addWidget(Filter, 1);
    ShowRows = new QComboBox(this);
    ShowRows->setObjectName(QStringLiteral("PreviewShow"));
    ShowRows->addItems({QString(), QString(), QString()});
    FilterRow->addWidget(ShowRows);
    Layout->addLayout(FilterRow);

    View = new QTableView(this);
    View->setObjectName(QStringLiteral("PreviewView"));
    View->setModel(Rows);
    View->setSelectionBehavior(QAbstractItemView::SelectRows);
    View->setSelectionMode(QAbstractItemView::SingleSelection);
    View->setWordWrap(false);
    View->setTextElideMode(Qt::ElideMiddle);
    View->verticalHeader()->hide();
    // Rows of one height: the view never measures a row it does not show.
    View->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    View->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    View->horizontalHeader()->setStretchLastSection(true);
    View->setColumnWidth(TPreviewModel::NameColumn, 140);
    View->setColumnWidth(TPreviewModel::CategoryColumn, 90);
    View->setColumnWidth(TPreviewModel::SizeColumn, 70);
    View->setColumnWidth(TPreviewModel::LibraryColumn, 100);
    Layout->addWidget(View, 1);

    auto *Bottom = new QHBoxLayout;
    Counts = new QLabel(this);
    Counts->setObjectName(QStringLiteral("PreviewCounts"));
    Counts->setTextFormat(Qt::PlainText);
    Bottom->addWidget(Counts, 1);
    KeepThisCopy = new QPushButton(this);
    KeepThisCopy->setObjectName(QStringLiteral("KeepThisCopy"));
    KeepThisCopy->setAutoDefault(false);
    // Choosing another copy of a name needs the engine's word for it.
    KeepThisCopy->setEnabled(false);
    Bottom->addWidget(KeepThisCopy);
    Layout->addLayout(Bottom);

    connect(PreviewButton, &QPushButton::clicked, this, &TPreviewPane::PreviewRequested);
    connect(Filter, &QLineEdit::textChanged, this, &TPreviewPane::ApplyFilter);
    connect(ShowRows, &QComboBox::currentIndexChanged, this, &TPreviewPane::ApplyFilter);
    connect(Rows, &TPreviewModel::Settled, this, &TPreviewPane::ShowCounts);
    RetranslateTexts();
}

void TPreviewPane::RetranslateTexts() {
    PreviewButton->setText(tr("Preview"));
    PreviewButton->setAccessibleDescription(
        tr("Merges the listed libraries without writing anything and shows the result"));
    KeepDiffering->setText(tr("Keep copies that differ"));
    Filter->setPlaceholderText(tr("Filter by name or category"));
    ShowRows->setItemText(TPreviewModel::AllRows, tr("All items"));
    ShowRows->setItemText(TPreviewModel::LeftOutOnly, tr("Only left-out copies"));
    ShowRows->setItemText(TPreviewModel::DifferingOnly, tr("Only copies that differ"));
    View->setAccessibleName(tr("Preview of the merged library"));
    KeepThisCopy->setText(tr("Keep this copy"));
    ShowCounts();
}

void TPreviewPane::ShowResult(const TMergeResultView &aResult, const TMergeReport &aReport) {
    Stale = false;
    Note.clear();
    Rows->Fill(aResult, aReport);
    ApplyFilter();
    ShowCounts();
}

void TPreviewPane::Clear(const QString &aWhy) {
    Rows->Clear();
    Note = aWhy;
    ShowCounts();
}

void TPreviewPane::MarkStale() {
    if (!Rows->IsFilled() || Stale)
        return;
    Stale = true;
    ShowCounts();
}

void TPreviewPane::ApplyFilter() {
    Rows->SetFilter(Filter->text(), TPreviewModel::TShow(std::max(0, ShowRows->currentIndex())));
}

void TPreviewPane::ShowCounts() {
    if (!Rows->IsFilled()) {
        Counts->setText(Note.isEmpty() ? tr("Preview shows what a merge would write.") : Note);
        return;
    }
    QString Text = tr("%1 in the result").arg(CountOfItems(Rows->ResultRows()));
    const QString Copies =
        CopiesLine(Rows->CopiesIn(TCopyState::Identical), Rows->CopiesIn(TCopyState::Differs),
                   Rows->CopiesIn(TCopyState::Renamed));
    if (!Copies.isEmpty())
        Text += QStringLiteral("; ") + Copies;
    if (Stale)
        Text += QStringLiteral(" ") + tr("(the list has changed since)");
    Counts->setText(Text);
}
