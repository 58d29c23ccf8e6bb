// SPDX-License-Identifier: MIT
#include "MainLayout.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionProgressBar>
#include <QToolButton>

#include <algorithm>

// Works out where the window's controls go and in which font, and builds the buttons and labels.
// The geometry functions only compute: the window applies the result of PlacesFor at creation and
// on each resize, and takes that of WidenedForPreview as its new geometry. The progress bar keeps
// what it paints apart from its value.
TPlaces PlacesFor(const QSize &aWindow) {
    int Wider = std::max(0, aWindow.width() - Design::Width);
    const int Taller = std::max(0, aWindow.height() - Design::Height);
    TPlaces Places;
    // The preview takes most of the room a wider window gives, the designed
    // controls the rest.
    if (Wider >= Design::PreviewMinWidth) {
        // A window 1100 wide has 683 to spare: 320 plus two thirds of the other 363 give the
        // preview 562, and the list and bar get 121. The pane starts at 538 and is 546 wide, 16
        // short of the window's edge.
        const int Width = Design::PreviewMinWidth + (Wider - Design::PreviewMinWidth) * 2 / 3;
        Wider -= Width;
        Places.Preview = QRect(Design::Width + Wider, Design::Button1.top(), Width - 16,
                               Design::Height + Taller - Design::Button1.top() - 16);
    }
    Places.ListBox1 = QRect(26, 80, 335 + Wider, 201 + Taller);
    Places.SpeedButton1 = QPoint(367 + Wider, 80);
    Places.SpeedButton2 = QPoint(367 + Wider, 259 + Taller);
    Places.ProgressBar1 = QRect(24, 295 + Taller, 211 + Wider, Design::ProgressBarHeight);
    Places.Label1 = QPoint(256 + Wider, 299 + Taller);
    // In the free band between the bar and the credit, so that nothing of
    // the designed window moves for it.
    Places.StatusLine = QPoint(24, 320 + Taller);
    Places.StatusLineWidth = 377 + Wider;
    Places.Label3 = QPoint(98 + Wider / 2, 344 + Taller);
    return Places;
}

QFont ChooseFont(const std::function<bool(const QFont &)> &aFits) {
    // Qt silently substitutes another family for a missing one, so the name is looked up first.
    if (QFontDatabase::families().contains(QStringLiteral("Tahoma"), Qt::CaseInsensitive)) {
        QFont Tahoma(QStringLiteral("Tahoma"));
        Tahoma.setPixelSize(Design::FontPixels);
        if (aFits(Tahoma))
            return Tahoma;
    }
    // Most sans-serifs are wider than Tahoma.
    struct TTry {
        int Pixels;
        int Stretch;
    };
    // At 11 and 10 pixels the normal width is tried before the narrower cut; 9 pixels is tried
    // only narrowed.
    static constexpr TTry Tries[] = {{Design::FontPixels, QFont::Unstretched},
                                     {Design::FontPixels, QFont::SemiCondensed},
                                     {Design::FontPixels - 1, QFont::Unstretched},
                                     {Design::FontPixels - 1, QFont::SemiCondensed},
                                     {Design::FontPixels - 2, QFont::SemiCondensed}};
    QFont Sans;
    for (const TTry &Try : Tries) {
        Sans = QFont(QStringLiteral("Sans Serif"));
        Sans.setStyleHint(QFont::SansSerif);
        Sans.setPixelSize(Try.Pixels);
        Sans.setStretch(Try.Stretch);
        if (aFits(Sans))
            break;
    }
    return Sans;
}

bool TEnterClicks::eventFilter(QObject *aWatched, QEvent *aEvent) {
    if (aEvent->type() != QEvent::KeyPress)
        return false;
    const auto *Key = static_cast<QKeyEvent *>(aEvent);
    auto *Button = qobject_cast<QAbstractButton *>(aWatched);
    if (!Button || (Key->key() != Qt::Key_Return && Key->key() != Qt::Key_Enter) ||
        Key->modifiers() != Qt::NoModifier)
        return false;
    // A disabled button is not clicked, but its Enter is still used up here.
    if (Button->isEnabled())
        Button->click();
    return true;
}

