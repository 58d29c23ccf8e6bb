// SPDX-License-Identifier: MIT
#include "MainUnit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QItemSelection>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QStyle>

#include "LibraryList.h"
#include "MainLayout.h"
#include "StartUp.h"
#include "SummaryDialog.h"
#include "io/FileFacts.h"
#include "io/NativePath.h"

#include <algorithm>
#include <exception>
#include <initializer_list>
#include <new>

TMainform *Mainform = nullptr;

namespace {

using Design::LabelHeight;

QString NothingWritten() {
    return QCoreApplication::translate("TMainform", "Nothing was written");
}

// The engine's status in the user's language; the engine speaks English only.
QString TranslatedStatus(const TEngineStatus &aStatus) {
    switch (aStatus.Kind) {
    case TEngineStatus::Merging:
        return QCoreApplication::translate("TMainform", "Kivmerge is merging...");
    case TEngineStatus::Progress:
        return QCoreApplication::translate("TMainform", "Progress : %1 %").arg(aStatus.Percent);
    case TEngineStatus::Finished:
        return QCoreApplication::translate("TMainform", "Finished...");
    }
    return aStatus.Text;
}

QString TranslateEngineText(const char *aSourceText) {
    return QCoreApplication::translate("TEngineError", aSourceText);
}

// The fault with every path in it as a person reads it (ShownName).
TEngineFault ShownFault(const TEngineFault &aFault) {
    TEngineFault Shown = aFault;
    Shown.Path = ShownName(aFault.Path);
    if (aFault.Cause)
        Shown.Cause = std::make_shared<TEngineFault>(ShownFault(*aFault.Cause));
    return Shown;
}

// Why a run failed, in the user's language.
QString TranslatedError(const TEngineFault &aFault, const QString &aOutput) {
    // Whatever the engine did not foresee stopped the run, and with it the save.
    if (aFault.Kind == TErrorKind::Unexpected)
        return QCoreApplication::translate("TMainform", "%1: cannot be saved: %2")
            .arg(ShownName(aOutput), aFault.Reason);
    return EngineErrorText(ShownFault(aFault), &TranslateEngineText);
}

} // namespace

TMainform::TMainform(QWidget *aParent)
    : QWidget(aParent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("Mainform"));
    setWindowTitle(QStringLiteral("Kivmerge"));
    QPalette Face = palette();
    Face.setColor(QPalette::Window, Face.color(QPalette::Button));
    setPalette(Face);

    SetDefaultHooks();

    CheckTimer.setInterval(0);
    connect(&CheckTimer, &QTimer::timeout, this, &TMainform::CheckNextEntry);
    // A save or a copy changes a file in several steps: one look after they settle.
    RevalidateTimer.setSingleShot(true);
    RevalidateTimer.setInterval(200);
    connect(&RevalidateTimer, &QTimer::timeout, this, &TMainform::RevalidateEntries);

    CreateControls();
    // Smaller, the designed controls would be cut off.
    setMinimumSize(Design::Width, Design::Height);
    resize(Design::Width, Design::Height);
    if (const QScreen *Screen = screen())
        move(Screen->availableGeometry().center() - rect().center());
    FormCreate(this);
}

TMainform::~TMainform() {
    FormDestroy(this);
}

void TMainform::SetDefaultHooks() {
    AskOpenFiles = [this] { return Dialogs->AskOpenFiles(); };
    AskSaveFile = [this] { return Dialogs->AskSaveFile(); };
    ShowMessage = [this](QMessageBox::Icon aIcon, const QString &aText) {
        ShowMessageBox(this, MessageTitle(), aIcon, aText);
    };
    ShowSummary = [this](const TMergeSummary &aSummary) {
        ShowSummaryDialog(this, MessageTitle(), aSummary, ShowFolder);
    };
    AskStopMerge = [this] { return AskStopMergeBox(this, MessageTitle()); };
    ShowFolder = &ShowFolderOnDesktop;
}

// ---------------------------------------------------------------- the controls

void TMainform::CreateControls() {
    // In the designed order, which is also the order they are painted in.
    const TPlaces Places = PlacesFor(QSize(Design::Width, Design::Height));
    auto *EnterClicks = new TEnterClicks(this);
    CreateButtons(EnterClicks);
    CreateList(Places);
    CreateSpeedButtons(Places, EnterClicks);
    CreateProgress(Places);
    CreatePreview();
    ConnectControls();
    CreateActions();
    Dialogs = new TFileDialogs(this);
    OpenDialog1 = Dialogs->OpenDialog();
    SaveDialog1 = Dialogs->SaveDialog();
    RetranslateTexts();
    SetLabelText(tr("Progress..."));
}

void TMainform::CreateButtons(QObject *aEnterClicks) {
    auto Push = [&](const char *aName, QRect aPlace) {
        auto *Button = new QPushButton(this);
        Button->setObjectName(QLatin1String(aName));
        Button->setGeometry(aPlace);
        Button->setAutoDefault(false);
        Button->installEventFilter(aEnterClicks);
        return Button;
    };
    Button1 = Push("Button1", Design::Button1);
    Button3 = Push("Button3", Design::Button3);
    Button2 = Push("Button2", Design::Button2);
}

