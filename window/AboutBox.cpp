// SPDX-License-Identifier: MIT
#include "AboutBox.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include "EngineTexts.h"
#include "KivmergeVersion.h"

namespace {

// Builds a dialog whose whole content is made once, in the constructor: labels stacked in one
// column with a button row below. Both buttons close it through accept(), so the dialog's result
// does not tell them apart; the Preview flag does, and it is read after closing. Text passes
// through a helper that forces plain text, so a character such as "<" in a settings path is shown
// and not taken as markup.
QLabel *PlainLabel(const QString &aText, QWidget *aParent) {
    auto *Label = new QLabel(aParent);
    Label->setTextFormat(Qt::PlainText);
    Label->setWordWrap(true);
    Label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Label->setText(aText);
    return Label;
}

} // namespace

// QSettings without arguments builds its file name from the application's organisation and
// application names, so these must be set before this is called.
QString SettingsFileText() {
    return ShownName(QDir::toNativeSeparators(QSettings().fileName()));
}

TAboutBox::TAboutBox(QWidget *aParent) : QDialog(aParent) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(tr("About Kivmerge"));
    auto *Layout = new QVBoxLayout(this);

    Heading = PlainLabel(QStringLiteral("Kivmerge " KIVMERGE_VERSION), this);
    QFont Large = Heading->font();
    Large.setBold(true);
    // Scales from the label's own font, so the heading follows the user's font size: 10 pt becomes
    // 13 pt.
    Large.setPointSizeF(Large.pointSizeF() * 1.3);
    Heading->setFont(Large);
    Layout->addWidget(Heading);

    Help = PlainLabel(
        QStringList{
            tr("Merges Kivara libraries (.kvl) into one. Where libraries hold items of the same "
               "name, the library higher in the list gives the item; the result is sorted by "
               "name."),
            QString(),
            tr("Add library (Ctrl+O) adds libraries to the list; files and folders dropped on "
               "the list are added where they are dropped."),
            tr("Up and Down (Ctrl+Up, Ctrl+Down) change the order; Delete removes the selected "
               "library; Ctrl+Z takes an edit back."),
            tr("Merge and save library (Ctrl+S) asks where to write the result, then merges; "
               "Escape stops a running merge."),
            tr("Preview (Ctrl+P) widens the window and shows what a merge would write, "
               "without writing anything."),
            tr("kivmerge-cli merges the same way from scripts."),
        }
            .join(QLatin1Char('\n')),
        this);
    Help->setObjectName(QStringLiteral("Help"));
    Layout->addWidget(Help);

    // The licence's own words, as --version prints them.
    const QString Lines = QString::fromUtf8(KIVMERGE_VERSION_NOTICE);
    // Sections 0 to 1 are the first two lines of the notice; further lines are left out.
    Notice = PlainLabel(Lines.section(QLatin1Char('\n'), 0, 1), this);
    Notice->setObjectName(QStringLiteral("Notice"));
    Layout->addWidget(Notice);

    Settings = PlainLabel(tr("Settings (the folders the dialogs were last in) are kept in %1")
                              .arg(SettingsFileText()),
                          this);
    Settings->setObjectName(QStringLiteral("Settings"));
    Layout->addWidget(Settings);

    auto *Buttons = new QDialogButtonBox(this);
    PreviewButton = Buttons->addButton(tr("Show preview"), QDialogButtonBox::ActionRole);
    // Push buttons in a dialog are auto-default, and one with the focus would take Enter. With
    // this off, Enter keeps pressing Close.
    PreviewButton->setAutoDefault(false);
    CloseButton = Buttons->addButton(QDialogButtonBox::Close);
    CloseButton->setDefault(true);
    Layout->addWidget(Buttons);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
    // The flag is set before accept(), as accept() emits the dialog's closing signals and a slot
    // on them may already ask PreviewAsked().
    connect(PreviewButton, &QPushButton::clicked, this, [this] {
        Preview = true;
        accept();
    });
    setMinimumWidth(fontMetrics().averageCharWidth() * 60);
    CloseButton->setFocus();
}