QPushButton *MakePushButton(QWidget *aParent, const char *aName, QRect aPlace,
                            QObject *aEnterClicks) {
    auto *Button = new QPushButton(aParent);
    Button->setObjectName(QLatin1String(aName));
    Button->setGeometry(aPlace);
    Button->setAutoDefault(false);
    Button->installEventFilter(aEnterClicks);
    return Button;
}

QToolButton *MakeSpeedButton(QWidget *aParent, const char *aName, QPoint aPlace,
                             QObject *aEnterClicks) {
    auto *Button = new QToolButton(aParent);
    Button->setObjectName(QLatin1String(aName));
    Button->setGeometry(QRect(aPlace, Design::SpeedButton));
    Button->setFocusPolicy(Qt::TabFocus);
    Button->installEventFilter(aEnterClicks);
    return Button;
}

QLabel *MakeLabel(QWidget *aParent, const char *aName, Qt::Alignment aAlignment) {
    auto *Label = new QLabel(aParent);
    Label->setObjectName(QLatin1String(aName));
    Label->setAlignment(aAlignment);
    // By default a QLabel guesses the format and would render text that looks like markup.
    Label->setTextFormat(Qt::PlainText);
    return Label;
}

QRect WidenedForPreview(const QRect &aWindow, const QRect &aFrame, const QRect &aRoom) {
    const QSize Border = aFrame.size() - aWindow.size();
    QRect Window = aWindow;
    // The bound comes last, so the screen wins: with a border 16 wide and a room of 1000, the
    // width ends at 984, not 1100.
    Window.setSize(aWindow.size().expandedTo(Design::PreviewWindow).boundedTo(aRoom.size() - Border));
    // The wider window stays on the screen.
    const QRect Frame(aFrame.topLeft(), Window.size() + Border);
    Window.translate(-std::max(0, Frame.right() - aRoom.right()),
                     -std::max(0, Frame.bottom() - aRoom.bottom()));
    return Window;
}

// The field's clear button must be enabled beforehand; otherwise the action is not found and
// aClear goes unused.
void NameFilterField(QLineEdit *aField, const QString &aName, const QString &aClear) {
    aField->setPlaceholderText(aName);
    aField->setAccessibleName(aName);
    // The clear button is Qt's own, a tool button that shows this action;
    // without a text it has no name.
    if (auto *Clear = aField->findChild<QAction *>(QStringLiteral("_q_qlineeditclearaction")))
        Clear->setText(aClear);
}

void TSilentProgressBar::Show(int aPosition, int aMax) {
    // At least 1, as it divides below and a range of 0 to 0 would show a busy bar.
    const int Max = std::max(aMax, 1);
    const int Position = std::clamp(aPosition, 0, Max);
    const qint64 Width = std::max(1, width());
    // Compares whole pixels: 211 wide with a maximum of 1000, going from 4 to 5 moves the edge
    // from 0 to 1 and repaints, while 5 to 9 stays at 1. The 64-bit width keeps the products from
    // overflowing.
    const bool Moves = Width * Position / Max != Width * ShownPosition / ShownMax;
    ShownPosition = Position;
    ShownMax = Max;
    if (Moves)
        update();
}

void TSilentProgressBar::Tell(int aPosition, int aMax) {
    Show(aPosition, aMax);
    // The range goes first, because QProgressBar ignores a value outside its current range.
    if (minimum() != 0 || maximum() != ShownMax)
        setRange(0, ShownMax);
    if (value() != ShownPosition)
        setValue(ShownPosition);
}

// QProgressBar paints from this option, so replacing its numbers lets the painted bar differ from
// value().
void TSilentProgressBar::initStyleOption(QStyleOptionProgressBar *aOption) const {
    QProgressBar::initStyleOption(aOption);
    aOption->minimum = 0;
    aOption->maximum = ShownMax;
    aOption->progress = ShownPosition;
}