void TMainform::CreateList(const TPlaces &aPlaces) {
    ListEntries = new TLibraryListModel(this);
    ListEntries->SetWarningIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
    auto *List = new TLibraryList(this);
    ListBox1 = List;
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setGeometry(aPlaces.ListBox1);
    ListBox1->setModel(ListEntries);
    List->MoveRowsTo = [this](const QList<int> &aRows, int aBefore) { MoveRowsTo(aRows, aBefore); };
    auto *Input = new TListInput(ListBox1);
    Input->IsBusy = [this] { return Busy; };
    Input->RemoveSelected = [this] { RemoveSelected(); };
    Input->MoveSelected = [this](int aBy) { MoveSelected(aBy); };
    Input->MoveSelectedToEnd = [this](bool aToTop) { MoveSelectedToEnd(aToTop); };
    Input->AddLibraries = [this](const QStringList &aPaths) { AddLibraries(aPaths); };
    Edits = new QUndoStack(this);
    Watcher = new QFileSystemWatcher(this);
    connect(Watcher, &QFileSystemWatcher::fileChanged, this, [this] { RevalidateTimer.start(); });
    connect(Watcher, &QFileSystemWatcher::directoryChanged, this,
            [this] { RevalidateTimer.start(); });
}

void TMainform::CreateSpeedButtons(const TPlaces &aPlaces, QObject *aEnterClicks) {
    auto Speed = [&](const char *aName, QPoint aPlace) {
        auto *Button = new QToolButton(this);
        Button->setObjectName(QLatin1String(aName));
        Button->setGeometry(QRect(aPlace, Design::SpeedButton));
        // Reached by Tab, but a click leaves the focus on the list they act on.
        Button->setFocusPolicy(Qt::TabFocus);
        Button->installEventFilter(aEnterClicks);
        return Button;
    };
    SpeedButton1 = Speed("SpeedButton1", aPlaces.SpeedButton1);
    SpeedButton2 = Speed("SpeedButton2", aPlaces.SpeedButton2);
}

void TMainform::CreateProgress(const TPlaces &aPlaces) {
    ProgressBar1 = new TSilentProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(aPlaces.ProgressBar1);
    ProgressBar1->setTextVisible(false);
    SetProgressMax(100);
    ProgressBar1->setValue(0);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setTextFormat(Qt::PlainText);
    Label1->move(aPlaces.Label1);

    StatusLine = new QLabel(this);
    StatusLine->setObjectName(QStringLiteral("StatusLine"));
    StatusLine->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    StatusLine->setTextFormat(Qt::PlainText);
    StatusLine->setGeometry(QRect(aPlaces.StatusLine, QSize(aPlaces.StatusLineWidth, LabelHeight)));

    Label3 = new QLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label3->setTextFormat(Qt::PlainText);
    Label3->setGeometry(QRect(aPlaces.Label3, QSize(Design::Label3Width, LabelHeight)));
}

void TMainform::CreatePreview() {
    Preview = new TPreviewPane(this);
    Preview->hide();
    connect(Preview, &TPreviewPane::PreviewRequested, this, &TMainform::PreviewMerge);
    // A preview of another list is no longer the result of this one.
    for (auto Changed : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(ListEntries, Changed, Preview, &TPreviewPane::MarkStale);
    connect(ListEntries, &QAbstractItemModel::rowsMoved, Preview, &TPreviewPane::MarkStale);
    connect(ListEntries, &QAbstractItemModel::modelReset, Preview, &TPreviewPane::MarkStale);
}

void TMainform::ConnectControls() {
    // As the controls stand on the screen: left to right, then down.
    setTabOrder(Button1, Button3);
    setTabOrder(Button3, Button2);
    setTabOrder(Button2, ListBox1);
    setTabOrder(ListBox1, SpeedButton1);
    setTabOrder(SpeedButton1, SpeedButton2);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(Button2); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(Button3); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(SpeedButton1); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(SpeedButton2); });
    connect(ListBox1, &QWidget::customContextMenuRequested, this, &TMainform::ShowEntryMenu);
}

void TMainform::CreateActions() {
    AddAction = new QAction(this);
    AddAction->setShortcut(QKeySequence::Open);
    connect(AddAction, &QAction::triggered, this, [this] { Button1Click(AddAction); });
    UndoAction = new QAction(this);
    UndoAction->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Z)});
    connect(UndoAction, &QAction::triggered, this, [this] {
        if (!Busy)
            Edits->undo();
    });
    RedoAction = new QAction(this);
    RedoAction->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    connect(RedoAction, &QAction::triggered, this, [this] {
        if (!Busy)
            Edits->redo();
    });
    connect(Edits, &QUndoStack::canUndoChanged, UndoAction, &QAction::setEnabled);
    connect(Edits, &QUndoStack::canRedoChanged, RedoAction, &QAction::setEnabled);
    UndoAction->setEnabled(false);
    RedoAction->setEnabled(false);
    for (QAction *Action : {AddAction, UndoAction, RedoAction}) {
        Action->setShortcutContext(Qt::WindowShortcut);
        addAction(Action);
    }
}

