#pragma once

#include <QPainterPath>
#include <QRectF>

namespace vorn::widgets {

// A rectangle with circular corners. A radius above half the shorter side becomes half of it,
// so a narrow rectangle gets fully rounded ends: QPainterPath::addRoundedRect would limit the
// x and y radii each to its own side and give elliptical corners.
QPainterPath roundedRectPath(const QRectF& rect, qreal cornerRadius);

} // namespace vorn::widgets
