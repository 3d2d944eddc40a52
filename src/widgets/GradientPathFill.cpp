#include "widgets/GradientPathFill.h"

#include <QLinearGradient>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace vorn::widgets {

QLineF gradientAxisAtAngle(const QPainterPath& path, qreal angle) {
    // Worked out with y upwards, where the angles mean what they say, and turned back after.
    const QTransform flip(1, 0, 0, -1, 0, 0);
    const QPainterPath upright = flip.map(path);
    const QRectF b = upright.boundingRect();
    // A tolerance in degrees that shrinks as the path grows: within it an axis-parallel angle
    // takes the bounds' own edges.
    const qreal tolerance = std::asin(0.5 / std::max(b.width(), b.height()));
    const qreal a = std::fmod(angle, 360.0);
    const qreal x0 = b.left(), y0 = b.top(), x1 = b.right(), y1 = b.bottom();
    QPointF start, end;
    if (std::abs(a) < tolerance) {
        start = {x0, y0}, end = {x1, y0};
    } else if (std::abs(a - 90) < tolerance) {
        start = {x0, y0}, end = {x0, y1};
    } else if (std::abs(a - 180) < tolerance) {
        start = {x1, y0}, end = {x0, y0};
    } else if (std::abs(a - 270) < tolerance) {
        start = {x0, y1}, end = {x0, y0};
    } else {
        // Turned by -a the axis lies along x; the turned bounds' width is the path's extent.
        QTransform turn;
        turn.rotate(-a);
        const QRectF turned = turn.map(upright).boundingRect();
        const QTransform back = turn.inverted();
        start = back.map(turned.topLeft());
        end = back.map(QPointF(turned.right(), turned.top()));
    }
    return QLineF(flip.map(start), flip.map(end));
}

void gradientFillWithStartPoint(QPainter& painter, const QPainterPath& path,
                                const QPointF& startPoint, const QPointF& endPoint,
                                const QColor& startColor, const QColor& endColor) {
    QLinearGradient shading(startPoint, endPoint);
    shading.setColorAt(0, startColor.toRgb());
    shading.setColorAt(1, endColor.toRgb());
    shading.setSpread(QGradient::PadSpread);
    shading.setInterpolationMode(QGradient::ComponentInterpolation);
    painter.fillPath(path, shading);
}

void gradientFillAtAngle(QPainter& painter, const QPainterPath& path, qreal angle,
                         const QColor& startColor, const QColor& endColor) {
    if (path.isEmpty()) return;
    const QLineF axis = gradientAxisAtAngle(path, angle);
    gradientFillWithStartPoint(painter, path, axis.p1(), axis.p2(), startColor, endColor);
}

} // namespace vorn::widgets