void TMainform::RetranslateTexts() {
    AddAction->setText(tr("Add libraries..."));
    UndoAction->setText(tr("Undo"));
    RedoAction->setText(tr("Redo"));
    Button1->setText(tr("Add library"));
    Button3->setText(tr("Clear list"));
    Button2->setText(Busy ? tr("Cancel") : tr("Merge and save library"));
    SpeedButton1->setText(tr("Up"));
    SpeedButton2->setText(tr("Down"));
    Label3->setText(tr("Kivmerge 1.0, made by the Kivmerge developers"));
    OpenDialog1->setWindowTitle(tr("Select KIV libraries to be merged"));
    OpenDialog1->setNameFilter(tr("Kivara Library (*.kvl)"));
    SaveDialog1->setNameFilter(tr("Kivara Library (*.kvl)"));
    Preview->RetranslateTexts();
    DescribeControls();
    FitFont();
    RefreshEntries();
}

// What screen readers say of the controls.
void TMainform::DescribeControls() {
    Button1->setAccessibleDescription(tr("Adds library files to the end of the list"));
    Button3->setAccessibleDescription(tr("Empties the list"));
    Button2->setAccessibleDescription(
        tr("Asks for the output file, then merges the listed libraries into it; "
           "while a merge runs, stops it"));
    SpeedButton1->setAccessibleDescription(tr("Moves the selected library up (Ctrl+Up)"));
    SpeedButton2->setAccessibleDescription(tr("Moves the selected library down (Ctrl+Down)"));
    ListBox1->setAccessibleName(tr("Libraries to merge"));
    ListBox1->setAccessibleDescription(
        tr("In merge order: the first library that holds a name gives its item. "
           "Ctrl+Up and Ctrl+Down move the selected library, Delete removes it."));
    ProgressBar1->setAccessibleName(tr("Progress"));
    ProgressBar1->setAccessibleDescription(tr("Progress of the library being read or written"));
    Label1->setAccessibleName(tr("Progress"));
    StatusLine->setAccessibleName(tr("Status"));
    StatusLine->setAccessibleDescription(tr("What the merge is doing, and what it did"));
}

// A font in which the texts, in the language they are now in, fit their controls.
void TMainform::FitFont() {
    // Each font is measured as the window takes it, resolved against the
    // application's font.
    setFont(ChooseFont([this](const QFont &aFont) {
        setFont(aFont);
        return TextsFit();
    }));
    // The labels keep their top-left corner; a font taller than the designed
    // 13 pixels gets the height it needs rather than losing its descenders.
    const int Height = std::max(LabelHeight, fontMetrics().height());
    Label3->resize(Label3->width(), Height);
    StatusLine->resize(StatusLine->width(), Height);
}

bool TMainform::TextsFit() const {
    const QFontMetrics Metrics(font());
    for (const QPushButton *Button : {Button1, Button2, Button3}) {
        if (Metrics.horizontalAdvance(Button->text()) + Design::PushButtonMargin > Button->width())
            return false;
    }
    for (const QToolButton *Button : {SpeedButton1, SpeedButton2}) {
        if (Metrics.horizontalAdvance(Button->text()) + Design::SpeedButtonMargin > Button->width())
            return false;
    }
    return Metrics.horizontalAdvance(Label3->text()) <= Label3->width();
}

void TMainform::changeEvent(QEvent *aEvent) {
    if (aEvent->type() == QEvent::LanguageChange)
        RetranslateTexts();
    QWidget::changeEvent(aEvent);
}

void TMainform::PlaceControls() {
    const TPlaces Places = PlacesFor(size());
    ListBox1->setGeometry(Places.ListBox1);
    SpeedButton1->move(Places.SpeedButton1);
    SpeedButton2->move(Places.SpeedButton2);
    ProgressBar1->setGeometry(Places.ProgressBar1);
    Label1->move(Places.Label1);
    StatusLine->setGeometry(
        QRect(Places.StatusLine, QSize(Places.StatusLineWidth, StatusLine->height())));
    Label3->move(Places.Label3);
    Preview->setGeometry(Places.Preview);
    Preview->setVisible(!Places.Preview.isEmpty());
    SetStatusLine(StatusText);
}

void TMainform::resizeEvent(QResizeEvent *aEvent) {
    QWidget::resizeEvent(aEvent);
    PlaceControls();
}

// ---------------------------------------------------------------- engines

void TMainform::FormCreate(QObject *) {
    // The run passes the engines' progress calls on to this window.
    Controller = std::make_unique<TMergeController>(*this, *this);
}

void TMainform::FormDestroy(QObject *) {
    Controller.reset();
}

// ---------------------------------------------------------------- ProgressDisplay

void TMainform::SetProgressMax(int aMax) {
    ProgressMax = aMax;
    // A range of 0 to 0 would turn the bar into a busy indicator; an empty run
    // shows an empty bar instead.
    ProgressBar1->setRange(0, std::max(aMax, 1));
}

