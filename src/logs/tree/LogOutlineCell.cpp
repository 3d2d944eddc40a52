/*
 * Paints the outline's cells by asking LogOutlineView which cell covers an index and handing that
 * cell, with the frame of all its columns, to the base delegate once per column.
 */
#include "logs/tree/LogOutlineCell.h"

#include "logs/tree/LogOutlineView.h"

#include <QPainter>

namespace vorn::logs {

void LogOutlineCell::initStyleOption(QStyleOptionViewItem* option,
                                     const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    // The base class's paint comes through here too, so a brush left in place would fill the cell
    // over the background the view drew for the row.
    option->backgroundBrush = QBrush();
}

void LogOutlineCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    const auto* view = qobject_cast<const LogOutlineView*>(option.widget);
    const QModelIndex spanning = view ? view->spanningCell(index) : index;
    if (!view || (spanning == index && view->spansOf(index) <= 1))
        return QStyledItemDelegate::paint(painter, option, index);
    // This column's part of the whole cell, drawn as the whole cell is: at its frame, focused
    // where any of the cells it covers is current.
    QStyleOptionViewItem whole = option;
    const QRect frame = view->cellFrame(spanning);
    // With a name across columns 0 and 1, the paint for column 1 gets the frame of both, so the
    // text is laid out just as for column 0 and the two clipped parts meet.
    whole.rect = QRect(frame.left(), option.rect.top(), frame.width(), option.rect.height());
    whole.viewItemPosition = QStyleOptionViewItem::OnlyOne;
    whole.state.setFlag(QStyle::State_HasFocus,
                        view->hasFocus() && view->spanningCell(view->currentIndex()) == spanning);
    painter->save();
    painter->setClipRect(option.rect, Qt::IntersectClip);
    QStyledItemDelegate::paint(painter, whole, spanning);
    painter->restore();
}

QSize LogOutlineCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QSize hint = QStyledItemDelegate::sizeHint(option, index);
    const auto* view = qobject_cast<const LogOutlineView*>(option.widget);
    return view && view->spanningCell(index) != index ? QSize(0, hint.height()) : hint;
}

} // namespace vorn::logs
