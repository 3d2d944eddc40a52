#pragma once

#include <QColor>
#include <QLineF>
#include <QPainterPath>

class QPainter;

namespace vorn::widgets {

// Two-colour linear fills of a path, clipped to it and extended past both ends of the axis.

// Angles count as on paper, counter-clockwise with y upwards: 0 runs from left to right, 90
// from the bottom up, 180 from right to left, and 270 or -90 from the top down. The axis spans
// the path's full extent in that direction.
void gradientFillAtAngle(QPainter& painter, const QPainterPath& path, qreal angle,
                         const QColor& startColor, const QColor& endColor);
void gradientFillWithStartPoint(QPainter& painter, const QPainterPath& path,
                                const QPointF& startPoint, const QPointF& endPoint,
                                const QColor& startColor, const QColor& endColor);

// The axis gradientFillAtAngle uses, from the start colour to the end colour.
QLineF gradientAxisAtAngle(const QPainterPath& path, qreal angle);

} // namespace vorn::widgets
