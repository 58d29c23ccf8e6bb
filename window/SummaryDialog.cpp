// SPDX-License-Identifier: MIT
#include "SummaryDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <new>

#include "EngineTexts.h"
#include "FileDialogs.h"
#include "MainLayout.h"
#include "MergeReportJson.h"

// ---------------------------------------------------------------- left-out copies

namespace {
// Work between two turns of the event loop: well under a frame.
constexpr qint64 StepNs = 4'000'000;
// Copies looked at between two looks at the clock.
constexpr int Batch = 512;
} // namespace

// The rows are found bit by bit by Continue, while AllCount comes from the counts in the report.
// The dialog's heading can therefore give the full number before the walk is done, and a filter
// does not change it.
TLeftOutModel::TLeftOutModel(const TMergeReport &aReport, QObject *aParent)
    : QAbstractTableModel(aParent), Report(aReport) {
    // Every copy is in one state: the run counted them as it made the report.
    for (const qint64 Count : Report.CopyCounts().ByState)
        AllCount += qsizetype(Count);
    // A single shot of 0 ms fires on the next turn of the event loop, so input and painting get
    // their turn between two steps. Continue starts it again only while copies remain.
    Step.setSingleShot(true);
    Step.setInterval(0);
    connect(&Step, &QTimer::timeout, this, &TLeftOutModel::Continue);
    // The first rows at once: a small summary is whole when it opens.
    Continue();
}

// Hands out the next left-out copy in report order and moves the cursor made of NextDuplicate,
// NextCopy and NextRenamed; false means the report is used up. Names with 2, 0 and 1 dropped
// copies give (0,0), (0,1) and (2,0). It must run over the copies a filter hides as well, since
// NextRenamed is right only if each renamed copy before it was counted.
bool TLeftOutModel::NextRow(TRow &aRow) {
    while (NextDuplicate < Report.Duplicates.size()) {
        const TDuplicateReport &Duplicate = Report.Duplicates.at(NextDuplicate);
        if (NextCopy < Duplicate.Dropped.size()) {
            // The report lists the renamed copies in the order of the names and their copies.
            const bool Renamed = Duplicate.StateOf(NextCopy) == TCopyState::Renamed &&
                                 NextRenamed < Report.Renamed.size();
            // Pairs a renamed copy with its entry in Report.Renamed, and gives -1 to the others.
            // The states Identical, Renamed, Differs, Renamed yield -1, 0, -1, 1. Should the list
            // of renamed copies run out, the row also gets -1 and data falls back to the text of
            // the state.
            aRow = TRow{NextDuplicate, NextCopy++, Renamed ? NextRenamed++ : -1};
            return true;
        }
        // Reached when the name has no further copies, or had none. NextCopy goes back to 0 with
        // it, or the first copies of the next name would be skipped.
        ++NextDuplicate;
        NextCopy = 0;
    }
    return false;
}

// Both conditions must hold: the state chosen, if one is, and the text somewhere in the name, in
// either case. The name compared is the one in the report, not the form that ShownName makes for
// the cell.
bool TLeftOutModel::Matches(const TRow &aRow) const {
    if (FilterText.isEmpty() && FilterState == AllStates)
        return true;
    const TDuplicateReport &Duplicate = Report.Duplicates.at(aRow.Duplicate);
    // An empty FilterText is contained in any name, so a filter by state alone needs no case of
    // its own.
    return (FilterState == AllStates || int(Duplicate.StateOf(aRow.Copy)) == FilterState) &&
           Duplicate.Name.contains(FilterText, Qt::CaseInsensitive);
}

// One step of the walk: it looks at copies for about StepNs, adds the matches to the table in one
// go and asks for another turn if copies remain. The clock is read once per Batch, so a step can
// run over by the time 512 copies take.
void TLeftOutModel::Continue() {
    QElapsedTimer Clock;
    Clock.start();
    // Matches are gathered first, so that attached views hear of one insertion per step rather
    // than one per row.
    std::vector<TRow> Found;
    bool More = true;
    while (More && Clock.nsecsElapsed() < StepNs) {
        TRow Row{};
        // The count is tested before NextRow is called. The other way round, the 513th call would
        // take a copy off the walk and then drop it. NextRow's answer is kept in More, which ends
        // both loops at the end of the report.
        for (int I = 0; I < Batch && (More = NextRow(Row)); ++I)
            if (Matches(Row))
                Found.push_back(Row);
    }
    // A step may find nothing under a narrow filter. beginInsertRows needs a last row that is not
    // before the first, so it is skipped then.
    if (!Found.empty()) {
        const size_t Before = Shown.size();
        // The bounds are inclusive: with 512 rows shown and 100 found, the new rows are 512 to
        // 611. Shown may change only between this call and endInsertRows.
        beginInsertRows(QModelIndex(), int(Before), int(Before + Found.size() - 1));
        Shown.insert(Shown.end(), Found.begin(), Found.end());
        endInsertRows();
    }
    if (More)
        Step.start();
}

