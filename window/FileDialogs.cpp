// SPDX-License-Identifier: MIT
#include "FileDialogs.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QUrl>

#include <algorithm>

#include "EngineTexts.h"

namespace {

// The boxes' texts are the window's, and keep its context in the catalogue.
struct TTexts {
    Q_DECLARE_TR_FUNCTIONS(TMainform)
};

const char *const OpenFolderKey = "Dialogs/OpenFolder";
const char *const SaveFolderKey = "Dialogs/SaveFolder";
// Set on a completion list that this filter watches; holds its completer.
const char *const CompleterProperty = "KivmergeCompleter";

} // namespace

TFileDialogs::TFileDialogs(QWidget *aWindow) : QObject(aWindow), Window(aWindow) {}

QFileDialog *TFileDialogs::OpenDialog() {
    if (!Open)
        MakeOpen();
    return Open;
}

QFileDialog *TFileDialogs::SaveDialog() {
    if (!Save)
        MakeSave();
    return Save;
}

void TFileDialogs::SetTexts(const QString &aOpenTitle, const QString &aNameFilter) {
    OpenTitle = aOpenTitle;
    NameFilter = aNameFilter;
    if (Open) {
        Open->setWindowTitle(OpenTitle);
        Open->setNameFilter(NameFilter);
    }
    if (Save)
        Save->setNameFilter(NameFilter);
}

