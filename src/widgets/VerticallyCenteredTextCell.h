#pragma once

#include <QStyledItemDelegate>

namespace vorn::widgets {

// A text cell that draws its text vertically centred in the row, whatever vertical alignment
// the model asks for.
class VerticallyCenteredTextCell : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

} // namespace vorn::widgets
