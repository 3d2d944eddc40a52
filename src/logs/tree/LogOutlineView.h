#pragma once

#include "logs/reader/TreeLock.h"
#include "widgets/DeletingOutlineView.h"

#include <functional>
#include <memory>
#include <vector>

namespace vorn::logs {

class LogTreeItem;

// The outline of the log pane over a LogTreeModel. Besides a plain tree view it draws each
// row's background as its row asks (a band across the whole row, a gradient from top to
// bottom, or a rounded pill that begins at the row's indentation), thin lines between the rows,
// and cells that span columns (an item's or event's name runs across the counts column), which
// its cells (LogOutlineCell) draw a column at a time. A double click on a selection asks for the
// inspector.
class LogOutlineView : public widgets::DeletingOutlineView {
    Q_OBJECT
public:
    // How many columns the cell at the index covers: 0 when a cell to its left covers it, 1 for
    // its own column only, n for n columns from its own.
    using SpanQuery = std::function<int(const QModelIndex& index)>;

    explicit LogOutlineView(QWidget* parent = nullptr);

    void setSpanQuery(SpanQuery query);
    void setModel(QAbstractItemModel* model) override;
    // The column takes the width of the widest of its cells the rows shown hold, at least
    // `least` and at most half the outline, so the names beside it keep their room; a cell
    // still too narrow shortens what it shows.
    void fitColumnToContents(int column, int least);
    int sizeHintForColumn(int column) const override;
    // The cell's frame in the viewport: empty for a covered cell, else the frames of the
    // columns it spans joined.
    QRect cellFrame(const QModelIndex& index) const;
    // How many columns the cell covers, as the span query says (1 without one).
    int spansOf(const QModelIndex& index) const;
    // The cell drawn where the index is: the index itself, or the cell to its left that
    // covers it.
    QModelIndex spanningCell(const QModelIndex& index) const;
    // Where the cell that covers the index is drawn, so that a change to either cell redraws
    // the whole of it.
    QRect visualRect(const QModelIndex& index) const override;
    // A point over a covered cell is over the cell that covers it.
    QModelIndex indexAt(const QPoint& point) const override;
    LogTreeItem* rowItem(const QModelIndex& index) const;

signals:
    void inspectorRequested();

protected:
    void doItemsLayout() override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // A changed range of more rows than a window shows is laid out afresh rather than measured
    // row by row.
    static constexpr int kRowsChangedInPlace = 256;
    // A look at the tree of every run still being read that the rows show, for as long as
    // it lives: a layout or a paint asks about every row it meets, and a look per row would
    // wait for the reader to let go of its tree each time.
    std::vector<std::unique_ptr<TreeLock::Reading>> lookAtTreesBeingRead() const;
    // The widest of the column's cells in the rows in sight, -1 without any.
    int widthOfRowsInSight(int column) const;
    void drawBackground(QPainter& painter, const QRect& rowRect, const QModelIndex& index) const;
    void drawSeparator(QPainter& painter, const QRect& rowRect, const QModelIndex& index) const;

    SpanQuery spanQuery_;
    int fittedColumn_ = -1;
    int fittedLeast_ = 0;
};

} // namespace vorn::logs
