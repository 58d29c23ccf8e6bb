// SPDX-License-Identifier: MIT
#include "MainUnit.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMimeData>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <initializer_list>

TMainform *Mainform = nullptr;

namespace {

// The controls' sizes are pixels; 8 pt Tahoma at 96 dpi is an 11-pixel font.
constexpr int FontPixels = 11;
constexpr int ItemHeight = 13;
constexpr int LabelHeight = 13;
// Room a button's frame and margins take beside its text.
constexpr int PushButtonMargin = 10;
constexpr int SpeedButtonMargin = 4;

const QString NothingWritten = QStringLiteral("Nothing was written");

// Rows of a fixed height, as the list box had, unless the font needs more;
// every row keeps room for the warning icon, so that the paths line up.
class TFixedRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void initStyleOption(QStyleOptionViewItem *aOption, const QModelIndex &aIndex) const override {
        QStyledItemDelegate::initStyleOption(aOption, aIndex);
        aOption->features |= QStyleOptionViewItem::HasDecoration;
        if (const auto *View = qobject_cast<const QAbstractItemView *>(aOption->widget))
            aOption->decorationSize = View->iconSize();
    }
    QSize sizeHint(const QStyleOptionViewItem &aOption, const QModelIndex &aIndex) const override {
        QSize Size = QStyledItemDelegate::sizeHint(aOption, aIndex);
        Size.setHeight(std::max(ItemHeight, aOption.fontMetrics.height()));
        return Size;
    }
};

// The bar shows no text, but QProgressBar formats its percentage (through the
// locale) at every change of value all the same; that was a fifth of a large
// merge's time.
class TSilentProgressBar : public QProgressBar {
public:
    using QProgressBar::QProgressBar;
    QString text() const override { return isTextVisible() ? QProgressBar::text() : QString(); }
};

bool IsLibraryName(const QString &aPath) {
    return aPath.endsWith(QStringLiteral(".kvl"), Qt::CaseInsensitive);
}

// The .kvl files among dropped URLs, in the order they were dropped.
QStringList DroppedLibraries(const QMimeData *aData) {
    QStringList Paths;
    if (!aData || !aData->hasUrls())
        return Paths;
    for (const QUrl &Url : aData->urls()) {
        if (Url.isLocalFile() && IsLibraryName(Url.toLocalFile()))
            Paths.append(QDir::toNativeSeparators(Url.toLocalFile()));
    }
    return Paths;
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

    AskOpenFile = [this] { return RunFileDialog(OpenDialog1, LastOpened); };
    AskSaveFile = [this] { return RunFileDialog(SaveDialog1, LastSaved); };
    ShowMessage = [this](QMessageBox::Icon aIcon, const QString &aText) {
        ShowMessageBox(aIcon, aText);
    };

    CreateControls();
    resize(417, 373);
    if (const QScreen *Screen = screen())
        move(Screen->availableGeometry().center() - rect().center());
    FormCreate(this);
}

TMainform::~TMainform() {
    FormDestroy(this);
}