// Counts the rows found so far, which grows while the walk goes on; AllRows is the number to use
// for the total. A valid parent is a cell, and cells of a table have no children.
int TLeftOutModel::rowCount(const QModelIndex &aParent) const {
    return aParent.isValid() ? 0 : int(Shown.size());
}

int TLeftOutModel::columnCount(const QModelIndex &aParent) const {
    return aParent.isValid() ? 0 : ColumnCount;
}

// Positions count from 0 and the numbers shown from 1, so input 2 is shown as "3.", the same
// number as in the "#" column of the libraries table. A position outside Inputs gets its number
// with no name after it.
QString TLeftOutModel::LibraryLabel(qsizetype aInput) const {
    const QString Name = aInput >= 0 && aInput < Report.Inputs.size()
                             ? ShownName(FileNameOf(Report.Inputs.at(aInput).Path))
                             : QString();
    return QStringLiteral("%1. %2").arg(QLocale().toString(qlonglong(aInput + 1)), Name);
}

QVariant TLeftOutModel::data(const QModelIndex &aIndex, int aRole) const {
    if (!aIndex.isValid() || size_t(aIndex.row()) >= Shown.size())
        return QVariant();
    const TRow Row = Shown[size_t(aIndex.row())];
    const TDuplicateReport &Duplicate = Report.Duplicates.at(Row.Duplicate);
    const qsizetype From = Duplicate.Dropped.at(Row.Copy);
    // The status can be wider than its column, so the tooltip repeats the cell's text, taken by a
    // second call of data. This must stand before the next test, which would also match this
    // column and give the path of a library.
    if (aRole == Qt::ToolTipRole && aIndex.column() == StateColumn)
        return PlainToolTip(data(aIndex).toString());
    // The two library cells show only a file name; the tooltip gives the whole path, which tells
    // apart libraries of the same name in different folders.
    if (aRole == Qt::ToolTipRole && aIndex.column() != NameColumn) {
        const qsizetype Input = aIndex.column() == KeptColumn ? Duplicate.Kept : From;
        return Input >= 0 && Input < Report.Inputs.size()
                   ? PlainToolTip(ShownName(Report.Inputs.at(Input).Path))
                   : QVariant();
    }
    if (aRole != Qt::DisplayRole)
        return QVariant();
    switch (aIndex.column()) {
    case NameColumn:
        return ShownName(Duplicate.Name);
    case KeptColumn:
        return LibraryLabel(Duplicate.Kept);
    case LeftOutColumn:
        return LibraryLabel(From);
    case StateColumn:
        // Only rows that NextRow paired with an entry can name the new name; a negative index must
        // not reach Report.Renamed.at.
        if (Row.Renamed >= 0)
            return tr("kept as \"%1\"").arg(ShownName(Report.Renamed.at(Row.Renamed).NewName));
        return CopyStateText(Duplicate.StateOf(Row.Copy));
    }
    return QVariant();
}

QVariant TLeftOutModel::headerData(int aSection, Qt::Orientation aOrientation, int aRole) const {
    if (aOrientation != Qt::Horizontal || aRole != Qt::DisplayRole)
        return QAbstractTableModel::headerData(aSection, aOrientation, aRole);
    switch (aSection) {
    case NameColumn:
        return tr("Name");
    case KeptColumn:
        return tr("Kept from");
    case LeftOutColumn:
        return tr("Left out of");
    case StateColumn:
        return tr("Copy");
    }
    return QVariant();
}

