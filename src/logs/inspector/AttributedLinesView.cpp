#include "logs/inspector/AttributedLinesView.h"

#include <QPainter>

namespace vorn::logs {

namespace {
constexpr int kLineSpacing = 2;
}

AttributedLinesView::AttributedLinesView(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void AttributedLinesView::setLines(const QList<app::AttributedText>& lines) {
    lines_ = lines;
    for (app::AttributedText& line : lines_)
        line.setFont(font());
    // The lines are painted, not shown in labels: a screen reader hears them through this.
    setAccessibleName(plainText());
    updateGeometry();
    update();
}

QString AttributedLinesView::plainText() const {
    QStringList texts;
    for (const app::AttributedText& line : lines_)
        texts << line.plainText();
    return texts.join(QLatin1Char('\n'));
}

int AttributedLinesView::lineHeight(const app::AttributedText& line) const {
    return std::max(line.sizeHint().height(), fontMetrics().height()) + kLineSpacing;
}

QSize AttributedLinesView::sizeHint() const {
    int width = 0, height = 0;
    for (const app::AttributedText& line : lines_) {
        width = std::max(width, line.sizeHint().width());
        height += lineHeight(line);
    }
    return {width, height};
}

QSize AttributedLinesView::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

void AttributedLinesView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    int top = 0;
    for (const app::AttributedText& line : lines_) {
        const int height = lineHeight(line);
        line.paint(painter, QRect(0, top, width(), height), palette());
        top += height;
    }
}

} // namespace vorn::logs