void TMainform::CreateControls() {
    auto Push = [this](const char *aName, const QString &aText, QRect aPlace) {
        auto *Button = new QPushButton(aText, this);
        Button->setObjectName(QLatin1String(aName));
        Button->setGeometry(aPlace);
        Button->setAutoDefault(false);
        return Button;
    };
    Button1 = Push("Button1", QStringLiteral("Add library"), QRect(24, 32, 75, 25));
    Button3 = Push("Button3", QStringLiteral("Clear list"), QRect(128, 32, 75, 25));
    Button2 = Push("Button2", QStringLiteral("Merge and save library"), QRect(235, 32, 126, 25));

    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setGeometry(26, 80, 335, 201);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox1->setItemDelegate(new TFixedRowDelegate(ListBox1));
    ListBox1->setUniformItemSizes(true);
    ListBox1->setIconSize(QSize(12, 12));
    ListBox1->setAcceptDrops(true);
    ListBox1->installEventFilter(this);
    ListBox1->viewport()->installEventFilter(this);

    auto Speed = [this](const char *aName, const QString &aText, QRect aPlace) {
        auto *Button = new QToolButton(this);
        Button->setObjectName(QLatin1String(aName));
        Button->setText(aText);
        Button->setGeometry(aPlace);
        // Speed buttons never take the focus from the list they act on.
        Button->setFocusPolicy(Qt::NoFocus);
        return Button;
    };
    SpeedButton1 = Speed("SpeedButton1", QStringLiteral("Up"), QRect(367, 80, 34, 22));
    SpeedButton2 = Speed("SpeedButton2", QStringLiteral("Down"), QRect(367, 259, 34, 22));

    ProgressBar1 = new TSilentProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(24, 295, 211, 17);
    ProgressBar1->setTextVisible(false);
    SetProgressMax(100);
    ProgressBar1->setValue(0);

    Label1 = new QLabel(QStringLiteral("Progress..."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->move(256, 299);

    Label3 = new QLabel(QStringLiteral("Kivmerge 1.0, made by the Kivmerge developers"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label3->setGeometry(98, 344, 232, LabelHeight);

    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button3);
    setTabOrder(Button3, ListBox1);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(Button2); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(Button3); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(SpeedButton1); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(SpeedButton2); });

    OpenDialog1 = new QFileDialog(this, QStringLiteral("Select KIV libraries to be merged"));
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    // One file at a time, and a name that does not exist yet is taken as typed.
    OpenDialog1->setFileMode(QFileDialog::AnyFile);
    OpenDialog1->setNameFilter(QStringLiteral("Kivara Library (*.kvl)"));

    SaveDialog1 = new QFileDialog(this);
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1->setFileMode(QFileDialog::AnyFile);
    SaveDialog1->setNameFilter(QStringLiteral("Kivara Library (*.kvl)"));
    SaveDialog1->setDefaultSuffix(QStringLiteral("kvl"));
    SaveDialog1->setOption(QFileDialog::DontConfirmOverwrite);

    ChooseFont();
    // The labels keep their top-left corner; a font taller than the designed
    // 13 pixels gets the height it needs rather than losing its descenders.
    Label3->resize(Label3->width(), std::max(LabelHeight, fontMetrics().height()));
    SetStatus(Label1->text());
}

void TMainform::ChooseFont() {
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma"), Qt::CaseInsensitive)) {
        QFont Tahoma(QStringLiteral("Tahoma"));
        Tahoma.setPixelSize(FontPixels);
        setFont(Tahoma);
        if (TextsFit())
            return;
    }
    // Without Tahoma, the system's sans-serif; most are wider than Tahoma, so
    // narrower cuts and then smaller sizes are tried until every text fits.
    struct TTry {
        int Pixels;
        int Stretch;
    };
    static constexpr TTry Tries[] = {{FontPixels, QFont::Unstretched},
                                     {FontPixels, QFont::SemiCondensed},
                                     {FontPixels - 1, QFont::Unstretched},
                                     {FontPixels - 1, QFont::SemiCondensed},
                                     {FontPixels - 2, QFont::SemiCondensed}};
    for (const TTry &Try : Tries) {
        QFont Sans(QStringLiteral("Sans Serif"));
        Sans.setStyleHint(QFont::SansSerif);
        Sans.setPixelSize(Try.Pixels);
        Sans.setStretch(Try.Stretch);
        setFont(Sans);
        if (TextsFit())
            return;
    }
}

bool TMainform::TextsFit() const {
    const QFontMetrics Metrics(font());
    for (const QPushButton *Button : {Button1, Button2, Button3}) {
        if (Metrics.horizontalAdvance(Button->text()) + PushButtonMargin > Button->width())
            return false;
    }
    for (const QToolButton *Button : {SpeedButton1, SpeedButton2}) {
        if (Metrics.horizontalAdvance(Button->text()) + SpeedButtonMargin > Button->width())
            return false;
    }
    return Metrics.horizontalAdvance(Label3->text()) <= Label3->width();
}

// ---------------------------------------------------------------- engines

void TMainform::FormCreate(QObject *) {
    Target = std::make_unique<TVectorEngine>();
    TargetEngine = Target.get();
    Source = std::make_unique<TVectorEngine>();
    SourceEngine = Source.get();
    // The run passes the engines' progress calls on to this window.
    MergeJob = std::make_unique<TMergeRun>(*Target, *Source, this);
}

