#pragma once

#include <QStyledItemDelegate>

namespace vorn::widgets {

// Draws a row's icon (its Qt::DecorationRole) left of its text, 3 pixels in, centred in the row
// and then moved down by the image offset. In two-line mode the text, a name and a status line
// joined by "\n", is drawn in the small font centred in the row; in the selected row of the view
// that has the focus it is drawn in HighlightedText with long lines shortened in the middle.
// Editing takes only the name, in the top half of the text area. A row whose model gives
// kTextColorRole a QPalette::ColorRole is drawn in that role of the view's own palette (a
// header's dimmed text, say): the model names the role, the view's palette the colour.
class ImageAndTextCell : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int kTextColorRole = Qt::UserRole + 0x100;

    explicit ImageAndTextCell(QObject* parent = nullptr);

    void setTwoLineMode(bool twoLineMode);
    // How far the icon sits below the row's centre.
    void setImageOffset(qreal offset);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    // A plain text cell's size, wider by the icon's width + 3, or by 3 without an icon.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    void drawTwoLineText(QPainter* painter, const QStyleOptionViewItem& option, const QRect& frame,
                         bool hasImage) const;

    bool twoLineMode_ = false;
    qreal offset_ = 3.0;
};

} // namespace vorn::widgets
