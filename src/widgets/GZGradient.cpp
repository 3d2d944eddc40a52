/*
 * Keeps a sorted list of colour stops and turns it into single colours, Qt shadings and archives.
 * New stops enter through addStop, which keeps the ascending order that colorAtPosition and
 * qtStops rely on. Both fills work out an axis or a radius from the rectangle, take the stops from
 * qtStops and hand the shading to the painter. Operations that can fail return a GradientRefusal
 * carrying an exception name instead of throwing.
 */
#include "widgets/GZGradient.h"

#include "widgets/GradientCoder.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vorn::widgets {

namespace {

QColor greyColor(float white) {
    return QColor::fromRgbF(white, white, white, 1.0f);
}

} // namespace

GZGradient::Stop GZGradient::stopFor(const QColor& color, float position) {
    // One conversion up front, so that an HSV or CMYK colour gives all its components from the
    // same RGB value.
    const QColor rgb = color.toRgb();
    return Stop{rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF(), position};
}

QColor GZGradient::colorOf(const Stop& stop) {
    return QColor::fromRgbF(stop.red, stop.green, stop.blue, stop.alpha);
}

GZGradient GZGradient::gradientWithBeginningColor(const QColor& beginning, const QColor& ending) {
    return GZGradient().addColorStop(beginning, 0).addColorStop(ending, 1);
}

GZGradient GZGradient::grey(float first, float last) {
    return gradientWithBeginningColor(greyColor(first), greyColor(last));
}

GZGradient GZGradient::aquaSelectedGradient() {
    // The two stops at 0.5 form a hard edge, so their order here matters: the first ends the lower
    // half of the range, the second begins the upper half. Swapping them would change both ramps.
    return GZGradient()
        .addColorStop(QColor::fromRgbF(0.58f, 0.86f, 0.98f), 0)
        .addColorStop(QColor::fromRgbF(0.42f, 0.68f, 0.90f), 0.5f)
        .addColorStop(QColor::fromRgbF(0.64f, 0.80f, 0.94f), 0.5f)
        .addColorStop(QColor::fromRgbF(0.56f, 0.70f, 0.90f), 1);
}

GZGradient GZGradient::aquaNormalGradient() {
    return GZGradient()
        .addColorStop(greyColor(0.95f), 0)
        .addColorStop(greyColor(0.83f), 0.5f)
        .addColorStop(greyColor(0.95f), 0.5f)
        .addColorStop(greyColor(0.92f), 1);
}

GZGradient GZGradient::aquaPressedGradient() {
    return GZGradient()
        .addColorStop(greyColor(0.80f), 0)
        .addColorStop(greyColor(0.64f), 0.5f)
        .addColorStop(greyColor(0.80f), 0.5f)
        .addColorStop(greyColor(0.77f), 1);
}

GZGradient GZGradient::unifiedSelectedGradient() {
    return grey(0.85f, 0.95f);
}
GZGradient GZGradient::unifiedNormalGradient() {
    return grey(0.75f, 0.90f);
}
GZGradient GZGradient::unifiedPressedGradient() {
    return grey(0.60f, 0.75f);
}
GZGradient GZGradient::unifiedDarkGradient() {
    return grey(0.68f, 0.83f);
}

GZGradient GZGradient::gradientWithAlphaComponent(float alpha) const {
    GZGradient copy = *this;
    // Writing through the copy's list detaches it from the implicitly shared original, which keeps
    // its own alphas.
    for (Stop& stop : copy.stops_)
        stop.alpha = alpha;
    return copy;
}

GZGradient GZGradient::addColorStop(const QColor& color, float position) const {
    GZGradient copy = *this;
    copy.addStop(stopFor(color, position));
    return copy;
}

void GZGradient::addStop(const Stop& stop) {
    // Finds the first stop strictly beyond the new position, so equal positions keep the order of
    // adding: a second stop at 0.5 put into 0, 0.5, 1 lands at index 2.
    const auto after =
        std::upper_bound(stops_.begin(), stops_.end(), stop.position,
                         [](float wanted, const Stop& s) { return wanted < s.position; });
    stops_.insert(after, stop);
}

