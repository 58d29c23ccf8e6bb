// SPDX-License-Identifier: MIT
#include "MainUnit.h"

#include <QCloseEvent>
#include <QCompleter>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QSettings>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>
#include <QUrl>

#include "StartUp.h"

#include <algorithm>
#include <exception>
#include <initializer_list>
#include <new>

TMainform *Mainform = nullptr;

namespace {

// The controls' sizes are pixels; 8 pt Tahoma at 96 dpi is an 11-pixel font.
constexpr int FontPixels = 11;
constexpr int ItemHeight = 13;
constexpr int LabelHeight = 13;
// Room a button's frame and margins take beside its text.
constexpr int PushButtonMargin = 10;
constexpr int SpeedButtonMargin = 4;

// The window's size as designed; at this size every control is where it was
// designed to be, and only a larger window gives the list, the bar and the
// status line more room.
constexpr int DesignedWidth = 417;
constexpr int DesignedHeight = 373;

// What each list entry carries besides its text.
enum TEntryRole {
    PathRole = Qt::UserRole, // the path as chosen
    PendingRole,             // true until the entry was checked
    ItemsRole,               // items found by the check, -1 when not a library
    ProblemRole,             // what is wrong with it, empty when nothing
    KeyRole,                 // the file it names, for telling repeated entries
};

// The engine's status texts, for the translation catalogue; the engine itself
// speaks English only.
[[maybe_unused]] const char *const EngineTexts[] = {
    QT_TRANSLATE_NOOP("TMainform", "Kivmerge is merging..."),
    QT_TRANSLATE_NOOP("TMainform", "Finished..."),
    QT_TRANSLATE_NOOP("TMainform", "Progress : %1 %"),
    QT_TRANSLATE_NOOP("TMainform", "Progress..."),
};

QString Tr(const char *aText) {
    return QCoreApplication::translate("TMainform", aText);
}

QString NothingWritten() {
    return QCoreApplication::translate("TMainform", "Nothing was written");
}

// A status text of the engine in the user's language.
QString TranslatedStatus(const QString &aText) {
    static const QString Prefix = QStringLiteral("Progress : ");
    static const QString Suffix = QStringLiteral(" %");
    if (aText.startsWith(Prefix) && aText.endsWith(Suffix) && aText.size() > Prefix.size() + 2)
        return QCoreApplication::translate("TMainform", "Progress : %1 %")
            .arg(aText.mid(Prefix.size(), aText.size() - Prefix.size() - 2));
    return Tr(aText.toUtf8().constData());
}

QString CountOfItems(qint64 aCount) {
    return aCount == 1 ? QCoreApplication::translate("TMainform", "1 item")
                       : QCoreApplication::translate("TMainform", "%1 items").arg(aCount);
}

QString CountOfLibraries(qint64 aCount) {
    return aCount == 1 ? QCoreApplication::translate("TMainform", "1 library")
                       : QCoreApplication::translate("TMainform", "%1 libraries").arg(aCount);
}

// The list's own frame draws no focus; an empty list would show none at all.
class TLibraryList : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    void paintEvent(QPaintEvent *aEvent) override {
        QListWidget::paintEvent(aEvent);
        if (!hasFocus() || count() > 0)
            return;
        QPainter Painter(viewport());
        QStyleOptionFocusRect Focus;
        Focus.initFrom(viewport());
        Focus.rect = viewport()->rect().adjusted(1, 1, -1, -1);
        Focus.backgroundColor = palette().color(QPalette::Base);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &Focus, &Painter, viewport());
    }
    void focusInEvent(QFocusEvent *aEvent) override {
        QListWidget::focusInEvent(aEvent);
        viewport()->update();
    }
    void focusOutEvent(QFocusEvent *aEvent) override {
        QListWidget::focusOutEvent(aEvent);
        viewport()->update();
    }
};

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

// The .kvl files among dropped URLs, in the order they were dropped; a folder
// gives the .kvl files directly in it, by name.
QStringList DroppedLibraries(const QMimeData *aData) {
    QStringList Paths;
    if (!aData || !aData->hasUrls())
        return Paths;
    for (const QUrl &Url : aData->urls()) {
        if (!Url.isLocalFile())
            continue;
        const QString Path = Url.toLocalFile();
        if (QFileInfo(Path).isDir()) {
            const QDir Folder(Path);
            for (const QString &Name : Folder.entryList({QStringLiteral("*.kvl")}, QDir::Files,
                                                        QDir::Name | QDir::LocaleAware))
                Paths.append(QDir::toNativeSeparators(Folder.filePath(Name)));
        } else if (IsLibraryName(Path)) {
            Paths.append(QDir::toNativeSeparators(Path));
        }
    }
    return Paths;
}

