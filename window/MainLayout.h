// SPDX-License-Identifier: MIT
// The window as designed: its sizes in pixels, where the controls go at the
// designed size and in a larger window, its font, and the small control
// classes it is made of.
#pragma once

#include <QFont>
#include <QObject>
#include <QProgressBar>
#include <QRect>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace Design {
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
constexpr int Width = 417;
constexpr int Height = 373;

// The controls that keep their place whatever the window's size.
constexpr QRect Button1(24, 32, 75, 25);
constexpr QRect Button3(128, 32, 75, 25);
constexpr QRect Button2(235, 32, 126, 25);
constexpr QSize SpeedButton(34, 22);
constexpr int ProgressBarHeight = 17;
constexpr int Label3Width = 232;
// The room beside the designed window from which the preview shows.
constexpr int PreviewMinWidth = 320;
// The window's size when the preview is asked for: room for both.
constexpr QSize PreviewWindow(1100, 600);
} // namespace Design

// Where the controls that move or grow with the window go. Smaller than
// designed, nothing moves (the window is then cut off, as it was designed to
// be); larger, the list, the bar and the status line grow, and what sits
// below or right of them moves along.
struct TPlaces {
    QRect ListBox1;
    QPoint SpeedButton1;
    QPoint SpeedButton2;
    QRect ProgressBar1;
    QPoint Label1;
    QPoint StatusLine;
    int StatusLineWidth = 0;
    QPoint Label3;
    // The preview, right of the designed window once it is wide enough;
    // empty while it is not.
    QRect Preview;
};
TPlaces PlacesFor(const QSize &aWindow);
// The window's geometry (aWindow, inside its frame aFrame) grown until the
// preview shows, as far as the screen's room aRoom allows, and moved so that
// it stays on the screen.
QRect WidenedForPreview(const QRect &aWindow, const QRect &aFrame, const QRect &aRoom);

// The designed Tahoma where it is installed; otherwise the system's
// sans-serif, in the first of a few narrower cuts and smaller sizes in which
// aFits finds that every text fits (the last one when none does).
QFont ChooseFont(const std::function<bool(const QFont &)> &aFits);

// The designed controls on aParent, named aName as designed. A push button
// is never a default button; a speed button is reached by Tab, but a click
// leaves the focus on the list it acts on. Enter clicks both (aEnterClicks).
QPushButton *MakePushButton(QWidget *aParent, const char *aName, QRect aPlace,
                            QObject *aEnterClicks);
QToolButton *MakeSpeedButton(QWidget *aParent, const char *aName, QPoint aPlace,
                             QObject *aEnterClicks);
// A label that shows its text as plain text.
QLabel *MakeLabel(QWidget *aParent, const char *aName, Qt::Alignment aAlignment);
// A filter field with a clear button, its hint aName; a screen reader names
// the field aName and its clear button aClear.
void NameFilterField(QLineEdit *aField, const QString &aName, const QString &aClear);

// The bar shows no text, but QProgressBar formats its percentage (through the
// locale) at every change of value all the same; that was a fifth of a large
// merge's time. What it paints (Show) may run ahead of its value (Tell):
// setValue paints at once and is an event for every screen reader listening,
// so a run shows the bar every frame and sets its value a few times a second.
class TSilentProgressBar : public QProgressBar {
public:
    using QProgressBar::QProgressBar;
    QString text() const override { return isTextVisible() ? QProgressBar::text() : QString(); }
    // Painted at the next turn of the event loop, when it moves by a pixel.
    void Show(int aPosition, int aMax);
    // The range and value, as screen readers read them; shown as well.
    void Tell(int aPosition, int aMax);

protected:
    void initStyleOption(QStyleOptionProgressBar *aOption) const override;

private:
    int ShownPosition = 0;
    int ShownMax = 1;
};

// Enter presses the focused button it is installed on, as Space does, and at
// once: Enter on "Cancel" must stop the run now, not after an animation.
class TEnterClicks : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;
};
