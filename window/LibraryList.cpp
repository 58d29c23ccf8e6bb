// SPDX-License-Identifier: MIT
#include "LibraryList.h"

#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>
#include <QUrl>

#include <algorithm>

#include "MainLayout.h"

namespace {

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
        Size.setHeight(std::max(Design::ItemHeight, aOption.fontMetrics.height()));
        return Size;
    }
};

bool IsLibraryName(const QString &aPath) {
    return aPath.endsWith(QStringLiteral(".kvl"), Qt::CaseInsensitive);
}

// The .kvl files among dropped URLs, in the order they were dropped; a
// folder gives the .kvl files directly in it, by name.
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

} // namespace

TLibraryList::TLibraryList(QWidget *aParent) : QListView(aParent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setItemDelegate(new TFixedRowDelegate(this));
    setUniformItemSizes(true);
    setIconSize(QSize(12, 12));
    setAcceptDrops(true);
    setContextMenuPolicy(Qt::CustomContextMenu);
}

// The list's own frame draws no focus; an empty list would show none at all.
void TLibraryList::paintEvent(QPaintEvent *aEvent) {
    QListView::paintEvent(aEvent);
    if (!hasFocus() || (model() && model()->rowCount() > 0))
        return;
    QPainter Painter(viewport());
    QStyleOptionFocusRect Focus;
    Focus.initFrom(viewport());
    Focus.rect = viewport()->rect().adjusted(1, 1, -1, -1);
    Focus.backgroundColor = palette().color(QPalette::Base);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &Focus, &Painter, viewport());
}

void TLibraryList::focusInEvent(QFocusEvent *aEvent) {
    QListView::focusInEvent(aEvent);
    viewport()->update();
}

void TLibraryList::focusOutEvent(QFocusEvent *aEvent) {
    QListView::focusOutEvent(aEvent);
    viewport()->update();
}

TListInput::TListInput(QAbstractItemView *aList)
    : QObject(aList), List(aList), Viewport(aList->viewport()) {
    aList->installEventFilter(this);
    Viewport->installEventFilter(this);
}

bool TListInput::eventFilter(QObject *aWatched, QEvent *aEvent) {
    if (aWatched == List && aEvent->type() == QEvent::KeyPress)
        return KeyPressed(static_cast<QKeyEvent *>(aEvent));
    if (aWatched == Viewport)
        return Dragged(aEvent);
    return false;
}

bool TListInput::KeyPressed(const QKeyEvent *aKey) {
    if (aKey->key() == Qt::Key_Delete) {
        RemoveSelected();
        return true;
    }
    if (aKey->modifiers() == Qt::ControlModifier &&
        (aKey->key() == Qt::Key_Up || aKey->key() == Qt::Key_Down)) {
        MoveSelected(aKey->key() == Qt::Key_Up ? -1 : +1);
        return true;
    }
    return false;
}

bool TListInput::Dragged(QEvent *aEvent) {
    switch (aEvent->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *Drag = static_cast<QDragMoveEvent *>(aEvent);
        if (!IsBusy() && !DroppedLibraries(Drag->mimeData()).isEmpty())
            Drag->acceptProposedAction();
        else
            Drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto *Drop = static_cast<QDropEvent *>(aEvent);
        const QStringList Paths = DroppedLibraries(Drop->mimeData());
        if (IsBusy() || Paths.isEmpty()) {
            Drop->ignore();
        } else {
            AddLibraries(Paths);
            Drop->acceptProposedAction();
        }
        return true;
    }
    default:
        return false;
    }
}
