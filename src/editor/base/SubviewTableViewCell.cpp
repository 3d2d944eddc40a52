/*
 * Draws a row through the standard delegate and, in the same paint, lays the row's live widget
 * over the cell.
 */
#include "editor/base/SubviewTableViewCell.h"

#include <QAbstractItemView>

namespace vorn::editor {

SubviewTableViewCell::SubviewTableViewCell(QObject* parent) : QStyledItemDelegate(parent) {}

void SubviewTableViewCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    QStyledItemDelegate::paint(painter, option, index);
    QWidget* subview = index.data(kSubviewRole).value<QWidget*>();
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    if (!subview || !view) return;
    subview->setGeometry(option.rect);
    // Qt hides a widget when its parent changes, so show() has to follow setParent(); later paints
    // only move it.
    if (subview->parentWidget() != view->viewport()) {
        subview->setParent(view->viewport());
        subview->show();
    }
}

} // namespace vorn::editor
