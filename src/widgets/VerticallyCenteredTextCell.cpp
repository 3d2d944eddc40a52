/*
 * Replaces the vertical part of an item's alignment once the base delegate has filled in the
 * option.
 */
#include "widgets/VerticallyCenteredTextCell.h"

namespace vorn::widgets {

void VerticallyCenteredTextCell::initStyleOption(QStyleOptionViewItem* option,
                                                 const QModelIndex& index) const {
    // Must come first, since it writes the model's alignment into the option.
    QStyledItemDelegate::initStyleOption(option, index);
    option->displayAlignment =
        (option->displayAlignment & ~Qt::AlignVertical_Mask) | Qt::AlignVCenter;
}

} // namespace vorn::widgets
