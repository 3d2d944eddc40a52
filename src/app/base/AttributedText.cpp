/*
 * Lays out and paints one line of mixed text and pictures. Appending fills a list of runs, and
 * whether a run's image is null decides if it counts as text or as a picture. Measuring and
 * painting walk the runs with the same font and widths, so a change to one must be made in the
 * other too. Painting shortens a copy of the runs, which leaves the stored line whole for the
 * next, perhaps wider, rectangle.
 */
#include "app/base/AttributedText.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vorn::app {

namespace {
qreal imageHeight(const QPixmap& image) {
    return image.deviceIndependentSize().height();
}
qreal imageWidth(const QPixmap& image) {
    return image.deviceIndependentSize().width();
}
} // namespace

AttributedText::AttributedText(const QString& text, qreal baselineOffset) {
    appendText(text, baselineOffset);
}

void AttributedText::appendText(const QString& text, qreal baselineOffset) {
    if (text.isEmpty()) return;
    runs_.append(Run{text, QPixmap(), baselineOffset});
}

// A null picture is dropped, since its run would pass for a text run.
void AttributedText::appendImage(const QPixmap& image) {
    if (image.isNull()) return;
    runs_.append(Run{QString(), image, 0});
}

void AttributedText::append(const AttributedText& other) {
    runs_.append(other.runs_);
    // A font already set here wins over the other line's.
    if (!font_ && other.font_) font_ = other.font_;
}

void AttributedText::raiseText(qreal offset) {
    for (Run& run : runs_)
        if (run.image.isNull()) run.baselineOffset += offset;
}

QString AttributedText::plainText() const {
    QString text;
    for (const Run& run : runs_)
        text += run.text;
    return text;
}

QFont AttributedText::font() const {
    return font_ ? *font_ : QApplication::font();
}

// The height is the furthest reach above the baseline plus the furthest below. With ascent 12 and
// descent 4, text raised by 5 reaches 17 up while below stays at 4, so the height is 21.
QSize AttributedText::sizeHint() const {
    const QFontMetricsF metrics(font());
    qreal width = 0, above = metrics.ascent(), below = metrics.descent();
    for (const Run& run : runs_) {
        if (!run.image.isNull()) {
            width += imageWidth(run.image);
            above = std::max(above, imageHeight(run.image));
        } else {
            width += metrics.horizontalAdvance(run.text);
            above = std::max(above, metrics.ascent() + run.baselineOffset);
            below = std::max(below, metrics.descent() - run.baselineOffset);
        }
    }
    return QSize(int(std::ceil(width)), int(std::ceil(above + below)));
}

void AttributedText::paint(QPainter& painter, const QRect& rect, const QPalette& palette) const {
    const QFontMetricsF metrics(font());
    QList<Run> runs = runs_;
    // Too wide: the middle of the longest text gives way.
    const qreal excess = sizeHint().width() - rect.width();
    if (excess > 0) {
        // Longest is by characters, not pixels, and only this one run is shortened; what still
        // sticks out is cut off by the clip rectangle.
        auto longest = std::max_element(runs.begin(), runs.end(), [](const Run& a, const Run& b) {
            return a.text.size() < b.text.size();
        });
        if (longest != runs.end() && !longest->text.isEmpty()) {
            const qreal room =
                std::max<qreal>(0, metrics.horizontalAdvance(longest->text) - excess);
            longest->text = metrics.elidedText(longest->text, Qt::ElideMiddle, room);
        }
    }
    const QSize size = sizeHint();
    qreal above = metrics.ascent();
    for (const Run& run : runs)
        above = std::max(above, run.image.isNull() ? metrics.ascent() + run.baselineOffset
                                                   : imageHeight(run.image));
    const qreal baseline = rect.top() + (rect.height() - size.height()) / 2.0 + above;

    painter.save();
    painter.setClipRect(rect);
    painter.setFont(font());
    painter.setPen(palette.color(QPalette::Text));
    qreal x = rect.left();
    for (const Run& run : runs) {
        if (!run.image.isNull()) {
            painter.drawPixmap(QPointF(x, baseline - imageHeight(run.image)), run.image);
            x += imageWidth(run.image);
        } else {
            painter.drawText(QPointF(x, baseline - run.baselineOffset), run.text);
            x += metrics.horizontalAdvance(run.text);
        }
    }
    painter.restore();
}

} // namespace vorn::app
