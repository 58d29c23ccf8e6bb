// SPDX-License-Identifier: MIT
// What F1 shows: the program, its version and licence, how the window is
// used and its keys, where the settings are kept, and a way to the preview.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

class TAboutBox : public QDialog {
    Q_OBJECT

public:
    explicit TAboutBox(QWidget *aParent = nullptr);

    // Whether "Show preview" was pressed to close it.
    bool PreviewAsked() const { return Preview; }

    QLabel *Heading;
    QLabel *Help;
    QLabel *Notice;
    QLabel *Settings;
    QPushButton *PreviewButton;
    QPushButton *CloseButton;

private:
    bool Preview = false;
};

// The file the settings are kept in, as a person reads its name.
QString SettingsFileText();
