/*
 * Checks that negativeTextColor gives a saturated red with a contrast of at least 4.5 against the
 * Base colour of the palette passed in. Each case hands over its own palette, so the application's
 * palette is never changed.
 */
#include "widgets/NegativeText.h"

#include "WidgetPixels.h"

#include <QApplication>
#include <QStyle>

#include <gtest/gtest.h>

using vorn::widgets::negativeTextColor;
using vorn::widgets::test::contrastRatio;

namespace {

QPalette withTextOnBase(const QColor& text, const QColor& base) {
    QPalette palette = QApplication::style()->standardPalette();
    // QPalette::color(role) reads the current group, Active by default. Disabled keeps the style's
    // own colours.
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
        // hslHue() is -1 for a gray, so a colourless result fails here too, not just one of
        // another hue.
        EXPECT_EQ(red.hslHue(), 0);
        EXPECT_GT(red.hslSaturationF(), 0.5f);
        EXPECT_GE(contrastRatio(red, c.palette.color(QPalette::Base)), 4.5);
    }
}
