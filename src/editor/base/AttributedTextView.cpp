/*
 * Shows one attributed text: setText stores a copy with the widget's font, and both the size hints
 * and the painting work from that copy.
 */
#include "editor/base/AttributedTextView.h"

#include <QPainter>

namespace vorn::editor {

AttributedTextView::AttributedTextView(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void AttributedTextView::setText(const app::AttributedText& text) {
    text_ = text;
    // The font goes in before updateGeometry, since the layout then asks sizeHint, which measures
    // the text.
    text_.setFont(font());
    setToolTip(text_.plainText());
    updateGeometry();
    update();
}

QSize AttributedTextView::sizeHint() const {
    return text_.sizeHint().expandedTo(QSize(40, fontMetrics().height()));
}

QSize AttributedTextView::minimumSizeHint() const {
    // The width may shrink to 40 however long the text is; the height may not shrink.
    return QSize(40, sizeHint().height());
}

void AttributedTextView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    text_.paint(painter, rect(), palette());
}

} // namespace vorn::editor