void TMainform::SetProgressPosition(int aPosition) {
    // The engine moves the bar after every item. Between two steps a bar this
    // wide can show, setting the value only costs time (each change of value
    // reaches the style and the accessibility layer); the step is taken as
    // soon as it shows, and the run's first and last positions always are.
    const int Max = ProgressBar1->maximum();
    const qint64 Width = std::max(1, ProgressBar1->width());
    auto Step = [&](int aValue) { return Max > 0 ? qint64(aValue) * Width / Max : 0; };
    if (aPosition != 0 && aPosition < Max - 1 && Step(aPosition) == Step(ProgressBar1->value()))
        return;
    ProgressBar1->setValue(aPosition);
}

void TMainform::ShowStatus(const TEngineStatus &aStatus) {
    // The merge shows the same status for every item; repainting it each time
    // would cost a large merge most of its time.
    if (EngineStatus == aStatus)
        return;
    SetStatus(aStatus);
    Label1->repaint();
}

void TMainform::SetStatus(const TEngineStatus &aStatus) {
    SetLabelText(TranslatedStatus(aStatus));
    EngineStatus = aStatus;
}

void TMainform::SetLabelText(const QString &aText) {
    EngineStatus.reset();
    Label1->setText(aText);
    Label1->resize(Label1->sizeHint().width(), std::max(LabelHeight, Label1->sizeHint().height()));
}

void TMainform::PumpEvents() {
    // The engine asks after every item; a turn of the event loop costs a few
    // microseconds, more than a small item's work. Turning it every few
    // milliseconds looks the same to a person and keeps a large merge at disk
    // speed; the first request of a run always gets its turn.
    if (PumpClock.isValid() && PumpClock.elapsed() < PumpIntervalMs)
        return;
    QCoreApplication::processEvents();
    PumpClock.start();
}

void TMainform::RunProgress(const TRunProgress &aProgress) {
    // The entries say how their loads went as soon as the merge is done.
    if (aProgress.Phase == TRunPhase::Writing && !EntriesMarked)
        MarkMergedEntries(Controller->Report());
    const int Percent =
        aProgress.Total > 0
            ? int(std::clamp<qint64>(aProgress.Done * 100 / aProgress.Total, 0, 100))
            : 0;
    // One figure for the title and the status line, in the user's digits.
    const QString Shown = locale().toString(Percent);
    const QString Library = locale().toString(qlonglong(aProgress.Library + 1));
    const QString Libraries = locale().toString(qlonglong(aProgress.Libraries));
    const QString Name = ShownName(FileNameOf(aProgress.Path));
    QString Doing;
    switch (aProgress.Phase) {
    case TRunPhase::Reading:
        Doing = tr("Reading library %1 of %2: %3").arg(Library, Libraries, Name);
        break;
    case TRunPhase::Merging:
        Doing = tr("Merging library %1 of %2: %3").arg(Library, Libraries, Name);
        break;
    case TRunPhase::Writing:
        Doing = tr("Writing %1").arg(Name);
        break;
    }
    SetStatusLine(tr("%1 % of the merge done. %2").arg(Shown, Doing));
    setWindowTitle(aProgress.Phase == TRunPhase::Writing
                       ? tr("%1 %, writing - Kivmerge").arg(Shown)
                       : tr("%1 %, library %2 of %3 - Kivmerge").arg(Shown, Library, Libraries));
    emit RunProgressed(aProgress);
}

void TMainform::SetStatusLine(const QString &aText) {
    StatusText = aText;
    // The start of the text says what happens, the end names the file; the
    // middle gives way in a narrow window.
    StatusLine->setText(
        StatusLine->fontMetrics().elidedText(aText, Qt::ElideMiddle, StatusLine->width()));
    // A tooltip that looks like markup is shown as markup: made from plain text, it never is.
    StatusLine->setToolTip(aText == StatusLine->text()
                               ? QString()
                               : Qt::convertFromPlainText(aText, Qt::WhiteSpaceNormal));
    StatusLine->setAccessibleDescription(aText);
}

// ---------------------------------------------------------------- the list

void TMainform::AddLibraries(const QStringList &aPaths) {
    if (Busy || aPaths.isEmpty())
        return;
    EditList(aPaths.size() == 1 ? tr("Add library") : tr("Add libraries"),
             [&] { ListEntries->Append(aPaths); });
    CheckTimer.start();
}

QStringList TMainform::Libraries() const {
    return ListEntries->Paths();
}

void TMainform::CheckNextEntry() {
    // One entry per turn of the event loop: the window paints and takes input
    // between two checks, however many entries wait.
    if (ListEntries->CheckNext())
        ShowEntryCount();
    else
        CheckTimer.stop();
}

void TMainform::RefreshEntries() {
    ListEntries->Refresh();
    ShowEntryCount();
}

void TMainform::ReleaseStatus() {
    StatusHeld = false;
    ShowEntryCount();
}