// Begins the walk again from the start of the report under the new filter. The three cursor values
// go back together: if NextRenamed stayed behind, renamed copies would show the new names of
// others. Rows already found are dropped and found again, not filtered in place.
void TLeftOutModel::SetFilter(const QString &aText, int aState) {
    beginResetModel();
    // A step still waiting belongs to the old walk; Continue below starts the timer again if the
    // new one needs it.
    Step.stop();
    FilterText = aText;
    FilterState = aState;
    Shown.clear();
    NextDuplicate = NextCopy = NextRenamed = 0;
    endResetModel();
    // Comes after endResetModel because it inserts rows, and an insertion must not be announced
    // inside a reset.
    Continue();
}

// ---------------------------------------------------------------- the dialog

namespace {

// A label that shows what it is given as it is, never as markup.
QLabel *PlainLabel(const QString &aText, QWidget *aParent) {
    auto *Label = new QLabel(aParent);
    Label->setTextFormat(Qt::PlainText);
    Label->setText(aText);
    return Label;
}

QTableWidgetItem *Cell(const QString &aText, Qt::Alignment aAlignment = Qt::AlignLeft) {
    auto *Item = new QTableWidgetItem(aText);
    // The flags leave out ItemIsEditable, so the cell can be selected but not changed.
    Item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    Item->setTextAlignment(aAlignment | Qt::AlignVCenter);
    return Item;
}

} // namespace

// The three Create methods add to the layout from top to bottom, so their order is the order on
// the screen. FitScreen comes after them because it asks for the size the finished layout needs,
// and the focus is set last because CreateButtons makes the button.
TSummaryDialog::TSummaryDialog(const QString &aTitle, const TMergeSummary &aSummary,
                               QWidget *aParent)
    : QDialog(aParent), Summary(aSummary) {
    setObjectName(QStringLiteral("SummaryDialog"));
    setWindowTitle(aTitle);
    setSizeGripEnabled(true);
    auto *Layout = new QVBoxLayout(this);
    CreateOutcome(Layout);
    CreateLeftOut(Layout);
    CreateButtons(Layout);

    // AskReportFile and ShowError are members that hold functions, so the file dialog and the
    // message box can be replaced from outside; the slots check that they are set before calling
    // them. An empty path from this one means that the user cancelled.
    AskReportFile = [this] {
        QFileDialog Dialog(this, tr("Save report"), QString(), tr("JSON report (*.json)"));
        Dialog.setAcceptMode(QFileDialog::AcceptSave);
        Dialog.setDefaultSuffix(QStringLiteral("json"));
        const QString Suggested = SuggestedReport();
        if (!Suggested.isEmpty())
            Dialog.selectFile(Suggested);
        return Dialog.exec() == QDialog::Accepted && !Dialog.selectedFiles().isEmpty()
                   ? Dialog.selectedFiles().constFirst()
                   : QString();
    };
    ShowError = [this](const QString &aText) {
        QMessageBox Box(QMessageBox::Critical, windowTitle(), aText, QMessageBox::Ok, this);
        // The text can hold paths, and a name that looks like markup would otherwise be shown as
        // markup.
        Box.setTextFormat(Qt::PlainText);
        Box.exec();
    };
    FitScreen();
    CloseButton->setFocus();
}

// Takes 640 x 480, enlarges it to what the layout needs and then cuts it to the screen. The cut
// comes last, so the screen wins: with a hint of 700 x 400 the size is 700 x 480, but in a room of
// 600 x 400 it is 600 x 400.
void TSummaryDialog::FitScreen() {
    const QWidget *Over = parentWidget() ? parentWidget()->window() : this;
    const QScreen *Screen = Over->screen();
    // Without a screen to measure, the size is left to Qt.
    if (!Screen)
        return;
    // What the window manager's frame takes, as it takes it of the window below.
    const QSize Frame = Over->frameGeometry().size() - Over->size();
    const QSize Room = Screen->availableGeometry().size() - Frame;
    resize(QSize(640, 480).expandedTo(minimumSizeHint()).boundedTo(Room));
}

