#include "logs/tree/LogOutlineView.h"

#include "logs/reader/BatchRunLogReading.h"
#include "logs/reader/LogItem.h"
#include "logs/reader/RunLogReading.h"
#include "logs/reader/TreeLock.h"
#include "logs/tree/LogOutlineCell.h"
#include "logs/tree/LogTreeItem.h"
#include "logs/tree/LogTreeModel.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <optional>

namespace vorn::logs {

namespace {

int depthOf(const QModelIndex& index) {
    int depth = 0;
    for (QModelIndex above = index.parent(); above.isValid(); above = above.parent())
        ++depth;
    return depth;
}

} // namespace

LogOutlineView::LogOutlineView(QWidget* parent) : DeletingOutlineView(parent) {
    setItemDelegate(new LogOutlineCell(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setExpandsOnDoubleClick(false);
    setUniformRowHeights(false);
    setHeaderHidden(true);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::Interactive);
}

void LogOutlineView::setSpanQuery(SpanQuery query) {
    spanQuery_ = std::move(query);
    viewport()->update();
}

void LogOutlineView::setModel(QAbstractItemModel* newModel) {
    if (model()) disconnect(model(), nullptr, this, nullptr);
    QTreeView::setModel(newModel);
    if (!newModel) return;
    header()->setSectionResizeMode(0, QHeaderView::Stretch);
    if (fittedColumn_ >= 0)
        header()->setSectionResizeMode(fittedColumn_, QHeaderView::ResizeToContents);
}

void LogOutlineView::fitColumnToContents(int column, int least) {
    fittedColumn_ = column;
    fittedLeast_ = least;
    // The header asks sizeHintForColumn whenever the rows are laid out again, and the view
    // then looks at the rows in sight only, however long the log.
    header()->setResizeContentsPrecision(0);
    header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
}

int LogOutlineView::sizeHintForColumn(int column) const {
    if (column != fittedColumn_ || column == 0) return QTreeView::sizeHintForColumn(column);
    return std::clamp(widthOfRowsInSight(column), fittedLeast_,
                      std::max(fittedLeast_, viewport()->width() / 2));
}

int LogOutlineView::widthOfRowsInSight(int column) const {
    // Measured here rather than by the view, which copies its list of every row laid out to
    // measure the few in sight: a passing copy of a few megabytes in a folder of 100,000.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    int widest = -1;
    const int bottom = viewport()->height();
    for (QModelIndex index = indexAt(QPoint(0, 0)); index.isValid(); index = indexBelow(index)) {
        if (visualRect(index).top() >= bottom) break;
        const QModelIndex cell = index.siblingAtColumn(column);
        if (const QAbstractItemDelegate* delegate = itemDelegateForIndex(cell))
            widest = std::max(widest, delegate->sizeHint(option, cell).width());
    }
    return widest;
}

void LogOutlineView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                 const QList<int>& roles) {
    // The tree view measures each row of a changed range again and finds each one's place by a
    // walk from the top: for the rows of a large folder (all rows told that the roots' labels
    // came) that is far more work than laying every row out afresh once, which a pending layout
    // makes it leave to that layout.
    if (bottomRight.row() - topLeft.row() >= kRowsChangedInPlace) scheduleDelayedItemsLayout();
    DeletingOutlineView::dataChanged(topLeft, bottomRight, roles);
    // A row that now shows something else may want its column wider or narrower.
    if (fittedColumn_ >= topLeft.column() && fittedColumn_ <= bottomRight.column())
        updateGeometries();
}

LogTreeItem* LogOutlineView::rowItem(const QModelIndex& index) const {
    const auto* tree = qobject_cast<const LogTreeModel*>(model());
    return tree ? tree->rowAt(index) : nullptr;
}

int LogOutlineView::spansOf(const QModelIndex& index) const {
    return spanQuery_ && index.isValid() ? spanQuery_(index) : 1;
}

QModelIndex LogOutlineView::spanningCell(const QModelIndex& index) const {
    if (!spanQuery_ || !index.isValid() || spansOf(index) > 0) return index;
    for (int column = index.column() - 1; column >= 0; --column) {
        const QModelIndex left = index.siblingAtColumn(column);
        if (spansOf(left) > index.column() - column) return left;
    }
    return index;
}

QRect LogOutlineView::visualRect(const QModelIndex& index) const {
    const QModelIndex spanning = spanningCell(index);
    if (spanning != index || spansOf(index) > 1) return cellFrame(spanning);
    return DeletingOutlineView::visualRect(index);
}

QModelIndex LogOutlineView::indexAt(const QPoint& point) const {
    return spanningCell(DeletingOutlineView::indexAt(point));
}

void LogOutlineView::paintEvent(QPaintEvent* event) {
    const auto looks = lookAtTreesBeingRead();
    DeletingOutlineView::paintEvent(event);
}

QRect LogOutlineView::cellFrame(const QModelIndex& index) const {
    const int span = spansOf(index);
    if (span <= 0) return {};
    QRect frame = DeletingOutlineView::visualRect(index);
    for (int column = index.column() + 1; column < index.column() + span; ++column)
        frame = frame.united(QRect(columnViewportPosition(column), frame.top(), columnWidth(column),
                                   frame.height()));
    return frame;
}

void LogOutlineView::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    // What the row shows is read in many parts, each looking at the run's tree: one look for
    // the row, short enough to let the reader go on between two rows.
    std::optional<TreeLock::Reading> reading;
    if (const LogTreeItem* row = rowItem(index))
        if (TreeLock* lock = row->treeLock()) reading.emplace(*lock);
    const QRect rowRect(-horizontalOffset(), option.rect.top(),
                        std::max(header()->length(), viewport()->width()), option.rect.height());
    if (!selectionModel() || !selectionModel()->isSelected(index.siblingAtColumn(0)))
        drawBackground(*painter, rowRect, index);
    drawSeparator(*painter, rowRect, index);
    QTreeView::drawRow(painter, option, index);
}