void TMainform::FormDestroy(QObject *) {
    MergeJob.reset();
    TargetEngine = nullptr;
    Target.reset();
    SourceEngine = nullptr;
    Source.reset();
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

void TMainform::ShowStatus(const QString &aText) {
    // The merge shows the same text for every item; repainting it each time
    // would cost a large merge most of its time.
    if (aText == Label1->text())
        return;
    SetStatus(aText);
    Label1->repaint();
}

void TMainform::SetStatus(const QString &aText) {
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

// ---------------------------------------------------------------- the list

void TMainform::AddLibraries(const QStringList &aPaths) {
    if (Busy)
        return;
    for (const QString &Path : aPaths) {
        auto *Item = new QListWidgetItem(Path, ListBox1);
        MarkEntry(Item, TVectorEngine::InspectLibraryFile(Path));
    }
}

QStringList TMainform::Libraries() const {
    QStringList Paths;
    for (int Row = 0; Row < ListBox1->count(); ++Row)
        Paths.append(ListBox1->item(Row)->text());
    return Paths;
}

void TMainform::MarkEntry(QListWidgetItem *aItem, const TLoadResult &aResult) {
    if (aResult.Kind == TLoadResult::Loaded) {
        aItem->setData(Qt::DecorationRole, QVariant());
        aItem->setData(Qt::ToolTipRole, QVariant());
        return;
    }
    aItem->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
    aItem->setToolTip(aResult.Describe());
}

int TMainform::SelectedRow() const {
    const QList<QListWidgetItem *> Selected = ListBox1->selectedItems();
    return Selected.isEmpty() ? -1 : ListBox1->row(Selected.constFirst());
}

void TMainform::MoveSelected(int aBy) {
    if (Busy)
        return;
    const int Row = SelectedRow();
    const int To = Row + aBy;
    if (Row < 0 || To < 0 || To >= ListBox1->count())
        return;
    QListWidgetItem *Item = ListBox1->takeItem(Row);
    ListBox1->insertItem(To, Item);
    // The moved entry stays selected, so that it can be moved on at once.
    ListBox1->setCurrentItem(Item);
}

void TMainform::Button1Click(QObject *) {
    if (Busy)
        return;
    const QString Path = AskOpenFile();
    if (!Path.isEmpty())
        AddLibraries({Path});
}

void TMainform::Button3Click(QObject *) {
    if (Busy)
        return;
    ListBox1->clear();
}

void TMainform::SpeedButton1Click(QObject *) {
    MoveSelected(-1);
}

void TMainform::SpeedButton2Click(QObject *) {
    MoveSelected(+1);
}

bool TMainform::eventFilter(QObject *aWatched, QEvent *aEvent) {
    if (aWatched == ListBox1 && aEvent->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(aEvent)->key() == Qt::Key_Delete) {
        const int Row = SelectedRow();
        if (!Busy && Row >= 0)
            delete ListBox1->takeItem(Row);
        return true;
    }
    if (aWatched == ListBox1->viewport()) {
        switch (aEvent->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *Drag = static_cast<QDragMoveEvent *>(aEvent);
            if (!Busy && !DroppedLibraries(Drag->mimeData()).isEmpty())
                Drag->acceptProposedAction();
            else
                Drag->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto *Drop = static_cast<QDropEvent *>(aEvent);
            const QStringList Paths = DroppedLibraries(Drop->mimeData());
            if (Busy || Paths.isEmpty()) {
                Drop->ignore();
            } else {
                AddLibraries(Paths);
                Drop->acceptProposedAction();
            }
            return true;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(aWatched, aEvent);
}

// ---------------------------------------------------------------- merge and save

void TMainform::SetBusy(bool aBusy) {
    Busy = aBusy;
    if (aBusy)
        PumpClock.invalidate();
    // Painting goes on while the engines pump events; input that could change
    // the list or start a second run does not.
    for (QWidget *Control : std::initializer_list<QWidget *>{Button1, Button2, Button3,
                                                             SpeedButton1, SpeedButton2, ListBox1})
        Control->setEnabled(!aBusy);
    if (!aBusy && CloseRequested)
        close();
}

void TMainform::closeEvent(QCloseEvent *aEvent) {
    if (Busy) {
        // Closing now would destroy the engines under the running merge; the
        // window closes as soon as the work is done.
        CloseRequested = true;
        aEvent->ignore();
        return;
    }
    CloseRequested = false;
    QWidget::closeEvent(aEvent);
}

void TMainform::Fusion(QObject *) {
    const bool WasBusy = Busy;
    LoadedEntries = 0;
    LoadProblems.clear();
    const QStringList Entries = Libraries();
    if (Entries.size() < 2) {
        ShowMessage(QMessageBox::NoIcon, QStringLiteral("Sorry, you need at least two libraries"));
        return;
    }
    SetBusy(true);
    // The first entry that loads is the base of the merge: when the first entry
    // fails, the next library takes its place whole, as kivmerge-cli
    // --keep-going does; entries that fail are left out and reported.
    const TMergeReport &Report = MergeJob->Merge(Entries);
    for (qsizetype Row = 0; Row < Report.Inputs.size() && Row < ListBox1->count(); ++Row) {
        const TInputReport &Input = Report.Inputs.at(Row);
        if (Input.Load.Kind != TLoadResult::Loaded)
            LoadProblems.append(Input.Path + QStringLiteral(": ") + Input.Load.Describe());
        MarkEntry(ListBox1->item(int(Row)), Input.Load);
    }
    LoadedEntries = int(Report.LibrariesMerged());
    SetBusy(WasBusy);
    if (!Report.Failure.isEmpty())
        throw TEngineError(Report.Failure);
}

void TMainform::Button2Click(QObject *) {
    if (Busy)
        return;
    // Taken once: whatever happens while the work pumps events, this run
    // writes where the user said.
    const QString Output = AskSaveFile();
    if (Output.isEmpty())
        return;
    if (ListBox1->count() < 2) {
        Fusion(this);
        return;
    }
    SetBusy(true);
    try {
        Fusion(this);
        if (LoadedEntries == 0) {
            SetStatus(NothingWritten);
            ShowMessage(QMessageBox::Warning,
                        QStringLiteral("Nothing was written to %1: none of the libraries could be "
                                       "loaded.\n\n%2")
                            .arg(Output, LoadProblems.join(QLatin1Char('\n'))));
        } else {
            const TMergeReport &Report = MergeJob->Save(Output);
            if (!Report.Failure.isEmpty())
                throw TEngineError(Report.Failure);
            if (!LoadProblems.isEmpty())
                ShowMessage(QMessageBox::Warning,
                            QStringLiteral("The merged library was written to %1, but these "
                                           "libraries were left out or only partly read:\n\n%2")
                                .arg(Output, LoadProblems.join(QLatin1Char('\n'))));
        }
    } catch (const TEngineError &Error) {
        // The old file is untouched; the status line must not claim otherwise.
        SetProgressPosition(0);
        SetStatus(NothingWritten);
        ShowMessage(QMessageBox::Critical, Error.message());
    } catch (const std::exception &Error) {
        SetProgressPosition(0);
        SetStatus(NothingWritten);
        ShowMessage(QMessageBox::Critical, QStringLiteral("%1: cannot be saved: %2")
                                               .arg(Output, QString::fromLocal8Bit(Error.what())));
    }
    SetBusy(false);
}

// ---------------------------------------------------------------- dialogs

QString TMainform::RunFileDialog(QFileDialog *aDialog, QString &aLastChosen) {
    if (!aLastChosen.isEmpty())
        aDialog->selectFile(aLastChosen);
    if (aDialog->exec() != QDialog::Accepted || aDialog->selectedFiles().isEmpty())
        return QString();
    aLastChosen = aDialog->selectedFiles().constFirst();
    return QDir::toNativeSeparators(aLastChosen);
}

void TMainform::ShowMessageBox(QMessageBox::Icon aIcon, const QString &aText) {
    QMessageBox Box(aIcon, ApplicationTitle(), aText, QMessageBox::Ok, this);
    Box.exec();
}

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

QStringList TMainform::PathsFromArguments(const QStringList &aArguments) {
    QStringList Paths;
    for (const QString &Argument : aArguments.mid(1)) {
        if (!Argument.isEmpty())
            Paths.append(QDir::toNativeSeparators(QFileInfo(Argument).absoluteFilePath()));
    }
    return Paths;
}
