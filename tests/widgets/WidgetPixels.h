#pragma once

#include "support/QtPrinters.h"

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QRect>
#include <QSize>

#include <ostream>

class QWidget;

namespace vorn::widgets::test {

// What a widget draws, as the window system would show it.
QImage renderWidget(QWidget& widget);

// A dark theme whose colours differ from one another, so that a pixel tells which role drew it.
QPalette darkPalette();

// Whether two colours agree to within `tolerance` in each of red, green, blue and alpha (0-255).
bool near(const QColor& a, const QColor& b, int tolerance = 4);

// The contrast ratio of two colours as the accessibility guidelines reckon it (1 to 21).
double contrastRatio(const QColor& one, const QColor& other);
// How far the area's inkiest pixel stands out from the background: the highest contrast ratio
// any of its pixels has with it.
double strongestContrast(const QImage& image, const QRect& area, const QColor& background);

// How many pixels of the area are exactly the colour.
int countPixels(const QImage& image, const QRect& area, const QColor& color);
// The smallest rectangle holding every pixel of that colour, to within `tolerance`; empty when
// there is none.
QRect boundsOf(const QImage& image, const QColor& color, int tolerance = 0);

} // namespace vorn::widgets::test

// Readable colours and sizes in test failure messages.
inline void PrintTo(const QColor& color, std::ostream* os) {
    *os << color.name(QColor::HexArgb).toStdString();
}
inline void PrintTo(const QSize& size, std::ostream* os) {
    *os << size.width() << " x " << size.height();
}
inline void PrintTo(const QRect& rect, std::ostream* os) {
    *os << rect.x() << "," << rect.y() << " " << rect.width() << " x " << rect.height();
}