void LogOutlineView::drawBackground(QPainter& painter, const QRect& rowRect,
                                    const QModelIndex& index) const {
    const LogTreeItem* row = rowItem(index);
    if (!row) return;
    painter.save();
    const RowBackground background = row->bgRectColor();
    if (background.gradient)
        background.gradient->fillRect(painter, rowRect, 90.0);
    else if (background.color)
        painter.fillRect(rowRect, *background.color);
    if (const std::optional<QColor> oval = row->bgOvalColor()) {
        // A line with round caps as thick as the row, less a margin: a pill from the row's own
        // indentation to the right edge.
        const qreal width = rowRect.height() - 3.0;
        const qreal y = rowRect.top() + rowRect.height() * 0.5;
        const qreal left = rowRect.left() + width * 0.5 + depthOf(index) * indentation();
        const qreal right = rowRect.left() + rowRect.width() - width * 0.5;
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(*oval, width, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(left, y), QPointF(std::max(left, right), y));
    }
    painter.restore();
}

void LogOutlineView::drawSeparator(QPainter& painter, const QRect& rowRect,
                                   const QModelIndex& index) const {
    // The first row of the list has no line above it.
    if (!indexAbove(index).isValid()) return;
    const LogTreeItem* row = rowItem(index);
    const bool onGradient = row && row->bgRectColor().gradient;
    // The pixel line above the row, filled: a pen's line is stroked, many times the work.
    painter.fillRect(QRect(rowRect.left(), rowRect.top(), rowRect.width(), 1),
                     palette().color(onGradient ? QPalette::Base : QPalette::Midlight));
}

void LogOutlineView::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && selectionModel() && selectionModel()->hasSelection())
        emit inspectorRequested();
}

void LogOutlineView::doItemsLayout() {
    const auto looks = lookAtTreesBeingRead();
    DeletingOutlineView::doItemsLayout();
}

std::vector<std::unique_ptr<TreeLock::Reading>> LogOutlineView::lookAtTreesBeingRead() const {
    std::vector<std::unique_ptr<TreeLock::Reading>> looks;
    if (!model()) return looks;
    for (int i = 0; i < model()->rowCount(); ++i) {
        const LogTreeItem* top = rowItem(model()->index(i, 0));
        if (!top || !top->dataItem() || top->isPreviewItem()) continue;
        QList<LogTreeNode*> runs{top->dataItem()};
        if (BatchRunLogReading* batch = top->batchRunLog()) runs = batch->treeChildren();
        for (LogTreeNode* node : runs)
            if (auto* run = dynamic_cast<RunLogReading*>(node); run && !run->loadComplete())
                looks.push_back(
                    std::make_unique<TreeLock::Reading>(run->rootLogItem()->treeLock()));
    }
    return looks;
}

} // namespace vorn::logs
