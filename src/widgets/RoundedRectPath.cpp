/*
 * Caps the corner radius before tracing the outline.
 */
#include "widgets/RoundedRectPath.h"

#include <algorithm>

namespace vorn::widgets {

QPainterPath roundedRectPath(const QRectF& rect, qreal cornerRadius) {
    // A 100 by 20 rectangle with radius 15 gets 10.
    const qreal radius = std::min(cornerRadius, std::min(rect.width(), rect.height()) / 2);
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace vorn::widgets
