// SPDX-License-Identifier: MIT
#include "MainUnit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QStyle>

#include "AboutBox.h"
#include "EngineTexts.h"
#include "LibraryList.h"
#include "ListEditor.h"
#include "MainLayout.h"
#include "StartUp.h"
#include "SummaryDialog.h"

#include <initializer_list>

TMainform *Mainform = nullptr;

using Design::LabelHeight;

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
    RetranslateTexts();
    SetLabelText(tr("Progress..."));
}

void TMainform::CreateButtons(QObject *aEnterClicks) {
    Button1 = MakePushButton(this, "Button1", Design::Button1, aEnterClicks);
    Button3 = MakePushButton(this, "Button3", Design::Button3, aEnterClicks);
    Button2 = MakePushButton(this, "Button2", Design::Button2, aEnterClicks);
}

void TMainform::CreateList(const TPlaces &aPlaces) {
    ListEntries = new TLibraryListModel(this);
    ListEntries->SetWarningIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
    auto *List = new TLibraryList(this);
    ListBox1 = List;
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setGeometry(aPlaces.ListBox1);
    ListBox1->setModel(ListEntries);
    Editor = new TListEditor(*ListEntries, *ListBox1, this);
    Editor->IsBusy = [this] { return Busy; };
    connect(Editor, &TListEditor::EntriesChanged, this, &TMainform::CountEntries);
    connect(Editor, &TListEditor::NotAdded, this, &TMainform::TellNotAdded);
    List->MoveRowsTo = [this](const QList<int> &aRows, int aBefore) {
        Editor->MoveRowsTo(aRows, aBefore);
    };
    new TListInput(List, *Editor);
}

void TMainform::CreateSpeedButtons(const TPlaces &aPlaces, QObject *aEnterClicks) {
    SpeedButton1 = MakeSpeedButton(this, "SpeedButton1", aPlaces.SpeedButton1, aEnterClicks);
    SpeedButton2 = MakeSpeedButton(this, "SpeedButton2", aPlaces.SpeedButton2, aEnterClicks);
}

void TMainform::CreateProgress(const TPlaces &aPlaces) {
    auto *Bar = new TSilentProgressBar(this);
    ProgressBar1 = Bar;
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(aPlaces.ProgressBar1);
    ProgressBar1->setTextVisible(false);

    Label1 = MakeLabel(this, "Label1", Qt::AlignLeft | Qt::AlignTop);
    Label1->move(aPlaces.Label1);
    StatusLine = MakeLabel(this, "StatusLine", Qt::AlignLeft | Qt::AlignVCenter);
    StatusLine->setGeometry(QRect(aPlaces.StatusLine, QSize(aPlaces.StatusLineWidth, LabelHeight)));
    Readout = std::make_unique<TProgressReadout>(*Bar, *Label1, *StatusLine, *this);
    SetProgressMax(100);
    SetProgressPosition(0);
    Label3 = MakeLabel(this, "Label3", Qt::AlignLeft | Qt::AlignTop);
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
}

void TMainform::CreateActions() {
    Actions = new TWindowActions(*this, *Editor,
                                 {[this](QObject *aSender) { Button1Click(aSender); },
                                  [this](QObject *aSender) { Button2Click(aSender); },
                                  [this] { RevealPreview(); }, [this] { ShowAbout(); }});
    auto *Menu = new TEntryMenu(ListBox1, *Editor, Actions->Rest());
    Menu->ShowFolder = [this](const QString &aFolder) {
        if (!ShowFolder(aFolder))
            ShowMessage(QMessageBox::Warning, NoFileManagerText(aFolder));
    };
}

void TMainform::RetranslateTexts() {
    Actions->Retranslate();
    static_cast<TLibraryList *>(ListBox1)->SetPlaceholderText(
        tr("Add libraries with \"Add library\", or drop them here.") +
        QStringLiteral("\n\n") + tr("F1 shows help; Ctrl+P a preview of the merge."));
    Button1->setText(tr("Add library"));
    Button3->setText(tr("Clear list"));
    Button2->setText(Busy ? tr("Cancel") : tr("Merge and save library"));
    SpeedButton1->setText(tr("Up"));
    SpeedButton2->setText(tr("Down"));
    Label3->setText(tr("Kivmerge 1.0, made by the Kivmerge developers"));
    Dialogs->SetTexts(tr("Select KIV libraries to be merged"), tr("Kivara Library (*.kvl)"));
    Preview->RetranslateTexts();
    DescribeControls();
    FitFont();
    RefreshEntries();
}

