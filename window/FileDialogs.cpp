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

TFileDialogs::TFileDialogs(QWidget *aWindow) : QObject(aWindow) {
    Open = new QFileDialog(aWindow);
    Open->setObjectName(QStringLiteral("OpenDialog1"));
    Open->setAcceptMode(QFileDialog::AcceptOpen);
    // A name that does not exist yet is taken as typed; several files can be
    // chosen at once in the dialog's own views.
    Open->setFileMode(QFileDialog::AnyFile);
    for (auto *View : Open->findChildren<QAbstractItemView *>())
        if (View->objectName() == QLatin1String("listView") ||
            View->objectName() == QLatin1String("treeView"))
            View->setSelectionMode(QAbstractItemView::ExtendedSelection);

    Save = new QFileDialog(aWindow);
    Save->setObjectName(QStringLiteral("SaveDialog1"));
    Save->setAcceptMode(QFileDialog::AcceptSave);
    Save->setFileMode(QFileDialog::AnyFile);
    Save->setDefaultSuffix(QStringLiteral("kvl"));
    Save->setOption(QFileDialog::DontConfirmOverwrite);

    const QSettings Settings;
    for (QFileDialog *Dialog : {Open, Save}) {
        const QString Folder =
            Settings.value(QLatin1String(Dialog == Save ? SaveFolderKey : OpenFolderKey))
                .toString();
        if (!Folder.isEmpty() && QFileInfo(Folder).isDir())
            Dialog->setDirectory(Folder);
    }
}

QStringList TFileDialogs::AskOpenFiles() {
    if (Ask(Open, LastOpened).isEmpty())
        return {};
    QStringList Paths;
    for (const QString &Path : Open->selectedFiles())
        Paths.append(QDir::toNativeSeparators(Path));
    return Paths;
}

QString TFileDialogs::AskSaveFile() {
    return Ask(Save, LastSaved);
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

void ShowMessageBox(QWidget *aParent, const QString &aTitle, QMessageBox::Icon aIcon,
                    const QString &aText) {
    QMessageBox Box(aIcon, aTitle, aText, QMessageBox::Ok, aParent);
    Box.exec();
}

void ShowSummaryBox(QWidget *aParent, const QString &aTitle, const TMergeSummary &aSummary,
                    const std::function<void(const QString &)> &aShowFolder) {
    const QMessageBox::Icon Icon =
        aSummary.Icon == TSummaryIcon::Warning ? QMessageBox::Warning : QMessageBox::Information;
    QMessageBox Box(Icon, aTitle, aSummary.Text, QMessageBox::Ok, aParent);
    Box.setDetailedText(aSummary.Details);
    QPushButton *Open = nullptr;
    if (!aSummary.Folder.isEmpty())
        Open = Box.addButton(TTexts::tr("Open folder"), QMessageBox::ActionRole);
    Box.setDefaultButton(QMessageBox::Ok);
    Box.exec();
    if (Open && Box.clickedButton() == Open)
        aShowFolder(aSummary.Folder);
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

void ShowFolderOnDesktop(const QString &aFolder) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(aFolder));
}
