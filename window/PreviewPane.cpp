// SPDX-License-Identifier: MIT
#include "PreviewPane.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

#include "EngineTexts.h"
#include "MainLayout.h"
#include "MergeSummary.h"

namespace {

// Shows a merge's preview in a filtered table and lets the user choose which library's copy keeps
// a name. A choice is stored as a name with a library's path; PreviewRequested then asks for a new
// run, and ShowResult hands its result, with the choices as positions, to the row model. While
// rows arrive, the row just chosen is looked for among them. Once the model has settled, choices
// the result did not keep are dropped and the counts are written again. The result is only
// borrowed, so Clear must come before it changes.
const char *const KeepBackupKey = "Save/KeepBackup";

} // namespace

// The order matters: CreateView needs the model, ConnectControls needs every control and the
// view's selection model, and RetranslateTexts fills in texts that depend on all of them.
TPreviewPane::TPreviewPane(QWidget *aParent) : QWidget(aParent) {
    setObjectName(QStringLiteral("PreviewPane"));
    Rows = new TPreviewModel(this);
    auto *Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    CreateOptions(*Layout);
    CreateView(*Layout);
    CreateRowActions(*Layout);
    ConnectControls();
    RetranslateTexts();
}

// The preview's button, its options and the filter, above the table.
void TPreviewPane::CreateOptions(QVBoxLayout &aLayout) {
    auto *Top = new QHBoxLayout;
    PreviewButton = new QPushButton(this);
    PreviewButton->setObjectName(QStringLiteral("PreviewButton"));
    // In a dialog an auto-default button can be pressed by Enter typed in another field, such as
    // the filter; this one answers only when it is used itself.
    PreviewButton->setAutoDefault(false);
    Top->addWidget(PreviewButton);
    KeepDiffering = new QCheckBox(this);
    KeepDiffering->setObjectName(QStringLiteral("KeepDiffering"));
    Top->addWidget(KeepDiffering);
    Top->addStretch(1);
    aLayout.addLayout(Top);
    // The design replaces a library without asking: no backup unless asked for.
    KeepBackup = new QCheckBox(this);
    KeepBackup->setObjectName(QStringLiteral("KeepBackup"));
    // Set before ConnectControls connects the toggled signal, so reading the setting does not
    // write it back. Without a stored value the box is off.
    KeepBackup->setChecked(QSettings().value(QLatin1String(KeepBackupKey), false).toBool());
    aLayout.addWidget(KeepBackup);

    auto *FilterRow = new QHBoxLayout;
    Filter = new QLineEdit(this);
    Filter->setObjectName(QStringLiteral("PreviewFilter"));
    Filter->setClearButtonEnabled(true);
    FilterRow->addWidget(Filter, 1);
    ShowRows = new QComboBox(this);
    ShowRows->setObjectName(QStringLiteral("PreviewShow"));
    // Three empty entries hold the places of the TShow values; RetranslateTexts names them by
    // those values, and ApplyFilter turns the index back into a TShow. The order of the enum and
    // the number of entries must stay in step.
    ShowRows->addItems({QString(), QString(), QString()});
    FilterRow->addWidget(ShowRows);
    aLayout.addLayout(FilterRow);
}

void TPreviewPane::CreateView(QVBoxLayout &aLayout) {
    View = new QTableView(this);
    View->setObjectName(QStringLiteral("PreviewView"));
    // Setting the model also gives the view a new selection model, so ConnectControls may connect
    // to it only after this.
    View->setModel(Rows);
    View->setSelectionBehavior(QAbstractItemView::SelectRows);
    View->setSelectionMode(QAbstractItemView::SingleSelection);
    View->setContextMenuPolicy(Qt::CustomContextMenu);
    // Tab goes on to the buttons below, as in the list: the arrows move between rows.
    View->setTabKeyNavigation(false);
    View->setWordWrap(false);
    View->setTextElideMode(Qt::ElideMiddle);
    View->verticalHeader()->hide();
    // Rows of one height: the view never measures a row it does not show.
    View->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    View->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    View->horizontalHeader()->setStretchLastSection(true);
    View->setColumnWidth(TPreviewModel::NameColumn, 140);
    View->setColumnWidth(TPreviewModel::CategoryColumn, 90);
    View->setColumnWidth(TPreviewModel::LibraryColumn, 100);
    View->setColumnWidth(TPreviewModel::StateColumn, 70);
    aLayout.addWidget(View, 1);
}