void TFileDialogs::MakeOpen() {
    Open = new QFileDialog(Window);
    Open->setObjectName(QStringLiteral("OpenDialog1"));
    Open->setAcceptMode(QFileDialog::AcceptOpen);
    // A name that does not exist yet is taken as typed; several files can be
    // chosen at once in the dialog's own views.
    Open->setFileMode(QFileDialog::AnyFile);
    for (auto *View : Open->findChildren<QAbstractItemView *>())
        if (View->objectName() == QLatin1String("listView") ||
            View->objectName() == QLatin1String("treeView"))
            View->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Qt makes its own dialog's widgets only when the desktop has no dialog of
    // its own. The desktop's dialog chooses several files only in the mode
    // for existing files, and takes no name of a file that does not exist in
    // any mode; so it is asked for existing files, and Qt's own for any.
    if (!Open->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        Open->setFileMode(QFileDialog::ExistingFiles);
    Open->setWindowTitle(OpenTitle);
    Open->setNameFilter(NameFilter);
    StartInLastFolder(Open);
}

void TFileDialogs::MakeSave() {
    Save = new QFileDialog(Window);
    Save->setObjectName(QStringLiteral("SaveDialog1"));
    Save->setAcceptMode(QFileDialog::AcceptSave);
    Save->setFileMode(QFileDialog::AnyFile);
    Save->setDefaultSuffix(QStringLiteral("kvl"));
    Save->setOption(QFileDialog::DontConfirmOverwrite);
    Save->setNameFilter(NameFilter);
    StartInLastFolder(Save);
}

void TFileDialogs::StartInLastFolder(QFileDialog *aDialog) {
    const QString Folder =
        QSettings()
            .value(QLatin1String(aDialog == Save ? SaveFolderKey : OpenFolderKey))
            .toString();
    if (!Folder.isEmpty() && QFileInfo(Folder).isDir())
        aDialog->setDirectory(Folder);
}

QStringList TFileDialogs::AskOpenFiles() {
    if (Ask(OpenDialog(), LastOpened).isEmpty())
        return {};
    // Qt's own dialog selects the typed names that exist in its view and
    // then gives only those: the names as typed are what was asked for.
    QStringList Chosen = TypedNames();
    if (Chosen.isEmpty())
        Chosen = Open->selectedFiles();
    QStringList Paths;
    for (const QString &Path : Chosen)
        Paths.append(QDir::toNativeSeparators(Path));
    return Paths;
}

QStringList TFileDialogs::TypedNames() const {
    const auto *Edit = Open->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    const QString Text = Edit ? Edit->text().trimmed() : QString();
    if (Text.isEmpty())
        return {};
    // Several names are typed, or shown for a selection, each in quotes.
    QStringList Names;
    if (Text.contains(QLatin1Char('"'))) {
        const QStringList Parts = Text.split(QLatin1Char('"'));
        for (qsizetype I = 1; I < Parts.size(); I += 2)
            if (!Parts.at(I).isEmpty())
                Names.append(Parts.at(I));
    } else {
        Names.append(Text);
    }
    const QDir Folder = Open->directory();
    QStringList Paths;
    for (const QString &Name : Names)
        Paths.append(QDir::cleanPath(Folder.absoluteFilePath(Name)));
    return Paths;
}

QString TFileDialogs::AskSaveFile() {
    return Ask(SaveDialog(), LastSaved);
}

QString TFileDialogs::Ask(QFileDialog *aDialog, QString &aLastChosen) {
    if (!aLastChosen.isEmpty())
        aDialog->selectFile(aLastChosen);
    WatchCompleters(aDialog);
    if (aDialog->exec() != QDialog::Accepted || aDialog->selectedFiles().isEmpty())
        return QString();
    aLastChosen = aDialog->selectedFiles().constFirst();
    QSettings().setValue(QLatin1String(aDialog == Save ? SaveFolderKey : OpenFolderKey),
                         aDialog->directory().absolutePath());
    return QDir::toNativeSeparators(aLastChosen);
}

// Qt's own file dialog (used where the platform has none) leaves its
// completion list open when the dialog closes under it; the list then takes
// the next click meant for the window.
void TFileDialogs::WatchCompleters(QFileDialog *aDialog) {
    for (QCompleter *Completer : aDialog->findChildren<QCompleter *>()) {
        QAbstractItemView *Popup = Completer->popup();
        if (Popup->property(CompleterProperty).isValid())
            continue;
        Popup->setProperty(CompleterProperty, QVariant::fromValue(Completer));
        Popup->installEventFilter(this);
        QObject::connect(aDialog, &QDialog::finished, Popup, &QWidget::hide);
    }
}

bool TFileDialogs::eventFilter(QObject *aWatched, QEvent *aEvent) {
    // Enter while the completion list is open takes the highlighted name, or
    // only closes the list; it never accepts the dialog with the half-typed
    // name under the list.
    if (aEvent->type() != QEvent::KeyPress)
        return false;
    const int Key = static_cast<QKeyEvent *>(aEvent)->key();
    auto *Popup = qobject_cast<QAbstractItemView *>(aWatched);
    if ((Key != Qt::Key_Return && Key != Qt::Key_Enter) || !Popup || !Popup->isVisible() ||
        !Popup->property(CompleterProperty).isValid())
        return false;
    auto *Completer = Popup->property(CompleterProperty).value<QCompleter *>();
    auto *Edit = Completer ? qobject_cast<QLineEdit *>(Completer->widget()) : nullptr;
    if (Edit && Popup->currentIndex().isValid())
        Edit->setText(Completer->pathFromIndex(Popup->currentIndex()));
    Popup->hide();
    return true;
}

namespace {

// aText cut to MaxBoxLines lines, the last of them saying how many follow.
QString CappedText(const QString &aText, qsizetype *aLeftOut) {
    const QStringList Lines = aText.split(QLatin1Char('\n'));
    *aLeftOut = std::max<qsizetype>(0, Lines.size() - (MaxBoxLines - 1));
    if (Lines.size() <= MaxBoxLines) {
        *aLeftOut = 0;
        return aText;
    }
    const QString More =
        *aLeftOut == 1 ? TTexts::tr("\u2026 and 1 more line, in the details")
                       : TTexts::tr("\u2026 and %1 more lines, in the details").arg(*aLeftOut);
    return Lines.mid(0, MaxBoxLines - 1).join(QLatin1Char('\n')) + QLatin1Char('\n') + More;
}

// The box's text and details as plain text, the text cut to fit the screen;
// what is cut off goes into the details, in front of what they held.
void FillBox(QMessageBox &aBox, const QString &aText, const QString &aDetails) {
    aBox.setTextFormat(Qt::PlainText);
    qsizetype LeftOut = 0;
    aBox.setText(CappedText(aText, &LeftOut));
    QString Details = aDetails;
    if (LeftOut > 0)
        Details = aDetails.isEmpty() ? aText : aText + QStringLiteral("\n\n") + aDetails;
    // The details are a plain text view that scrolls, however long they are.
    aBox.setDetailedText(Details);
}

} // namespace

std::unique_ptr<QMessageBox> MakeMessageBox(QWidget *aParent, const QString &aTitle,
                                            QMessageBox::Icon aIcon, const QString &aText) {
    auto Box = std::make_unique<QMessageBox>(aIcon, aTitle, QString(), QMessageBox::Ok, aParent);
    FillBox(*Box, aText, QString());
    return Box;
}

void ShowMessageBox(QWidget *aParent, const QString &aTitle, QMessageBox::Icon aIcon,
                    const QString &aText) {
    MakeMessageBox(aParent, aTitle, aIcon, aText)->exec();
}

bool AskStopMergeBox(QWidget *aParent, const QString &aTitle) {
    QMessageBox Box(QMessageBox::Question, aTitle,
                    TTexts::tr("A merge is running. Stop it and close the window? Nothing will "
                               "be written."),
                    QMessageBox::NoButton, aParent);
    Box.addButton(TTexts::tr("Stop and close"), QMessageBox::AcceptRole);
    QPushButton *Go = Box.addButton(TTexts::tr("Go on merging"), QMessageBox::RejectRole);
    Box.setDefaultButton(Go);
    Box.exec();
    return Box.clickedButton() != Go;
}

bool ShowFolderOnDesktop(const QString &aFolder) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(aFolder));
}

QString NoFileManagerText(const QString &aFolder) {
    return TTexts::tr("No file manager could be started to show the folder %1.")
        .arg(ShownName(QDir::toNativeSeparators(aFolder)));
}