QString FileNameOf(const QString &aPath) {
    const QString Name = QFileInfo(aPath).fileName();
    return Name.isEmpty() ? aPath : Name;
}

// A translated text whose %1, %2, ... are filled in one pass: the summary of
// a large merge has a line for each of tens of thousands of names, and
// QString::arg would read the text again for every line. As with arg, what
// is filled in is not searched for markers itself.
class TFilledText {
public:
    explicit TFilledText(const QString &aText) {
        qsizetype From = 0;
        for (qsizetype At = 0; At + 1 < aText.size(); ++At) {
            const char16_t Digit = aText.at(At + 1).unicode();
            if (aText.at(At) == u'%' && Digit >= u'1' && Digit <= u'9') {
                Texts.append(aText.mid(From, At - From));
                Markers.append(int(Digit - u'1'));
                From = At + 2;
                ++At;
            }
        }
        Texts.append(aText.mid(From));
    }

    // Appends the text, filled with aValues, to aOut.
    void FillInto(QString &aOut, std::initializer_list<QStringView> aValues) const {
        for (qsizetype I = 0; I < Markers.size(); ++I) {
            aOut += Texts.at(I);
            const int Marker = Markers.at(I);
            if (size_t(Marker) < aValues.size())
                aOut += aValues.begin()[Marker];
            else
                aOut += u'%' + QString::number(Marker + 1);
        }
        aOut += Texts.constLast();
    }

private:
    QStringList Texts; // around the markers
    QList<int> Markers;
};

QString FolderOf(const QString &aPath) {
    return QDir::toNativeSeparators(QFileInfo(aPath).absolutePath());
}

const char *const DialogKeys[] = {"Dialogs/OpenFolder", "Dialogs/SaveFolder"};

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

    AskOpenFiles = [this] { return RunOpenDialog(); };
    AskSaveFile = [this] { return RunFileDialog(SaveDialog1, LastSaved); };
    ShowMessage = [this](QMessageBox::Icon aIcon, const QString &aText) {
        ShowMessageBox(aIcon, aText);
    };
    ShowSummary = [this](const TMergeSummary &aSummary) { ShowSummaryBox(aSummary); };
    AskStopMerge = [this] { return AskStopMergeBox(); };
    ShowFolder = [](const QString &aFolder) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(aFolder));
    };

    CheckTimer.setInterval(0);
    connect(&CheckTimer, &QTimer::timeout, this, &TMainform::CheckNextEntry);

    CreateControls();
    resize(DesignedWidth, DesignedHeight);
    if (const QScreen *Screen = screen())
        move(Screen->availableGeometry().center() - rect().center());
    FormCreate(this);
}

TMainform::~TMainform() {
    FormDestroy(this);
}