// The counts and the choice of the copy in the chosen row, below the table.
void TPreviewPane::CreateRowActions(QVBoxLayout &aLayout) {
    auto *Bottom = new QHBoxLayout;
    Counts = new QLabel(this);
    Counts->setObjectName(QStringLiteral("PreviewCounts"));
    // The label also shows the reason given to Clear, and plain text keeps any markup in it from
    // being interpreted.
    Counts->setTextFormat(Qt::PlainText);
    // The counts of a merge with renamed copies take more than one line of a narrow pane.
    Counts->setWordWrap(true);
    Bottom->addWidget(Counts, 1);
    KeepThisCopy = new QPushButton(this);
    KeepThisCopy->setObjectName(QStringLiteral("KeepThisCopy"));
    KeepThisCopy->setAutoDefault(false);
    KeepThisCopy->setEnabled(false);
    Bottom->addWidget(KeepThisCopy);
    aLayout.addLayout(Bottom);
}

void TPreviewPane::ConnectControls() {
    connect(PreviewButton, &QPushButton::clicked, this, &TPreviewPane::PreviewRequested);
    connect(Filter, &QLineEdit::textChanged, this, &TPreviewPane::ApplyFilter);
    connect(ShowRows, &QComboBox::currentIndexChanged, this, &TPreviewPane::ApplyFilter);
    // Settled means no more rows will come, so a row still being looked for is given up; otherwise
    // a later change of filter could move the focus unexpectedly. Choices are dropped before the
    // counts are written, because the counts include them.
    connect(Rows, &TPreviewModel::Settled, this, [this] {
        FocusName.clear();
        ForgetChoicesNotKept();
        ShowCounts();
    });
    connect(KeepDiffering, &QCheckBox::toggled, this, [this] {
        // The shown result is no longer what a merge would write.
        if (Rows->IsFilled())
            emit PreviewRequested();
    });
    connect(KeepBackup, &QCheckBox::toggled, this,
            [](bool aOn) { QSettings().setValue(QLatin1String(KeepBackupKey), aOn); });
    connect(View->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TPreviewPane::ShowRowActions);
    // A reset drops the current row without a currentChanged signal, so the button has to be
    // updated here too.
    connect(Rows, &QAbstractItemModel::modelReset, this, &TPreviewPane::ShowRowActions);
    // Only the rows just inserted are searched, so a long fill does not go through the earlier
    // ones again at each step.
    connect(Rows, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int aFirst, int aLast) { FindFocus(aFirst, aLast); });
    connect(KeepThisCopy, &QPushButton::clicked, this, &TPreviewPane::KeepOrForget);
    connect(View, &QWidget::customContextMenuRequested, this, &TPreviewPane::ShowRowMenu);
}

// Sets every fixed text in one place and can be called again after a change of language. The
// button and the counts depend on the state, so their own methods write them at the end.
void TPreviewPane::RetranslateTexts() {
    PreviewButton->setText(tr("Preview"));
    PreviewButton->setAccessibleDescription(
        tr("Merges the listed libraries without writing anything and shows the result"));
    KeepDiffering->setText(tr("Keep copies that differ"));
    KeepDiffering->setAccessibleDescription(
        tr("Copies whose bytes differ from the copy kept are written too, each under its name "
           "with a number added; identical copies are still left out"));
    KeepDiffering->setToolTip(PlainToolTip(KeepDiffering->accessibleDescription()));
    KeepBackup->setText(tr("Keep the replaced library as a backup"));
    KeepBackup->setAccessibleDescription(
        tr("A library the merge replaces is kept beside it, under its name with ~ added"));
    KeepBackup->setToolTip(PlainToolTip(KeepBackup->accessibleDescription()));
    NameFilterField(Filter, tr("Filter by name or category"), tr("Clear the filter"));
    ShowRows->setItemText(TPreviewModel::AllRows, tr("All items"));
    ShowRows->setItemText(TPreviewModel::LeftOutOnly, tr("Only left-out copies"));
    ShowRows->setItemText(TPreviewModel::DifferingOnly, tr("Only copies that differ"));
    View->setAccessibleName(tr("Preview of the merged library"));
    // A size is never cut short: room for the widest an item can have, in
    // the words of the user's locale.
    const QString Widest =
        QLocale().formattedDataSize(Q_INT64_C(1'099'500'000'000)); // 1,023.99 GiB
    // The width is the larger of the widest size plus 12 pixels and what the header needs, so a
    // long heading fits as well.
    View->setColumnWidth(
        TPreviewModel::SizeColumn,
        std::max(View->fontMetrics().horizontalAdvance(Widest) + 12,
                 View->horizontalHeader()->sectionSizeHint(TPreviewModel::SizeColumn)));
    ShowRowActions();
    ShowCounts();
}

