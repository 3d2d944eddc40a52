#include "widgets/CornerHighlightView.h"

#include "widgets/GradientPathFill.h"
#include "widgets/HighlightHost.h"
#include "widgets/RoundedRectPath.h"
#include "widgets/SmallSystemFont.h"
#include "widgets/SoftShadow.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vorn::widgets {

namespace {

constexpr qreal kCornerRadius = 5.0;
constexpr qreal kBandWidth = 13.0;
constexpr qreal kSmallestLabelSize = 6.0;

// The accent keeps its own blue whatever the theme, so its label must read on that blue, not on
// the theme's background: the palette's BrightText where it is light (as it mostly is), else
// white, since dark schemes make it a grey as dark as the accent.
QColor labelColor(const QPalette& palette) {
    const QColor bright = palette.color(QPalette::BrightText);
    return bright.lightnessF() >= 0.8f ? bright : QColor(Qt::white);
}

QColor accentTop() {
    return QColor::fromHsvF(0.6003f, 0.5565f, 0.9373f);
}
QColor accentBottom() {
    return QColor::fromHsvF(0.6017f, 0.7049f, 0.9569f);
}

// Appends an arc around `centre`, its angles counted counter-clockwise with y upwards.
void appendArc(QPainterPath& path, QPointF centre, qreal radius, qreal from, qreal to,
               bool clockwise) {
    const qreal sweep =
        clockwise ? -std::fmod(from - to + 360.0, 360.0) : std::fmod(to - from + 360.0, 360.0);
    // QPainterPath counts its angles with y downwards, which in these numbers mirrors them.
    path.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), -from,
               -sweep);
}

// The accent over a box of size w x h, drawn with y upwards from the box's lower-left corner:
// a band along the left edge, and for a well with a root also a strip along the bottom edge.
QPainterPath accentShape(qreal w, qreal h, bool unset) {
    const qreal r = kCornerRadius, band = kBandWidth;
    QPainterPath path;
    path.moveTo(0, r);
    path.lineTo(0, h - r);
    appendArc(path, {r, h - r}, r, 180, 90, true);
    path.lineTo(band, h);
    if (!unset) {
        path.lineTo(band, band + r);
        appendArc(path, {band + r, band + r}, r, 180, 270, false); // the inner corner
        path.lineTo(w, band);
        path.lineTo(w, r);
        appendArc(path, {w - r, r}, r, 0, 270, true);
    }
    path.lineTo(band, 0);
    path.lineTo(r, 0);
    appendArc(path, {r, r}, r, 270, 180, true);
    path.closeSubpath();
    return path;
}

} // namespace

CornerHighlightView::CornerHighlightView(QWidget* parent) : QWidget(parent) {}

void CornerHighlightView::setHighlighted(bool highlighted) {
    if (highlighted == highlighted_) return;
    highlighted_ = highlighted;
    update();
}

void CornerHighlightView::setUnset(bool unset) {
    if (unset == unset_) return;
    unset_ = unset;
    update();
}

void CornerHighlightView::setDisplayAccent(bool displayAccent) {
    if (displayAccent == displayAccent_) return;
    displayAccent_ = displayAccent;
    update();
}

void CornerHighlightView::setName(const QString& name) {
    if (name == name_) return;
    name_ = name;
    update();
}

bool CornerHighlightView::accentEnabled() const {
    const auto* host = dynamic_cast<const HighlightHost*>(parentWidget());
    return !host || host->isHostEnabled();
}

QRectF CornerHighlightView::boxRect() const {
    return QRectF(rect()).adjusted(1, 1, -1, -1);
}

QFont CornerHighlightView::labelFont() const {
    QFont font = smallSystemFont(this->font());
    font.setBold(true);
    const qreal room = boxRect().height() - 4;
    qreal size = font.pointSizeF();
    while (QFontMetricsF(font, this).horizontalAdvance(name_) > room && size > kSmallestLabelSize) {
        size -= 1;
        font.setPointSizeF(size);
    }
    return font;
}

void CornerHighlightView::drawLabel(QPainter& painter) const {
    const QFont font = labelFont();
    const qreal labelHeight = QFontMetricsF(font, this).height();
    const qreal dpr = devicePixelRatioF();

    // Drawn apart first, so that its shadow can be made from it.
    QImage label((QSizeF(size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    label.setDevicePixelRatio(dpr);
    label.fill(Qt::transparent);
    {
        QPainter text(&label);
        text.setRenderHint(QPainter::TextAntialiasing);
        // Reads upwards from the bottom edge, centred across the band.
        text.translate(0, height());
        text.rotate(-90);
        text.setFont(font);
        text.setPen(labelColor(palette()));
        text.drawText(
            QRectF(5, (kBandWidth - labelHeight) / 2, boxRect().height() - 4, labelHeight),
            Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, name_);
    }
    painter.drawImage(QPointF(-2, 2), softShadow(label, 3, QColor::fromRgbF(0, 0, 0, 0.7f)));
    painter.drawImage(QPointF(0, 0), label);
}

void CornerHighlightView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = boxRect();
    const QPalette& colors = palette();

    const QPainterPath box = roundedRectPath(r, kCornerRadius);
    gradientFillAtAngle(painter, box, -90, colors.color(QPalette::Base),
                        colors.color(QPalette::Mid));
    painter.strokePath(box, QPen(colors.color(QPalette::Mid), 1.0));

    if (displayAccent_) {
        const QTransform upright(1, 0, 0, -1, r.x(), r.y() + r.height());
        const QPainterPath accent = upright.map(accentShape(r.width(), r.height(), unset_));
        if (accentEnabled())
            gradientFillAtAngle(painter, accent, -90, accentTop(), accentBottom());
        else
            gradientFillAtAngle(painter, accent, -90, colors.color(QPalette::Dark),
                                colors.color(QPalette::Dark));
        drawLabel(painter);
    }

    if (highlighted_) {
        for (int i = 1; i <= 5; ++i) {
            QColor ring = colors.color(QPalette::Mid);
            ring.setAlphaF(1.0f - 0.05f * float(i));
            painter.strokePath(roundedRectPath(r.adjusted(i, i, -i, -i), kCornerRadius),
                               QPen(ring, 1.0));
        }
    }
}

} // namespace vorn::widgets