void TMainform::CreateControls() {
    auto Push = [this](const char *aName, QRect aPlace) {
        auto *Button = new QPushButton(this);
        Button->setObjectName(QLatin1String(aName));
        Button->setGeometry(aPlace);
        Button->setAutoDefault(false);
        // Enter presses a focused button as Space does.
        Button->installEventFilter(this);
        return Button;
    };
    Button1 = Push("Button1", QRect(24, 32, 75, 25));
    Button3 = Push("Button3", QRect(128, 32, 75, 25));
    Button2 = Push("Button2", QRect(235, 32, 126, 25));

    ListBox1 = new TLibraryList(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setGeometry(26, 80, 335, 201);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox1->setItemDelegate(new TFixedRowDelegate(ListBox1));
    ListBox1->setUniformItemSizes(true);
    ListBox1->setIconSize(QSize(12, 12));
    ListBox1->setAcceptDrops(true);
    ListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
    ListBox1->installEventFilter(this);
    ListBox1->viewport()->installEventFilter(this);
    connect(ListBox1, &QWidget::customContextMenuRequested, this, &TMainform::ShowEntryMenu);

    auto Speed = [this](const char *aName, QRect aPlace) {
        auto *Button = new QToolButton(this);
        Button->setObjectName(QLatin1String(aName));
        Button->setGeometry(aPlace);
        // Reached by Tab, but a click leaves the focus on the list they act on.
        Button->setFocusPolicy(Qt::TabFocus);
        Button->installEventFilter(this);
        return Button;
    };
    SpeedButton1 = Speed("SpeedButton1", QRect(367, 80, 34, 22));
    SpeedButton2 = Speed("SpeedButton2", QRect(367, 259, 34, 22));

    ProgressBar1 = new TSilentProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(24, 295, 211, 17);
    ProgressBar1->setTextVisible(false);
    SetProgressMax(100);
    ProgressBar1->setValue(0);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->move(256, 299);

    // In the free band between the bar and the credit, so that nothing of
    // the designed window moves for it.
    StatusLine = new QLabel(this);
    StatusLine->setObjectName(QStringLiteral("StatusLine"));
    StatusLine->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    StatusLine->setGeometry(24, 320, 377, LabelHeight);

    Label3 = new QLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label3->setGeometry(98, 344, 232, LabelHeight);

    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button3);
    setTabOrder(Button3, ListBox1);
    setTabOrder(ListBox1, SpeedButton1);
    setTabOrder(SpeedButton1, SpeedButton2);

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(Button1); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(Button2); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(Button3); });
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(SpeedButton1); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(SpeedButton2); });

    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    // A name that does not exist yet is taken as typed; several files can be
    // chosen at once in the dialog's own views.
    OpenDialog1->setFileMode(QFileDialog::AnyFile);
    for (auto *View : OpenDialog1->findChildren<QAbstractItemView *>())
        if (View->objectName() == QLatin1String("listView") ||
            View->objectName() == QLatin1String("treeView"))
            View->setSelectionMode(QAbstractItemView::ExtendedSelection);

    SaveDialog1 = new QFileDialog(this);
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    SaveDialog1->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog1->setFileMode(QFileDialog::AnyFile);
    SaveDialog1->setDefaultSuffix(QStringLiteral("kvl"));
    SaveDialog1->setOption(QFileDialog::DontConfirmOverwrite);

    const QSettings Settings;
    for (QFileDialog *Dialog : {OpenDialog1, SaveDialog1}) {
        const QString Folder =
            Settings.value(QLatin1String(DialogKeys[Dialog == SaveDialog1])).toString();
        if (!Folder.isEmpty() && QFileInfo(Folder).isDir())
            Dialog->setDirectory(Folder);
    }

    RetranslateTexts();
    SetStatus(QStringLiteral("Progress..."));
}

void TMainform::RetranslateTexts() {
    Button1->setText(tr("Add library"));
    Button3->setText(tr("Clear list"));
    Button2->setText(Busy ? tr("Cancel") : tr("Merge and save library"));
    SpeedButton1->setText(tr("Up"));
    SpeedButton2->setText(tr("Down"));
    Label3->setText(tr("Kivmerge 1.0, made by the Kivmerge developers"));
    OpenDialog1->setWindowTitle(tr("Select KIV libraries to be merged"));
    OpenDialog1->setNameFilter(tr("Kivara Library (*.kvl)"));
    SaveDialog1->setNameFilter(tr("Kivara Library (*.kvl)"));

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

    ChooseFont();
    // The labels keep their top-left corner; a font taller than the designed
    // 13 pixels gets the height it needs rather than losing its descenders.
    Label3->resize(Label3->width(), std::max(LabelHeight, fontMetrics().height()));
    StatusLine->resize(StatusLine->width(), std::max(LabelHeight, fontMetrics().height()));
    RefreshEntries();
}

void TMainform::changeEvent(QEvent *aEvent) {
    if (aEvent->type() == QEvent::LanguageChange)
        RetranslateTexts();
    QWidget::changeEvent(aEvent);
}

void TMainform::PlaceControls() {
    // Smaller than designed, nothing moves (the window is then cut off, as
    // it was designed to be); larger, the list, the bar and the status line
    // grow, and what sits below or right of them moves along.
    const int Wider = std::max(0, width() - DesignedWidth);
    const int Taller = std::max(0, height() - DesignedHeight);
    ListBox1->setGeometry(26, 80, 335 + Wider, 201 + Taller);
    SpeedButton1->move(367 + Wider, 80);
    SpeedButton2->move(367 + Wider, 259 + Taller);
    ProgressBar1->setGeometry(24, 295 + Taller, 211 + Wider, 17);
    Label1->move(256 + Wider, 299 + Taller);
    StatusLine->setGeometry(24, 320 + Taller, 377 + Wider, StatusLine->height());
    Label3->move(98 + Wider / 2, 344 + Taller);
    SetStatusLine(StatusText);
}