void TSummaryDialog::CreateOutcome(QVBoxLayout *aLayout) {
    auto *Top = new QHBoxLayout;
    auto *Icon = PlainLabel(QString(), this);
    const QStyle::StandardPixmap Pixmap = Summary.Icon == TSummaryIcon::Warning
                                              ? QStyle::SP_MessageBoxWarning
                                              : QStyle::SP_MessageBoxInformation;
    const int IconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    Icon->setPixmap(style()->standardIcon(Pixmap, nullptr, this).pixmap(IconSize));
    Icon->setAlignment(Qt::AlignTop);
    Top->addWidget(Icon);
    Outcome = PlainLabel(Summary.Text, this);
    Outcome->setObjectName(QStringLiteral("Outcome"));
    Outcome->setWordWrap(true);
    Outcome->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Outcome->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A long outcome (hundreds of libraries left out) scrolls within a few
    // lines, its first line in sight: the dialog stays on the screen.
    OutcomeArea = new QScrollArea(this);
    OutcomeArea->setObjectName(QStringLiteral("OutcomeArea"));
    OutcomeArea->setWidget(Outcome);
    OutcomeArea->setWidgetResizable(true);
    OutcomeArea->setFrameShape(QFrame::NoFrame);
    OutcomeArea->setFocusPolicy(Qt::NoFocus);
    OutcomeArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    OutcomeArea->viewport()->setAutoFillBackground(false);
    // setWidget turns this on for the widget it takes, so it has to be turned off after that call.
    // With the viewport not filled either, the dialog's own background shows behind the text.
    Outcome->setAutoFillBackground(false);
    // Maximum lets the area be no taller than its size hint, so a short outcome leaves no gap; the
    // height set below limits a long one.
    OutcomeArea->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    OutcomeArea->setMaximumHeight(fontMetrics().lineSpacing() * MaxOutcomeLines +
                                  2 * OutcomeArea->frameWidth());
    Top->addWidget(OutcomeArea, 1);
    aLayout->addLayout(Top);

    aLayout->addWidget(PlainLabel(tr("Libraries, in merge order:"), this));
    Libraries = new QTableWidget(this);
    Libraries->setObjectName(QStringLiteral("Libraries"));
    FillLibraries();
    aLayout->addWidget(Libraries);
}

void TSummaryDialog::CreateLeftOut(QVBoxLayout *aLayout) {
    // The model starts its walk as it is made, so the first rows are there before the view is
    // attached.
    LeftOutRows = new TLeftOutModel(Summary.Report, this);
    // The table lists the renamed copies too; the heading counts what it lists.
    const QString Count = QLocale().toString(qlonglong(LeftOutRows->AllRows()));
    aLayout->addWidget(PlainLabel(
        Summary.Report.CopiesIn(TCopyState::Renamed) > 0
            ? tr("Copies left out or kept under a new name (%1), with the library "
                 "that kept the name:")
                  .arg(Count)
            : tr("Copies left out (%1), with the library that kept the name:").arg(Count),
        this));
    Filter = new QLineEdit(this);
    Filter->setObjectName(QStringLiteral("Filter"));
    Filter->setClearButtonEnabled(true);
    NameFilterField(Filter, tr("Filter by name"), tr("Clear the filter"));
    ShowStates = new QComboBox(this);
    ShowStates->setObjectName(QStringLiteral("ShowStates"));
    // Each entry carries its state as a number, which ApplyFilter reads back. The texts can be
    // translated and the entries reordered without touching the filter.
    ShowStates->addItem(tr("All copies"), TLeftOutModel::AllStates);
    ShowStates->addItem(tr("Identical copies"), int(TCopyState::Identical));
    ShowStates->addItem(tr("Copies that differ"), int(TCopyState::Differs));
    ShowStates->addItem(tr("Copies kept under a new name"), int(TCopyState::Renamed));
    ShowStates->setAccessibleName(tr("Show"));
    auto *FilterRow = new QHBoxLayout;
    FilterRow->addWidget(Filter, 1);
    FilterRow->addWidget(ShowStates);
    aLayout->addLayout(FilterRow);
    LeftOut = new QTableView(this);
    LeftOut->setObjectName(QStringLiteral("LeftOut"));
    LeftOut->setModel(LeftOutRows);
    LeftOut->setSelectionBehavior(QAbstractItemView::SelectRows);
    LeftOut->setWordWrap(false);
    LeftOut->verticalHeader()->hide();
    // Rows of one height: the view never measures tens of thousands of them.
    LeftOut->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    LeftOut->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    LeftOut->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    LeftOut->horizontalHeader()->setStretchLastSection(true);
    // Widths can be set only once the model is attached, as the header has no columns before. The
    // last column gets none: it stretches over what is left.
    LeftOut->setColumnWidth(TLeftOutModel::NameColumn, 170);
    LeftOut->setColumnWidth(TLeftOutModel::KeptColumn, 120);
    LeftOut->setColumnWidth(TLeftOutModel::LeftOutColumn, 120);
    LeftOut->setAccessibleName(tr("Copies left out"));
    // Tab goes on to the buttons; the arrows move between the rows.
    LeftOut->setTabKeyNavigation(false);
    // The libraries table is added without a stretch factor, so extra height goes to this one.
    aLayout->addWidget(LeftOut, 3);
    // Connected after the entries are added: the first addItem changes the current index and would
    // restart the walk for nothing.
    connect(Filter, &QLineEdit::textChanged, this, &TSummaryDialog::ApplyFilter);
    connect(ShowStates, &QComboBox::currentIndexChanged, this, &TSummaryDialog::ApplyFilter);
}

