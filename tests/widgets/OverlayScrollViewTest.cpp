#include "widgets/OverlayScrollView.h"
#include "widgets/CenteredTextField.h"

#include "WidgetPixels.h"

#include <QFontMetrics>
#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace vorn::widgets;
using namespace vorn::widgets::test;

namespace {

const QString kNoItem = QStringLiteral("No item selected");

// A scroll view made in code, as every test makes it, with a content of its own.
struct OverlayScrollViewTest : ::testing::Test {
    OverlayScrollView scrollView;
    QPointer<QWidget> content = new QWidget;
    QPointer<QLabel> row = new QLabel(QStringLiteral("a row of the tree"), content);

    void SetUp() override {
        content->resize(600, 400);
        scrollView.setWidget(content);
        scrollView.resize(300, 200);
    }
};

} // namespace

TEST_F(OverlayScrollViewTest, PutsTheVerySameContentBack) {
    scrollView.setOverlay(std::nullopt); // the content shows already: nothing happens
    EXPECT_EQ(scrollView.widget(), content);

    scrollView.setOverlay(kNoItem);
    EXPECT_EQ(scrollView.widget(), scrollView.messageView());
    EXPECT_EQ(scrollView.messageView()->text(), kNoItem);
    ASSERT_TRUE(content) << "the content was deleted";
    EXPECT_TRUE(content->isHidden());

    scrollView.setOverlay(std::nullopt);
    EXPECT_EQ(scrollView.widget(), content);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->parentWidget(), content);
    EXPECT_EQ(content->size(), QSize(600, 400));
    EXPECT_TRUE(scrollView.messageView()) << "kept for the next message";

    // What is set aside goes with the scroll view.
    QPointer<QWidget> aside;
    QPointer<CenteredTextField> message;
    {
        OverlayScrollView other;
        aside = new QWidget;
        other.setWidget(aside);
        other.setOverlay(kNoItem);
        message = other.messageView();
        other.setOverlay(std::nullopt);
        other.setOverlay(kNoItem);
    }
    EXPECT_FALSE(aside);
    EXPECT_FALSE(message);
}

TEST_F(OverlayScrollViewTest, SizesTheMessageByTheShiftsInForceWhenItWentIn) {
    const struct {
        int vertical, horizontal;
        bool resizable; // as .ui files make scroll areas: the content fills the viewport
        QSize size;
    } cases[] = {
        {26, 26, false, {274, 174}}, // the defaults
        {126, 0, false, {300, 74}},  // the inspector's
        {26, 26, true, {274, 174}},
        {126, 0, true, {300, 74}},
    };
    scrollView.show(); // a hidden widget hears of its resizes only when shown
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scrollView));
    for (const auto& c : cases) {
        scrollView.setWidgetResizable(c.resizable);
        scrollView.setVShift(c.vertical);
        scrollView.setHShift(c.horizontal);
        scrollView.setOverlay(kNoItem);
        EXPECT_EQ(scrollView.messageView()->size(), c.size);
        EXPECT_FALSE(scrollView.horizontalScrollBar()->isVisible());

        // A second message only changes the text; new shifts wait for the next time.
        scrollView.setVShift(0);
        scrollView.setOverlay(QStringLiteral("Nothing new to report"));
        EXPECT_EQ(scrollView.messageView()->size(), c.size);
        EXPECT_EQ(scrollView.messageView()->text(), QStringLiteral("Nothing new to report"));
        scrollView.resize(400, 300);
        EXPECT_EQ(scrollView.messageView()->size(), c.size + QSize(100, 100));
        scrollView.resize(300, 200);
        scrollView.setOverlay(std::nullopt);
        EXPECT_EQ(scrollView.horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
        EXPECT_EQ(scrollView.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    }
}

TEST_F(OverlayScrollViewTest, DrawsItsMessageLargeAndCentredInTheViewsFamilyAndPlaceholderColour) {
    const QPalette dark = darkPalette();
    scrollView.setPalette(dark);
    scrollView.setFrameShape(QFrame::NoFrame);
    scrollView.setOverlay(kNoItem);
    scrollView.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scrollView));

    const QImage image = renderWidget(scrollView);
    ASSERT_FALSE(boundsOf(image, dark.color(QPalette::PlaceholderText)).isEmpty())
        << "no text in PlaceholderText";
    // Whatever isn't background is the text, its smoothed edges included.
    QRect text;
    const QRgb background = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background) text |= QRect(x, y, 1, 1);
    // Centred in the 274 x 174 message view at the top left, one line of 24 points high.
    EXPECT_NEAR(text.center().x(), 137, 4);
    EXPECT_NEAR(text.center().y(), 87, 6);
    QFont large = scrollView.font();
    large.setPointSizeF(24.0);
    EXPECT_GT(text.height(), scrollView.fontMetrics().height());
    EXPECT_LE(text.height(), QFontMetrics(large).height());
    EXPECT_EQ(countPixels(image, image.rect(), dark.color(QPalette::WindowText)), 0);
    EXPECT_EQ(countPixels(image, image.rect(), Qt::black), 0);

    // The message keeps its size and takes the view's family, set before or after it went in.
    QFont serif = scrollView.font();
    serif.setFamily(QStringLiteral("Serif"));
    serif.setPointSizeF(9.0);
    scrollView.setFont(serif);
    EXPECT_EQ(scrollView.messageView()->font().family(), serif.family());
    EXPECT_EQ(scrollView.messageView()->font().pointSizeF(), 24.0);
    scrollView.setOverlay(std::nullopt);
    QFont sans = serif;
    sans.setFamily(QStringLiteral("Sans"));
    scrollView.setFont(sans);
    scrollView.setOverlay(kNoItem);
    EXPECT_EQ(scrollView.messageView()->font().family(), sans.family());
    EXPECT_EQ(scrollView.messageView()->font().pointSizeF(), 24.0);
}