void TMainform::resizeEvent(QResizeEvent *aEvent) {
    QWidget::resizeEvent(aEvent);
    PlaceControls();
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
    // The window must never wait on a FIFO or a device in its list.
    TVectorEngine::SetRegularFilesOnly(true);
    Target = std::make_unique<TVectorEngine>();
    TargetEngine = Target.get();
    Source = std::make_unique<TVectorEngine>();
    SourceEngine = Source.get();
    // The run passes the engines' progress calls on to this window.
    MergeJob = std::make_unique<TMergeRun>(*Target, *Source, this);
    MergeJob->SetObserver(this);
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
    if (aText == EngineStatus)
        return;
    SetStatus(aText);
    Label1->repaint();
}

void TMainform::SetStatus(const QString &aText) {
    EngineStatus = aText;
    Label1->setText(TranslatedStatus(aText));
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
    const int Percent =
        aProgress.Total > 0
            ? int(std::clamp<qint64>(aProgress.Done * 100 / aProgress.Total, 0, 100))
            : 0;
    const QString Library = QString::number(aProgress.Library + 1);
    const QString Libraries = QString::number(aProgress.Libraries);
    const QString Name = FileNameOf(aProgress.Path);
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
    SetStatusLine(tr("%1 % of the merge done. %2").arg(Percent).arg(Doing));
    setWindowTitle(
        aProgress.Phase == TRunPhase::Writing
            ? tr("%1 %, writing - Kivmerge").arg(Percent)
            : tr("%1 %, library %2 of %3 - Kivmerge").arg(Percent).arg(Library, Libraries));
    emit RunProgressed(aProgress);
}

void TMainform::SetStatusLine(const QString &aText) {
    StatusText = aText;
    // The start of the text says what happens, the end names the file; the
    // middle gives way in a narrow window.
    StatusLine->setText(
        StatusLine->fontMetrics().elidedText(aText, Qt::ElideMiddle, StatusLine->width()));
    StatusLine->setToolTip(aText == StatusLine->text() ? QString() : aText);
    StatusLine->setAccessibleDescription(aText);
}

// ---------------------------------------------------------------- the list

void TMainform::AddLibraries(const QStringList &aPaths) {
    if (Busy)
        return;
    for (const QString &Path : aPaths) {
        auto *Item = new QListWidgetItem(ListBox1);
        Item->setData(PathRole, Path);
        Item->setData(PendingRole, true);
        Item->setData(KeyRole, QDir::cleanPath(QFileInfo(Path).absoluteFilePath()));
    }
    RefreshEntries();
    if (!aPaths.isEmpty())
        CheckTimer.start();
}

QStringList TMainform::Libraries() const {
    QStringList Paths;
    for (int Row = 0; Row < ListBox1->count(); ++Row)
        Paths.append(ListBox1->item(Row)->data(PathRole).toString());
    return Paths;
}

void TMainform::CheckNextEntry() {
    // One entry per turn of the event loop: the window paints and takes input
    // between two checks, however many entries wait.
    for (int Row = 0; Row < ListBox1->count(); ++Row) {
        QListWidgetItem *Item = ListBox1->item(Row);
        if (!Item->data(PendingRole).toBool())
            continue;
        const QString Path = Item->data(PathRole).toString();
        const QString Canonical = QFileInfo(Path).canonicalFilePath();
        if (!Canonical.isEmpty())
            Item->setData(KeyRole, Canonical);
        // Only regular files are opened (a FIFO would wait for a writer).
        MarkEntry(Item, TVectorEngine::InspectLibraryFile(Path));
        RefreshEntries();
        return;
    }
    CheckTimer.stop();
}

void TMainform::MarkEntry(QListWidgetItem *aItem, const TLoadResult &aResult) {
    aItem->setData(PendingRole, false);
    aItem->setData(ItemsRole, aResult.IsLibrary() ? aResult.ItemsRead : -1);
    if (aResult.Kind == TLoadResult::Loaded) {
        aItem->setData(Qt::DecorationRole, QVariant());
        aItem->setData(ProblemRole, QVariant());
        return;
    }
    aItem->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
    aItem->setData(ProblemRole, aResult.Describe());
}