void TSummaryDialog::CreateButtons(QVBoxLayout *aLayout) {
    auto *Buttons = new QDialogButtonBox(this);
    CopyButton = Buttons->addButton(tr("Copy"), QDialogButtonBox::ActionRole);
    SaveButton = Buttons->addButton(tr("Save report..."), QDialogButtonBox::ActionRole);
    FolderButton = Buttons->addButton(tr("Open folder"), QDialogButtonBox::ActionRole);
    CloseButton = Buttons->addButton(QDialogButtonBox::Close);
    // A button with autoDefault takes over as the default while it has the focus. Without it,
    // Enter stays with Close.
    for (QPushButton *Button : {CopyButton, SaveButton, FolderButton})
        Button->setAutoDefault(false);
    CloseButton->setDefault(true);
    FolderButton->setVisible(!Summary.Folder.isEmpty());
    aLayout->addWidget(Buttons);
    // The button is connected directly; the signals of the button box itself are not used.
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CopyButton, &QPushButton::clicked, this, [this] {
        // The details are made now, a line for every name left out.
        try {
            // Every name left out adds to this text, so a large merge can run out of memory here.
            // The exception is caught inside the slot because Qt does not support exceptions
            // passing through its event loop.
            QApplication::clipboard()->setText(PlainText());
        } catch (const std::bad_alloc &) {
            if (ShowError)
                ShowError(tr("There is not enough memory to copy the summary."));
        }
    });
    connect(SaveButton, &QPushButton::clicked, this, &TSummaryDialog::SaveAsked);
    connect(FolderButton, &QPushButton::clicked, this, [this] {
        // Without ShowFolder a click does nothing. An error is shown only when the function was
        // called and returned false.
        if (ShowFolder && !ShowFolder(Summary.Folder) && ShowError)
            ShowError(NoFileManagerText(Summary.Folder));
    });
}

// Row K stands for input K of the report, in merge order, and shows the number K + 1 that
// LibraryLabel uses in the other table.
void TSummaryDialog::FillLibraries() {
    const TMergeReport &Report = Summary.Report;
    Libraries->setColumnCount(5);
    Libraries->setHorizontalHeaderLabels(
        {tr("#"), tr("Library"), tr("Status"), tr("Items read"), tr("Added")});
    // The rows and columns must exist before setItem is called, which does not extend the table.
    Libraries->setRowCount(int(Report.Inputs.size()));
    const QLocale Locale;
    for (qsizetype K = 0; K < Report.Inputs.size(); ++K) {
        const TInputReport &Input = Report.Inputs.at(K);
        const int Row = int(K);
        Libraries->setItem(Row, 0, Cell(Locale.toString(qlonglong(K + 1)), Qt::AlignRight));
        QTableWidgetItem *Path = Cell(ShownName(FileNameOf(Input.Path)));
        Path->setToolTip(PlainToolTip(ShownName(Input.Path)));
        Libraries->setItem(Row, 1, Path);
        // value gives an empty text where there is no status for K. A library that loaded but was
        // not merged is shown as "left out" instead; one that failed to load keeps its own status,
        // which says why.
        QString Status = Summary.InputStatus.value(K);
        if (!Input.Merged && Input.Load.Kind == TLoadResult::Loaded)
            Status = tr("left out");
        QTableWidgetItem *StatusCell = Cell(Status);
        StatusCell->setToolTip(PlainToolTip(Status));
        Libraries->setItem(Row, 2, StatusCell);
        Libraries->setItem(Row, 3, Cell(Locale.toString(Input.ItemsRead()), Qt::AlignRight));
        Libraries->setItem(Row, 4, Cell(Locale.toString(Input.ItemsAdded), Qt::AlignRight));
    }
    Libraries->verticalHeader()->hide();
    // A row a library, and room for a few of them before the list scrolls.
    const int RowHeight = fontMetrics().height() + 6;
    Libraries->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Libraries->verticalHeader()->setDefaultSectionSize(RowHeight);
    // Room for the header and at most six rows: with rows of 22 pixels, 3 libraries take 66 and 10
    // take 132, to which the frame and 2 pixels are added.
    Libraries->setMaximumHeight(Libraries->horizontalHeader()->sizeHint().height() +
                                RowHeight * int(std::min<qsizetype>(Report.Inputs.size(), 6)) +
                                2 * Libraries->frameWidth() + 2);
    Libraries->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Libraries->setSelectionBehavior(QAbstractItemView::SelectRows);
    Libraries->setWordWrap(false);
    // The numbers are never cut short; the name and the status share the
    // rest, a long status whole in its tooltip.
    Libraries->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    Libraries->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    for (const int Column : {0, 3, 4})
        Libraries->horizontalHeader()->setSectionResizeMode(Column, QHeaderView::ResizeToContents);
    Libraries->setAccessibleName(tr("Libraries, in merge order"));
    Libraries->setTabKeyNavigation(false);
}