// ShownInputs is filled first because Preferred looks up positions in it, and these must match the
// libraries of this report. Fill has already started the rows, so ApplyFilter changes nothing
// unless the controls differ from the model's filter.
void TPreviewPane::ShowResult(const TMergeResultView &aResult, const TMergeReport &aReport) {
    Stale = false;
    Note.clear();
    ShownInputs.clear();
    for (const TInputReport &Input : aReport.Inputs)
        ShownInputs.append(Input.Path);
    Rows->Fill(aResult, aReport, Preferred(ShownInputs));
    ApplyFilter();
    ShowCounts();
}

// The choices are kept, and so is the row being looked for: a run that KeepCopyAt asked for may
// clear the pane and still find its row in the next result. The note shows only while the model is
// empty, so the model is cleared first.
void TPreviewPane::Clear(const QString &aWhy) {
    Rows->Clear();
    Note = aWhy;
    ShowCounts();
}

// The rows stay visible and only the counts say that they are out of date. While this is set,
// ForgetChoicesNotKept drops nothing, as the old result does not speak for the changed list.
void TPreviewPane::MarkStale() {
    if (!Rows->IsFilled() || Stale)
        return;
    Stale = true;
    ShowCounts();
}

// A combo box without a current entry has index -1, which is taken as 0, all rows.
void TPreviewPane::ApplyFilter() {
    Rows->SetFilter(Filter->text(), TPreviewModel::TShow(std::max(0, ShowRows->currentIndex())));
}

// Items and copies are known as soon as Fill returns, so the line is right before the rows are all
// there; the number chosen can still fall when the model settles. Parts that have nothing to say
// are left out, along with their separator.
void TPreviewPane::ShowCounts() {
    if (!Rows->IsFilled()) {
        Counts->setText(Note.isEmpty() ? tr("Preview shows what a merge would write.") : Note);
        return;
    }
    QString Text = tr("%1 in the result").arg(CountOfItems(Rows->ResultRows()));
    if (!Choices.isEmpty())
        Text += QStringLiteral("; ") + tr("%1 chosen").arg(CountOfCopies(Choices.size()));
    const QString Copies =
        CopiesLine(Rows->CopiesIn(TCopyState::Identical), Rows->CopiesIn(TCopyState::Differs),
                   Rows->CopiesIn(TCopyState::Renamed));
    if (!Copies.isEmpty())
        Text += QStringLiteral("; ") + Copies;
    if (Stale)
        Text += QStringLiteral(" ") + tr("(the list has changed since)");
    Counts->setText(Text);
}

TBackupRule TPreviewPane::BackupRule() const {
    return KeepBackup->isChecked() ? TBackupRule{TBackupKind::Simple, QStringLiteral("~")}
                                   : TBackupRule{};
}

// Choices are kept by path because positions move: with libraries a, b, c a choice of c gives 2,
// and once a is removed it gives 1. A choice whose library is no longer listed is erased for good,
// so this changes Choices as well as reading it.
QHash<QString, qsizetype> TPreviewPane::Preferred(const QStringList &aInputs) {
    QHash<QString, qsizetype> Positions;
    for (auto Choice = Choices.begin(); Choice != Choices.end();) {
        const qsizetype At = aInputs.indexOf(Choice.value());
        if (At < 0) {
            // erase gives the next entry, so the loop must not step forward again here.
            Choice = Choices.erase(Choice);
            continue;
        }
        Positions.insert(Choice.key(), At);
        ++Choice;
    }
    return Positions;
}

// Meant for a settled model: ChosenKept grows with the rows, and a call halfway through would drop
// choices whose rows had not been reached yet.
void TPreviewPane::ForgetChoicesNotKept() {
    // A name no longer in the result, or whose chosen copy is gone from its
    // library, is not chosen any more: a later merge would not keep it either.
    if (Stale || !Rows->IsFilled())
        return;
    for (auto Choice = Choices.begin(); Choice != Choices.end();) {
        if (Rows->ChosenKept().contains(Choice.key()))
            ++Choice;
        else
            Choice = Choices.erase(Choice);
    }
}

// Acts only on a copy left out or renamed; an item of the result already has its name. The
// library's position is checked against ShownInputs, the paths of the result on show, before it is
// turned into a path.
void TPreviewPane::KeepCopyAt(int aRow) {
    const QModelIndex Row = Rows->index(aRow, 0);
    if (!Row.isValid() || !Row.data(TPreviewModel::LeftOutRole).toBool())
        return;
    const qsizetype Input = Row.data(TPreviewModel::InputRole).toLongLong();
    if (Input < 0 || Input >= ShownInputs.size())
        return;
    // The name to look for is set before the signal, since the run may start inside it. NameRole
    // gives the name as the run has it, which is what the next result is compared with.
    FocusName = Row.data(TPreviewModel::NameRole).toString();
    FocusInput = Input;
    // Replaces an earlier choice for the same name, so at most one library is chosen for each.
    Choices.insert(FocusName, ShownInputs.at(Input));
    emit PreviewRequested();
}

