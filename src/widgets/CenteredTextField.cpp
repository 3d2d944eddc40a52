#include "widgets/CenteredTextField.h"

#include <QPainter>

#include <algorithm>

namespace vorn::widgets {

CenteredTextField::CenteredTextField(QWidget* parent) : QLabel(parent) {
    setWordWrap(true);
}

void CenteredTextField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = contentsRect();
    const int flags = int(alignment() & Qt::AlignHorizontal_Mask) | Qt::TextWordWrap;
    const int textHeight = fontMetrics().boundingRect(area, flags, text()).height();
    // A text taller than the field is moved up by half the excess, and laid out whole so that
    // its middle shows.
    const QRect drawn(area.x(), area.y() + (area.height() - textHeight) / 2, area.width(),
                      std::max(area.height(), textHeight));
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(drawn, flags | Qt::AlignTop, text());
}

} // namespace vorn::widgets