// Serves both controls, so a change of either applies the two together. Each letter typed starts
// the walk again, and as Continue works in short steps, typing does not wait for a long report.
void TSummaryDialog::ApplyFilter() {
    LeftOutRows->SetFilter(Filter->text(), ShowStates->currentData().toInt());
}

QString TSummaryDialog::PlainText() const {
    return Summary.Text + QStringLiteral("\n\n") + Summary.Details() + u'\n';
}

// QSaveFile writes to a temporary file and puts it in place of aPath only at commit, so after a
// failure an older report is still there. aError may be null and is set only on failure.
bool TSummaryDialog::SaveReport(const QString &aPath, QString *aError) const {
    QSaveFile File(aPath);
    bool Written = File.open(QIODevice::WriteOnly);
    if (Written) {
        // The report arrives in pieces and is not held in memory as a whole. The writer is not
        // stopped by a failure: later pieces still come and are passed over. A short write counts
        // as a failure.
        WriteMergeReportJson(Summary.Report, [&](const QByteArray &aPiece) {
            if (Written && File.write(aPiece) != aPiece.size())
                Written = false;
        });
        // commit must not be reached after a failed write; when it is skipped, the temporary file
        // is dropped with File.
        Written = Written && File.commit();
    }
    if (!Written && aError)
        *aError = tr("The report cannot be saved to %1: %2").arg(aPath, File.errorString());
    return Written;
}

QString TSummaryDialog::SuggestedReport() const {
    const QString &Output = Summary.Report.Output;
    if (Output.isEmpty())
        return QString();
    // completeBaseName takes off only the last extension, so /a/all.v2.kvl suggests
    // /a/all.v2.json, beside the output.
    const QFileInfo File(Output);
    return QDir::toNativeSeparators(
        File.dir().filePath(File.completeBaseName() + QStringLiteral(".json")));
}

// "report" is saved as "report.json" and "report.txt" stays as it is. The path of an existing
// folder is left alone, so that saving fails with a message instead of making a file beside the
// folder.
void TSummaryDialog::SaveAsked() {
    QString Path = AskReportFile ? AskReportFile() : QString();
    if (Path.isEmpty())
        return;
    // A name typed without an extension is a JSON report all the same.
    if (const QFileInfo Chosen(Path); Chosen.suffix().isEmpty() && !Chosen.isDir())
        Path += QStringLiteral(".json");
    QString Error;
    if (!SaveReport(Path, &Error) && ShowError)
        ShowError(Error);
}

void ShowSummaryDialog(QWidget *aParent, const QString &aTitle, const TMergeSummary &aSummary,
                       const std::function<bool(const QString &)> &aShowFolder) {
    TSummaryDialog Dialog(aTitle, aSummary, aParent);
    // The constructor leaves ShowFolder unset, so it is given before exec, which returns only when
    // the dialog is closed. Until then aSummary and aShowFolder stay alive in the caller.
    Dialog.ShowFolder = aShowFolder;
    Dialog.exec();
}