// Works from any row with a chosen name, a copy left out included. An invalid row reads as an
// empty name and is turned away by the check below.
void TPreviewPane::ForgetChoiceAt(int aRow) {
    const QModelIndex Row = Rows->index(aRow, 0);
    const QString Name = Row.data(TPreviewModel::NameRole).toString();
    if (!Row.isValid() || !Choices.contains(Name))
        return;
    Choices.remove(Name);
    FocusName = Name;
    // No particular library: FindRow then takes the item of the result with this name, whoever
    // supplies it.
    FocusInput = -1;
    emit PreviewRequested();
}

// A new preview is needed only when one is shown; otherwise the choices are simply gone before the
// next one is asked for.
void TPreviewPane::ForgetChoices() {
    if (Choices.isEmpty())
        return;
    Choices.clear();
    if (Rows->IsFilled())
        emit PreviewRequested();
    ShowCounts();
}

void TPreviewPane::FindFocus(int aFirst, int aLast) {
    if (FocusName.isEmpty())
        return;
    // The copy just chosen keeps the name now; a forgotten choice leaves the
    // name to the first library that has it.
    const int Row = Rows->FindRow(FocusName, FocusInput, aFirst, aLast);
    if (Row < 0)
        return;
    // Cleared once the row is found, so that later rows do not take the selection or the keyboard
    // from the user.
    FocusName.clear();
    View->setCurrentIndex(Rows->index(Row, 0));
    View->scrollTo(Rows->index(Row, 0));
    // The keyboard goes on from the row just chosen, not from wherever the run left it.
    View->setFocus(Qt::OtherFocusReason);
}

// One button serves both actions. A chosen row is always an item of the result, never a copy left
// out, so the two cases cannot meet; an ordinary item leaves the button disabled.
void TPreviewPane::ShowRowActions() {
    const QModelIndex Current = View->currentIndex();
    const bool Chosen = Current.isValid() && Current.data(TPreviewModel::ChosenRole).toBool();
    KeepThisCopy->setText(Chosen ? tr("Forget this choice") : tr("Keep this copy"));
    KeepThisCopy->setEnabled(
        Chosen || (Current.isValid() && Current.data(TPreviewModel::LeftOutRole).toBool()));
}

void TPreviewPane::KeepOrForget() {
    const QModelIndex Current = View->currentIndex();
    if (!Current.isValid())
        return;
    // The same test that gave the button its text in ShowRowActions, so the click does what the
    // text says.
    if (Current.data(TPreviewModel::ChosenRole).toBool())
        ForgetChoiceAt(Current.row());
    else
        KeepCopyAt(Current.row());
}

void TPreviewPane::ShowRowMenu(const QPoint &aAt) {
    if (!isEnabled())
        return;
    // A menu asked for with the keyboard, or over an empty part of the table, may have no row
    // under its point; the current row is used then.
    const QModelIndex At = View->indexAt(aAt).isValid() ? View->indexAt(aAt) : View->currentIndex();
    if (At.isValid())
        View->setCurrentIndex(At);
    const int Row = At.isValid() ? At.row() : -1;
    QMenu Menu(this);
    QAction *Keep = Menu.addAction(tr("Keep this copy"), this, [this, Row] { KeepCopyAt(Row); });
    Keep->setEnabled(At.isValid() && At.data(TPreviewModel::LeftOutRole).toBool());
    QAction *Forget =
        Menu.addAction(tr("Forget this choice"), this, [this, Row] { ForgetChoiceAt(Row); });
    // Wider than the button's test: a copy left out can also undo the choice made for its name,
    // not only the chosen row itself.
    Forget->setEnabled(At.isValid() &&
                       Choices.contains(At.data(TPreviewModel::NameRole).toString()));
    QAction *ForgetAll =
        Menu.addAction(tr("Forget all choices"), this, &TPreviewPane::ForgetChoices);
    ForgetAll->setEnabled(!Choices.isEmpty());
    // The point is relative to the viewport, not to the whole view with its header. exec returns
    // only when the menu has closed, so the menu can live on the stack.
    Menu.exec(View->viewport()->mapToGlobal(aAt));
}
