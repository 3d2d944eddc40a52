/*
 * Derives a smaller font by scaling whichever size the given font is set in, points or pixels.
 */
#include "widgets/SmallSystemFont.h"

#include <cmath>

namespace vorn::widgets {

QFont smallSystemFont(const QFont& regular) {
    QFont small = regular;
    // A font set in pixels reports -1 points. 13 points become 11, and 10 become 8 (8.46 rounded).
    if (regular.pointSizeF() > 0)
        small.setPointSizeF(std::round(regular.pointSizeF() * 11.0 / 13.0));
    else
        small.setPixelSize(int(std::round(regular.pixelSize() * 11.0 / 13.0)));
    return small;
}

} // namespace vorn::widgets
