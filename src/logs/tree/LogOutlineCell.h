#pragma once

#include <QStyledItemDelegate>

namespace vorn::logs {

// A cell of the log's outline (LogOutlineView). It leaves the row's background to the view,
// which draws whole rows, and draws a cell that spans columns (an item's name across the counts
// column) in parts: each column draws the whole cell, clipped to its own column, so the view
// keeps no spans of its own (the toolkit's spans cost a lookup per row at every layout).
class LogOutlineCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // A cell covered by one to its left asks for no width: the column fits the others.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

} // namespace vorn::logs