namespace {

const QString kRangeException = QStringLiteral("NSRangeException");
const QString kArchiveException = QStringLiteral("NSInvalidArchiveOperationException");
const QString kUnarchiveException = QStringLiteral("NSInvalidUnarchiveOperationException");
// Encoding and decoding both use this key; changing it makes initWithCoder refuse archives already
// written.
const QString kElementCountKey = QStringLiteral("GZGradientElementCount");
const QString kClassName = QStringLiteral("GZGradient");

} // namespace

GradientAnswer<GZGradient> GZGradient::removeColorStopAtIndex(int index) const {
    if (index < 0 || index >= stops_.size())
        return GradientRefusal{kRangeException,
                               QStringLiteral("-[%1 removeColorStopAtIndex:]: index (%2) beyond bounds")
                                   .arg(kClassName)
                                   .arg(index)};
    GZGradient copy = *this;
    copy.stops_.removeAt(index);
    return copy;
}

GradientAnswer<GZGradient> GZGradient::removeColorStopAtPosition(float position) const {
    // The comparison is exact, so a position computed another way can miss by a rounding step and
    // be refused.
    for (qsizetype i = 0; i < stops_.size(); ++i)
        if (stops_[i].position == position) return removeColorStopAtIndex(int(i));
    return GradientRefusal{
        kRangeException,
        QStringLiteral("-[%1 removeColorStopAtPosition:]: no such colorStop at position (%2)")
            .arg(kClassName, QString::number(double(position), 'f', 6))};
}

GradientAnswer<QColor> GZGradient::colorStopAtIndex(int index) const {
    if (index < 0 || index >= stops_.size())
        return GradientRefusal{kRangeException,
                               QStringLiteral("-[%1 colorStopAtIndex:]: index (%2) beyond bounds")
                                   .arg(kClassName)
                                   .arg(index)};
    return colorOf(stops_[index]);
}

GradientAnswer<bool> GZGradient::encodeWithCoder(GradientCoder& coder) const {
    if (!coder.allowsKeyedCoding())
        return GradientRefusal{kArchiveException,
                               QStringLiteral("Only supports NSKeyedArchiver coders")};
    // Only the order tells these values apart, so this field list and the one in initWithCoder
    // must stay the same.
    for (const Stop& stop : stops_)
        for (float value : {stop.red, stop.green, stop.blue, stop.alpha, stop.position})
            coder.encodeFloat(value);
    coder.encodeInt(int(stops_.size()), kElementCountKey);
    return true;
}

GradientAnswer<GZGradient> GZGradient::initWithCoder(GradientCoder& coder) {
    if (!coder.allowsKeyedCoding())
        return GradientRefusal{kArchiveException,
                               QStringLiteral("Only supports NSKeyedArchiver coders")};
    // Written last but found by its key, the count can be read first without advancing the coder's
    // numbering of keyless values.
    const std::optional<int> count = coder.decodeInt(kElementCountKey);
    if (!count || *count < 0)
        return GradientRefusal{kUnarchiveException,
                               QStringLiteral("-[%1 initWithCoder:]: no %2").arg(kClassName, kElementCountKey)};
    GZGradient gradient;
    // Each stop is read before it is kept, so a count larger than the archive costs nothing.
    for (int i = 0; i < *count; ++i) {
        Stop stop;
        for (float* field : {&stop.red, &stop.green, &stop.blue, &stop.alpha, &stop.position}) {
            const std::optional<float> value = coder.decodeFloat();
            if (!value)
                return GradientRefusal{
                    // The stops read so far are dropped with the refusal. With a count of 3 and 12
                    // archived values, the third stop fails at its third value and the message
                    // reports 2 stops.
                    kUnarchiveException,
                    QStringLiteral("-[%1 initWithCoder:]: %2 (%3) beyond the archived stops (%4)")
                        .arg(kClassName, kElementCountKey)
                        .arg(*count)
                        .arg(i)};
            *field = *value;
        }
        // A colour component outside 0 to 1 is no colour: damage, kept within bounds.
        for (float* component : {&stop.red, &stop.green, &stop.blue, &stop.alpha})
            *component = std::clamp(*component, 0.0f, 1.0f);
        // The position is not clamped, unlike the colour. Going through addStop sorts archived
        // stops that come out of order.
        gradient.addStop(stop);
    }
    return gradient;
}

