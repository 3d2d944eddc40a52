// Links shown through showLinkedText are drawn in the link colour of the widget's palette as it
// is when drawn: a window built under the light scheme shows its links in the dark scheme's
// colour once the desktop switches while it is open, and in the light one again after.
#include "app/base/LinkedText.h"
#include "app/base/Links.h"
#include "support/Screenshots.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace vorn;

namespace {

const QString kText =
    QStringLiteral("Something to know &amp; ") +
    app::makeVornLink(QStringLiteral("(More info...)"), QStringLiteral("help/stillpassreqs"));

// A window with a label and a text view, each showing a link; shown.
class LinkedTextWindow : public ::testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(label);
        layout->addWidget(view);
        app::showLinkedText(*label, kText);
        app::showLinkedText(*view, kText);
        window.resize(420, 160);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    const QColor lightLink = QApplication::palette().color(QPalette::Link);
    const QColor darkLink = test::darkSchemePalette().color(QPalette::Link);
    QWidget window;
    QLabel* label = new QLabel(&window);
    QTextBrowser* view = new QTextBrowser(&window);
};

} // namespace

TEST_F(LinkedTextWindow, LinksFollowTheDesktopsSwitchBetweenLightAndDark) {
    ASSERT_NE(lightLink, darkLink);
    const std::pair<const char*, QWidget*> widgets[] = {{"label", label}, {"text view", view}};
    for (const auto& [name, widget] : widgets) {
        EXPECT_GT(test::pixelsOfColour(*widget, lightLink), 0) << name;
        EXPECT_EQ(test::pixelsOfColour(*widget, darkLink), 0) << name;
    }
    {
        test::ScopedApplicationPalette dark(test::darkSchemePalette());
        for (const auto& [name, widget] : widgets) {
            EXPECT_GT(test::pixelsOfColour(*widget, darkLink), 0) << name;
            EXPECT_EQ(test::pixelsOfColour(*widget, lightLink), 0) << name;
        }
        EXPECT_TRUE(test::saveScreenshot(window, QStringLiteral("linked-text-dark")));
    }
    for (const auto& [name, widget] : widgets) {
        EXPECT_GT(test::pixelsOfColour(*widget, lightLink), 0) << name << " back in light";
        EXPECT_EQ(test::pixelsOfColour(*widget, darkLink), 0) << name << " back in light";
    }
    EXPECT_TRUE(test::saveScreenshot(window, QStringLiteral("linked-text-light")));
}

// A widget with a palette of its own draws its links in that palette's colour; the text,
// shown again, says the same.
TEST_F(LinkedTextWindow, AWidgetsOwnPaletteColoursItsLinksAndTheTextStaysWhole) {
    const QColor own(0xc0, 0x20, 0x60);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Link, own);
    label->setPalette(palette);
    view->setPalette(palette);
    for (QWidget* widget : {static_cast<QWidget*>(label), static_cast<QWidget*>(view)}) {
        EXPECT_GT(test::pixelsOfColour(*widget, own), 0);
        EXPECT_EQ(test::pixelsOfColour(*widget, lightLink), 0);
    }
    EXPECT_EQ(view->toPlainText(), QStringLiteral("Something to know & (More info...)"));
}
