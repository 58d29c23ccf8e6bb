// SPDX-License-Identifier: MIT
#include "LibraryList.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolTip>
#include <QUrl>

#include <algorithm>

#include "EngineTexts.h"
#include "LibraryListModel.h"
#include "ListEditor.h"
#include "MainLayout.h"

namespace {

// Rows of a fixed height, as the list box had, unless the font needs more;
// every file name keeps room for the warning icon, so that the names line up.
class TFixedRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void initStyleOption(QStyleOptionViewItem *aOption, const QModelIndex &aIndex) const override {
        QStyledItemDelegate::initStyleOption(aOption, aIndex);
        // A status is read from its start; names and folders keep both ends.
        if (aIndex.column() == TLibraryListModel::StatusColumn)
            aOption->textElideMode = Qt::ElideRight;
        if (aIndex.column() != TLibraryListModel::NameColumn)
            return;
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

// What a drop of URLs holds: the .kvl files, in the order they were dropped,
// a folder giving the .kvl files directly in it, by name; and the files
// dropped that are no libraries, or no local files at all.
struct TDropped {
    QStringList Libraries;
    QStringList Others;
};

TDropped DroppedFiles(const QMimeData *aData) {
    TDropped Dropped;
    if (!aData || !aData->hasUrls())
        return Dropped;
    QStringList Local;
    for (const QUrl &Url : aData->urls()) {
        if (Url.isLocalFile())
            Local.append(QDir::toNativeSeparators(Url.toLocalFile()));
        else
            Dropped.Others.append(Url.toDisplayString());
    }
    for (const QString &Path : WithFoldersExpanded(Local))
        (IsLibraryName(Path) ? Dropped.Libraries : Dropped.Others).append(Path);
    return Dropped;
}

} // namespace

TLibraryList::TLibraryList(QWidget *aParent) : QTableView(aParent) {
    // Tab goes on to the next control; the arrows move between the rows.
    setTabKeyNavigation(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setItemDelegate(new TFixedRowDelegate(this));
    setIconSize(QSize(12, 12));
    setShowGrid(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideMiddle);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setMinimumSectionSize(16);
    setAcceptDrops(true);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setDropIndicatorShown(true);
    setDragDropOverwriteMode(false);
    setContextMenuPolicy(Qt::CustomContextMenu);
    FitRows();
}

void TLibraryList::paintEvent(QPaintEvent *aEvent) {
    QTableView::paintEvent(aEvent);
    const int Rows = model() ? model()->rowCount() : 0;
    // Qt marks a drop below the last row with nothing: a line under it shows
    // that the drop goes to the end.
    if (Rows > 0 && state() == DraggingState && dropIndicatorPosition() == OnViewport) {
        const QRect Last = visualRect(model()->index(Rows - 1, 0));
        QPainter Painter(viewport());
        Painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        Painter.drawLine(0, Last.bottom() + 1, viewport()->width(), Last.bottom() + 1);
    }
    if (Rows > 0)
        return;
    PaintPlaceholder();
    // The list's own frame draws no focus; an empty list would show none at all.
    if (!hasFocus())
        return;
    QPainter Painter(viewport());
    QStyleOptionFocusRect Focus;
    Focus.initFrom(viewport());
    Focus.rect = viewport()->rect().adjusted(1, 1, -1, -1);
    Focus.backgroundColor = palette().color(QPalette::Base);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &Focus, &Painter, viewport());
}

void TLibraryList::PaintPlaceholder() {
    if (Placeholder.isEmpty())
        return;
    QPainter Painter(viewport());
    Painter.setPen(palette().color(QPalette::PlaceholderText));
    const int Margin = fontMetrics().height();
    Painter.drawText(viewport()->rect().adjusted(Margin, Margin, -Margin, -Margin),
                     Qt::AlignCenter | Qt::TextWordWrap, Placeholder);
}

void TLibraryList::SetPlaceholderText(const QString &aText) {
    Placeholder = aText;
    viewport()->update();
}

void TLibraryList::focusInEvent(QFocusEvent *aEvent) {
    QTableView::focusInEvent(aEvent);
    viewport()->update();
}

void TLibraryList::focusOutEvent(QFocusEvent *aEvent) {
    QTableView::focusOutEvent(aEvent);
    viewport()->update();
}

void TLibraryList::resizeEvent(QResizeEvent *aEvent) {
    QTableView::resizeEvent(aEvent);
    FitColumns();
}

void TLibraryList::changeEvent(QEvent *aEvent) {
    QTableView::changeEvent(aEvent);
    if (aEvent->type() == QEvent::FontChange) {
        FitRows();
        FitColumns();
    }
}

void TLibraryList::setModel(QAbstractItemModel *aModel) {
    QTableView::setModel(aModel);
    if (!aModel)
        return;
    // The status and the names change as the entries are checked.
    connect(aModel, &QAbstractItemModel::dataChanged, this, &TLibraryList::FitColumnsLater);
    connect(aModel, &QAbstractItemModel::modelReset, this, &TLibraryList::FitColumnsLater);
    connect(aModel, &QAbstractItemModel::rowsInserted, this, &TLibraryList::FitColumnsLater);
    FitColumnsLater();
}

void TLibraryList::FitColumnsLater() {
    if (FitPending)
        return;
    FitPending = true;
    QTimer::singleShot(0, this, [this] {
        FitPending = false;
        FitColumns();
    });
}

// Rows of a fixed height, as the list box had, unless the font needs more.
void TLibraryList::FitRows() {
    verticalHeader()->setDefaultSectionSize(std::max(Design::ItemHeight, fontMetrics().height()));
    horizontalHeader()->setFixedHeight(fontMetrics().height() + 4);
}

// The columns that fit, the most telling first; numbers are as wide as
// their widest, never cut short. The file name takes the room left over.
void TLibraryList::FitColumns() {
    if (!model() || model()->columnCount() != TLibraryListModel::ColumnCount)
        return;
    const QFontMetrics Metrics = fontMetrics();
    auto Wide = [&](const char *aSample) {
        return Metrics.horizontalAdvance(QLatin1String(aSample)) + 12;
    };
    // A hidden section's hint is nothing: each heading is measured shown.
    auto Whole = [&](int aColumn, const char *aSample) {
        setColumnHidden(aColumn, false);
        return std::max(
            {Wide(aSample), horizontalHeader()->sectionSizeHint(aColumn), WidestCell(aColumn)});
    };
    struct TWant {
        int Column;
        int Width;
    };
    const TWant Wants[] = {
        {TLibraryListModel::NameColumn, Wide("libraryname.kvl") + iconSize().width()},
        {TLibraryListModel::ItemsColumn, Whole(TLibraryListModel::ItemsColumn, "000000")},
        {TLibraryListModel::StatusColumn, Wide("not a library, damaged")},
        {TLibraryListModel::SizeColumn, Whole(TLibraryListModel::SizeColumn, "000.0 MiB")},
        {TLibraryListModel::CategoriesColumn, Whole(TLibraryListModel::CategoriesColumn, "0")},
        {TLibraryListModel::FolderColumn, Wide("/home/user/libraries/kivara")},
    };
    int Left = viewport()->width();
    for (const TWant &Want : Wants) {
        const bool Shown = Want.Column == TLibraryListModel::NameColumn || Want.Width <= Left;
        setColumnHidden(Want.Column, !Shown);
        if (Shown) {
            setColumnWidth(Want.Column, Want.Width);
            Left -= Want.Width;
        }
    }
    // What is left lets the status, the name, then the folder show whole;
    // the name takes the rest.
    for (const int Column :
         {int(TLibraryListModel::StatusColumn), int(TLibraryListModel::NameColumn),
          int(TLibraryListModel::FolderColumn)}) {
        if (Left <= 0 || isColumnHidden(Column))
            continue;
        const int More = std::clamp(sizeHintForColumn(Column) - columnWidth(Column), 0, Left);
        setColumnWidth(Column, columnWidth(Column) + More);
        Left -= More;
    }
    if (Left > 0)
        setColumnWidth(TLibraryListModel::NameColumn,
                       columnWidth(TLibraryListModel::NameColumn) + Left);
}

int TLibraryList::WidestCell(int aColumn) const {
    // Digits are as wide as one another: the longest text is the widest.
    QModelIndex Longest;
    qsizetype Length = 0;
    for (int Row = 0; Row < model()->rowCount(); ++Row) {
        const QModelIndex Cell = model()->index(Row, aColumn);
        const qsizetype CellLength = Cell.data().toString().size();
        if (CellLength > Length) {
            Length = CellLength;
            Longest = Cell;
        }
    }
    return Longest.isValid() ? sizeHintForIndex(Longest).width() : 0;
}

bool TLibraryList::viewportEvent(QEvent *aEvent) {
    // An entry's tooltip is made of file names: shown as plain text, never as markup.
    if (aEvent->type() == QEvent::ToolTip) {
        const auto *Help = static_cast<QHelpEvent *>(aEvent);
        const QModelIndex Index = indexAt(Help->pos());
        const QString Tip = Index.data(Qt::ToolTipRole).toString();
        if (Tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(Help->globalPos(), PlainToolTip(Tip), viewport(), visualRect(Index));
        return true;
    }
    return QTableView::viewportEvent(aEvent);
}

QList<int> TLibraryList::DraggedRows(const QMimeData *aData) const {
    if (!aData || !aData->hasFormat(TLibraryListModel::RowsMimeType()))
        return {};
    QDataStream Stream(aData->data(TLibraryListModel::RowsMimeType()));
    qint64 Process = 0;
    quint64 Model = 0;
    QList<int> Rows;
    Stream >> Process >> Model >> Rows;
    if (Stream.status() != QDataStream::Ok || Process != QCoreApplication::applicationPid() ||
        Model != quint64(quintptr(model())))
        return {};
    return Rows;
}

void TLibraryList::startDrag(Qt::DropActions) {
    // The list moves the entries itself when they are dropped, and answers
    // the drop with a copy, so that the drag takes nothing away afterwards.
    QTableView::startDrag(Qt::MoveAction | Qt::CopyAction);
}

void TLibraryList::dropEvent(QDropEvent *aEvent) {
    const QList<int> Rows = DraggedRows(aEvent->mimeData());
    if (Rows.isEmpty() || !MoveRowsTo) {
        aEvent->ignore();
        return;
    }
    MoveRowsTo(Rows, RowBefore(aEvent->position().toPoint()));
    // The move is done: the drag must not remove the rows it took as well.
    aEvent->setDropAction(Qt::CopyAction);
    aEvent->accept();
    FinishDrop();
}

int TLibraryList::RowBefore(const QPoint &aAt) const {
    // As Qt places the drop indicator: above a row in its upper half, below it in the lower.
    const QModelIndex Target = indexAt(aAt);
    if (!Target.isValid())
        return model()->rowCount();
    return Target.row() + (aAt.y() >= visualRect(Target).center().y() ? 1 : 0);
}

void TLibraryList::FinishDrop() {
    stopAutoScroll();
    setState(NoState);
    viewport()->update();
}

TListInput::TListInput(TLibraryList *aList, TListEditor &aEditor)
    : QObject(aList), List(aList), Editor(aEditor), Viewport(aList->viewport()) {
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
        Editor.RemoveSelected();
        return true;
    }
    if (aKey->modifiers() == Qt::ControlModifier &&
        (aKey->key() == Qt::Key_Up || aKey->key() == Qt::Key_Down)) {
        Editor.MoveSelected(aKey->key() == Qt::Key_Up ? -1 : +1);
        return true;
    }
    if (aKey->modifiers() == Qt::ControlModifier &&
        (aKey->key() == Qt::Key_Home || aKey->key() == Qt::Key_End)) {
        Editor.MoveSelectedToEnd(aKey->key() == Qt::Key_Home);
        return true;
    }
    return false;
}

bool TListInput::Dragged(QEvent *aEvent) {
    // Entries dragged within the list are the view's to move.
    if (aEvent->type() == QEvent::DragEnter || aEvent->type() == QEvent::DragMove ||
        aEvent->type() == QEvent::Drop) {
        const QMimeData *Data = static_cast<QDropEvent *>(aEvent)->mimeData();
        if (Data && Data->hasFormat(TLibraryListModel::RowsMimeType())) {
            if (Editor.IsBusy()) {
                aEvent->ignore();
                return true;
            }
            return false;
        }
    }
    switch (aEvent->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // A drag the list takes goes on to the view, which shows where it
        // would land and scrolls near its edges.
        auto *Drag = static_cast<QDragMoveEvent *>(aEvent);
        if (!Editor.IsBusy() && !DroppedFiles(Drag->mimeData()).Libraries.isEmpty())
            return false;
        Drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto *Drop = static_cast<QDropEvent *>(aEvent);
        const TDropped Dropped = DroppedFiles(Drop->mimeData());
        if (Editor.IsBusy() || Dropped.Libraries.isEmpty()) {
            Drop->ignore();
        } else {
            Editor.AddDropped(Dropped.Libraries, Dropped.Others,
                              List->RowBefore(Drop->position().toPoint()));
            Drop->acceptProposedAction();
        }
        List->FinishDrop();
        return true;
    }
    default:
        return false;
    }
}

