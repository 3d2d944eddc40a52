#pragma once

#include <QStyledItemDelegate>

namespace vorn::editor {

// Shows a live widget in a row: the widget the row's data names under kSubviewRole is put into
// the view's viewport the first time the row is drawn and follows the row's cell afterwards.
// The widget is not owned.
class SubviewTableViewCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kSubviewRole = Qt::UserRole + 0x5B;

    explicit SubviewTableViewCell(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

} // namespace vorn::editor
