/*
 * Renders a widget into an image and measures its pixels, so that tests can check what was drawn.
 * An image from renderWidget() goes to the functions that count, bound or compare colours, and
 * areas are clipped to the image first, so one that reaches outside is harmless.
 */
#include "WidgetPixels.h"

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vorn::widgets::test {

QImage renderWidget(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32);
    // A new QImage holds uninitialised memory; without the fill, pixels the widget leaves alone
    // would be random.
    image.fill(Qt::transparent);
    widget.render(&image);
    return image;
}

QPalette darkPalette() {
    QPalette p;
    const auto set = [&p](QPalette::ColorRole role, const char* color) {
        // Set for all colour groups, so a disabled or inactive widget draws with the same colours.
        p.setColor(QPalette::All, role, QColor(QLatin1String(color)));
    };
    set(QPalette::Window, "#2a2d32");
    set(QPalette::WindowText, "#f0e6c8");
    set(QPalette::Base, "#1e2024");
    set(QPalette::AlternateBase, "#25282d");
    set(QPalette::Text, "#c8f0d2");
    set(QPalette::Button, "#33363b");
    set(QPalette::ButtonText, "#e4e4e4");
    set(QPalette::BrightText, "#ffffff");
    set(QPalette::Light, "#5a5e66");
    set(QPalette::Midlight, "#40444a");
    set(QPalette::Mid, "#4a4e55");
    set(QPalette::Dark, "#15171a");
    set(QPalette::Shadow, "#000000");
    set(QPalette::Highlight, "#3d5a99");
    set(QPalette::HighlightedText, "#ffd27a");
    set(QPalette::ToolTipBase, "#2a2d32");
    set(QPalette::ToolTipText, "#f0e6c8");
    set(QPalette::PlaceholderText, "#80848a");
    return p;
}

bool near(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance &&
           std::abs(a.alpha() - b.alpha()) <= tolerance;
}

double contrastRatio(const QColor& one, const QColor& other) {
    const auto luminance = [](const QColor& color) {
        const auto channel = [](double value) {
            // Undoes the sRGB gamma, since luminance is a sum of linear light. Alpha is left out.
            return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
               0.0722 * channel(color.blueF());
    };
    const double a = luminance(one) + 0.05;
    const double b = luminance(other) + 0.05;
    // The larger goes on top, so the order of the colours does not matter. White on black gives
    // 1.05 / 0.05 = 21, equal colours give 1.
    return std::max(a, b) / std::min(a, b);
}

double strongestContrast(const QImage& image, const QRect& area, const QColor& background) {
    const QRect inside = area & image.rect();
    // 1 is the lowest possible ratio and also the answer when the area misses the image.
    double strongest = 1.0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            strongest = std::max(strongest, contrastRatio(image.pixelColor(x, y), background));
    return strongest;
}

int countPixels(const QImage& image, const QRect& area, const QColor& color) {
    const QRect inside = area & image.rect();
    // Alpha is part of the comparison, so a half transparent pixel of the same colour does not
    // count.
    const QRgb wanted = color.rgba();
    int count = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (image.pixel(x, y) == wanted) ++count;
    return count;
}

QRect boundsOf(const QImage& image, const QColor& color, int tolerance) {
    // Starts as a null rectangle, which a union ignores, so the first match sets the bounds alone.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (near(image.pixelColor(x, y), color, tolerance)) bounds |= QRect(x, y, 1, 1);
    return bounds;
}

} // namespace vorn::widgets::test