void TMainform::ShowEntryCount() {
    if (!Busy && !StatusHeld)
        SetStatusLine(ListEntries->rowCount() == 0
                          ? QString()
                          : tr("%1 in the list").arg(CountOfLibraries(ListEntries->rowCount())));
}

namespace {

// One edit of the list: the entries before and after it, and which were selected.
class TListEdit : public QUndoCommand {
public:
    using TApply = std::function<void(const TLibraryListModel::TEntries &, const QList<int> &)>;
    TListEdit(const QString &aText, TLibraryListModel::TEntries aBefore, QList<int> aSelectedBefore,
              TLibraryListModel::TEntries aAfter, QList<int> aSelectedAfter, TApply aApply)
        : QUndoCommand(aText), Before(std::move(aBefore)),
          SelectedBefore(std::move(aSelectedBefore)), After(std::move(aAfter)),
          SelectedAfter(std::move(aSelectedAfter)), Apply(std::move(aApply)) {}
    void undo() override { Apply(Before, SelectedBefore); }
    void redo() override {
        // Pushed once the edit is made: only a redo after an undo applies it.
        if (Done) {
            Done = false;
            return;
        }
        Apply(After, SelectedAfter);
    }

private:
    TLibraryListModel::TEntries Before;
    QList<int> SelectedBefore;
    TLibraryListModel::TEntries After;
    QList<int> SelectedAfter;
    TApply Apply;
    bool Done = true;
};

} // namespace

void TMainform::EditList(const QString &aText, const std::function<void()> &aChange) {
    if (Busy)
        return;
    const TLibraryListModel::TEntries Before = ListEntries->Entries();
    const QStringList PathsBefore = ListEntries->Paths();
    const QList<int> SelectedBefore = SelectedRows();
    aChange();
    if (ListEntries->Paths() != PathsBefore) {
        Edits->push(new TListEdit(
            aText, Before, SelectedBefore, ListEntries->Entries(), SelectedRows(),
            [this](const TLibraryListModel::TEntries &aEntries, const QList<int> &aSelected) {
                RestoreEntries(aEntries, aSelected);
            }));
        StatusHeld = false;
    }
    WatchEntries();
    ShowEntryCount();
}

void TMainform::RestoreEntries(const TLibraryListModel::TEntries &aEntries,
                               const QList<int> &aSelected) {
    ListEntries->SetEntries(aEntries);
    SelectRows(aSelected);
    // The files may have changed while the entries were out of the list.
    ListEntries->Revalidate();
    WatchEntries();
    ResumeChecks();
    ReleaseStatus();
}

QList<int> TMainform::SelectedRows() const {
    QList<int> Rows;
    for (const QModelIndex &Index : ListBox1->selectionModel()->selectedIndexes())
        if (!Rows.contains(Index.row()))
            Rows.append(Index.row());
    std::sort(Rows.begin(), Rows.end());
    return Rows;
}

void TMainform::SelectRows(const QList<int> &aRows) {
    QItemSelection Selection;
    for (const int Row : aRows)
        if (Row >= 0 && Row < ListEntries->rowCount())
            Selection.select(ListEntries->index(Row, 0),
                             ListEntries->index(Row, TLibraryListModel::ColumnCount - 1));
    QItemSelectionModel *Model = ListBox1->selectionModel();
    Model->select(Selection, QItemSelectionModel::ClearAndSelect);
    if (!aRows.isEmpty() && aRows.constFirst() < ListEntries->rowCount())
        Model->setCurrentIndex(ListEntries->index(aRows.constFirst(), 0),
                               QItemSelectionModel::NoUpdate);
}

void TMainform::MoveSelected(int aBy) {
    if (Busy)
        return;
    const QList<int> Rows = SelectedRows();
    if (Rows.isEmpty() || (aBy < 0 && Rows.constFirst() == 0) ||
        (aBy > 0 && Rows.constLast() + 1 >= ListEntries->rowCount()))
        return;
    EditList(aBy < 0 ? tr("Move up") : tr("Move down"), [&] {
        // Each selected entry changes place with its neighbour; selected
        // neighbours move along, so that a block moves as one.
        QList<int> Moved;
        if (aBy < 0) {
            for (const int Row : Rows) {
                ListEntries->Move(Row, Row - 1);
                Moved.append(Row - 1);
            }
        } else {
            for (auto Row = Rows.crbegin(); Row != Rows.crend(); ++Row) {
                ListEntries->Move(*Row, *Row + 1);
                Moved.prepend(*Row + 1);
            }
        }
        // The moved entries stay selected, so that they can be moved on at once.
        SelectRows(Moved);
    });
}

void TMainform::MoveSelectedToEnd(bool aToTop) {
    MoveRowsTo(SelectedRows(), aToTop ? 0 : ListEntries->rowCount());
}

void TMainform::MoveRowsTo(const QList<int> &aRows, int aBefore) {
    if (Busy || aRows.isEmpty())
        return;
    EditList(tr("Move"), [&] { SelectRows(ListEntries->MoveRows(aRows, aBefore)); });
}

