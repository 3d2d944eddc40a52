#include "widgets/NegativeText.h"

#include <QApplication>
#include <QStyle>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using vorn::widgets::negativeTextColor;

namespace {

// The contrast ratio of two colours as the accessibility guidelines reckon it (1 to 21).
double contrast(const QColor& one, const QColor& other) {
    const auto luminance = [](const QColor& color) {
        const auto channel = [](double value) {
            return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
               0.0722 * channel(color.blueF());
    };
    const double a = luminance(one) + 0.05;
    const double b = luminance(other) + 0.05;
    return std::max(a, b) / std::min(a, b);
}

QPalette withTextOnBase(const QColor& text, const QColor& base) {
    QPalette palette = QApplication::style()->standardPalette();
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::Base, base);
    }
    return palette;
}

} // namespace

// Red in every theme, and as easy to read on the table's background as plain text is meant
// to be (the guidelines ask 4.5 for body text).
TEST(NegativeText, IsARedThatReadsOnTheBaseOfLightAndDarkPalettes) {
    const struct {
        const char* theme;
        QPalette palette;
    } cases[] = {
        {"the style's own", QApplication::style()->standardPalette()},
        {"black on white", withTextOnBase(Qt::black, Qt::white)},
        {"white on near black", withTextOnBase(Qt::white, QColor(0x23, 0x26, 0x27))},
        {"light gray on dark blue", withTextOnBase(QColor(0xdd, 0xdd, 0xdd), QColor(0x1e, 0x29, 0x3b))},
        {"dark gray on cream", withTextOnBase(QColor(0x33, 0x33, 0x33), QColor(0xfd, 0xf6, 0xe3))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.theme);
        const QColor red = negativeTextColor(c.palette);
        EXPECT_EQ(red.hslHue(), 0);
        EXPECT_GT(red.hslSaturationF(), 0.5f);
        EXPECT_GE(contrast(red, c.palette.color(QPalette::Base)), 4.5);
    }
}
