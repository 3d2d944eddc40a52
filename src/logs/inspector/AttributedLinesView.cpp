/*
 * Paints the inspector's header lines one below the other and tells the layout how much room they
 * need. setLines() stores the lines, and lineHeight() decides for each whether it wraps and how
 * tall it is. The size methods and the painting both go through lineHeight(), so the room asked
 * for at a width is the room painted into.
 */
#include "logs/inspector/AttributedLinesView.h"

#include <QPainter>

#include <limits>

namespace vorn::logs {

namespace {
// Added below each line, the last one too.
constexpr int kLineSpacing = 2;
}

AttributedLinesView::AttributedLinesView(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void AttributedLinesView::setLines(const QList<app::AttributedText>& lines) {
    lines_ = lines;
    // The font is set on the stored copies before anything is measured, since heights and widths
    // come from each line's own font.
    for (app::AttributedText& line : lines_)
        line.setFont(font());
    // The lines are painted, not shown in labels: a screen reader hears them through this.
    setAccessibleName(plainText());
    // A new text may need the same room, so the repaint is asked for separately from the layout.
    updateGeometry();
    update();
}

QString AttributedLinesView::plainText() const {
    QStringList texts;
    for (const app::AttributedText& line : lines_)
        texts << line.plainText();
    return texts.join(QLatin1Char('\n'));
}

namespace {
// Measuring and drawing share these flags; with different ones the text could break elsewhere than
// measured.
constexpr int kWrapFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

bool isTextAlone(const app::AttributedText& line) {
    for (const app::AttributedText::Run& run : line.runs())
        if (!run.image.isNull()) return false;
    return true;
}
} // namespace

int AttributedLinesView::lineHeight(const app::AttributedText& line, int width,
                                    bool* wrapped) const {
    // The widget's font sets a least height, so an empty line still takes up a row.
    const int oneLine = std::max(line.sizeHint().height(), fontMetrics().height());
    // A width of 0 means no limit and never wraps. At width 100, a text 250 wide wraps, while a
    // line of that width with a picture stays on one row.
    const bool wraps = width > 0 && isTextAlone(line) && line.sizeHint().width() > width;
    if (wrapped) *wrapped = wraps;
    if (!wraps) return oneLine + kLineSpacing;
    // The height given is practically without limit, so that just the width shapes the result.
    const QRect needed = QFontMetrics(line.font())
                             .boundingRect(QRect(0, 0, width, std::numeric_limits<int>::max() / 2),
                                           kWrapFlags, line.plainText());
    return std::max(oneLine, needed.height()) + kLineSpacing;
}

QSize AttributedLinesView::sizeHint() const {
    int width = 0, height = 0;
    for (const app::AttributedText& line : lines_) {
        width = std::max(width, line.sizeHint().width());
        height += lineHeight(line, 0);
    }
    return {width, height};
}

// No least width, so the pane can be made narrower than its longest line.
QSize AttributedLinesView::minimumSizeHint() const {
    return {0, sizeHint().height()};
}

int AttributedLinesView::heightForWidth(int width) const {
    int height = 0;
    for (const app::AttributedText& line : lines_)
        height += lineHeight(line, width);
    return height;
}

void AttributedLinesView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Lines that wrap take more or less room at another width.
    if (heightForWidth(width()) != height()) updateGeometry();
}

void AttributedLinesView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    int top = 0;
    for (const app::AttributedText& line : lines_) {
        bool wrapped = false;
        // Measured again at the present width, as it tells both how to draw this line and where
        // the next one starts.
        const int height = lineHeight(line, width(), &wrapped);
        const QRect rect(0, top, width(), height);
        if (wrapped) {
            painter.setFont(line.font());
            painter.setPen(palette().color(QPalette::Text));
            painter.drawText(rect, kWrapFlags, line.plainText());
        } else {
            line.paint(painter, rect, palette());
        }
        top += height;
    }
}

} // namespace vorn::logs