void TMainform::RemoveSelected() {
    const QList<int> Rows = SelectedRows();
    if (Busy || Rows.isEmpty())
        return;
    EditList(Rows.size() == 1 ? tr("Remove library") : tr("Remove libraries"), [&] {
        ListEntries->RemoveRows(Rows);
        // The entry after the removed ones is next, for another Delete.
        const int Next = std::min(Rows.constFirst(), ListEntries->rowCount() - 1);
        SelectRows(Next >= 0 ? QList<int>{Next} : QList<int>{});
    });
}

void TMainform::WatchEntries() {
    const QStringList Wanted = ListEntries->WatchedPaths();
    const QSet<QString> Want(Wanted.cbegin(), Wanted.cend());
    QStringList Watched = Watcher->files() + Watcher->directories();
    QStringList Gone;
    for (const QString &Path : Watched)
        if (!Want.contains(Path))
            Gone.append(Path);
    if (!Gone.isEmpty())
        Watcher->removePaths(Gone);
    const QSet<QString> Have(Watched.cbegin(), Watched.cend());
    QStringList New;
    for (const QString &Path : Wanted)
        if (!Have.contains(Path) && QFileInfo::exists(Path))
            New.append(Path);
    if (!New.isEmpty())
        Watcher->addPaths(New);
}

void TMainform::RevalidateEntries() {
    // A merge reads the files itself; afterwards the entries are looked at again.
    if (Busy)
        return;
    if (ListEntries->Revalidate() > 0) {
        StatusHeld = false;
        ResumeChecks();
    }
    // A file replaced by another is watched no more under its name.
    WatchEntries();
    ShowEntryCount();
}

void TMainform::ShowEntryMenu(const QPoint &aAt) {
    if (Busy)
        return;
    // A click on an entry outside the selection selects it alone, as in a file manager.
    if (const QModelIndex Entry = ListBox1->indexAt(aAt);
        Entry.isValid() && !SelectedRows().contains(Entry.row()))
        SelectRows({Entry.row()});
    const QList<int> Rows = SelectedRows();
    const int Count = ListEntries->rowCount();
    QMenu Menu(this);
    QAction *Remove = Menu.addAction(tr("Remove"), this, &TMainform::RemoveSelected);
    Remove->setShortcut(QKeySequence::Delete);
    QAction *Up = Menu.addAction(tr("Move up"), this, [this] { MoveSelected(-1); });
    Up->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
    QAction *Down = Menu.addAction(tr("Move down"), this, [this] { MoveSelected(+1); });
    Down->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
    QAction *Top = Menu.addAction(tr("Move to top"), this, [this] { MoveSelectedToEnd(true); });
    Top->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Home));
    QAction *Bottom =
        Menu.addAction(tr("Move to bottom"), this, [this] { MoveSelectedToEnd(false); });
    Bottom->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_End));
    Menu.addSeparator();
    const int Row = Rows.isEmpty() ? -1 : Rows.constFirst();
    QAction *Show = Menu.addAction(tr("Show in folder"), this, [this, Row] {
        ShowFolder(QFileInfo(ListEntries->PathAt(Row)).absolutePath());
    });
    Menu.addSeparator();
    Menu.addAction(UndoAction);
    Menu.addAction(RedoAction);
    Remove->setEnabled(!Rows.isEmpty());
    Up->setEnabled(!Rows.isEmpty() && Rows.constFirst() > 0);
    Down->setEnabled(!Rows.isEmpty() && Rows.constLast() + 1 < Count);
    Top->setEnabled(!Rows.isEmpty() && Rows.constLast() + 1 > Rows.size());
    Bottom->setEnabled(!Rows.isEmpty() && Rows.constFirst() + Rows.size() < Count);
    Show->setEnabled(Rows.size() == 1);
    Menu.exec(ListBox1->viewport()->mapToGlobal(aAt));
}

void TMainform::Button1Click(QObject *) {
    if (Busy)
        return;
    AddLibraries(AskOpenFiles());
}

void TMainform::Button3Click(QObject *) {
    if (Busy)
        return;
    EditList(tr("Clear list"), [this] { ListEntries->Clear(); });
}

void TMainform::SpeedButton1Click(QObject *) {
    MoveSelected(-1);
}

void TMainform::SpeedButton2Click(QObject *) {
    MoveSelected(+1);
}

void TMainform::keyPressEvent(QKeyEvent *aEvent) {
    if (Busy && aEvent->key() == Qt::Key_Escape) {
        CancelMerge();
        return;
    }
    QWidget::keyPressEvent(aEvent);
}

void TMainform::showEvent(QShowEvent *aEvent) {
    QWidget::showEvent(aEvent);
    // The first control has the focus at start, and shows it, as after a Tab.
    if (!aEvent->spontaneous() && !focusWidget()) {
        Button1->setFocus(Qt::TabFocusReason);
        setAttribute(Qt::WA_KeyboardFocusChange);
    }
    ResumeChecks();
}

void TMainform::ResumeChecks() {
    if (!Busy && !CheckTimer.isActive() && ListEntries->HasPending())
        CheckTimer.start();
}

// ---------------------------------------------------------------- merge and save