// What screen readers say of the controls, and the keys their tooltips name.
void TMainform::DescribeControls() {
    Button1->setToolTip(PlainToolTip(tr("Add libraries (Ctrl+O)")));
    Button2->setToolTip(PlainToolTip(tr("Merge and save library (Ctrl+S)")));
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
    // Label1 and the status line are named what they say (TProgressReadout).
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
    Readout->RefitStatusLine();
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

// The bar's maximum and position: what the engine sets reads back at once;
// during a run the bar shows it with the next frame (TProgressReadout). A
// range of 0 to 0 would turn the bar into a busy indicator; an empty run
// shows an empty bar instead.
void TMainform::SetProgressMax(int aMax) {
    Readout->SetMax(aMax);
}

void TMainform::SetProgressPosition(int aPosition) {
    Readout->SetPosition(aPosition);
}

void TMainform::ShowStatus(const TEngineStatus &aStatus) {
    // The label takes the text at once and is painted by the next turn of
    // the event loop, at most a frame later: painted at once, the status the
    // merge shows for every item would cost a large merge most of its time.
    if (EngineStatus == aStatus)
        return;
    SetStatus(aStatus);
}

void TMainform::SetStatus(const TEngineStatus &aStatus) {
    SetLabelText(TranslatedStatus(aStatus));
    EngineStatus = aStatus;
}

void TMainform::SetLabelText(const QString &aText) {
    EngineStatus.reset();
    Label1->setText(aText);
    Label1->resize(Label1->sizeHint().width(), std::max(LabelHeight, Label1->sizeHint().height()));
    Readout->LabelChanged();
}

void TMainform::PumpEvents() {
    // The engine asks after every item; a turn of the event loop costs a few
    // microseconds, more than a small item's work. Turning it once a frame
    // looks the same to a person and keeps a large merge at disk speed; the
    // first request of a run always gets its turn, and each turn paints what
    // the run changed since the last one.
    if (PumpClock.isValid() && PumpClock.elapsed() < Readout->Pace.FrameMs)
        return;
    Readout->ShowFrame();
    QCoreApplication::processEvents();
    PumpClock.start();
}

void TMainform::RunProgress(const TRunProgress &aProgress) {
    // The entries say how their loads went as soon as the merge is done.
    if (aProgress.Phase == TRunPhase::Writing && !EntriesMarked)
        MarkMergedEntries(Controller->Report());
    const TProgressText Text = ProgressText(aProgress, locale());
    SetStatusLine(Text.Status);
    Readout->SetTitle(Text.Title);
    if (Readout->FrameDue())
        Readout->ShowFrame();
    emit RunProgressed(aProgress);
}

void TMainform::SetStatusLine(const QString &aText) {
    Readout->SetStatusLine(aText);
}

// ---------------------------------------------------------------- the list

void TMainform::AddLibraries(const QStringList &aPaths) {
    Editor->AddLibraries(aPaths);
}

void TMainform::TellNotAdded(const QStringList &aPaths) {
    const QString Note = NotAddedText(aPaths);
    ShowEntryCount();
    const QString Now = Readout->StatusLine();
    SetStatusLine(Now.isEmpty() ? Note : Now + QStringLiteral("; ") + Note);
    StatusHeld = true;
}

QStringList TMainform::Libraries() const {
    return ListEntries->Paths();
}

void TMainform::RefreshEntries() {
    ListEntries->Refresh();
    ShowEntryCount();
}

void TMainform::CountEntries(bool aListChanged) {
    if (aListChanged)
        StatusHeld = false;
    ShowEntryCount();
}

void TMainform::ShowEntryCount() {
    if (!Busy && !StatusHeld)
        SetStatusLine(ListEntries->rowCount() == 0
                          ? QString()
                          : tr("%1 in the list").arg(CountOfLibraries(ListEntries->rowCount())));
}

void TMainform::Button1Click(QObject *) {
    Editor->AddChosen(AskOpenFiles);
}

void TMainform::Button3Click(QObject *) {
    Editor->Clear();
}

void TMainform::SpeedButton1Click(QObject *) {
    Editor->MoveSelected(-1);
}

void TMainform::SpeedButton2Click(QObject *) {
    Editor->MoveSelected(+1);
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
    Editor->ResumeChecks();
}

// ---------------------------------------------------------------- merge and save

void TMainform::SetBusy(bool aBusy) {
    if (aBusy == Busy)
        return;
    Busy = aBusy;
    if (aBusy) {
        PumpClock.invalidate();
        Readout->BeginRun();
        Editor->PauseChecks();
    }
    // Painting goes on while the engines pump events; input that could change
    // the list or start a second run does not. The merge button turns into
    // the way to stop the run.
    for (QWidget *Control : std::initializer_list<QWidget *>{
             Button1, Button3, SpeedButton1, SpeedButton2, ListBox1, Preview->PreviewButton,
             Preview->KeepDiffering, Preview->View})
        Control->setEnabled(!aBusy);
    Actions->SetBusy(aBusy);
    Button2->setText(aBusy ? tr("Cancel") : tr("Merge and save library"));
    if (!aBusy) {
        Readout->EndRun();
        Readout->SetTitle(QStringLiteral("Kivmerge"));
        ListBox1->setFocus(Qt::OtherFocusReason);
        Editor->ResumeAfterRun();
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
    const TMergeReport *Run = RunEntries(true);
    if (!Run)
        return;
    const TMergeReport &Report = *Run;
    // An entry that is the output holds the merged library now.
    if (Report.Outcome == TRunOutcome::Written)
        Editor->MarkWritten(Report.Output);
    // What is told in a box waits until the window is back to normal, so that
    // the box does not sit over a window that still says it is busy.
    const TOutcomeText Outcome = PresentOutcome(Report, LoadProblems, MakeSummary);
    ShowOutcome(Outcome);
    StatusHeld = true;
    const bool Closing = Controller->IsCloseRequested();
    SetBusy(false);
    if (!Closing)
        TellOutcome(Outcome);
}

const TMergeReport *TMainform::RunEntries(bool aWrite) {
    LoadProblems.clear();
    const QStringList Entries = Libraries();
    if (Entries.size() < 2) {
        ShowMessage(QMessageBox::NoIcon, tr("Sorry, you need at least two libraries"));
        return nullptr;
    }
    // An entry whose file changed since its check says so before the merge starts.
    if (aWrite)
        ListEntries->Revalidate();
    SetBusy(true);
    ShowRunStart(aWrite);
    // What the preview shows is what the merge does: the same options.
    Controller->SetKeepDiffering(Preview->KeepDiffering->isChecked());
    Controller->SetPreferred(Preview->Preferred(Entries));
    Controller->SetBackup(Preview->BackupRule());
    const TMergeReport &Report =
        aWrite ? Controller->Run(Entries, MergeOutput) : Controller->Preview(Entries);
    if (!EntriesMarked)
        MarkMergedEntries(Report);
    return &Report;
}

void TMainform::ShowRunStart(bool aWrite) {
    EntriesMarked = false;
    StatusHeld = false;
    // The run changes the engines the preview reads.
    Preview->Clear();
    // Nothing of the last run stays in sight once this one starts: the
    // label would say "Finished..." until the first library is merged.
    SetProgressPosition(0);
    // A preview says what it does; a merge's label is the designed one.
    SetLabelText(aWrite ? tr("Progress...") : tr("Previewing..."));
}

void TMainform::PreviewMerge() {
    if (Busy)
        return;
    // A preview asked for from the pane ("Keep this copy") leaves the focus
    // where it was, not on the list.
    const QPointer<QWidget> Focus = focusWidget();
    const TMergeReport *Run = RunEntries(false);
    if (!Run)
        return;
    const TMergeReport &Report = *Run;
    const QString Status = PreviewStatus(Report);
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

void TMainform::RevealPreview() {
    if (Busy)
        return;
    if (Preview->isHidden())
        setGeometry(WidenedForPreview(geometry(), frameGeometry(), screen()->availableGeometry()));
    if (Preview->isHidden()) {
        SetStatusLine(tr("The screen is too narrow for the preview."));
        StatusHeld = true;
        return;
    }
    if (ListEntries->rowCount() >= 2)
        PreviewMerge();
    Preview->PreviewButton->setFocus(Qt::OtherFocusReason);
}

void TMainform::ShowAbout() {
    TAboutBox Box(this);
    Box.exec();
    if (Box.PreviewAsked())
        RevealPreview();
}

void TMainform::MarkMergedEntries(const TMergeReport &aReport) {
    EntriesMarked = true;
    LoadProblems += Editor->MarkLoads(aReport);
}

void TMainform::ShowOutcome(const TOutcomeText &aOutcome) {
    if (aOutcome.ClearProgress)
        SetProgressPosition(0);
    if (!aOutcome.Label.isEmpty())
        SetLabelText(aOutcome.Label);
    SetStatusLine(aOutcome.Status);
}

void TMainform::TellOutcome(const TOutcomeText &aOutcome) {
    switch (aOutcome.Tell) {
    case TOutcomeText::Nothing:
        break;
    case TOutcomeText::Warning:
        ShowMessage(QMessageBox::Warning, aOutcome.Message);
        break;
    case TOutcomeText::Failure:
        ShowMessage(QMessageBox::Critical, aOutcome.Message);
        break;
    case TOutcomeText::Summary:
        ShowSummary(aOutcome.Written);
        break;
    }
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