TEntryMenu::TEntryMenu(QAbstractItemView *aList, TListEditor &aEditor, QList<QAction *> aMore)
    : QObject(aList), List(aList), Editor(aEditor), More(std::move(aMore)) {
    connect(aList, &QWidget::customContextMenuRequested, this, &TEntryMenu::Show);
}

void TEntryMenu::Show(const QPoint &aAt) {
    if (Editor.IsBusy())
        return;
    // A click on an entry outside the selection selects it alone, as in a file manager.
    if (const QModelIndex Entry = List->indexAt(aAt);
        Entry.isValid() && !Editor.SelectedRows().contains(Entry.row()))
        Editor.SelectRows({Entry.row()});
    const QList<int> Rows = Editor.SelectedRows();
    const int Count = Editor.Entries().rowCount();
    QMenu Menu(List->window());
    QAction *Remove = Menu.addAction(tr("Remove"), &Editor, &TListEditor::RemoveSelected);
    Remove->setShortcut(QKeySequence::Delete);
    QAction *Up = Menu.addAction(tr("Move up"), this, [this] { Editor.MoveSelected(-1); });
    Up->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Up));
    QAction *Down = Menu.addAction(tr("Move down"), this, [this] { Editor.MoveSelected(+1); });
    Down->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Down));
    QAction *Top =
        Menu.addAction(tr("Move to top"), this, [this] { Editor.MoveSelectedToEnd(true); });
    Top->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Home));
    QAction *Bottom =
        Menu.addAction(tr("Move to bottom"), this, [this] { Editor.MoveSelectedToEnd(false); });
    Bottom->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_End));
    Menu.addSeparator();
    const int Row = Rows.isEmpty() ? -1 : Rows.constFirst();
    QAction *Folder = Menu.addAction(tr("Show in folder"), this, [this, Row] {
        ShowFolder(QFileInfo(Editor.Entries().PathAt(Row)).absolutePath());
    });
    Menu.addSeparator();
    Menu.addActions(More);
    Remove->setEnabled(!Rows.isEmpty());
    Up->setEnabled(!Rows.isEmpty() && Rows.constFirst() > 0);
    Down->setEnabled(!Rows.isEmpty() && Rows.constLast() + 1 < Count);
    Top->setEnabled(!Rows.isEmpty() && Rows.constLast() + 1 > Rows.size());
    Bottom->setEnabled(!Rows.isEmpty() && Rows.constFirst() + Rows.size() < Count);
    Folder->setEnabled(Rows.size() == 1);
    Menu.exec(List->viewport()->mapToGlobal(aAt));
}