QColor GZGradient::colorAtPosition(float t) const {
    if (stops_.isEmpty()) return QColor::fromRgbF(0, 0, 0, 0);
    // Starting at 1 keeps second - 1 valid even for a single stop. The scan halts at the first
    // stop at or beyond t: with stops at 0, 0.5, 0.5 and 1, t = 0.5 halts at index 1 and t = 0.6
    // at index 3.
    qsizetype second = 1;
    while (second < stops_.size() && t > stops_[second].position)
        ++second;
    const Stop& c1 = stops_[second - 1];
    // When the scan runs off the end, the last stop serves as both neighbours and one of the two
    // checks below returns its colour.
    const Stop& c2 = second < stops_.size() ? stops_[second] : c1;
    if (c1.position >= t) return colorOf(c1);
    if (t >= c2.position) return colorOf(c2);
    // The checks above leave a numeric t strictly between two different positions, so the divisor
    // is positive. Between 0.5 and 1, t = 0.6 gives f = 0.2.
    const float f = (t - c1.position) / (c2.position - c1.position);
    return QColor::fromRgbF(c1.red + (c2.red - c1.red) * f, c1.green + (c2.green - c1.green) * f,
                            c1.blue + (c2.blue - c1.blue) * f,
                            c1.alpha + (c2.alpha - c1.alpha) * f);
}

QGradientStops GZGradient::qtStops() const {
    // Stops outside 0..1 only shape the colours at the ends, which the shading is asked for.
    QGradientStops out;
    // A gradient that starts after 0 gets a stop there with the colour that holds at 0. An empty
    // one ends up with transparent black at both 0 and 1.
    if (stops_.isEmpty() || stops_.first().position > 0) out.append({0.0, colorAtPosition(0)});
    for (const Stop& stop : stops_)
        if (stop.position >= 0 && stop.position <= 1) out.append({stop.position, colorOf(stop)});
    if (out.last().first < 1) out.append({1.0, colorAtPosition(1)});

    // Moves a repeated position up by one representable double: of 0, 0.5, 0.5, 1 the third lands
    // just above 0.5, so the edge still looks hard.
    for (qsizetype i = 1; i < out.size(); ++i)
        if (out[i].first <= out[i - 1].first) out[i].first = std::nextafter(out[i - 1].first, 2.0);
    // Stops piled up at 1 make room below instead.
    if (out.last().first > 1) out.last().first = 1;
    // Walks back from the end to restore strict order after the last stop was pulled down to 1:
    // for 0, 1, 1 the middle stop moves just below 1. Positions already below their successor
    // stay.
    for (qsizetype i = out.size() - 2; i >= 0; --i)
        if (out[i].first >= out[i + 1].first) out[i].first = std::nextafter(out[i + 1].first, -1.0);
    return out;
}

QLineF GZGradient::axisForRect(const QRectF& rect, qreal angle) {
    const qreal theta = angle * std::numbers::pi / 180.0;
    const QPointF direction(std::cos(theta), std::sin(theta));
    // The rectangle's extent projected on the direction: 100 by 50 gives 100 at 0 degrees, 50 at
    // 90 and about 106 at 45. The absolute values keep the length positive in every quadrant.
    const qreal length =
        rect.width() * std::abs(direction.x()) + rect.height() * std::abs(direction.y());
    const QPointF half = direction * (length / 2);
    return QLineF(rect.center() - half, rect.center() + half);
}

void GZGradient::fillRect(QPainter& painter, const QRectF& rect, qreal angle) const {
    const QLineF axis = axisForRect(rect, angle);
    QLinearGradient shading(axis.p1(), axis.p2());
    shading.setStops(qtStops());
    // Blends colour and alpha independently, as colorAtPosition does; Qt's default mode blends
    // premultiplied colours and would differ where alpha changes.
    shading.setInterpolationMode(QGradient::ComponentInterpolation);
    painter.fillRect(rect, shading);
}

void GZGradient::radialFillRect(QPainter& painter, const QRectF& rect) const {
    // A 100 by 50 rectangle gets a radius of 50. Its corners, about 56 from the centre, lie beyond
    // that and take the last colour through the default pad spread.
    QRadialGradient shading(rect.center(), std::max(rect.width(), rect.height()) / 2);
    shading.setStops(qtStops());
    shading.setInterpolationMode(QGradient::ComponentInterpolation);
    painter.fillRect(rect, shading);
}

void GZGradient::drawSwatchInRect(QPainter& painter, const QRectF& rect) const {
    // With y downwards, 45 degrees runs from the top left to the bottom right.
    fillRect(painter, rect, 45);
}

} // namespace vorn::widgets
