#include "widgets/NegativeText.h"

namespace vorn::widgets {

QColor negativeTextColor(const QPalette& palette) {
    const QColor text = palette.color(QPalette::Active, QPalette::Text);
    const QColor base = palette.color(QPalette::Active, QPalette::Base);
    // A deep red where the text is darker than its background, a light one where it is lighter.
    const bool lightOnDark = text.lightnessF() > base.lightnessF();
    return QColor::fromHslF(0.0f, 0.85f, lightOnDark ? 0.70f : 0.40f, text.alphaF());
}

} // namespace vorn::widgets