void TMainform::SetBusy(bool aBusy) {
    if (aBusy == Busy)
        return;
    Busy = aBusy;
    if (aBusy) {
        PumpClock.invalidate();
        CheckTimer.stop();
    }
    // Painting goes on while the engines pump events; input that could change
    // the list or start a second run does not. The merge button turns into
    // the way to stop the run.
    for (QWidget *Control : std::initializer_list<QWidget *>{
             Button1, Button3, SpeedButton1, SpeedButton2, ListBox1, Preview->PreviewButton,
             Preview->KeepDiffering, Preview->View})
        Control->setEnabled(!aBusy);
    AddAction->setEnabled(!aBusy);
    UndoAction->setEnabled(!aBusy && Edits->canUndo());
    RedoAction->setEnabled(!aBusy && Edits->canRedo());
    Button2->setText(aBusy ? tr("Cancel") : tr("Merge and save library"));
    if (!aBusy) {
        setWindowTitle(QStringLiteral("Kivmerge"));
        ListBox1->setFocus(Qt::OtherFocusReason);
        ResumeChecks();
        RevalidateTimer.start();
    }
    if (!aBusy && Controller->IsCloseRequested())
        close();
}

void TMainform::CancelMerge() {
    if (!Busy)
        return;
    Controller->Cancel();
    SetStatusLine(tr("Stopping the merge..."));
}

void TMainform::closeEvent(QCloseEvent *aEvent) {
    if (Busy) {
        // Closing now would destroy the engines under the running merge; the
        // window closes as soon as the stopped run has returned.
        aEvent->ignore();
        if (!Controller->IsCloseRequested() && Busy && AskStopMerge()) {
            Controller->RequestClose();
            CancelMerge();
        }
        return;
    }
    Controller->ForgetClose();
    QWidget::closeEvent(aEvent);
}

void TMainform::Fusion(QObject *) {
    LoadProblems.clear();
    const QStringList Entries = Libraries();
    if (Entries.size() < 2) {
        ShowMessage(QMessageBox::NoIcon, tr("Sorry, you need at least two libraries"));
        return;
    }
    // An entry whose file changed since its check says so before the merge starts.
    ListEntries->Revalidate();
    SetBusy(true);
    ShowRunStart();
    ChooseCopies(Entries);
    const TMergeReport &Report = Controller->Run(Entries, MergeOutput);
    if (!EntriesMarked)
        MarkMergedEntries(Report);
    // An entry that is the output holds the merged library now.
    if (Report.Outcome == TRunOutcome::Written)
        ListEntries->MarkWritten(Report.Output);
    // What is told in a box waits until the window is back to normal, so that
    // the box does not sit over a window that still says it is busy.
    const std::function<void()> Tell = PresentOutcome(Report);
    StatusHeld = true;
    const bool Closing = Controller->IsCloseRequested();
    SetBusy(false);
    if (Tell && !Closing)
        Tell();
}

void TMainform::ShowRunStart() {
    EntriesMarked = false;
    StatusHeld = false;
    // The run changes the engines the preview reads.
    Preview->Clear();
    // Nothing of the last run stays in sight once this one starts: the
    // label would say "Finished..." until the first library is merged.
    SetProgressPosition(0);
    SetLabelText(tr("Progress..."));
}

void TMainform::ChooseCopies(const QStringList &aEntries) {
    // What the preview shows is what the merge does: the same options.
    Controller->SetKeepDiffering(Preview->KeepDiffering->isChecked());
    Controller->SetPreferred(Preview->Preferred(aEntries));
    Controller->SetBackup(Preview->BackupRule());
}

void TMainform::PreviewMerge() {
    if (Busy)
        return;
    // A preview asked for from the pane ("Keep this copy") leaves the focus
    // where it was, not on the list.
    const QPointer<QWidget> Focus = focusWidget();
    LoadProblems.clear();
    const QStringList Entries = Libraries();
    if (Entries.size() < 2) {
        ShowMessage(QMessageBox::NoIcon, tr("Sorry, you need at least two libraries"));
        return;
    }
    SetBusy(true);
    ShowRunStart();
    ChooseCopies(Entries);
    const TMergeReport &Report = Controller->Preview(Entries);
    if (!EntriesMarked)
        MarkMergedEntries(Report);
    QString Status;
    switch (Report.Outcome) {
    case TRunOutcome::Cancelled:
        Status = tr("The preview was cancelled.");
        break;
    case TRunOutcome::Failed:
        Status = tr("No preview: %1")
                     .arg(Report.Error ? TranslatedError(*Report.Error, Report.Output) : QString());
        break;
    case TRunOutcome::NothingToWrite:
    case TRunOutcome::Written:
        if (Report.Items == 0)
            Status = tr("No preview: none of the libraries could be loaded.");
        else
            Status =
                tr("Preview: %1 from %2; nothing was written.")
                    .arg(CountOfItems(Report.Items), CountOfLibraries(Report.LibrariesMerged()));
        break;
    }
    SetProgressPosition(0);
    SetLabelText(NothingWritten());
    SetStatusLine(Status);
    StatusHeld = true;
    const TMergeResultView &Result = Controller->Result();
    const bool Merged =
        Report.Outcome == TRunOutcome::NothingToWrite || Report.Outcome == TRunOutcome::Written;
    if (Merged && Result.Count() > 0 && !Controller->IsCloseRequested())
        Preview->ShowResult(Result, Report);
    else
        Preview->Clear(Status);
    SetBusy(false);
    if (Focus && Focus->isEnabled() && Focus->isVisible())
        Focus->setFocus(Qt::OtherFocusReason);
}