void TMainform::RefreshEntries() {
    // The file name first, so that a narrow list still shows it; the folder
    // after it, and the whole path in the tooltip.
    QSet<QString> Seen;
    for (int Row = 0; Row < ListBox1->count(); ++Row) {
        QListWidgetItem *Item = ListBox1->item(Row);
        const QString Path = Item->data(PathRole).toString();
        const QString Problem = Item->data(ProblemRole).toString();
        const bool Pending = Item->data(PendingRole).toBool();
        const qint64 Items = Item->data(ItemsRole).toLongLong();
        const QString Key = Item->data(KeyRole).toString();
        const bool Repeated = Seen.contains(Key);
        Seen.insert(Key);

        QStringList Parts{FileNameOf(Path)};
        QStringList Tip{Path};
        if (!Problem.isEmpty()) {
            Tip.append(Problem);
        } else if (!Pending) {
            Parts.append(CountOfItems(Items));
            Tip.append(CountOfItems(Items));
        }
        if (Repeated) {
            Parts.append(tr("repeated"));
            Tip.append(tr("Listed above already: this entry adds nothing."));
        }
        Parts.append(FolderOf(Path));
        Item->setText(Parts.join(QStringLiteral(" \u2014 ")));
        Item->setToolTip(Tip.join(QLatin1Char('\n')));
        QFont Font = Item->font();
        Font.setItalic(Repeated);
        Item->setFont(Font);
    }
    if (!Busy)
        SetStatusLine(ListBox1->count() == 0
                          ? QString()
                          : tr("%1 in the list").arg(CountOfLibraries(ListBox1->count())));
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
    RefreshEntries();
}

void TMainform::RemoveSelected() {
    const int Row = SelectedRow();
    if (Busy || Row < 0)
        return;
    delete ListBox1->takeItem(Row);
    RefreshEntries();
}

void TMainform::ShowEntryMenu(const QPoint &aAt) {
    if (Busy)
        return;
    if (QListWidgetItem *Item = ListBox1->itemAt(aAt))
        ListBox1->setCurrentItem(Item);
    const int Row = SelectedRow();
    QMenu Menu(this);
    QAction *Remove = Menu.addAction(tr("Remove"), this, &TMainform::RemoveSelected);
    Remove->setShortcut(QKeySequence::Delete);
    QAction *Up = Menu.addAction(tr("Move up"), this, [this] { MoveSelected(-1); });
    Up->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
    QAction *Down = Menu.addAction(tr("Move down"), this, [this] { MoveSelected(+1); });
    Down->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
    Menu.addSeparator();
    QAction *Show = Menu.addAction(tr("Show in folder"), this, [this, Row] {
        ShowFolder(QFileInfo(ListBox1->item(Row)->data(PathRole).toString()).absolutePath());
    });
    Remove->setEnabled(Row >= 0);
    Up->setEnabled(Row > 0);
    Down->setEnabled(Row >= 0 && Row + 1 < ListBox1->count());
    Show->setEnabled(Row >= 0);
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
    ListBox1->clear();
    RefreshEntries();
}

void TMainform::SpeedButton1Click(QObject *) {
    MoveSelected(-1);
}

void TMainform::SpeedButton2Click(QObject *) {
    MoveSelected(+1);
}

