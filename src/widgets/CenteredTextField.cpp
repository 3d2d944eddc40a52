#include "widgets/CenteredTextField.h"

#include <QPainter>

namespace vorn::widgets {

CenteredTextField::CenteredTextField(QWidget* parent) : QLabel(parent) {
    setWordWrap(true);
}

void CenteredTextField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = contentsRect();
    const int flags = int(alignment() & Qt::AlignHorizontal_Mask) | Qt::TextWordWrap;
    const int textHeight = fontMetrics().boundingRect(area, flags, text()).height();
    const QRect drawn = area.translated(0, (area.height() - textHeight) / 2);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(drawn, flags | Qt::AlignTop, text());
}

} // namespace vorn::widgets