void TMainform::MarkMergedEntries(const TMergeReport &aReport) {
    EntriesMarked = true;
    for (qsizetype Row = 0; Row < aReport.Inputs.size() && Row < ListEntries->rowCount(); ++Row) {
        const TInputReport &Input = aReport.Inputs.at(Row);
        // Not reached before the run stopped, or memory ran out while it was
        // read: nothing was learnt of the file, and its entry stays as it was.
        if (Input.Load.Kind == TLoadResult::NotRead || Input.Load.Kind == TLoadResult::OutOfMemory)
            continue;
        if (Input.Load.Kind != TLoadResult::Loaded)
            LoadProblems.append(ShownName(Input.Path) + QStringLiteral(": ") +
                                DescribeLoad(Input.Load));
        ListEntries->Mark(int(Row), Input.Load);
    }
    RefreshEntries();
}

std::function<void()> TMainform::PresentOutcome(const TMergeReport &aReport) {
    const QString &Output = aReport.Output;
    switch (aReport.Outcome) {
    case TRunOutcome::Cancelled:
        SetProgressPosition(0);
        SetLabelText(NothingWritten());
        SetStatusLine(tr("The merge was cancelled; nothing was written."));
        return {};
    case TRunOutcome::NothingToWrite: {
        SetLabelText(NothingWritten());
        SetStatusLine(tr("Nothing was written: none of the libraries could be loaded."));
        const QString Text = tr("Nothing was written to %1: none of the libraries could be "
                                "loaded.\n\n%2")
                                 .arg(ShownName(Output), LoadProblems.join(QLatin1Char('\n')));
        return [this, Text] { ShowMessage(QMessageBox::Warning, Text); };
    }
    case TRunOutcome::Failed: {
        // The old file is untouched; the status line must not claim otherwise.
        const QString Message = aReport.Error ? TranslatedError(*aReport.Error, Output) : QString();
        SetProgressPosition(0);
        SetLabelText(NothingWritten());
        SetStatusLine(NothingWritten() + QStringLiteral(": ") + Message);
        return [this, Message] { ShowMessage(QMessageBox::Critical, Message); };
    }
    case TRunOutcome::Written:
        break;
    }
    TMergeSummary Summary;
    try {
        Summary = MakeSummary(aReport, LoadProblems);
    } catch (const std::bad_alloc &) {
        // The library is written and in place: only the list of what the
        // merge did ran short of memory.
        Summary = TMergeSummary();
        Summary.Text = tr("The merged library was written to %1; there was not enough memory "
                          "to list what the merge did.")
                           .arg(ShownName(Output));
        Summary.Folder = QFileInfo(Output).absolutePath();
    }
    SetStatusLine(Summary.Headline.isEmpty() ? Summary.Text.section(QLatin1Char('\n'), -1)
                                             : Summary.Headline);
    return [this, Summary] { ShowSummary(Summary); };
}

void TMainform::Button2Click(QObject *) {
    if (Busy) {
        CancelMerge();
        return;
    }
    // Taken once: whatever happens while the work pumps events, this run
    // writes where the user said.
    const QString Output = AskSaveFile();
    if (Output.isEmpty())
        return;
    MergeOutput = Output;
    Fusion(this);
}

// ---------------------------------------------------------------- the program

QString TMainform::ApplicationTitle(const QString &aProgramFile) {
    // Either separator, so that a Windows path gives the same title anywhere.
    const QString Name =
        QFileInfo(QString(aProgramFile).replace(QLatin1Char('\\'), QLatin1Char('/')))
            .fileName()
            .section(QLatin1Char('.'), 0, 0);
    return Name.left(1) + Name.mid(1).toLower();
}

QString TMainform::ApplicationTitle() {
    return ApplicationTitle(QCoreApplication::applicationFilePath());
}

QString TMainform::MessageTitle() {
    // "Kivmerge.exe" gave "Kivmerge", as the window is called; the program
    // file is "kivmerge" here, and the boxes keep the window's spelling.
    const QString Title = ApplicationTitle();
    return Title.left(1).toUpper() + Title.mid(1);
}

QStringList TMainform::PathsFromArguments(const QStringList &aArguments) {
    QStringList Paths;
    for (const QString &Argument : FileArguments(aArguments)) {
        if (!Argument.isEmpty())
            // Made absolute by its bytes: QFileInfo would take a name that is
            // not UTF-8 through UTF-8 and name another file.
            Paths.append(QDir::toNativeSeparators(AbsolutePath(Argument)));
    }
    return Paths;
}