bool TMainform::eventFilter(QObject *aWatched, QEvent *aEvent) {
    if (aEvent->type() == QEvent::KeyPress) {
        const auto *Key = static_cast<QKeyEvent *>(aEvent);
        const bool Enter = Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter;
        if (auto *Button = qobject_cast<QAbstractButton *>(aWatched);
            Button && Enter && Key->modifiers() == Qt::NoModifier) {
            // At once: Enter on "Cancel" must stop the run now, not after an animation.
            if (Button->isEnabled())
                Button->click();
            return true;
        }
        if (aWatched == ListBox1) {
            if (Key->key() == Qt::Key_Delete) {
                RemoveSelected();
                return true;
            }
            if (Key->modifiers() == Qt::ControlModifier &&
                (Key->key() == Qt::Key_Up || Key->key() == Qt::Key_Down)) {
                MoveSelected(Key->key() == Qt::Key_Up ? -1 : +1);
                return true;
            }
        }
        // Enter while the file dialog's completion list is open takes the
        // highlighted name, or only closes the list; it never accepts the
        // dialog with the half-typed name under the list.
        if (auto *Popup = qobject_cast<QAbstractItemView *>(aWatched);
            Popup && Enter && Popup->isVisible() &&
            Popup->property("KivmergeCompleter").isValid()) {
            auto *Completer = Popup->property("KivmergeCompleter").value<QCompleter *>();
            auto *Edit = Completer ? qobject_cast<QLineEdit *>(Completer->widget()) : nullptr;
            if (Edit && Popup->currentIndex().isValid())
                Edit->setText(Completer->pathFromIndex(Popup->currentIndex()));
            Popup->hide();
            return true;
        }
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

void TMainform::keyPressEvent(QKeyEvent *aEvent) {
    if (Busy && aEvent->key() == Qt::Key_Escape) {
        CancelMerge();
        return;
    }
    QWidget::keyPressEvent(aEvent);
}

void TMainform::showEvent(QShowEvent *aEvent) {
    QWidget::showEvent(aEvent);
    ResumeChecks();
}

void TMainform::ResumeChecks() {
    if (!Busy && !CheckTimer.isActive())
        for (int Row = 0; Row < ListBox1->count(); ++Row)
            if (ListBox1->item(Row)->data(PendingRole).toBool()) {
                CheckTimer.start();
                break;
            }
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
    for (QWidget *Control :
         std::initializer_list<QWidget *>{Button1, Button3, SpeedButton1, SpeedButton2, ListBox1})
        Control->setEnabled(!aBusy);
    Button2->setText(aBusy ? tr("Cancel") : tr("Merge and save library"));
    if (!aBusy) {
        setWindowTitle(QStringLiteral("Kivmerge"));
        ListBox1->setFocus(Qt::OtherFocusReason);
        ResumeChecks();
    }
    if (!aBusy && CloseRequested)
        close();
}

void TMainform::CancelMerge() {
    if (!Busy)
        return;
    MergeJob->Cancel();
    SetStatusLine(tr("Stopping the merge..."));
}

bool TMainform::AskStopMergeBox() {
    QMessageBox Box(QMessageBox::Question, MessageTitle(),
                    tr("A merge is running. Stop it and close the window? Nothing will be "
                       "written."),
                    QMessageBox::NoButton, this);
    Box.addButton(tr("Stop and close"), QMessageBox::AcceptRole);
    QPushButton *Go = Box.addButton(tr("Go on merging"), QMessageBox::RejectRole);
    Box.setDefaultButton(Go);
    Box.exec();
    return Box.clickedButton() != Go;
}

void TMainform::closeEvent(QCloseEvent *aEvent) {
    if (Busy) {
        // Closing now would destroy the engines under the running merge; the
        // window closes as soon as the stopped run has returned.
        aEvent->ignore();
        if (!CloseRequested && Busy && AskStopMerge()) {
            CloseRequested = true;
            CancelMerge();
        }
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
        ShowMessage(QMessageBox::NoIcon, tr("Sorry, you need at least two libraries"));
        return;
    }
    SetBusy(true);
    // The first entry that loads is the base of the merge: when the first entry
    // fails, the next library takes its place whole, as kivmerge-cli
    // --keep-going does; entries that fail are left out and reported.
    const TMergeReport &Report = MergeJob->Merge(Entries);
    for (qsizetype Row = 0; Row < Report.Inputs.size() && Row < ListBox1->count(); ++Row) {
        const TInputReport &Input = Report.Inputs.at(Row);
        if (Report.Cancelled && Input.Load.ItemsRead == 0 && Input.Load.Kind == TLoadResult::Loaded)
            continue; // not reached before the stop
        if (Input.Load.Kind != TLoadResult::Loaded)
            LoadProblems.append(Input.Path + QStringLiteral(": ") + Input.Load.Describe());
        MarkEntry(ListBox1->item(int(Row)), Input.Load);
    }
    RefreshEntries();
    LoadedEntries = int(Report.LibrariesMerged());
    SetBusy(WasBusy);
    if (!Report.Failure.isEmpty())
        throw TEngineError(Report.Failure);
}

TMergeSummary TMainform::Summarize(const TMergeReport &aReport, const QStringList &aProblems) {
    TMergeSummary Summary;
    const QString Line = tr("%1 from %2 written to %3")
                             .arg(CountOfItems(aReport.Items),
                                  CountOfLibraries(aReport.LibrariesMerged()), aReport.Output);
    if (aProblems.isEmpty()) {
        Summary.Text = Line;
    } else {
        Summary.Icon = QMessageBox::Warning;
        Summary.Text = tr("The merged library was written to %1, but these libraries were left "
                          "out or only partly read:\n\n%2")
                           .arg(aReport.Output, aProblems.join(QLatin1Char('\n'))) +
                       QStringLiteral("\n\n") + Line;
    }
    if (aReport.Written)
        Summary.Folder = QFileInfo(aReport.Output).absolutePath();

    QStringList Details{tr("Libraries, in merge order:")};
    for (qsizetype K = 0; K < aReport.Inputs.size(); ++K) {
        const TInputReport &Input = aReport.Inputs.at(K);
        QString Outcome =
            Input.Merged
                ? tr("%1 read, %2 added").arg(CountOfItems(Input.ItemsRead())).arg(Input.ItemsAdded)
                : tr("left out");
        if (Input.Load.Kind != TLoadResult::Loaded)
            Outcome = Input.Load.Describe() + QStringLiteral("; ") + Outcome;
        Details.append(QStringLiteral("%1. %2: %3").arg(K + 1).arg(Input.Path, Outcome));
    }
    Details.append(QString());
    if (aReport.Duplicates.isEmpty()) {
        Details.append(tr("No name was left out as a duplicate."));
    } else {
        Details.append(tr("Left out as duplicates (%1), with the library that gave the item "
                          "written:")
                           .arg(CountOfItems(aReport.ItemsLeftOut())));
        // Each library's label made once: a large merge leaves out tens of
        // thousands of names, and the summary comes before the window is free.
        QStringList Labels;
        for (qsizetype K = 0; K < aReport.Inputs.size(); ++K)
            Labels.append(
                QStringLiteral("%1. %2").arg(K + 1).arg(FileNameOf(aReport.Inputs.at(K).Path)));
        auto Name = [&](qsizetype aInput) {
            return aInput >= 0 && aInput < Labels.size()
                       ? Labels.at(aInput)
                       : QStringLiteral("%1. %2").arg(aInput + 1).arg(QString());
        };
        // The names' lines go straight into the text, in room taken once: a
        // list of lines joined afterwards would take their memory twice.
        const TFilledText Line(tr("\"%1\": kept from %2, left out of %3"));
        QString Text = Details.join(QLatin1Char('\n'));
        qsizetype Room = Text.size();
        for (const TDuplicateReport &Duplicate : aReport.Duplicates)
            Room += Duplicate.Name.size() + 64 + 16 * Duplicate.Dropped.size();
        Text.reserve(Room);
        QString Dropped; // reused: its room stays from one name to the next
        for (const TDuplicateReport &Duplicate : aReport.Duplicates) {
            Dropped.resize(0);
            for (qsizetype I = 0; I < Duplicate.Dropped.size(); ++I) {
                if (I > 0)
                    Dropped += QStringLiteral(", ");
                Dropped += Name(Duplicate.Dropped.at(I));
            }
            Text += u'\n';
            Line.FillInto(Text, {Duplicate.Name, Name(Duplicate.Kept), Dropped});
        }
        Summary.Details = std::move(Text);
        return Summary;
    }
    Summary.Details = Details.join(QLatin1Char('\n'));
    return Summary;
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
    if (ListBox1->count() < 2) {
        Fusion(this);
        return;
    }
    SetBusy(true);
    // What is told in a box waits until the window is back to normal, so that
    // the box does not sit over a window that still says it is busy.
    std::function<void()> Tell;
    const QString Cancelled = tr("The merge was cancelled; nothing was written.");
    try {
        Fusion(this);
        if (MergeJob->Report().Cancelled) {
            SetProgressPosition(0);
            SetStatus(NothingWritten());
            SetStatusLine(Cancelled);
        } else if (LoadedEntries == 0) {
            SetStatus(NothingWritten());
            SetStatusLine(tr("Nothing was written: none of the libraries could be loaded."));
            const QString Text = tr("Nothing was written to %1: none of the libraries could be "
                                    "loaded.\n\n%2")
                                     .arg(Output, LoadProblems.join(QLatin1Char('\n')));
            Tell = [this, Text] { ShowMessage(QMessageBox::Warning, Text); };
        } else {
            const TMergeReport &Report = MergeJob->Save(Output);
            if (!Report.Failure.isEmpty())
                throw TEngineError(Report.Failure);
            if (Report.Cancelled) {
                SetProgressPosition(0);
                SetStatus(NothingWritten());
                SetStatusLine(Cancelled);
            } else {
                TMergeSummary Summary;
                try {
                    Summary = MakeSummary(Report, LoadProblems);
                } catch (const std::bad_alloc &) {
                    // The library is written and in place: only the list of
                    // what the merge did ran short of memory.
                    Summary = TMergeSummary();
                    Summary.Text = tr("The merged library was written to %1; there was not "
                                      "enough memory to list what the merge did.")
                                       .arg(Output);
                    if (Report.Written)
                        Summary.Folder = QFileInfo(Output).absolutePath();
                }
                SetStatusLine(Summary.Text.section(QLatin1Char('\n'), -1));
                Tell = [this, Summary] { ShowSummary(Summary); };
            }
        }
    } catch (const std::exception &Error) {
        // The old file is untouched; the status line must not claim otherwise.
        const auto *EngineError = dynamic_cast<const TEngineError *>(&Error);
        const QString Message =
            EngineError
                ? EngineError->message()
                : tr("%1: cannot be saved: %2").arg(Output, QString::fromLocal8Bit(Error.what()));
        SetProgressPosition(0);
        SetStatus(NothingWritten());
        SetStatusLine(NothingWritten() + QStringLiteral(": ") + Message);
        Tell = [this, Message] { ShowMessage(QMessageBox::Critical, Message); };
    }
    const bool Closing = CloseRequested;
    SetBusy(false);
    if (Tell && !Closing)
        Tell();
}

// ---------------------------------------------------------------- dialogs

// Qt's own file dialog (used where the platform has none) leaves its
// completion list open when the dialog closes under it; the list then takes
// the next click meant for the window.
static void WatchCompleters(QFileDialog *aDialog, QObject *aFilter) {
    for (QCompleter *Completer : aDialog->findChildren<QCompleter *>()) {
        QAbstractItemView *Popup = Completer->popup();
        if (Popup->property("KivmergeCompleter").isValid())
            continue;
        Popup->setProperty("KivmergeCompleter", QVariant::fromValue(Completer));
        Popup->installEventFilter(aFilter);
        QObject::connect(aDialog, &QDialog::finished, Popup, &QWidget::hide);
    }
}

QString TMainform::RunFileDialog(QFileDialog *aDialog, QString &aLastChosen) {
    if (!aLastChosen.isEmpty())
        aDialog->selectFile(aLastChosen);
    WatchCompleters(aDialog, this);
    if (aDialog->exec() != QDialog::Accepted || aDialog->selectedFiles().isEmpty())
        return QString();
    aLastChosen = aDialog->selectedFiles().constFirst();
    QSettings().setValue(QLatin1String(DialogKeys[aDialog == SaveDialog1]),
                         aDialog->directory().absolutePath());
    return QDir::toNativeSeparators(aLastChosen);
}

QStringList TMainform::RunOpenDialog() {
    if (RunFileDialog(OpenDialog1, LastOpened).isEmpty())
        return {};
    QStringList Paths;
    for (const QString &Path : OpenDialog1->selectedFiles())
        Paths.append(QDir::toNativeSeparators(Path));
    return Paths;
}

void TMainform::ShowMessageBox(QMessageBox::Icon aIcon, const QString &aText) {
    QMessageBox Box(aIcon, MessageTitle(), aText, QMessageBox::Ok, this);
    Box.exec();
}

void TMainform::ShowSummaryBox(const TMergeSummary &aSummary) {
    QMessageBox Box(aSummary.Icon, MessageTitle(), aSummary.Text, QMessageBox::Ok, this);
    Box.setDetailedText(aSummary.Details);
    QPushButton *Open = nullptr;
    if (!aSummary.Folder.isEmpty())
        Open = Box.addButton(tr("Open folder"), QMessageBox::ActionRole);
    Box.setDefaultButton(QMessageBox::Ok);
    Box.exec();
    if (Open && Box.clickedButton() == Open)
        ShowFolder(aSummary.Folder);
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
            Paths.append(QDir::toNativeSeparators(QFileInfo(Argument).absoluteFilePath()));
    }
    return Paths;
}
